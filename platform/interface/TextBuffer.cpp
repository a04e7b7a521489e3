/*
 * Reads and replaces text directly in the toolkit's gap buffer: the text is the bytes before
 * mGapStart and those from mGapEnd on. The reading methods hand out pointers into that storage, so
 * these hold only until the text or the gap moves. The writing methods go by length and tell the
 * callbacks before and after a change, so that listeners can keep step.
 */
#include "TextBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// --- TextBuffer ---

const char* TextBuffer::Contiguous()
{
	if (mGapStart != mLength)
		move_gap(mLength);
	// With no gap left there is no byte to hold the NUL, so the buffer grows first.
	if (mGapEnd == mGapStart)
		reallocate_with_gap(mLength, mPreferredGapSize);
	mBuf[mLength] = '\0';  // the first byte of the gap
	return mBuf;
}

const char* TextBuffer::Piece(int start, int end, std::string* scratch) const
{
	if (end <= mGapStart)
		return mBuf + start;
	if (start >= mGapStart)
		return mBuf + start + (mGapEnd - mGapStart);
	// With "abcdef" and the gap at 3, [2, 5) joins "c" from before it and "de" from after it.
	scratch->assign(mBuf + start, static_cast<size_t>(mGapStart - start));
	scratch->append(mBuf + mGapEnd, static_cast<size_t>(end - mGapStart));
	return scratch->data();
}

void TextBuffer::Assign(const char* text, int length, std::string* old_text)
{
	// Saved first, as the old storage is freed below.
	if (old_text != nullptr) {
		old_text->clear();
		old_text->reserve(static_cast<size_t>(mLength));
		ForEachChunk([&](int, const char* p, int n) { old_text->append(p, static_cast<size_t>(n)); });
	}
	int deleted = mLength;
	call_predelete_callbacks(0, deleted);
	free(mBuf);
	mBuf = static_cast<char*>(malloc(static_cast<size_t>(length) + mPreferredGapSize));
	if (length > 0)
		memcpy(mBuf, text, static_cast<size_t>(length));
	mLength = length;
	mGapStart = length;
	mGapEnd = length + mPreferredGapSize;
	update_selections(0, deleted, 0);
	mCursorPosHint = 0;
	call_modify_callbacks(0, deleted, length, 0, nullptr);
}

void TextBuffer::Put(int start, int end, const char* text, int length)
{
	// In a text of 10 bytes, (8, 20) becomes [8, 10) and (5, 2) an insertion at 5.
	start = std::max(0, std::min(start, mLength));
	end = std::max(start, std::min(end, mLength));
	length = std::max(0, length);
	if (start == end && length == 0)
		return;
	call_predelete_callbacks(start, end - start);
	// Copied before remove_, because the modify callbacks want the deleted text once it is gone.
	char* deleted = end > start ? text_range(start, end) : nullptr;
	if (end > start)
		remove_(start, end);
	if (length > 0) {
		// As the toolkit's insert_, with the length given.
		if (length > mGapEnd - mGapStart)
			reallocate_with_gap(start, length + mPreferredGapSize);
		else if (start != mGapStart)
			move_gap(start);
		memcpy(&mBuf[start], text, static_cast<size_t>(length));
		mGapStart += length;
		mLength += length;
		update_selections(start, 0, length);
	}
	mCursorPosHint = start + length;
	call_modify_callbacks(start, end - start, length, 0, deleted);
	free(deleted);
}
