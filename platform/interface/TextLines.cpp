#include "TextLines.h"

#include <algorithm>

namespace {

// Blocks hold about this many lines; one that grows past twice this is split.
const size_t kBlockLines = 512;
// A block's lines start within this many bytes of its start.
const int32_t kBlockReach = 0xffff;
// A block names at most this many states; past it, each line keeps its own.
const size_t kStatesPerBlock = 256;

}  // namespace

// --- a block ---

void TextLines::Block::Append(const Line& line)
{
	starts.push_back(static_cast<uint16_t>(bytes));
	bytes += line.length;
	if (wide.empty())
		state_of.push_back(0);
	else
		wide.push_back(0);
	SetState(starts.size() - 1, line.state);
}

void TextLines::Block::SetState(size_t i, uint32_t state)
{
	if (!wide.empty()) {
		wide[i] = state;
		return;
	}
	for (size_t k = 0; k < states.size(); k++) {
		if (states[k] == state) {
			state_of[i] = static_cast<uint8_t>(k);
			return;
		}
	}
	if (states.size() == kStatesPerBlock) {
		// Full: keep the states still in use, else each line's own.
		std::vector<uint32_t> used;
		for (uint8_t k : state_of)
			used.push_back(states[k]);
		std::vector<uint32_t> table(used);
		std::sort(table.begin(), table.end());
		table.erase(std::unique(table.begin(), table.end()), table.end());
		if (table.size() >= kStatesPerBlock) {
			wide.swap(used);
			wide[i] = state;
			state_of.clear();
			state_of.shrink_to_fit();
			states.clear();
			states.shrink_to_fit();
			return;
		}
		states = table;
		for (size_t line = 0; line < used.size(); line++)
			state_of[line] = static_cast<uint8_t>(
				std::lower_bound(table.begin(), table.end(), used[line]) - table.begin());
	}
	states.push_back(state);
	state_of[i] = static_cast<uint8_t>(states.size() - 1);
}

std::vector<TextLines::Line> TextLines::Tail(const Block& block, size_t from)
{
	std::vector<Line> tail;
	tail.reserve(block.Size() - std::min(from, block.Size()));
	for (size_t i = from; i < block.Size(); i++)
		tail.push_back(Line{block.LengthOf(i), block.StateOf(i)});
	return tail;
}

void TextLines::SetTail(Block& block, size_t from, const std::vector<Line>& lines)
{
	from = std::min(from, block.Size());
	block.bytes = from < block.Size() ? block.starts[from] : block.bytes;
	block.starts.resize(from);
	if (block.wide.empty())
		block.state_of.resize(from);
	else
		block.wide.resize(from);
	for (const Line& line : lines)
		block.Append(line);
}

// --- the index ---

TextLines::TextLines()
{
	Clear();
}

void TextLines::Clear()
{
	Assign(std::vector<Line>(1, Line{0, 0}));
}

void TextLines::AppendLine(const Line& line)
{
	if (blocks_.empty() || blocks_.back().Size() >= kBlockLines || blocks_.back().bytes > kBlockReach)
		blocks_.emplace_back();
	blocks_.back().Append(line);
	count_++;
	length_ += line.length;
}

void TextLines::Assign(const std::vector<Line>& lines)
{
	blocks_.clear();
	count_ = 0;
	length_ = 0;
	for (const Line& line : lines)
		AppendLine(line);
	if (blocks_.empty())
		blocks_.emplace_back();
	stale_from_ = 0;
}

void TextLines::UpdateStarts() const
{
	if (stale_from_ >= blocks_.size() && line_starts_.size() == blocks_.size())
		return;
	line_starts_.resize(blocks_.size());
	byte_starts_.resize(blocks_.size());
	size_t from = std::min(stale_from_, blocks_.size());
	int32_t line = 0, byte = 0;
	if (from > 0) {
		line = line_starts_[from - 1] + static_cast<int32_t>(blocks_[from - 1].Size());
		byte = byte_starts_[from - 1] + blocks_[from - 1].bytes;
	}
	for (size_t b = from; b < blocks_.size(); b++) {
		line_starts_[b] = line;
		byte_starts_[b] = byte;
		line += static_cast<int32_t>(blocks_[b].Size());
		byte += blocks_[b].bytes;
	}
	stale_from_ = blocks_.size();
}

void TextLines::Locate(int32_t line, size_t* block, size_t* index) const
{
	UpdateStarts();
	line = std::max(0, std::min(line, count_));
	size_t b = static_cast<size_t>(
		std::upper_bound(line_starts_.begin(), line_starts_.end(), line) - line_starts_.begin());
	b = b > 0 ? b - 1 : 0;
	// Skip empty blocks and step past a block's end (only for the line after the last).
	size_t i = static_cast<size_t>(line - line_starts_[b]);
	while (i >= blocks_[b].Size() && b + 1 < blocks_.size()) {
		i -= blocks_[b].Size();
		b++;
	}
	*block = b;
	*index = i;
}

int32_t TextLines::LineAt(int32_t offset) const
{
	UpdateStarts();
	offset = std::max(0, std::min(offset, length_));
	size_t b = static_cast<size_t>(
		std::upper_bound(byte_starts_.begin(), byte_starts_.end(), offset) - byte_starts_.begin());
	b = b > 0 ? b - 1 : 0;
	while (b > 0 && blocks_[b].Size() == 0)
		b--;
	const Block& block = blocks_[b];
	int32_t column = offset - byte_starts_[b];
	if (block.Size() == 0 || column >= block.bytes)
		return count_ - 1;
	auto after = std::upper_bound(block.starts.begin(), block.starts.end(), column,
		[](int32_t c, uint16_t start) { return c < start; });
	return line_starts_[b] + static_cast<int32_t>(after - block.starts.begin()) - 1;
}

int32_t TextLines::Start(int32_t line) const
{
	size_t b, i;
	Locate(line, &b, &i);
	const Block& block = blocks_[b];
	return byte_starts_[b] + (i < block.Size() ? block.starts[i] : block.bytes);
}

int32_t TextLines::LengthOf(int32_t line) const
{
	size_t b, i;
	Locate(line, &b, &i);
	return i < blocks_[b].Size() ? blocks_[b].LengthOf(i) : 0;
}

int32_t TextLines::End(int32_t line) const
{
	int32_t end = Start(line) + LengthOf(line);
	return line < count_ - 1 ? end - 1 : end;
}

uint32_t TextLines::State(int32_t line) const
{
	size_t b, i;
	Locate(line, &b, &i);
	return i < blocks_[b].Size() ? blocks_[b].StateOf(i) : 0;
}

void TextLines::SetState(int32_t line, uint32_t state)
{
	size_t b, i;
	Locate(line, &b, &i);
	if (i < blocks_[b].Size())
		blocks_[b].SetState(i, state);
}

void TextLines::Replace(int32_t first, int32_t count, const std::vector<Line>& lines)
{
	size_t b, i;
	Locate(first, &b, &i);
	int32_t remaining = std::max(0, std::min(count, count_ - first));
	count_ += static_cast<int32_t>(lines.size()) - remaining;
	// The first block's lines, as lengths: the old ones go, the new ones come in their
	// place.
	std::vector<Line> all = Tail(blocks_[b], 0);
	i = std::min(i, all.size());
	size_t here = std::min(static_cast<size_t>(remaining), all.size() - i);
	for (size_t k = i; k < i + here; k++)
		length_ -= all[k].length;
	remaining -= static_cast<int32_t>(here);
	all.erase(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(i + here));
	all.insert(all.begin() + static_cast<long>(i), lines.begin(), lines.end());
	for (const Line& line : lines)
		length_ += line.length;
	// Old lines past the first block are taken from the fronts of the blocks after it.
	size_t bb = b + 1;
	while (remaining > 0 && bb < blocks_.size()) {
		std::vector<Line> rest = Tail(blocks_[bb], 0);
		size_t n = std::min(static_cast<size_t>(remaining), rest.size());
		for (size_t k = 0; k < n; k++)
			length_ -= rest[k].length;
		rest.erase(rest.begin(), rest.begin() + static_cast<long>(n));
		remaining -= static_cast<int32_t>(n);
		if (rest.empty()) {
			blocks_.erase(blocks_.begin() + static_cast<long>(bb));
		} else {
			blocks_[bb] = Block();
			SetTail(blocks_[bb], 0, rest);
			bb++;
		}
	}
	// The first block's lines go back, in as many blocks as they need; it goes if it
	// was emptied (unless it is all there is).
	Rebuild(b, all);
	stale_from_ = std::min(stale_from_, b > 0 ? b - 1 : 0);
	if (stale_from_ > blocks_.size())
		stale_from_ = 0;
}

void TextLines::Rebuild(size_t b, const std::vector<Line>& lines)
{
	if (lines.empty() && blocks_.size() > 1) {
		blocks_.erase(blocks_.begin() + static_cast<long>(b));
		return;
	}
	std::vector<Block> pieces(1);
	for (const Line& line : lines) {
		Block& last = pieces.back();
		// Split in halves rather than leave a sliver.
		if (last.Size() >= 2 * kBlockLines || last.bytes > kBlockReach
			|| (last.Size() >= kBlockLines && lines.size() > 2 * kBlockLines))
			pieces.emplace_back();
		pieces.back().Append(line);
	}
	blocks_[b] = std::move(pieces[0]);
	blocks_.insert(blocks_.begin() + static_cast<long>(b) + 1,
		std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
}
