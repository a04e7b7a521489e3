// TextDisplay: the mouse, keys, pastes and drops, on the main thread.
#include "TextDisplayPrivate.h"

#include <algorithm>
#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>

using namespace text_display;

// --- events ---

void TextDisplay::OfferSelection()
{
	int start, end;
	if (buffer_->selection_position(&start, &end) == 0 || start >= end)
		return;
	std::string text;
	// text is handed to Piece as room to work in, so it stays in scope until the copy is made.
	const char* p = buffer_->Piece(start, end, &text);
	// Buffer 0 is the selection, not the clipboard: a middle click pastes from it and Fl::dnd
	// sends it.
	Fl::copy(p, end - start, 0);
}

void TextDisplay::SelectWordAt(int pos)
{
	int length = buffer_->length();
	int start = pos, end = pos;
	// Bytes from 0x80 up are no separators, so a multi-byte character is never split here.
	while (start > 0 && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(start - 1))))
		start--;
	while (end < length && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(end))))
		end++;
	// On a separator with no word before it neither loop moves, so that one byte is taken: offset
	// 2 in "a + b" selects 2 to 3.
	if (start == end && end < length)
		end++;
	buffer_->select(start, end);
	SetCaret(end);
}

void TextDisplay::SelectLineAt(int pos)
{
	int line = lines_.LineAt(pos);
	int start = lines_.Start(line);
	// The length counts the line break, so on any line but the last the caret lands at the start
	// of the next.
	int end = start + lines_.LengthOf(line);
	buffer_->select(start, end);
	SetCaret(end);
}

void TextDisplay::DragSelect(int pos)
{
	// Both ends grow outwards to whole words or lines. In "foo bar baz", a word drag from 5 back
	// to 1 selects 0 to 7, with the caret at 0.
	int start = std::min(anchor_, pos), end = std::max(anchor_, pos);
	if (drag_kind_ == 1) {
		int length = buffer_->length();
		while (start > 0 && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(start - 1))))
			start--;
		while (end < length && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(end))))
			end++;
	} else if (drag_kind_ == 2) {
		start = lines_.Start(lines_.LineAt(start));
		int line = lines_.LineAt(end);
		end = lines_.Start(line) + lines_.LengthOf(line);
	}
	if (start < end)
		buffer_->select(start, end);
	else
		buffer_->unselect();
	SetCaret(pos >= anchor_ ? end : start);
}

int TextDisplay::handle(int event)
{
	switch (event) {
		case FL_KEYBOARD:
			return on_key && on_key() ? 1 : 0;
		case FL_PASTE: {
			// Clipboard, middle-click and drag-and-drop text all arrive here.
			bool dropped = dropping_;
			// Cleared before the callbacks run, so that a later paste is not taken for a drop. A
			// drop that on_drop declines goes on to on_paste.
			dropping_ = false;
			if (dropped && on_drop && on_drop(Fl::event_text(), Fl::event_length()))
				return 1;
			if (on_paste)
				on_paste(Fl::event_text(), Fl::event_length());
			return 1;
		}
		case FL_FOCUS:
		case FL_UNFOCUS:
			redraw();
			return 1;
		case FL_ENTER:
		case FL_MOVE:
			if (window() != nullptr) {
				bool bar = mVScrollBar->visible() && Fl::event_inside(mVScrollBar);
				window()->cursor(bar ? FL_CURSOR_DEFAULT : FL_CURSOR_INSERT);
			}
			return 1;
		case FL_LEAVE:
			if (window() != nullptr)
				window()->cursor(FL_CURSOR_DEFAULT);
			return 1;
		case FL_MOUSEWHEEL: {
			if (!Measure())
				return 0;
			if (Fl::event_dx() != 0 && !wrap_) {
				// With a space 7 pixels wide, one notch moves 3 * 28 = 84 pixels. The widths are
				// there because Measure ran first.
				hscroll_ = std::max(0, hscroll_ + Fl::event_dx() * 3 * static_cast<int>(ascii_[static_cast<int>(' ')] * 4));
				redraw();
				return 1;
			}
			if (Fl::event_dy() == 0)
				return 0;
			Row r{top_line_, top_row_};
			int steps = 3 * Fl::event_dy();
			// Steps are rows as wrapped, not lines. A failed step leaves r as it was, so stopping
			// early keeps a valid row.
			for (int i = 0; i < std::abs(steps); i++)
				if (steps > 0 ? !NextRow(&r) : !PreviousRow(&r))
					break;
			top_line_ = r.line;
			top_row_ = r.row;
			ClampTop();
			UpdateScrollbar();
			redraw();
			return 1;
		}
		case FL_DND_ENTER:
		case FL_DND_DRAG:
			dropping_ = false;  // a drop that never delivered leaves nothing behind
			if (editable && !editable())
				return 0;
			SetCaret(OffsetAt(Fl::event_x(), Fl::event_y()));
			return 1;
		case FL_DND_LEAVE:
			return 1;
		case FL_DND_RELEASE:
			if (editable && !editable())
				return 0;
			dropping_ = true;  // the FL_PASTE that comes next is the drop
			return 1;
		default:
			break;
	}

	// A bar that took the press keeps getting the drag after the pointer leaves it, as Fl::pushed
	// still names it.
	for (Fl_Scrollbar* bar : {mVScrollBar, mHScrollBar}) {
		if ((event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) && !dragging_
			&& bar->visible() && (Fl::pushed() == bar || Fl::event_inside(bar)))
			return Fl_Group::handle(event);
	}

	switch (event) {
		case FL_PUSH: {
			take_focus();
			int pos = OffsetAt(Fl::event_x(), Fl::event_y());
			press_x_ = Fl::event_x();
			press_y_ = Fl::event_y();
			press_in_selection_ = false;
			dragging_ = false;
			if (Fl::event_button() == FL_MIDDLE_MOUSE) {
				if (editable && !editable())
					return 1;
				buffer_->unselect();
				SetCaret(pos);
				Fl::paste(*this, 0);
				return 1;
			}
			if (Fl::event_button() != FL_LEFT_MOUSE)
				return 1;
			int start, end;
			bool selected = buffer_->selection_position(&start, &end) != 0 && start < end;
			if (Fl::event_state(FL_SHIFT)) {
				// The anchor is the end that stays put. With 10 to 20 selected, a press at 5 gives
				// 5 to 20 and one at 15 gives 10 to 15.
				anchor_ = selected ? (pos < start ? end : start) : caret_;
				drag_kind_ = 0;
				DragSelect(pos);
				return 1;
			}
			// FLTK counts the extra clicks: 0 for a single click, 1 for a double.
			if (Fl::event_clicks() == 1) {
				drag_kind_ = 1;
				anchor_ = pos;
				SelectWordAt(pos);
				return 1;
			}
			if (Fl::event_clicks() >= 2) {
				drag_kind_ = 2;
				anchor_ = pos;
				SelectLineAt(pos);
				return 1;
			}
			drag_kind_ = 0;
			if (selected && pos >= start && pos < end) {
				// Maybe the start of dragging the selection away.
				press_in_selection_ = true;
				return 1;
			}
			anchor_ = pos;
			buffer_->unselect();
			SetCaret(pos);
			return 1;
		}
		case FL_DRAG: {
			if (press_in_selection_) {
				if (std::abs(Fl::event_x() - press_x_) + std::abs(Fl::event_y() - press_y_) < 3)
					return 1;
				press_in_selection_ = false;
				// The selection has to be in the buffer before Fl::dnd, which takes its data from
				// there.
				OfferSelection();
				dragging_ = true;
				Fl::dnd();
				dragging_ = false;
				return 1;
			}
			if (Fl::event_button() == FL_MIDDLE_MOUSE)
				return 1;
			// Past the top or bottom, the text scrolls under the pointer.
			if (Measure()) {
				Row r{top_line_, top_row_};
				// Each drag event scrolls by one row at most. Only the way down can pass the last
				// screenful, so only it clamps.
				if (Fl::event_y() < area_y_ && PreviousRow(&r)) {
					top_line_ = r.line;
					top_row_ = r.row;
				} else if (Fl::event_y() > area_y_ + area_h_ && NextRow(&r)) {
					top_line_ = r.line;
					top_row_ = r.row;
					ClampTop();
				}
				UpdateScrollbar();
			}
			// Looked up after the scroll, since OffsetAt counts rows from the new top.
			DragSelect(OffsetAt(Fl::event_x(), Fl::event_y()));
			return 1;
		}
		case FL_RELEASE:
			if (press_in_selection_) {
				// A click in the selection, not a drag: the caret goes there.
				press_in_selection_ = false;
				buffer_->unselect();
				SetCaret(OffsetAt(Fl::event_x(), Fl::event_y()));
				return 1;
			}
			// With nothing selected OfferSelection returns at once, so a plain click leaves what
			// was offered before.
			if (Fl::event_button() == FL_LEFT_MOUSE)
				OfferSelection();
			return 1;
	}
	return Fl_Group::handle(event);
}
