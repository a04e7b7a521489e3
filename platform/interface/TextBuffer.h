#pragma once

#include <string>

#include <FL/Fl_Text_Buffer.H>

// The text, in FLTK's gap buffer, with the access the display needs.
class TextBuffer : public Fl_Text_Buffer {
public:
	TextBuffer() : Fl_Text_Buffer(0, 4096) {}
	char Byte(int pos) const { return *address(pos); }
	// The whole text in one piece with a NUL after it: moves the gap to the end, no copy.
	const char* Contiguous();
	// [start, end) in one piece: in place unless it spans the gap, else copied to scratch.
	const char* Piece(int start, int end, std::string* scratch) const;
	// Calls f(start, pointer, size) for the text before and after the gap.
	template <class F>
	void ForEachChunk(F f) const
	{
		if (mGapStart > 0)
			f(0, mBuf, mGapStart);
		if (mLength > mGapStart)
			f(mGapStart, mBuf + mGapEnd, mLength - mGapStart);
	}
	// Replaces the whole text with `length` bytes (NULs and all, as given); the old text
	// goes to `old_text` when that is not NULL. The modify callbacks hear of it with no
	// deleted text.
	void Assign(const char* text, int length, std::string* old_text);
	// Puts `length` bytes of `text` in place of [start, end), NULs and all (the toolkit's
	// own insert and replace stop at a NUL). The callbacks hear of it as of a replace.
	void Put(int start, int end, const char* text, int length);
	void Put(int start, int end, const std::string& text)
	{
		Put(start, end, text.data(), static_cast<int>(text.size()));
	}
};
