// BTextView on FLTK's text buffer and a display of its own (TextDisplay).
//
// The display handles the mouse on the main thread (selection, dragging, scrolling)
// and draws, but edits nothing there: keys become B_KEY_DOWN messages
// for the window's thread, and pasted or dropped text (FL_PASTE) becomes a message too.
// So every change to the text is made with the window locked, as the Be API has it, and
// whoever holds the window's lock reads a text that cannot change under it. The buffer
// and the widget are only touched under the toolkit lock.
//
// Undo works from the buffer's modify callback, so whatever changes the text is undoable.
#include "TextViewPrivate.h"
#include "ToolkitPrivate.h"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <Alert.h>
#include <Message.h>
#include <ToolkitGlue.h>
#include <Window.h>

using namespace text_view;

// --- BTextView ---

BTextView::BTextView(BRect frame, const char* name, BRect text_rect, uint32 resizing_mode,
	uint32 flags)
	:
	BView(frame, name, resizing_mode, flags | B_PULSE_NEEDED),
	impl_(new Impl(this)),
	text_rect_(text_rect)
{
	ToolkitLock lock;
	// Widgets join the group that is being built; this one joins its window later.
	Fl_Group* building = Fl_Group::current();
	Fl_Group::current(nullptr);
	impl_->buffer = new TextBuffer();
	impl_->display = new TextDisplay(impl_->buffer);  // owns the buffer from here
	Fl_Group::current(building);

	Impl* impl = impl_;
	TextDisplay* display = impl_->display;
	impl_->buffer->canUndo(0);  // the view keeps its own history
	// A tab reaches the next multiple of eight columns, as Python counts it.
	impl_->buffer->tab_distance(8);
	display->box(FL_FLAT_BOX);  // the scroll view draws the border
	impl_->buffer->add_modify_callback(Impl::Modified, impl_);
	// Keys: shortcuts (Ctrl, and Alt for the menus) go back to FLTK, which offers them to
	// the window. Everything else is the view's, as Be bytes on the window's thread;
	// FLTK itself edits nothing.
	display->on_key = [impl] {
		if (Fl::event_state() & (FL_CTRL | FL_ALT))
			return false;
		if (BMessage* message = toolkit_key_message())
			toolkit_post_to_view(impl->view, message);
		return true;
	};
	// Clipboard, middle-click and drag-and-drop text all arrive here.
	display->on_paste = [impl](const char* text, int length) { impl->ReceivePaste(text, length); };
	toolkit_on_paste_failure(display, [impl](PasteFailure failure) {
		BMessage* message = new BMessage(kPasteFailed);
		message->AddBool("too_large", failure == kPasteTooLarge);
		toolkit_post_to_view(impl->view, message);
	});
	display->on_drop = [impl](const char* text, int length) {
		return impl->ReceiveDroppedFiles(text, length);
	};
	display->on_caret_moved = [impl] {
		if (impl->in_key)
			impl->key_moved = true;
		else if (impl->view->Window() != nullptr && !impl->caret_posted.exchange(true)) {
			toolkit_post_to_view(impl->view, new BMessage(kCaretMoved));
		}
	};
	display->editable = [impl] { return impl->view->editable_; };
	if (be_plain_font != nullptr)
		impl_->font = *be_plain_font;
	display->SetFont(impl_->font.ToolkitFont(), toolkit_font_px(impl_->font.Size()), FL_BLACK);
	impl_->ApplyWrap();
	SetToolkitWidget(display);
}

// Frees only what is the view's own; the widget (and with it the text) goes with the
// BView, and nothing is laid out on the way.
BTextView::~BTextView()
{
	{
		ToolkitLock lock;
		TextDisplay* display = impl_->display;
		display->on_key = nullptr;
		display->on_paste = nullptr;
		display->on_drop = nullptr;
		toolkit_on_paste_failure(display, nullptr);
		display->on_caret_moved = nullptr;
		display->editable = nullptr;
		impl_->buffer->remove_modify_callback(Impl::Modified, impl_);
	}
	delete impl_;
}

void BTextView::KeyDown(const char* bytes, int32 num_bytes)
{
	if (bytes == nullptr || num_bytes <= 0)
		return;
	uint32 modifiers = toolkit_key_modifiers(this);
	bool extend = (modifiers & B_SHIFT_KEY) != 0;
	unsigned char key = static_cast<unsigned char>(bytes[0]);

	// Command (Ctrl) with a key: the window keeps the shortcuts and passes on only the
	// movement and editing keys.
	bool command = (modifiers & B_COMMAND_KEY) != 0;

	{
		ToolkitLock lock;
		impl_->in_key = true;
		impl_->key_changed = impl_->key_moved = false;
		EditKey(key, bytes, num_bytes, extend, command);
		impl_->display->ShowCaret();
		impl_->in_key = false;
	}
	// What the key did, told here rather than posted: the caret's move asks for pulses
	// again, and a change reaches TextChanged before the next message.
	if (impl_->key_moved)
		SetFlags(Flags() | B_PULSE_NEEDED);
	if (impl_->key_changed)
		TextChanged();
}

void BTextView::EditKey(unsigned char key, const char* bytes, int32 num_bytes, bool extend,
	bool command)
{
	switch (key) {
		case B_ENTER:
			if (editable_ && !command)
				impl_->Enter(autoindent_);
			break;
		case B_TAB:
			if (editable_ && !command)
				impl_->Type("\t");
			break;
		case B_BACKSPACE:
			if (editable_ && command)
				impl_->DeleteWord(true);
			else if (editable_)
				impl_->Backspace();
			break;
		case B_DELETE:
			if (editable_ && command)
				impl_->DeleteWord(false);
			else if (editable_)
				impl_->ForwardDelete();
			break;
		case B_LEFT_ARROW:
		case B_RIGHT_ARROW:
		case B_UP_ARROW:
		case B_DOWN_ARROW:
		case B_HOME:
		case B_END:
		case B_PAGE_UP:
		case B_PAGE_DOWN:
			impl_->Move(key, extend, command);
			break;
		default:
			// Escape, the function keys and other control bytes do nothing.
			if (key >= 0x20 && editable_ && !command)
				impl_->Type(std::string(bytes, strnlen(bytes, num_bytes)));
			break;
	}
}

// The caret does not blink, so a pulse only tells subclasses (the line label) that the
// caret may have moved. Once a pulse finds it where the last one did, the view asks for
// no more until it moves again: an idle window is never woken.
void BTextView::Pulse()
{
	int32 caret;
	{
		ToolkitLock lock;
		caret = impl_->Caret();
	}
	if (caret == impl_->pulse_caret)
		SetFlags(Flags() & ~B_PULSE_NEEDED);
	impl_->pulse_caret = caret;
}

void BTextView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_CUT:
			Cut();
			break;
		case B_COPY:
			Copy();
			break;
		case B_PASTE:
			Paste();
			break;
		case B_SELECT_ALL:
			SelectAll();
			break;
		case B_UNDO:
			Undo();
			break;
		case B_REDO:
			Redo();
			break;
		case B_SIMPLE_DATA:
			// Files dropped on the view are not text: the window decides what they mean.
			if (message->HasRef("refs") && Window() != nullptr)
				Window()->PostMessage(message);
			else
				BView::MessageReceived(message);
			break;
		case kTextChanged:
			impl_->change_posted = false;
			TextChanged();
			break;
		case kCaretMoved:
			// Moved by the mouse or a call, not a key: pulses start again, and the first
			// comes at once, so that what follows the caret (a line label) does so
			// without waiting for the next.
			impl_->caret_posted = false;
			SetFlags(Flags() | B_PULSE_NEEDED);
			Pulse();
			break;
		case kPasteFailed: {
			// The text stays as it is; the user learns why nothing came.
			bool too_large = false;
			message->FindBool("too_large", &too_large);
			std::string text = too_large
				? "The text to paste is larger than " + std::to_string(kLargestPaste >> 20)
					+ " MiB, more than can be pasted. Nothing was pasted."
				: std::string("The program that holds the text to paste stopped sending it. "
					"Nothing was pasted.");
			BAlert* alert = new BAlert("Paste", text.c_str(), "OK", nullptr, nullptr,
				B_WIDTH_AS_USUAL, B_WARNING_ALERT);
			alert->SetShortcut(0, B_ESCAPE);
			alert->Go();
			break;
		}
		case kTrimMemory:
#if defined(__GLIBC__)
			malloc_trim(0);
#endif
			break;
		case kToolkitPaste: {
			const char* text = nullptr;
			if (message->FindString("text", &text) == B_OK && text != nullptr) {
				ToolkitLock lock;
				impl_->InsertPasted(text);
			}
			break;
		}
		default:
			BView::MessageReceived(message);
			break;
	}
}

// BView gives the widget the toolkit focus (Fl::focus) when the window shows, and keeps
// it within the window it belongs to.
void BTextView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
}

void BTextView::FrameResized(float width, float height)
{
	BView::FrameResized(width, height);
}

uint32 BTextView::ChangeCount() const
{
	return impl_->changes;
}

void BTextView::TextChanged()
{
}

void BTextView::SetText(const char* text)
{
	// Past the int32 lengths the text is refused, not taken as a wrapped length.
	size_t length = text != nullptr ? strnlen(text, static_cast<size_t>(B_MAX_TEXT_LENGTH) + 1) : 0;
	if (length > static_cast<size_t>(B_MAX_TEXT_LENGTH))
		return;
	SetText(text, static_cast<int32>(length));
}

// All `length` bytes, NULs too. Setting the text is one undo step; before the window is
// first shown it starts the history afresh, so that the text a window opens with
// cannot be undone away.
void BTextView::SetText(const char* text, int32 length)
{
	BWindow* window = Window();
	SetText(text, length, window == nullptr || window->IsHidden());
}

// With fresh_history the text is a new document: no undo step, no copy of the old text.
void BTextView::SetText(const char* text, int32 length, bool fresh_history)
{
	int size = text != nullptr && length > 0 ? length : 0;
	// A text the buffer cannot hold is refused whole; the view keeps what it has.
	if (size > B_MAX_TEXT_LENGTH)
		return;

	ToolkitLock lock;
	impl_->recording = false;
	if (fresh_history) {
		impl_->buffer->Assign(text, size, nullptr);
		impl_->undo.clear();
		impl_->redo.clear();
	} else {
		Impl::Step step;
		step.edits.push_back(Impl::Edit());
		Impl::Edit& edit = step.edits.back();
		edit.pos = 0;
		impl_->buffer->Assign(text, size, &edit.removed);
		edit.inserted.assign(text != nullptr ? text : "", static_cast<size_t>(size));
		step.sealed = true;
		impl_->redo.clear();
		impl_->undo.push_back(std::move(step));
		if (impl_->undo.size() > kMaxUndoSteps)
			impl_->undo.pop_front();
	}
	impl_->recording = true;
	impl_->Place(0);
	impl_->display->ShowCaret();
	if (size >= kTrimAfter && Window() != nullptr) {
		BMessage trim(kTrimMemory);
		Window()->PostMessage(&trim, this);
	}
}

// The buffer's own bytes: gathering the text in one piece moves the buffer's gap to its
// end, which copies nothing.
const char* BTextView::Text() const
{
	ToolkitLock lock;
	return impl_->buffer->Contiguous();
}

int32 BTextView::TextLength() const
{
	ToolkitLock lock;
	return impl_->buffer->length();
}

void BTextView::SetEditWatcher(EditWatcher* watcher)
{
	ToolkitLock lock;
	impl_->watcher = watcher;
}

void BTextView::CopyText(std::string* out) const
{
	if (out == nullptr)
		return;
	ToolkitLock lock;
	out->clear();
	out->reserve(static_cast<size_t>(impl_->buffer->length()));
	impl_->buffer->ForEachChunk([&](int, const char* p, int n) { out->append(p, static_cast<size_t>(n)); });
}

void BTextView::TextPieces(const char** first, int32* first_length, const char** second,
	int32* second_length) const
{
	ToolkitLock lock;
	*first = *second = "";
	*first_length = *second_length = 0;
	int pieces = 0;
	impl_->buffer->ForEachChunk([&](int, const char* p, int n) {
		if (pieces++ == 0) {
			*first = p;
			*first_length = n;
		} else {
			*second = p;
			*second_length = n;
		}
	});
}

void BTextView::GetText(int32 offset, int32 length, char* buffer) const
{
	if (buffer == nullptr)
		return;
	ToolkitLock lock;
	int total = impl_->buffer->length();
	int start = Clamp(offset, 0, total);
	int count = length > 0 ? static_cast<int>(std::min<int64>(length, total - start)) : 0;
	if (count > 0) {
		std::string range = impl_->Range(start, start + count);
		memcpy(buffer, range.data(), range.size());
		count = static_cast<int>(range.size());
	}
	buffer[count] = '\0';
}

char BTextView::ByteAt(int32 offset) const
{
	ToolkitLock lock;
	if (offset < 0 || offset >= impl_->buffer->length())
		return '\0';
	return impl_->buffer->byte_at(offset);
}

void BTextView::Insert(const char* text)
{
	size_t length = text != nullptr ? strnlen(text, static_cast<size_t>(B_MAX_TEXT_LENGTH) + 1) : 0;
	if (length > static_cast<size_t>(B_MAX_TEXT_LENGTH))
		return;
	Insert(text, static_cast<int32>(length));
}

// Inserts at the start of the selection, which keeps covering the same text; with no
// selection the caret ends after the inserted text.
void BTextView::Insert(const char* text, int32 length)
{
	if (text == nullptr || length <= 0)
		return;
	std::string value(text, static_cast<size_t>(length));
	ToolkitLock lock;
	if (!impl_->Fits(0, value.size()))
		return;
	int start, end;
	bool selected = impl_->Selection(&start, &end);
	if (!selected)
		start = impl_->Caret();
	{
		Impl::EditScope scope(impl_, kEditOther);
		impl_->buffer->Put(start, start, value);
	}
	if (!selected)
		impl_->Place(start + static_cast<int>(value.size()));
}

void BTextView::Delete()
{
	ToolkitLock lock;
	int start, end;
	if (impl_->Selection(&start, &end))
		Delete(start, end);
}

void BTextView::Delete(int32 start, int32 end)
{
	ToolkitLock lock;
	int total = impl_->buffer->length();
	int from = Clamp(std::min(start, end), 0, total);
	int to = Clamp(std::max(start, end), 0, total);
	if (from == to)
		return;
	{
		Impl::EditScope scope(impl_, kEditOther);
		impl_->buffer->remove(from, to);
	}
	impl_->Place(from);
}

// The caret goes to the end of the selection.
void BTextView::Select(int32 start, int32 end)
{
	ToolkitLock lock;
	int total = impl_->buffer->length();
	int from = Clamp(std::min(start, end), 0, total);
	int to = Clamp(std::max(start, end), 0, total);
	impl_->Place(to);
	if (from < to) {
		impl_->buffer->select(from, to);
		impl_->OfferSelection();
	}
	impl_->Seal();
}

void BTextView::SelectAll()
{
	ToolkitLock lock;
	Select(0, impl_->buffer->length());
}

void BTextView::GetSelection(int32* start, int32* end) const
{
	ToolkitLock lock;
	int from, to;
	if (!impl_->Selection(&from, &to))
		from = to = impl_->Caret();
	if (start != nullptr)
		*start = from;
	if (end != nullptr)
		*end = to;
}

int32 BTextView::CurrentLine() const
{
	ToolkitLock lock;
	return impl_->display->Lines().LineAt(impl_->Caret());
}

int32 BTextView::CountLines() const
{
	ToolkitLock lock;
	return impl_->display->Lines().Count();
}

void BTextView::GoToLine(int32 index)
{
	ToolkitLock lock;
	const TextLines& lines = impl_->display->Lines();
	int pos = index <= 0 ? 0 : index >= lines.Count() ? impl_->buffer->length() : lines.Start(index);
	impl_->Place(pos);
	impl_->Seal();
	impl_->display->ShowCaret();
}

void BTextView::ScrollToSelection()
{
	ToolkitLock lock;
	impl_->display->ShowCaret();
}

void BTextView::SetFontAndColor(const BFont* font, uint32 mode, const rgb_color* color)
{
	ToolkitLock lock;
	if (font != nullptr) {
		if (mode & (B_FONT_FAMILY_AND_STYLE | B_FONT_FACE)) {
			BFont kept(impl_->font);
			impl_->font = *font;
			if (!(mode & B_FONT_SIZE))
				impl_->font.SetSize(kept.Size());
		} else if (mode & B_FONT_SIZE) {
			impl_->font.SetSize(font->Size());
		}
		BView::SetFont(&impl_->font, B_FONT_ALL);
	}
	if (color != nullptr)
		impl_->color = *color;
	// Line heights and wrap points follow the font.
	impl_->display->SetFont(impl_->font.ToolkitFont(), toolkit_font_px(impl_->font.Size()),
		fl_rgb_color(impl_->color.red, impl_->color.green, impl_->color.blue));
}

void BTextView::GetFontAndColor(BFont* font, uint32* mode, rgb_color* color) const
{
	ToolkitLock lock;
	if (font != nullptr)
		*font = impl_->font;
	if (mode != nullptr)
		*mode = B_FONT_ALL;
	if (color != nullptr)
		*color = impl_->color;
}

void BTextView::SetWordWrap(bool wrap)
{
	ToolkitLock lock;
	wrap_ = wrap;
	impl_->ApplyWrap();
}

bool BTextView::DoesWordWrap() const
{
	return wrap_;
}

void BTextView::SetTextRect(BRect rect)
{
	ToolkitLock lock;
	text_rect_ = rect;
	impl_->ApplyWrap();
}

BRect BTextView::TextRect() const
{
	return text_rect_;
}

void BTextView::SetAutoindent(bool state)
{
	autoindent_ = state;
}

bool BTextView::DoesAutoindent() const
{
	return autoindent_;
}

void BTextView::MakeEditable(bool editable)
{
	ToolkitLock lock;
	editable_ = editable;
}

bool BTextView::IsEditable() const
{
	return editable_;
}

void BTextView::Cut()
{
	ToolkitLock lock;
	if (!editable_)
		return;
	int start, end;
	if (!impl_->Selection(&start, &end))
		return;
	Copy();
	Delete(start, end);
}

void BTextView::Copy()
{
	ToolkitLock lock;
	int start, end;
	if (!impl_->Selection(&start, &end))
		return;
	std::string text = impl_->Range(start, end);
	Fl::copy(text.data(), static_cast<int>(text.size()), 1);
}

// When the clipboard is ours FLTK hands the text over inside Fl::paste; otherwise it
// asks the clipboard's owner and the text comes later, as FL_PASTE on the main thread.
void BTextView::Paste()
{
	ToolkitLock lock;
	// FLTK needs a shown window to ask another program for the clipboard.
	if (!editable_ || Fl::first_window() == nullptr)
		return;
	impl_->direct_paste = true;
	Fl::paste(*impl_->display, 1);
	impl_->direct_paste = false;
}

void BTextView::Undo()
{
	ToolkitLock lock;
	if (impl_->undo.empty())
		return;
	Impl::Step step = std::move(impl_->undo.back());
	impl_->undo.pop_back();
	impl_->recording = false;
	impl_->buffer->unselect();
	for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit) {
		impl_->buffer->Put(edit->pos, edit->pos + static_cast<int>(edit->inserted.size()),
			edit->removed);
	}
	impl_->recording = true;
	const Impl::Edit& first = step.edits.front();
	impl_->Place(first.pos + static_cast<int>(first.removed.size()));
	impl_->display->ShowCaret();
	step.sealed = true;
	impl_->redo.push_back(std::move(step));
}

void BTextView::Redo()
{
	ToolkitLock lock;
	if (impl_->redo.empty())
		return;
	Impl::Step step = std::move(impl_->redo.back());
	impl_->redo.pop_back();
	impl_->recording = false;
	impl_->buffer->unselect();
	for (const Impl::Edit& edit : step.edits) {
		impl_->buffer->Put(edit.pos, edit.pos + static_cast<int>(edit.removed.size()),
			edit.inserted);
	}
	impl_->recording = true;
	const Impl::Edit& last = step.edits.back();
	impl_->Place(last.pos + static_cast<int>(last.inserted.size()));
	impl_->display->ShowCaret();
	impl_->undo.push_back(std::move(step));
}

bool BTextView::CanUndo() const
{
	ToolkitLock lock;
	return !impl_->undo.empty();
}

bool BTextView::CanRedo() const
{
	ToolkitLock lock;
	return !impl_->redo.empty();
}
