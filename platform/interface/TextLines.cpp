/*
 * Keeps line lengths and states in blocks, so that an edit rewrites little and lookups stay binary
 * searches. Lengths go in, but running starts are stored, and the two are converted into each
 * other whenever a block is rebuilt. Lookups by line go through Locate, which first refreshes the
 * lazily kept block starts; LineAt refreshes them itself. Replace edits blocks in place, keeps the
 * totals in step and marks the starts stale from near the edit on.
 */
#include "TextLines.h"

#include <algorithm>

namespace {

// Blocks hold about this many lines; one that grows past twice this is split.
const size_t kBlockLines = 512;

}  // namespace

TextLines::TextLines()
{
	Clear();
}

void TextLines::Clear()
{
	Assign(std::vector<Line>(1, Line{0, 0}));
}

// Turns lengths into running starts: lengths 3, 4, 0 become starts 0, 3, 7 with 7 bytes in all.
TextLines::Block TextLines::MakeBlock(const Line* lines, size_t count)
{
	Block block;
	block.lines.resize(count);
	int32_t start = 0;
	for (size_t i = 0; i < count; i++) {
		block.lines[i] = Entry{start, lines[i].state};
		start += lines[i].length;
	}
	block.bytes = start;
	return block;
}

std::vector<TextLines::Line> TextLines::Tail(const Block& block, size_t from)
{
	std::vector<Line> tail;
	tail.reserve(block.lines.size() - std::min(from, block.lines.size()));
	for (size_t i = from; i < block.lines.size(); i++)
		tail.push_back(Line{block.LengthOf(i), block.lines[i].state});
	return tail;
}

void TextLines::SetTail(Block& block, size_t from, const std::vector<Line>& lines)
{
	from = std::min(from, block.lines.size());
	// Read before the resize below drops the entry; the new lines continue from the byte where the
	// old tail began.
	int32_t start = from < block.lines.size() ? block.lines[from].start : block.bytes;
	block.lines.resize(from);
	block.lines.reserve(from + lines.size());
	for (const Line& line : lines) {
		block.lines.push_back(Entry{start, line.state});
		start += line.length;
	}
	block.bytes = start;
}

// Rebuilds everything: 1200 lines make blocks of 512, 512 and 176. At least one block is kept even
// for no lines, since the lookups index blocks_ without checking.
void TextLines::Assign(const std::vector<Line>& lines)
{
	blocks_.clear();
	blocks_.reserve(lines.size() / kBlockLines + 1);
	count_ = static_cast<int32_t>(lines.size());
	length_ = 0;
	for (size_t i = 0; i < lines.size(); i += kBlockLines) {
		size_t n = std::min(lines.size() - i, kBlockLines);
		blocks_.push_back(MakeBlock(lines.data() + i, n));
		length_ += blocks_.back().bytes;
	}
	if (blocks_.empty())
		blocks_.push_back(Block());
	stale_from_ = 0;
}

// Recomputes only from the first stale block, continuing from the start and size of the block
// before it. Const lookups call this, which is why the starts are mutable.
void TextLines::UpdateStarts() const
{
	if (stale_from_ >= blocks_.size() && line_starts_.size() == blocks_.size())
		return;
	line_starts_.resize(blocks_.size());
	byte_starts_.resize(blocks_.size());
	size_t from = std::min(stale_from_, blocks_.size());
	int32_t line = 0, byte = 0;
	if (from > 0) {
		line = line_starts_[from - 1] + static_cast<int32_t>(blocks_[from - 1].lines.size());
		byte = byte_starts_[from - 1] + blocks_[from - 1].bytes;
	}
	for (size_t b = from; b < blocks_.size(); b++) {
		line_starts_[b] = line;
		byte_starts_[b] = byte;
		line += static_cast<int32_t>(blocks_[b].lines.size());
		byte += blocks_[b].bytes;
	}
	stale_from_ = blocks_.size();
}

void TextLines::Locate(int32_t line, size_t* block, size_t* index) const
{
	UpdateStarts();
	// The line count itself is allowed and lands just past the last line, so Start gives the
	// text's length there and Replace can append.
	line = std::max(0, std::min(line, count_));
	size_t b = static_cast<size_t>(
		std::upper_bound(line_starts_.begin(), line_starts_.end(), line) - line_starts_.begin());
	b = b > 0 ? b - 1 : 0;
	// Skip empty blocks and step past a block's end (only for the line after the last).
	size_t i = static_cast<size_t>(line - line_starts_[b]);
	while (i >= blocks_[b].lines.size() && b + 1 < blocks_.size()) {
		i -= blocks_[b].lines.size();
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
	while (b > 0 && blocks_[b].lines.empty())
		b--;
	const Block& block = blocks_[b];
	int32_t column = offset - byte_starts_[b];
	// Only the end of the text gets here, as any smaller offset falls inside a block's bytes.
	if (block.lines.empty() || column >= block.bytes)
		return count_ - 1;
	auto after = std::upper_bound(block.lines.begin(), block.lines.end(), column,
		[](int32_t c, const Entry& e) { return c < e.start; });
	return line_starts_[b] + static_cast<int32_t>(after - block.lines.begin()) - 1;
}

int32_t TextLines::Start(int32_t line) const
{
	size_t b, i;
	Locate(line, &b, &i);
	const Block& block = blocks_[b];
	return byte_starts_[b] + (i < block.lines.size() ? block.lines[i].start : block.bytes);
}

int32_t TextLines::LengthOf(int32_t line) const
{
	size_t b, i;
	Locate(line, &b, &i);
	return i < blocks_[b].lines.size() ? blocks_[b].LengthOf(i) : 0;
}

int32_t TextLines::End(int32_t line) const
{
	int32_t end = Start(line) + LengthOf(line);
	// Every line but the last ends in a line feed, which is left out here.
	return line < count_ - 1 ? end - 1 : end;
}

uint32_t TextLines::State(int32_t line) const
{
	size_t b, i;
	Locate(line, &b, &i);
	return i < blocks_[b].lines.size() ? blocks_[b].lines[i].state : 0;
}

void TextLines::SetState(int32_t line, uint32_t state)
{
	size_t b, i;
	Locate(line, &b, &i);
	if (i < blocks_[b].lines.size())
		blocks_[b].lines[i].state = state;
}

void TextLines::Replace(int32_t first, int32_t count, const std::vector<Line>& lines)
{
	size_t b, i;
	Locate(first, &b, &i);
	int32_t remaining = std::max(0, std::min(count, count_ - first));
	count_ += static_cast<int32_t>(lines.size()) - remaining;
	// The first block's lines from the change on, as lengths: the old ones go, the new
	// ones come in their place.
	Block& block = blocks_[b];
	std::vector<Line> tail = Tail(block, i);
	size_t here = std::min(static_cast<size_t>(remaining), tail.size());
	for (size_t k = 0; k < here; k++)
		length_ -= tail[k].length;
	remaining -= static_cast<int32_t>(here);
	tail.erase(tail.begin(), tail.begin() + static_cast<long>(here));
	tail.insert(tail.begin(), lines.begin(), lines.end());
	for (const Line& line : lines)
		length_ += line.length;
	SetTail(block, i, tail);
	// Old lines past the first block are taken from the fronts of the blocks after it.
	size_t bb = b + 1;
	while (remaining > 0 && bb < blocks_.size()) {
		Block& next = blocks_[bb];
		size_t n = std::min(static_cast<size_t>(remaining), next.lines.size());
		// The bytes removed from this block's front. Starts 0, 3, 7, 12 with two lines cut lose 7
		// and become 0, 5.
		int32_t cut = n < next.lines.size() ? next.lines[n].start : next.bytes;
		length_ -= cut;
		next.lines.erase(next.lines.begin(), next.lines.begin() + static_cast<long>(n));
		for (Entry& e : next.lines)
			e.start -= cut;
		next.bytes -= cut;
		remaining -= static_cast<int32_t>(n);
		// After an erase the next block moves into this index, so bb stays.
		if (next.lines.empty())
			blocks_.erase(blocks_.begin() + static_cast<long>(bb));
		else
			bb++;
	}
	// The first block goes if it was emptied (unless it is all there is).
	if (blocks_[b].lines.empty() && blocks_.size() > 1)
		blocks_.erase(blocks_.begin() + static_cast<long>(b));
	else
		Split(b);
	// Locate brought all starts up to date, and blocks before b are untouched, so theirs remain
	// valid.
	stale_from_ = std::min(stale_from_, b > 0 ? b - 1 : 0);
	if (stale_from_ > blocks_.size())
		stale_from_ = 0;
}

// A block of 1025 lines becomes 512, 512 and 1; one of 1024 stays whole. Inserting the pieces
// shifts later blocks, so the starts must be marked stale afterwards.
void TextLines::Split(size_t b)
{
	if (blocks_[b].lines.size() <= 2 * kBlockLines)
		return;
	std::vector<Line> all = Tail(blocks_[b], 0);
	std::vector<Block> pieces;
	for (size_t i = 0; i < all.size(); i += kBlockLines)
		pieces.push_back(MakeBlock(all.data() + i, std::min(all.size() - i, kBlockLines)));
	blocks_.erase(blocks_.begin() + static_cast<long>(b));
	blocks_.insert(blocks_.begin() + static_cast<long>(b), pieces.begin(), pieces.end());
}
