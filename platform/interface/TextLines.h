// The line index of BTextView's text: the length of every line (its line feed included;
// the last line has none) and a state per line (the styler's state at its start, a
// 32-bit value the index only keeps), kept up to date on every edit.
//
// The lines are kept in blocks of a few hundred, with each block's first line and first
// byte, and each line's start within its block: finding a line by number is a binary
// search over the blocks, by offset one more within the block, and an edit rewrites
// the lines it touches and the starts after them in their block. The blocks' starts
// after an edit are brought up to date when next asked for.
//
// Three bytes a line: a block's lines all start within its first 64 KiB (a long line
// ends a block), so a start takes 16 bits; and a block's states are the few it has, in a
// table of its own, each line naming its entry in a byte (a block with more than 256
// states keeps them whole).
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
	struct Block {
		std::vector<uint16_t> starts;  // of its lines, from the block's first byte
		std::vector<uint8_t> state_of; // each line's entry in `states`
		std::vector<uint32_t> states;  // the block's states
		std::vector<uint32_t> wide;    // with more than 256 of them: each line's own
		int32_t bytes = 0;

		size_t Size() const { return starts.size(); }
		int32_t LengthOf(size_t i) const
		{
			return (i + 1 < starts.size() ? starts[i + 1] : bytes) - starts[i];
		}
		uint32_t StateOf(size_t i) const { return wide.empty() ? states[state_of[i]] : wide[i]; }
		void SetState(size_t i, uint32_t state);
		// A line at the end; its start must be within the block's reach.
		void Append(const Line& line);
	};
	void Assign(const std::vector<Line>& lines);
	// Adds a line at the end, to the last block or a new one (building).
	void AppendLine(const Line& line);
	void Locate(int32_t line, size_t* block, size_t* index) const;
	void UpdateStarts() const;
	// Block `block` becomes `lines`, in as many blocks as they need (none when there
	// are none, unless it is the only one).
	void Rebuild(size_t block, const std::vector<Line>& lines);
	// The block's lines from index `from` on, as lengths.
	static std::vector<Line> Tail(const Block& block, size_t from);
	// Puts `lines` in the block's place from index `from` on.
	static void SetTail(Block& block, size_t from, const std::vector<Line>& lines);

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
	blocks_.clear();
	count_ = 0;
	length_ = 0;
	int32_t line_start = 0;
	for_each_chunk([&](int32_t start, const char* text, int32_t size) {
		const char* end = text + size;
		for (const char* p = text; p < end;) {
			const void* found = __builtin_memchr(p, '\n', static_cast<size_t>(end - p));
			if (found == nullptr)
				break;
			const char* feed = static_cast<const char*>(found);
			int32_t feed_offset = start + static_cast<int32_t>(feed - text);
			AppendLine({feed_offset + 1 - line_start, 0});
			line_start = feed_offset + 1;
			p = feed + 1;
		}
	});
	AppendLine({length - line_start, 0});
	for (Block& block : blocks_) {
		block.starts.shrink_to_fit();
		block.state_of.shrink_to_fit();
	}
	stale_from_ = 0;
}
