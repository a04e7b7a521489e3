// BTextView's state behind its interface: the undo history, kept from the buffer's
// modify callback, and the editing that keys and pastes do.
#include "TextViewPrivate.h"
#include "ToolkitPrivate.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <FL/Fl.H>

#include <Message.h>
#include <ToolkitGlue.h>
#include <Window.h>

using namespace text_view;

void BTextView::Impl::Modified(int pos, int inserted, int deleted, int, const char* deleted_text,
	void* arg)
{
	if (inserted == 0 && deleted == 0)
		return;  // a selection or style change
	static_cast<Impl*>(arg)->Record(pos, inserted, deleted, deleted_text);
}

void BTextView::Impl::Record(int pos, int inserted, int deleted, const char* deleted_text)
{
	changes++;
	if (in_key) {
		key_changed = true;
	} else if (view->Window() != nullptr && !change_posted.exchange(true)) {
		toolkit_post_to_view(view, new BMessage(kTextChanged));
	}
	if (watcher != nullptr) {
		std::string scratch;
		const char* bytes = inserted > 0 ? buffer->Piece(pos, pos + inserted, &scratch) : "";
		watcher->TextEdited(pos, deleted, bytes, inserted);
	}
	if (!recording)
		return;
	Edit edit;
	edit.pos = pos;
	if (deleted > 0 && deleted_text != nullptr)
		edit.removed.assign(deleted_text, static_cast<size_t>(deleted));
	if (inserted > 0)
		edit.inserted = Range(pos, pos + inserted);
	redo.clear();
	if (compound && compound_started && !undo.empty()) {
		undo.back().edits.push_back(std::move(edit));
		return;
	}
	if (compound)
		compound_started = true;
	if (!undo.empty() && Merge(undo.back(), edit))
		return;
	Step step;
	step.kind = kind;
	step.edits.push_back(std::move(edit));
	undo.push_back(std::move(step));
	if (undo.size() > kMaxUndoSteps)
		undo.pop_front();
}

// Typing joins the step before while it goes on at the same place, until a new word
// starts or a line ends; Backspace and Delete join while they go on.
bool BTextView::Impl::Merge(Step& step, const Edit& edit) const
{
	if (step.sealed || step.kind != kind || kind == kEditOther || step.edits.size() != 1)
		return false;
	Edit& last = step.edits.back();
	switch (kind) {
		case kEditTyping:
			if (!edit.removed.empty() || edit.inserted.empty()
				|| last.pos + static_cast<int>(last.inserted.size()) != edit.pos)
				return false;
			if (edit.inserted.find('\n') != std::string::npos)
				return false;
			if (!last.inserted.empty() && IsSpace(last.inserted.back()) && !IsSpace(edit.inserted[0]))
				return false;
			last.inserted += edit.inserted;
			return true;
		case kEditBackspace:
			if (!edit.inserted.empty() || !last.inserted.empty()
				|| edit.pos + static_cast<int>(edit.removed.size()) != last.pos)
				return false;
			last.pos = edit.pos;
			last.removed.insert(0, edit.removed);
			return true;
		case kEditForwardDelete:
			if (!edit.inserted.empty() || !last.inserted.empty() || edit.pos != last.pos)
				return false;
			last.removed += edit.removed;
			return true;
	}
	return false;
}

int BTextView::Impl::Caret() const
{
	return display->Caret();
}

void BTextView::Impl::Place(int pos)
{
	buffer->unselect();
	display->SetCaret(Clamp(pos, 0, buffer->length()));
}

// As X programs do, the selected text becomes the primary selection: middle-click
// pastes it elsewhere, and FLTK drags it from there when the selection is dragged.
void BTextView::Impl::OfferSelection()
{
	int start, end;
	if (!Selection(&start, &end))
		return;
	std::string text = Range(start, end);
	Fl::copy(text.data(), static_cast<int>(text.size()), 0);
}

// A whole UTF-8 sequence before or after pos; a stray byte counts as one character.
int BTextView::Impl::PreviousCharacter(int pos) const
{
	if (pos <= 0)
		return 0;
	int start = pos - 1;
	while (start > 0 && pos - start < 4 && IsContinuation(buffer->byte_at(start)))
		start--;
	if (start + SequenceLength(buffer->byte_at(start)) == pos)
		return start;
	return pos - 1;
}

int BTextView::Impl::NextCharacter(int pos) const
{
	int length = buffer->length();
	if (pos >= length)
		return length;
	int n = SequenceLength(buffer->byte_at(pos));
	if (n <= 1 || pos + n > length)
		return pos + 1;
	for (int i = 1; i < n; i++)
		if (!IsContinuation(buffer->byte_at(pos + i)))
			return pos + 1;
	return pos + n;
}

void BTextView::Impl::Type(const std::string& text)
{
	if (text.empty())
		return;
	int start, end;
	if (!Selection(&start, &end))
		start = end = Caret();
	if (!Fits(end - start, text.size()))
		return;
	{
		EditScope scope(this, kEditTyping);
		buffer->Put(start, end, text);
	}
	Place(start + static_cast<int>(text.size()));
}

void BTextView::Impl::Enter(bool autoindent)
{
	int start, end;
	if (!Selection(&start, &end))
		start = end = Caret();
	std::string text = "\n";
	if (autoindent) {
		// The blanks and tabs that lead the line, up to where it breaks.
		int line = buffer->line_start(start);
		int indent_end = line;
		while (indent_end < start && IsBlank(buffer->byte_at(indent_end)))
			indent_end++;
		text += Range(line, indent_end);
	}
	if (!Fits(end - start, text.size()))
		return;
	{
		EditScope scope(this, kEditTyping);
		buffer->Put(start, end, text);
	}
	Place(start + static_cast<int>(text.size()));
}

void BTextView::Impl::Backspace()
{
	int start, end;
	if (!Selection(&start, &end)) {
		end = Caret();
		start = PreviousCharacter(end);
	}
	if (start == end)
		return;
	{
		EditScope scope(this, kEditBackspace);
		buffer->remove(start, end);
	}
	Place(start);
}

void BTextView::Impl::ForwardDelete()
{
	int start, end;
	if (!Selection(&start, &end)) {
		start = Caret();
		end = NextCharacter(start);
	}
	if (start == end)
		return;
	{
		EditScope scope(this, kEditForwardDelete);
		buffer->remove(start, end);
	}
	Place(start);
}

// Command with Backspace or Delete takes the word before or after the caret.
void BTextView::Impl::DeleteWord(bool backwards)
{
	int start, end;
	if (!Selection(&start, &end)) {
		int caret = Caret();
		if (backwards)
			display->PreviousWord();
		else
			display->NextWord();
		start = std::min(caret, Caret());
		end = std::max(caret, Caret());
		display->SetCaret(caret);
	}
	if (start == end)
		return;
	{
		EditScope scope(this, backwards ? kEditBackspace : kEditForwardDelete);
		buffer->remove(start, end);
	}
	Place(start);
}

// With `jump` (Command held) the keys go by words sideways and to the ends of the text
// otherwise.
void BTextView::Impl::Move(unsigned char key, bool extend, bool jump)
{
	int caret = Caret();
	int start, end;
	bool selected = Selection(&start, &end);
	// The fixed end of the selection that Shift extends.
	int anchor = caret;
	if (selected)
		anchor = (caret - start < end - caret) ? end : start;

	if (selected && !extend) {
		// Without Shift a selection collapses: sideways to its edge, up and down from
		// the edge the caret leaves by.
		bool backwards = key == B_LEFT_ARROW || key == B_UP_ARROW || key == B_HOME
			|| key == B_PAGE_UP;
		Place(backwards ? start : end);
		if ((key == B_LEFT_ARROW || key == B_RIGHT_ARROW) && !jump) {
			Seal();
			return;
		}
		caret = Caret();
	}

	if (jump) {
		switch (key) {
			case B_LEFT_ARROW:
				display->PreviousWord();
				break;
			case B_RIGHT_ARROW:
				display->NextWord();
				break;
			case B_UP_ARROW:
			case B_HOME:
			case B_PAGE_UP:
				display->SetCaret(0);
				break;
			default:
				display->SetCaret(buffer->length());
				break;
		}
		key = 0;
	}

	switch (key) {
		case B_LEFT_ARROW:
			display->SetCaret(PreviousCharacter(caret));
			break;
		case B_RIGHT_ARROW:
			display->SetCaret(NextCharacter(caret));
			break;
		case B_UP_ARROW:
			display->MoveUp();
			break;
		case B_DOWN_ARROW:
			display->MoveDown();
			break;
		case B_HOME:
			display->SetCaret(buffer->line_start(caret));
			break;
		case B_END:
			display->SetCaret(buffer->line_end(caret));
			break;
		case B_PAGE_UP:
		case B_PAGE_DOWN: {
			int lines = std::max(1, display->VisibleRows() - 1);
			for (int i = 0; i < lines; i++) {
				if (!(key == B_PAGE_UP ? display->MoveUp() : display->MoveDown()))
					break;
			}
			break;
		}
	}

	caret = Caret();
	if (extend && caret != anchor) {
		buffer->select(std::min(caret, anchor), std::max(caret, anchor));
		OfferSelection();
	} else {
		buffer->unselect();
	}
	Seal();
}

// Pasted and dropped text replaces the selection (for a drop within the view, the
// dragged text: so it moves) and goes in at the caret.
void BTextView::Impl::InsertPasted(const std::string& text)
{
	if (text.empty() || !view->editable_)
		return;
	int pos;
	{
		int start, end;
		bool selected = Selection(&start, &end);
		if (!Fits(selected ? end - start : 0, text.size()))
			return;
		EditScope scope(this, kEditOther);
		if (selected)
			buffer->remove(start, end);
		pos = Caret();
		buffer->Put(pos, pos, text);
	}
	Place(pos + static_cast<int>(text.size()));
	display->ShowCaret();
}

// Called with the toolkit lock held: by FLTK's loop on the main thread, or from Paste()
// on the window's thread when the clipboard is ours and FLTK hands it over at once.
void BTextView::Impl::ReceivePaste(const char* text, int length)
{
	if (text == nullptr || length <= 0 || !view->editable_)
		return;
	// Line feeds inside: a CR LF or a CR alone from another program's text becomes one.
	std::string pasted;
	pasted.reserve(static_cast<size_t>(length));
	size_t size = strnlen(text, static_cast<size_t>(length));
	for (size_t i = 0; i < size; i++) {
		if (text[i] != '\r')
			pasted += text[i];
		else if (i + 1 >= size || text[i + 1] != '\n')
			pasted += '\n';
	}
	if (direct_paste) {
		InsertPasted(pasted);
		return;
	}
	BMessage* message = new BMessage(kToolkitPaste);
	message->AddString("text", pasted.c_str());
	toolkit_post_to_view(view, message);
}

void BTextView::Impl::ApplyWrap()
{
	const BRect& rect = view->text_rect_;
	PixelRect p = toolkit_pixels(rect);
	int pixels = rect.IsValid() ? std::max(1, p.w) : 0;
	int inset = rect.IsValid() ? p.x - kToolkitLeftMargin - Fl::box_dx(display->box()) : 0;
	display->SetWrap(view->wrap_, pixels, std::max(0, inset));
}
