// What the parts of BTextView share: its messages and limits, a few helpers on bytes,
// and the view's state behind its interface (Impl), with the undo history.
#pragma once

#include <atomic>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <Font.h>
#include <TextView.h>

#include "TextDisplay.h"

namespace text_view {


// Text that FLTK delivered as FL_PASTE on the main thread, on its way to the window's
// thread: "text" holds it.
const uint32 kToolkitPaste = '_TPS';
// Posted to the view after its text has changed, at most one at a time, so that
// TextChanged runs from the window's loop, with no toolkit lock held.
const uint32 kTextChanged = '_TCH';
// Posted to the view when the caret has moved, at most one at a time: the view asks for
// pulses again (they stop when the caret stays put).
const uint32 kCaretMoved = '_TCM';
// Posted to the view when a paste could not be had: "too_large" says why.
const uint32 kPasteFailed = '_TPF';

// What the change under way is, so that typing groups into undo steps.
enum EditKind {
	kEditOther,
	kEditTyping,
	kEditBackspace,
	kEditForwardDelete,
};

// Beyond this the oldest steps are forgotten.
const size_t kMaxUndoSteps = 1000;

// The display's fixed text margin on the left (as FLTK's own display keeps it).
const int kToolkitLeftMargin = 3;

inline bool IsBlank(char c)
{
	return c == ' ' || c == '\t';
}

inline bool IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Length of the UTF-8 sequence that `lead` starts; 0 for a byte that starts none.
inline int SequenceLength(unsigned char lead)
{
	if (lead < 0x80)
		return 1;
	if ((lead & 0xe0) == 0xc0)
		return 2;
	if ((lead & 0xf0) == 0xe0)
		return 3;
	if ((lead & 0xf8) == 0xf0)
		return 4;
	return 0;
}

inline bool IsContinuation(unsigned char byte)
{
	return (byte & 0xc0) == 0x80;
}

inline int Clamp(int32 value, int low, int high)
{
	if (value < low)
		return low;
	if (value > high)
		return high;
	return static_cast<int>(value);
}

}  // namespace text_view

struct BTextView::Impl {

	struct Edit {
		int pos;
		std::string removed;
		std::string inserted;
	};
	struct Step {
		std::vector<Edit> edits;
		int kind = text_view::kEditOther;
		bool sealed = false;  // no more typing joins it
	};

	// Makes the buffer changes inside its scope one undo step of the given kind (or,
	// for typing, part of the step before when they continue it).
	class EditScope {
	public:
		EditScope(Impl* impl, int kind) : impl_(impl)
		{
			impl_->kind = kind;
			impl_->compound = true;
			impl_->compound_started = false;
		}
		~EditScope()
		{
			impl_->kind = text_view::kEditOther;
			impl_->compound = false;
			impl_->compound_started = false;
		}
		EditScope(const EditScope&) = delete;
		EditScope& operator=(const EditScope&) = delete;

	private:
		Impl* impl_;
	};

	explicit Impl(BTextView* owner) : view(owner) {}

	BTextView* view;
	TextDisplay* display = nullptr;
	TextBuffer* buffer = nullptr;
	std::deque<Step> undo;
	std::deque<Step> redo;
	int kind = text_view::kEditOther;
	bool compound = false;
	bool compound_started = false;
	bool recording = true;
	uint32 changes = 0;
	BTextView::EditWatcher* watcher = nullptr;
	// Set where the news is posted (under the toolkit lock, on either thread), cleared
	// by the window's thread when it takes the news.
	std::atomic<bool> change_posted{false};
	std::atomic<bool> caret_posted{false};
	int32 pulse_caret = -1;  // where the caret was at the last pulse
	// While KeyDown runs (on the window's thread, toolkit lock held) its changes are not
	// posted as news: KeyDown tells of them itself, once the key is done.
	bool in_key = false;
	bool key_changed = false;
	bool key_moved = false;
	bool direct_paste = false;  // Paste() is inside Fl::paste on the window's thread
	BFont font;
	rgb_color color = {0, 0, 0, 255};

	static void Modified(int pos, int inserted, int deleted, int restyled,
		const char* deleted_text, void* arg);
	void Record(int pos, int inserted, int deleted, const char* deleted_text);
	bool Merge(Step& step, const Edit& edit) const;
	void Seal()
	{
		if (!undo.empty())
			undo.back().sealed = true;
	}

	// Whether replacing `removed` bytes by `inserted` ones keeps the text within
	// B_MAX_TEXT_LENGTH.
	bool Fits(size_t removed, size_t inserted) const
	{
		size_t length = static_cast<size_t>(buffer->length()) - removed;
		return inserted <= static_cast<size_t>(B_MAX_TEXT_LENGTH) - length;
	}

	std::string Range(int start, int end) const
	{
		char* text = buffer->text_range(start, end);
		std::string result(text != nullptr ? text : "");
		free(text);
		return result;
	}
	int Caret() const;
	void Place(int pos);
	bool Selection(int* start, int* end) const
	{
		return buffer->selection_position(start, end) != 0 && *start < *end;
	}
	void OfferSelection();
	int PreviousCharacter(int pos) const;
	int NextCharacter(int pos) const;

	void Type(const std::string& text);
	void Enter(bool autoindent);
	void Backspace();
	void ForwardDelete();
	void DeleteWord(bool backwards);
	void Move(unsigned char key, bool extend, bool jump);
	void InsertPasted(const std::string& text);
	void ReceivePaste(const char* text, int length);
	bool ReceiveDroppedFiles(const char* text, int length);
	void ApplyWrap();
};
