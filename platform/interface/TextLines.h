// The line index of BTextView's text: the length of every line (its line feed included;
// the last line has none) and a state per line (the styler's state at its start, a
// 32-bit value the index only keeps), kept up to date on every edit.
//
// The lines are kept in blocks of a few hundred, with each block's first line and first
// byte, and each line's start within its block: finding a line by number is a binary
// search over the blocks, by offset one more within the block, and an edit rewrites
// the lines it touches and the starts after them in their block. The blocks' starts
// after an edit are brought up to date when next asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TextLines {
public:
	struct Line {
		int32_t length;
		uint32_t state;
	};

	TextLines();

	// One empty line.
	void Clear();
	// Lines for `length` bytes that `byte_at`-like access reads through `chunk`: the
	// callback hands out the text in contiguous pieces (start, pointer, size).
	template <class ForEachChunk>
	void Build(int32_t length, ForEachChunk for_each_chunk);

	int32_t Count() const { return count_; }
	int32_t Length() const { return length_; }
	// The line that holds `offset`; the offset at the end of the text is in the last line.
	int32_t LineAt(int32_t offset) const;
	int32_t Start(int32_t line) const;
	int32_t LengthOf(int32_t line) const;
	// The end of the line's text, before its line feed.
	int32_t End(int32_t line) const;
	uint32_t State(int32_t line) const;
	void SetState(int32_t line, uint32_t state);

	// Lines [first, first + count) become `lines`.
	void Replace(int32_t first, int32_t count, const std::vector<Line>& lines);

private:
	// A line as kept: where it starts within its block.
	struct Entry {
		int32_t start;
		uint32_t state;
	};
	struct Block {
		std::vector<Entry> lines;
		int32_t bytes = 0;
		int32_t LengthOf(size_t i) const
		{
			return (i + 1 < lines.size() ? lines[i + 1].start : bytes) - lines[i].start;
		}
	};
	static Block MakeBlock(const Line* lines, size_t count);
	// The block's lines from index `from` on, as lengths.
	static std::vector<Line> Tail(const Block& block, size_t from);
	// Puts `lines` in the block's place from index `from` on.
	static void SetTail(Block& block, size_t from, const std::vector<Line>& lines);
	void Assign(const std::vector<Line>& lines);
	void Locate(int32_t line, size_t* block, size_t* index) const;
	void UpdateStarts() const;
	void Split(size_t block);

	std::vector<Block> blocks_;
	// The first line and byte of each block, valid below stale_from_.
	mutable std::vector<int32_t> line_starts_;
	mutable std::vector<int32_t> byte_starts_;
	mutable size_t stale_from_ = 0;
	int32_t count_ = 0;
	int32_t length_ = 0;
};

template <class ForEachChunk>
void TextLines::Build(int32_t length, ForEachChunk for_each_chunk)
{
	std::vector<Line> lines;
	int32_t line_start = 0;
	for_each_chunk([&](int32_t start, const char* text, int32_t size) {
		const char* end = text + size;
		for (const char* p = text; p < end;) {
			const void* found = __builtin_memchr(p, '\n', static_cast<size_t>(end - p));
			if (found == nullptr)
				break;
			const char* feed = static_cast<const char*>(found);
			int32_t feed_offset = start + static_cast<int32_t>(feed - text);
			lines.push_back({feed_offset + 1 - line_start, 0});
			line_start = feed_offset + 1;
			p = feed + 1;
		}
	});
	lines.push_back({length - line_start, 0});
	Assign(lines);
}
