/*
 * Joins a label and a one-line input in one group and turns edits of that input into the control's
 * messages. Events from the toolkit reach KitField::handle, which compares the text before and
 * after and posts kMsgControlModified; _ToolkitEvent then invokes the modification message.
 * KeyDown and MessageReceived go another way: they call the field's editing methods directly,
 * bypassing handle, so they look for a change and invoke the message themselves. The field holds
 * the current text, and text_ is a copy that Text() refreshes.
 */
#include "TextControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <FL/Fl.H>

#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <AppDefs.h>
#include <Message.h>

#include "InputMethod.h"
#include "ToolkitPrivate.h"

namespace {

const int kSmallestLabel = 9;

// The field. The keys it has no use for go to the control as Be keys, and the control
// hears of each change the user makes to the text. It is one line: line feeds pasted or
// dropped into it become blanks, so they never reach what its text is used for as lines
// of their own.
class KitField : public Fl_Input {
public:
	KitField() : Fl_Input(0, 0, 0, 0) {}

	int handle(int event) override
	{
		if (event == FL_KEYBOARD) {
			int key = Fl::event_key();
			bool enter = key == FL_Enter || key == FL_KP_Enter;
			if (key == FL_Escape || (key > FL_F && key <= FL_F + 12)
				|| (enter && (Fl::event_state() & FL_SHIFT))) {
				if (ViewPeer* peer = toolkit_peer_for(this)) {
					if (peer->view != nullptr) {
						if (BMessage* message = toolkit_key_message())
							toolkit_post_to_view(peer->view, message);
					}
				}
				// Taken even when there is no view to post to, so that Escape does not go on to
				// the toolkit's own handling of it.
				return 1;
			}
		}
		// The copy and the comparison below are made for each event, so they are skipped while no
		// modification message is set.
		if (!report_changes)
			return HandleOneLine(event);
		std::string before(value(), static_cast<size_t>(size()));
		int handled = HandleOneLine(event);
		// The text itself is compared because the result of handling says too little: an arrow key
		// is handled too, yet changes nothing.
		if (before.size() != static_cast<size_t>(size())
			|| before.compare(0, before.size(), value(), static_cast<size_t>(size())) != 0) {
			ViewPeer* peer = toolkit_peer_for(this);
			if (peer != nullptr && peer->view != nullptr)
				toolkit_post_to_view(peer->view, new BMessage(kMsgControlModified));
		}
		return handled;
	}

	// Kept equal to "a modification message is set" by SetModificationMessage.
	bool report_changes = false;

private:
	int HandleOneLine(int event)
	{
		if (event == FL_PASTE && Fl::event_text() != nullptr && Fl::event_length() > 0) {
			std::string text(Fl::event_text(), Fl::event_length());
			bool changed = false;
			for (size_t i = 0; i < text.size(); i++) {
				// Dropping the CR leaves i on the LF, which the next test turns into a blank:
				// "a\r\nb" becomes "a b", with one blank and not two.
				if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
					text.erase(i, 1);
					changed = true;
				}
				if (text[i] == '\n' || text[i] == '\r') {
					text[i] = ' ';
					changed = true;
				}
			}
			// Text without line breaks takes the toolkit's ordinary path below. Changed text is
			// put in here in place of the selection; a read-only field swallows the event and
			// stays as it is.
			if (changed) {
				if (!readonly())
					replace(position(), mark(), text.data(), static_cast<int>(text.size()));
				return 1;
			}
		}
		return Fl_Input::handle(event);
	}
};

// The label part and the field, side by side; the group is as large as the view.
class TextControlWidget : public Fl_Group {
public:
	TextControlWidget() : Fl_Group(0, 0, 0, 0)
	{
		box(FL_FLAT_BOX);
		label_box = new KitLabel();
		field = new KitField();
		// Enter has to invoke the control even when the text has not changed since the last time.
		field->when(FL_WHEN_ENTER_KEY_ALWAYS);
		field->callback(toolkit_control_pressed);
		// Closes the group, which its constructor opened, so that widgets made later do not become
		// its children.
		end();
		// The group must not scale its children when resized: LayoutWidget places both of them.
		resizable(nullptr);
	}

	KitLabel* label_box;
	KitField* field;
};

// The cast holds because the constructor installs a TextControlWidget; callers still test for null
// before using it.
TextControlWidget* widget_of(const BTextControl* control)
{
	return static_cast<TextControlWidget*>(control->ToolkitWidget());
}

// Byte offset of the character before / after `position` in UTF-8 `text`.
int previous_char(const char* text, int position)
{
	if (position <= 0)
		return 0;
	position--;
	// Bytes of the form 10xxxxxx continue a character, so they are stepped over. In "aé" (3
	// bytes), position 3 goes back past the second byte of "é" to 1.
	while (position > 0 && (static_cast<unsigned char>(text[position]) & 0xc0) == 0x80)
		position--;
	return position;
}

int next_char(const char* text, int size, int position)
{
	if (position >= size)
		return size;
	position++;
	while (position < size && (static_cast<unsigned char>(text[position]) & 0xc0) == 0x80)
		position++;
	return position;
}

}  // namespace

// The first divider counts bytes, not characters: "Name:" gives 6 * 5 + 6 = 36, and an empty label
// gives 0, leaving the whole width to the field.
BTextControl::BTextControl(BRect frame, const char* name, const char* label,
	const char* initial_text, BMessage* message, uint32 resizing_mode, uint32 flags)
	:
	BControl(frame, name, label, message, resizing_mode, flags),
	text_(initial_text != nullptr ? initial_text : ""),
	// Until SetDivider, about the label's width at the plain font.
	divider_(label != nullptr && label[0] != '\0' ? 6.0f * strlen(label) + 6 : 0)
{
	ToolkitLock lock;
	TextControlWidget* widget = new TextControlWidget();
	widget->label_box->copy_label(label_.c_str());
	widget->field->value(text_.c_str());
	SetToolkitWidget(widget);
	ViewPeer::Of(this)->focus_target = widget->field;
	FitHeight();
}

BTextControl::~BTextControl()
{
	delete modification_;
}

void BTextControl::SetModificationMessage(BMessage* message)
{
	// Setting the same message again must not delete it, or the control would keep a dangling
	// pointer.
	if (message == modification_)
		return;
	delete modification_;
	modification_ = message;
	ToolkitLock lock;
	if (TextControlWidget* widget = widget_of(this))
		widget->field->report_changes = modification_ != nullptr;
}

BMessage* BTextControl::ModificationMessage() const
{
	return modification_;
}

void BTextControl::MessageReceived(BMessage* message)
{
	uint32 what = message->what;
	if (what != B_CUT && what != B_COPY && what != B_PASTE && what != B_SELECT_ALL
		&& what != B_UNDO) {
		BControl::MessageReceived(message);
		return;
	}
	bool changed = false;
	{
		// The lock covers the work on the field and ends with this block, before the message is
		// invoked.
		ToolkitLock lock;
		TextControlWidget* widget = widget_of(this);
		if (widget == nullptr)
			return;
		KitField* field = widget->field;
		switch (what) {
			case B_CUT:
				// With nothing selected, the clipboard keeps what it had and no change is
				// reported.
				if (field->mark() != field->position()) {
					field->copy(1);
					field->cut();
					changed = true;
				}
				break;
			case B_COPY:
				field->copy(1);
				break;
			case B_PASTE:
				// Arrives as FL_PASTE, which the field inserts and reports itself.
				if (Fl::first_window() != nullptr)
					Fl::paste(*field, 1);
				break;
			case B_SELECT_ALL:
				// The caret goes to the end and the mark to 0, which selects the whole text.
				field->position(field->size(), 0);
				break;
			case B_UNDO:
				changed = field->undo() != 0;
				break;
		}
		field->redraw();
	}
	if (changed && modification_ != nullptr && IsEnabled())
		Invoke(modification_);
}

void BTextControl::_ToolkitEvent(BMessage* message)
{
	// Posted by KitField::handle. The message and the enabled state are tested again here, as
	// either may have changed since the posting.
	if (message->what == kMsgControlModified) {
		if (modification_ != nullptr && IsEnabled())
			Invoke(modification_);
		return;
	}
	BControl::_ToolkitEvent(message);
}

// Null counts as empty text. Setting the value does not pass through KitField::handle, so no
// modification message is sent.
void BTextControl::SetText(const char* text)
{
	text_ = text != nullptr ? text : "";
	ToolkitLock lock;
	if (TextControlWidget* widget = widget_of(this))
		widget->field->value(text_.c_str());
}

const char* BTextControl::Text() const
{
	// The user's edits live in the field alone, so the copy is refreshed at each call; without a
	// widget the last known text is returned.
	ToolkitLock lock;
	if (TextControlWidget* widget = widget_of(this))
		text_.assign(widget->field->value(), static_cast<size_t>(widget->field->size()));
	return text_.c_str();
}

void BTextControl::SetDivider(float divider)
{
	divider_ = divider < 0 ? 0 : divider;
	ToolkitLock lock;
	LayoutWidget();
	if (Fl_Widget* widget = ToolkitWidget())
		widget->redraw();
}

float BTextControl::Divider() const
{
	return divider_;
}

void BTextControl::SetLabel(const char* label)
{
	BControl::SetLabel(label);
	ToolkitLock lock;
	if (TextControlWidget* widget = widget_of(this)) {
		widget->label_box->copy_label(label_.c_str());
		widget->label_box->redraw();
	}
}

void BTextControl::MakeFocus(bool focus)
{
	BControl::MakeFocus(focus);
}

void BTextControl::KeyDown(const char* bytes, int32 num_bytes)
{
	if (bytes == nullptr || num_bytes <= 0)
		return;
	// Unsigned, so that the lead byte of a multi-byte UTF-8 character passes the test for
	// printable text below instead of comparing as negative.
	unsigned char first = static_cast<unsigned char>(bytes[0]);
	if (first == B_ENTER) {
		if (IsEnabled() && Message() != nullptr)
			Invoke();
		return;
	}
	bool changed = false;
	{
		ToolkitLock lock;
		TextControlWidget* widget = widget_of(this);
		if (widget == nullptr || !IsEnabled())
			return;
		Fl_Input* field = widget->field;
		// A copy, because the edit changes the field's own storage. Comparing with it afterwards
		// keeps caret moves, and Backspace at the start, from being reported.
		std::string before(field->value(), static_cast<size_t>(field->size()));
		const char* value = field->value();
		int size = field->size();
		int position = field->position();
		bool selection = field->mark() != position;
		switch (first) {
			case B_BACKSPACE:
				if (selection)
					field->cut();
				else if (position > 0)
					field->cut(previous_char(value, position), position);
				break;
			case B_DELETE:
				if (selection)
					field->cut();
				else if (position < size)
					field->cut(position, next_char(value, size, position));
				break;
			case B_LEFT_ARROW:
				// With a selection, an arrow only collapses it to the side it points to: caret 7
				// and mark 3 give 3 for left and 7 for right.
				field->position(selection ? std::min(position, field->mark())
					: previous_char(value, position));
				break;
			case B_RIGHT_ARROW:
				field->position(selection ? std::max(position, field->mark())
					: next_char(value, size, position));
				break;
			case B_HOME:
			case B_UP_ARROW:
				field->position(0);
				break;
			case B_END:
			case B_DOWN_ARROW:
				field->position(size);
				break;
			default:
				// Other control bytes, such as Escape, are ignored. All the bytes go in at once,
				// so a multi-byte character is not split.
				if (first >= 0x20 && first != 0x7f)
					field->insert(bytes, num_bytes);
				break;
		}
		field->redraw();
		changed = before.size() != static_cast<size_t>(field->size())
			|| before.compare(0, before.size(), field->value(), before.size()) != 0;
	}
	if (changed && modification_ != nullptr)
		Invoke(modification_);
}

void BTextControl::LayoutWidget()
{
	TextControlWidget* widget = widget_of(this);
	if (widget == nullptr)
		return;
	BView::LayoutWidget();
	BFont font;
	GetFont(&font);
	int x = widget->x(), y = widget->y(), w = widget->w(), h = widget->h();
	int divider = toolkit_px(divider_);
	// Keeps the field's width from going negative when the view is narrower than its divider.
	if (divider > w)
		divider = w;
	// A field lower than the font's natural height gets a thin frame and a smaller
	// font, so its text still shows whole.
	bool low = h < toolkit_natural_height(font);
	int size = FittedFontSize(h, low ? 4 : 6);
	// The label shrinks (down to a still legible size) to fit the divider whole.
	int label_size = size;
	// Measuring text needs an open display, and layout may run before anything else has opened it.
	if (!label_.empty() && divider > 0) {
		input_method_open_display();
		while (label_size > toolkit_px(kSmallestLabel)) {
			fl_font(font.ToolkitFont(), label_size);
			if (fl_width(label_.c_str()) <= divider - 2)
				break;
			label_size--;
		}
		// A label that is still too wide takes room from the field rather than lose
		// its end ("Options" without its colon), as long as the field keeps most of it.
		int need = static_cast<int>(std::ceil(fl_width(label_.c_str()))) + 2;
		// The label may take at most a quarter of the field's width. With w 200 and divider 60 the
		// limit is 60 + 140 / 4 = 95: a need of 80 is met in full, one of 120 stops at 95.
		if (need > divider)
			divider = std::min(need, divider + (w - divider) / 4);
	}
	widget->label_box->resize(x, y, divider, h);
	widget->label_box->labelfont(font.ToolkitFont());
	widget->label_box->labelsize(label_size);
	// Starts where the widened divider ends, so that label and field together fill the view's
	// width exactly.
	widget->field->resize(x + divider, y, w - divider, h);
	widget->field->box(low ? FL_THIN_DOWN_BOX : FL_DOWN_BOX);
	widget->field->textfont(font.ToolkitFont());
	widget->field->textsize(size);
}
