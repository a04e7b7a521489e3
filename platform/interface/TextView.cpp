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
#include <TextView.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <Alert.h>
#include <Entry.h>
#include <Message.h>
#include <ToolkitGlue.h>
#include <Window.h>

#include "TextDisplay.h"
#include "ToolkitPrivate.h"

namespace {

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

bool IsBlank(char c)
{
	return c == ' ' || c == '\t';
}

bool IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Length of the UTF-8 sequence that `lead` starts; 0 for a byte that starts none.
int SequenceLength(unsigned char lead)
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

bool IsContinuation(unsigned char byte)
{
	return (byte & 0xc0) == 0x80;
}

int Clamp(int32 value, int low, int high)
{
	if (value < low)
		return low;
	if (value > high)
		return high;
	return static_cast<int>(value);
}

}  // namespace

struct BTextView::Impl {

	struct Edit {
		int pos;
		std::string removed;
		std::string inserted;
	};
	struct Step {
		std::vector<Edit> edits;
		int kind = kEditOther;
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
			impl_->kind = kEditOther;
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
	int kind = kEditOther;
	bool compound = false;
	bool compound_started = false;
	bool recording = true;
	uint32 changes = 0;
	// Set where the news is posted (under the toolkit lock, on either thread), cleared
	// by the window's thread when it takes the news.
	std::atomic<bool> change_posted{false};
	std::atomic<bool> caret_posted{false};
	int32 pulse_caret = -1;  // where the caret was at the last pulse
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
	if (view->Window() != nullptr && !change_posted.exchange(true)) {
		toolkit_post_to_view(view, new BMessage(kTextChanged));
	}
	if (!recording)
		return;
	Edit edit;
	edit.pos = pos;
	if (deleted > 0 && deleted_text != nullptr)
		edit.removed.assign(deleted_text, strnlen(deleted_text, deleted));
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
		buffer->replace(start, end, text.c_str());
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
		buffer->replace(start, end, text.c_str());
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
		buffer->insert(pos, text.c_str());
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
	std::string pasted(text, strnlen(text, length));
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
	int pixels = rect.IsValid() ? std::max(1, static_cast<int>(rect.Width()) + 1) : 0;
	int inset = rect.IsValid() ? static_cast<int>(rect.left) - kToolkitLeftMargin - Fl::box_dx(display->box()) : 0;
	display->SetWrap(view->wrap_, pixels, std::max(0, inset));
}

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
	// Python code is indented in steps of four columns; a tab shows as one step.
	impl_->buffer->tab_distance(4);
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
		if (impl->view->Window() != nullptr && !impl->caret_posted.exchange(true)) {
			toolkit_post_to_view(impl->view, new BMessage(kCaretMoved));
		}
	};
	display->editable = [impl] { return impl->view->editable_; };
	if (be_plain_font != nullptr)
		impl_->font = *be_plain_font;
	display->SetFont(impl_->font.ToolkitFont(), static_cast<int>(impl_->font.Size() + 0.5f),
		FL_BLACK);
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
	uint32 modifiers = 0;
	if (BWindow* window = Window()) {
		if (BMessage* current = window->CurrentMessage())
			modifiers = static_cast<uint32>(current->GetInt32("modifiers", 0));
	}
	bool extend = (modifiers & B_SHIFT_KEY) != 0;
	unsigned char key = static_cast<unsigned char>(bytes[0]);

	// Command (Ctrl) with a key: the window keeps the shortcuts and passes on only the
	// movement and editing keys.
	bool command = (modifiers & B_COMMAND_KEY) != 0;

	ToolkitLock lock;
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
	impl_->display->ShowCaret();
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
			impl_->caret_posted = false;
			SetFlags(Flags() | B_PULSE_NEEDED);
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

// The buffer holds no NUL: the text ends at the first one. Setting the text is one undo
// step; before the window is first shown it starts the history afresh, so that the
// text a window opens with cannot be undone away.
void BTextView::SetText(const char* text, int32 length)
{
	BWindow* window = Window();
	SetText(text, length, window == nullptr || window->IsHidden());
}

// With fresh_history the text is a new document: no undo step, no copy of the old text.
void BTextView::SetText(const char* text, int32 length, bool fresh_history)
{
	int size = 0;
	if (text != nullptr && length > 0)
		size = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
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
	std::string value(text, strnlen(text, static_cast<size_t>(length)));
	if (value.empty())
		return;
	ToolkitLock lock;
	if (!impl_->Fits(0, value.size()))
		return;
	int start, end;
	bool selected = impl_->Selection(&start, &end);
	if (!selected)
		start = impl_->Caret();
	{
		Impl::EditScope scope(impl_, kEditOther);
		impl_->buffer->insert(start, value.c_str());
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
	impl_->display->SetFont(impl_->font.ToolkitFont(),
		std::max(1, static_cast<int>(impl_->font.Size() + 0.5f)),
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
		impl_->buffer->replace(edit->pos, edit->pos + static_cast<int>(edit->inserted.size()),
			edit->removed.c_str());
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
		impl_->buffer->replace(edit.pos, edit.pos + static_cast<int>(edit.removed.size()),
			edit.inserted.c_str());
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

// --- Files dropped on the view, and edits made in one step ---

namespace {

int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The local path of a "file://" address ("file:///p" or "file://localhost/p", %-escaped);
// false for anything else.
bool FilePathOfUri(const std::string& uri, std::string* path)
{
	const std::string scheme = "file://";
	if (uri.compare(0, scheme.size(), scheme) != 0)
		return false;
	size_t slash = uri.find('/', scheme.size());
	if (slash == std::string::npos)
		return false;
	std::string host = uri.substr(scheme.size(), slash - scheme.size());
	if (!host.empty() && host != "localhost")
		return false;
	path->clear();
	for (size_t i = slash; i < uri.size(); i++) {
		char c = uri[i];
		if (c == '%') {
			int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
			int low = i + 2 < uri.size() ? HexValue(uri[i + 2]) : -1;
			if (high < 0 || low < 0)
				return false;
			c = static_cast<char>(high * 16 + low);
			i += 2;
			if (c == '\0')
				return false;
		}
		path->push_back(c);
	}
	return true;
}

}  // namespace

// A drop whose text is a list of file:// addresses (text/uri-list, one a line) is files,
// not text: they go to the view as B_SIMPLE_DATA with their "refs", as the Be API drops
// files. Toolkit lock held, on the main thread.
bool BTextView::Impl::ReceiveDroppedFiles(const char* text, int length)
{
	if (text == nullptr || length <= 0)
		return false;
	std::string list(text, strnlen(text, length));
	BMessage* message = new BMessage(B_SIMPLE_DATA);
	int32 count = 0;
	size_t start = 0;
	while (start < list.size()) {
		size_t end = list.find('\n', start);
		if (end == std::string::npos)
			end = list.size();
		std::string line = list.substr(start, end - start);
		start = end + 1;
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty() || line[0] == '#')
			continue;
		std::string path;
		if (!FilePathOfUri(line, &path)) {
			delete message;
			return false;
		}
		entry_ref ref(path.c_str());
		message->AddRef("refs", &ref);
		count++;
	}
	if (count == 0) {
		delete message;
		return false;
	}
	message->AddBool("was_dropped", true);
	toolkit_post_to_view(view, message);
	return true;
}

// Replaces the bytes from start to end (clipped to the text) with `text`: one undo step,
// however large, and the caret after the new text.
void BTextView::Replace(int32 start, int32 end, const char* text, int32 length)
{
	std::string value;
	if (text != nullptr && length > 0)
		value.assign(text, strnlen(text, static_cast<size_t>(length)));
	ToolkitLock lock;
	int total = impl_->buffer->length();
	int from = Clamp(std::min(start, end), 0, total);
	int to = Clamp(std::max(start, end), 0, total);
	if ((from == to && value.empty()) || !impl_->Fits(static_cast<size_t>(to - from), value.size()))
		return;
	{
		Impl::EditScope scope(impl_, kEditOther);
		impl_->buffer->replace(from, to, value.c_str());
	}
	impl_->Seal();
	impl_->Place(from + static_cast<int>(value.size()));
}

BPoint BTextView::PointAt(int32 offset, float* height) const
{
	ToolkitLock lock;
	TextDisplay* display = impl_->display;
	int x = 0, y = 0, h = 0;
	if (!display->PointAt(Clamp(offset, 0, impl_->buffer->length()), &x, &y, &h))
		return BPoint(0, 0);
	if (height != nullptr)
		*height = static_cast<float>(h);
	return BPoint(static_cast<float>(x - display->x()), static_cast<float>(y - display->y()));
}

int32 BTextView::OffsetAt(BPoint point) const
{
	ToolkitLock lock;
	TextDisplay* display = impl_->display;
	return display->OffsetAt(display->x() + static_cast<int>(point.x),
		display->y() + static_cast<int>(point.y));
}

void BTextView::SetPythonColouring(bool on)
{
	ToolkitLock lock;
	impl_->display->SetColouring(on);
}

bool BTextView::DoesPythonColouring() const
{
	ToolkitLock lock;
	return impl_->display->Colouring();
}

void BTextView::SetLineNumbers(bool show, int32 first_number)
{
	ToolkitLock lock;
	impl_->display->SetGutter(show, static_cast<int>(first_number));
}

bool BTextView::ShowsLineNumbers() const
{
	ToolkitLock lock;
	return impl_->display->Gutter();
}
