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

void TextLines::Assign(const std::vector<Line>& lines)
{
	blocks_.clear();
	count_ = static_cast<int32_t>(lines.size());
	length_ = 0;
	for (size_t i = 0; i < lines.size(); i += kBlockLines) {
		Block block;
		size_t end = std::min(lines.size(), i + kBlockLines);
		block.lines.assign(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(end));
		for (const Line& line : block.lines)
			block.bytes += line.length;
		length_ += block.bytes;
		blocks_.push_back(std::move(block));
	}
	if (blocks_.empty())
		blocks_.push_back(Block());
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
	int32_t start = byte_starts_[b];
	const std::vector<Line>& lines = blocks_[b].lines;
	for (size_t i = 0; i < lines.size(); i++) {
		if (offset < start + lines[i].length)
			return line_starts_[b] + static_cast<int32_t>(i);
		start += lines[i].length;
	}
	return count_ - 1;
}

int32_t TextLines::Start(int32_t line) const
{
	size_t b, i;
	Locate(line, &b, &i);
	int32_t start = byte_starts_[b];
	const std::vector<Line>& lines = blocks_[b].lines;
	for (size_t k = 0; k < i && k < lines.size(); k++)
		start += lines[k].length;
	return start;
}

int32_t TextLines::LengthOf(int32_t line) const
{
	size_t b, i;
	Locate(line, &b, &i);
	return i < blocks_[b].lines.size() ? blocks_[b].lines[i].length : 0;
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
	// Take the old lines out, block by block.
	size_t last = b;
	int32_t remaining = std::max(0, std::min(count, count_ - first));
	count_ -= remaining;
	for (size_t bb = b, ii = i; remaining > 0 && bb < blocks_.size(); bb++, ii = 0) {
		Block& block = blocks_[bb];
		size_t n = std::min(static_cast<size_t>(remaining), block.lines.size() - std::min(ii, block.lines.size()));
		for (size_t k = ii; k < ii + n; k++)
			block.bytes -= block.lines[k].length, length_ -= block.lines[k].length;
		block.lines.erase(block.lines.begin() + static_cast<long>(ii),
			block.lines.begin() + static_cast<long>(ii + n));
		remaining -= static_cast<int32_t>(n);
		last = bb;
	}
	// The new ones go where the first old one was.
	Block& block = blocks_[b];
	i = std::min(i, block.lines.size());
	block.lines.insert(block.lines.begin() + static_cast<long>(i), lines.begin(), lines.end());
	for (const Line& line : lines)
		block.bytes += line.length, length_ += line.length;
	count_ += static_cast<int32_t>(lines.size());
	// Blocks emptied on the way go (the first one stays if it is all there is).
	for (size_t bb = last; bb > b; bb--) {
		if (blocks_[bb].lines.empty())
			blocks_.erase(blocks_.begin() + static_cast<long>(bb));
	}
	if (blocks_[b].lines.empty() && blocks_.size() > 1)
		blocks_.erase(blocks_.begin() + static_cast<long>(b));
	else
		Split(b);
	stale_from_ = std::min(stale_from_, b > 0 ? b - 1 : 0);
	if (stale_from_ > blocks_.size())
		stale_from_ = 0;
}

void TextLines::Split(size_t b)
{
	if (blocks_[b].lines.size() <= 2 * kBlockLines)
		return;
	std::vector<Line> all;
	all.swap(blocks_[b].lines);
	std::vector<Block> pieces;
	for (size_t i = 0; i < all.size(); i += kBlockLines) {
		Block piece;
		size_t end = std::min(all.size(), i + kBlockLines);
		piece.lines.assign(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(end));
		for (const Line& line : piece.lines)
			piece.bytes += line.length;
		pieces.push_back(std::move(piece));
	}
	blocks_.erase(blocks_.begin() + static_cast<long>(b));
	blocks_.insert(blocks_.begin() + static_cast<long>(b), pieces.begin(), pieces.end());
}
