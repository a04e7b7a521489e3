#include "FilePanel.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <AppDefs.h>
#include <Application.h>
#include <Message.h>

#include <ToolkitPrivate.h>

namespace {

const double kPollSeconds = 0.1;

// What the panels show: Python scripts first, everything else a choice away.
const char* const kFilters = "Python files (*.py)\tAll files (*)";
// The title of the question a save panel asks before it replaces a file.
const char* const kReplaceTitle = "Replace File";

// The panel's state, shared with the tasks and the timer on the main thread; every
// field is used under the toolkit lock.
struct PanelState {
	file_panel_mode mode = B_OPEN_PANEL;
	BMessenger target;
	BMessage message;
	std::string directory;
	std::string save_text;
	bool multiple = false;
	bool hide_when_done = true;
	bool showing = false;
	bool polling = false;
	bool gone = false;  // the BFilePanel was deleted
	bool hidden_by_call = false;  // Hide() closed the panel: that is a cancel
	Fl_File_Chooser* chooser = nullptr;
	// The question asked before a save replaces a file, while it is open.
	Fl_Window* question = nullptr;
	// The chooser's own handling of its name field, which now runs on Enter only.
	Fl_Callback* name_callback = nullptr;
	void* name_data = nullptr;
	Fl_Widget* ok_button = nullptr;
};

typedef std::shared_ptr<PanelState> StatePtr;

std::string absolute_path(const std::string& path, const std::string& directory)
{
	if (!path.empty() && path[0] == '/')
		return path;
	std::string base = directory;
	if (base.empty()) {
		char cwd[B_PATH_NAME_LENGTH];
		base = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
	}
	if (base.back() != '/')
		base += '/';
	return base + path;
}

void send(const StatePtr& state, BMessage* message)
{
	BMessenger target = state->target.IsValid() ? state->target : be_app_messenger;
	target.SendMessage(message);
}

void send_cancel(const StatePtr& state)
{
	BMessage cancel(B_CANCEL);
	cancel.AddInt32("old_what", static_cast<int32>(state->message.what));
	send(state, &cancel);
}

void send_save(const StatePtr& state, const std::string& folder, const std::string& leaf)
{
	BMessage message(state->message);
	entry_ref directory(folder.c_str());
	message.AddRef("directory", &directory);
	message.AddString("name", leaf.c_str());
	send(state, &message);
}

void start_polling(const StatePtr& state);
void ask_before_replacing(const StatePtr& state, const std::string& folder,
	const std::string& leaf);

// True when saving under `path` would replace something that is not a folder (a
// folder cannot be replaced by a save; the save itself says so).
bool would_replace(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return false;
	struct stat target;
	return !(stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode));
}

// On the main thread, once the chooser has closed: the reply to the target. False when
// the reply waits for the user (the save panel asks before it replaces a file).
bool reply(const StatePtr& state)
{
	Fl_File_Chooser* chooser = state->chooser;
	if (state->hidden_by_call) {
		state->hidden_by_call = false;
		send_cancel(state);
		return true;
	}
	const char* first = chooser->count() > 0 ? chooser->value(1) : nullptr;
	std::string base = chooser->directory() != nullptr ? chooser->directory() : "";
	if (first != nullptr && first[0] != '\0') {
		if (state->mode == B_OPEN_PANEL) {
			BMessage message(state->message);
			int count = state->multiple ? chooser->count() : 1;
			for (int i = 1; i <= count; i++) {
				const char* value = chooser->value(i);
				if (value == nullptr || value[0] == '\0')
					continue;
				entry_ref ref(absolute_path(value, base).c_str());
				message.AddRef("refs", &ref);
			}
			if (message.HasRef("refs")) {
				send(state, &message);
				return true;
			}
		} else {
			std::string path = absolute_path(first, base);
			size_t slash = path.find_last_of('/');
			std::string leaf = path.substr(slash + 1);
			std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
			if (!leaf.empty()) {
				if (would_replace(path)) {
					ask_before_replacing(state, folder, leaf);
					return false;
				}
				send_save(state, folder, leaf);
				return true;
			}
		}
	}
	send_cancel(state);
	return true;
}

// After a reply: a panel that does not hide when done comes back for the next pick.
void after_reply(const StatePtr& state)
{
	state->showing = false;
	if (!state->hide_when_done && state->chooser->count() > 0) {
		state->showing = true;
		state->chooser->show();
		start_polling(state);
	}
}

void poll(void* data)
{
	StatePtr* holder = static_cast<StatePtr*>(data);
	StatePtr state = *holder;
	if (!state->gone && state->chooser != nullptr && state->chooser->shown()) {
		Fl::repeat_timeout(kPollSeconds, poll, data);
		return;
	}
	delete holder;
	state->polling = false;
	if (state->gone || state->chooser == nullptr)
		return;
	if (reply(state))
		after_reply(state);
}

void start_polling(const StatePtr& state)
{
	if (!state->polling) {
		state->polling = true;
		Fl::add_timeout(kPollSeconds, poll, new StatePtr(state));
	}
}

// #pragma mark - the replace question

// The question's window: it answers once, then goes. Not modal: every other window
// goes on taking input while it is open (only the panel waits for the answer).
class ReplaceQuestion : public Fl_Double_Window {
public:
	ReplaceQuestion(int w, int h, StatePtr state, std::string folder, std::string leaf)
		: Fl_Double_Window(w, h), state_(std::move(state)), folder_(std::move(folder)),
		  leaf_(std::move(leaf))
	{
	}

	void Answer(bool replace)
	{
		if (answered_)
			return;
		answered_ = true;
		hide();
		Fl::delete_widget(this);
		StatePtr state = state_;
		if (state->question == this)
			state->question = nullptr;
		if (state->gone || state->chooser == nullptr)
			return;
		if (state->hidden_by_call) {
			reply(state);
			after_reply(state);
		} else if (replace) {
			send_save(state, folder_, leaf_);
			after_reply(state);
		} else {
			// Back to the panel, still showing the name, so another can be picked.
			state->chooser->show();
			start_polling(state);
		}
	}

private:
	StatePtr state_;
	std::string folder_, leaf_;
	bool answered_ = false;
};

void replace_pressed(Fl_Widget* widget, void*)
{
	static_cast<ReplaceQuestion*>(widget->window())->Answer(true);
}

void cancel_pressed(Fl_Widget* widget, void*)
{
	static_cast<ReplaceQuestion*>(widget->window())->Answer(false);
}

void question_closed(Fl_Widget* widget, void*)
{
	static_cast<ReplaceQuestion*>(widget)->Answer(false);
}

void ask_before_replacing(const StatePtr& state, const std::string& folder,
	const std::string& leaf)
{
	const int pad = toolkit_px(10), icon = toolkit_px(36), button_h = toolkit_px(25),
		gap = toolkit_px(8), button_w = toolkit_px(80), text_size = toolkit_font_px(12);
	std::string text = "\xE2\x80\x9C" + leaf + "\xE2\x80\x9D already exists. Do you want to "
		"replace it?";
	std::string label = toolkit_label_text(text.c_str(), false);
	fl_font(FL_HELVETICA, text_size);
	int tw = toolkit_px(320), th = 0;
	fl_measure(label.c_str(), tw, th, 0);
	// The label is drawn 3 pixels in from each side of its box.
	tw = std::min(tw, toolkit_px(320)) + 6;
	th = std::max(th, icon);
	int w = std::max(pad + icon + pad + tw + pad, 2 * button_w + gap + 2 * pad);
	int h = pad + th + pad + button_h + pad;

	ReplaceQuestion* window = new ReplaceQuestion(w, h, state, folder, leaf);
	window->copy_label(kReplaceTitle);
	Fl_Box* mark = new Fl_Box(pad, pad, icon, icon, "!");
	mark->box(FL_THIN_UP_BOX);
	mark->labelfont(FL_TIMES_BOLD);
	mark->labelsize(toolkit_font_px(28));
	mark->labelcolor(FL_RED);
	Fl_Box* message = new Fl_Box(pad + icon + pad, pad, w - icon - 3 * pad, th);
	message->copy_label(label.c_str());
	message->labelsize(text_size);
	message->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
	// Replace, then Cancel: Cancel is the default, for Enter and for Escape, so a key
	// pressed in a hurry never replaces a file.
	int x = w - pad - 2 * button_w - gap, y = h - pad - button_h;
	Fl_Button* replace = new Fl_Button(x, y, button_w, button_h, "Replace");
	replace->labelsize(text_size);
	replace->callback(replace_pressed);
	Fl_Return_Button* cancel = new Fl_Return_Button(x + button_w + gap, y, button_w, button_h,
		"Cancel");
	cancel->labelsize(text_size);
	cancel->callback(cancel_pressed);
	window->end();
	window->callback(question_closed);  // the close box and Escape: Cancel
	window->set_non_modal();
	Fl_Window* panel = state->chooser->newButton->window();
	window->position(panel->x() + (panel->w() - w) / 2, panel->y() + (panel->h() - h) / 3);
	state->question = window;
	window->show();
	cancel->take_focus();
}

template <class T>
T* find_widget(Fl_Group* group)
{
	for (int i = 0; i < group->children(); i++) {
		if (T* found = dynamic_cast<T*>(group->child(i)))
			return found;
		if (Fl_Group* inner = group->child(i)->as_group()) {
			if (T* found = find_widget<T>(inner))
				return found;
		}
	}
	return nullptr;
}

// The chooser completes names and changes folder on every key typed into its name
// field, which rewrites the field under the typist's hands (a path typed fast comes out
// scrambled). Here typing leaves the field alone; Enter does what the chooser does.
void name_changed(Fl_Widget* widget, void* data)
{
	PanelState* state = static_cast<PanelState*>(data);
	int key = Fl::event_key();
	if ((Fl::event() == FL_KEYBOARD || Fl::event() == FL_SHORTCUT)
		&& (key == FL_Enter || key == FL_KP_Enter)) {
		// The chooser would take a bare name in the program's working folder, not in
		// the folder it shows.
		Fl_Input* name = static_cast<Fl_Input*>(widget);
		if (name->size() > 0 && name->value()[0] != '/' && name->value()[0] != '~'
			&& state->chooser != nullptr && state->chooser->directory() != nullptr) {
			std::string path = absolute_path(name->value(), state->chooser->directory());
			name->value(path.c_str());
		}
		if (state->name_callback != nullptr)
			state->name_callback(widget, state->name_data);
		return;
	}
	if (state->ok_button != nullptr) {
		if (static_cast<Fl_Input*>(widget)->size() > 0)
			state->ok_button->activate();
		else
			state->ok_button->deactivate();
	}
}

void show_chooser(const StatePtr& state)
{
	if (state->gone)
		return;
	if (state->chooser == nullptr) {
		Fl_Group::current(nullptr);
		std::string directory = state->directory;
		if (directory.empty()) {
			char cwd[B_PATH_NAME_LENGTH];
			directory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
		}
		int type = state->mode == B_SAVE_PANEL ? Fl_File_Chooser::CREATE
			: state->multiple ? Fl_File_Chooser::MULTI : Fl_File_Chooser::SINGLE;
		state->chooser = new Fl_File_Chooser(directory.c_str(), kFilters, type,
			state->mode == B_SAVE_PANEL ? "Save" : "Open");
		state->chooser->preview(0);
		Fl_Window* window = state->chooser->newButton->window();
		// The chooser lays itself out in pixels of a 96-dpi screen; its fonts already
		// follow the toolkit's normal size.
		toolkit_scale_layout(window);
		// Not modal: every other window goes on taking input while the panel is open.
		// The chooser makes itself modal, and a modal window stays modal whatever
		// set_non_modal() adds, so that state goes first.
		window->clear_modal_states();
		window->set_non_modal();
		if (Fl_File_Input* name = find_widget<Fl_File_Input>(window)) {
			state->name_callback = name->callback();
			state->name_data = name->user_data();
			state->ok_button = find_widget<Fl_Return_Button>(window);
			name->callback(name_changed, state.get());
		}
	} else if (!state->directory.empty()) {
		state->chooser->directory(state->directory.c_str());
	}
	if (!state->save_text.empty() && state->mode == B_SAVE_PANEL) {
		std::string base = state->chooser->directory() != nullptr ? state->chooser->directory() : "";
		state->chooser->value(absolute_path(state->save_text, base).c_str());
	}
	// Both apply to this Show; later ones keep what the panel shows by then.
	state->directory.clear();
	state->save_text.clear();
	if (state->question != nullptr) {
		// The replace question is open: it is answered first.
		state->question->show();
		return;
	}
	state->chooser->show();
	start_polling(state);
}

}  // namespace

struct FilePanelPeer {
	StatePtr state = std::make_shared<PanelState>();
};

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
	uint32, bool allow_multiple_selection, BMessage* message, BRefFilter*, bool,
	bool hide_when_done)
	:
	peer_(new FilePanelPeer)
{
	toolkit_init();
	PanelState* state = peer_->state.get();
	state->mode = mode;
	if (target != nullptr)
		state->target = *target;
	if (directory != nullptr)
		state->directory = directory->path();
	state->multiple = allow_multiple_selection && mode == B_OPEN_PANEL;
	state->hide_when_done = hide_when_done;
	if (message != nullptr)
		state->message = *message;
	else
		state->message.what = mode == B_OPEN_PANEL ? B_REFS_RECEIVED : B_SAVE_REQUESTED;
}

BFilePanel::~BFilePanel()
{
	StatePtr state = peer_->state;
	{
		ToolkitLock lock;
		state->gone = true;
	}
	toolkit_run_on_main([state] {
		if (state->question != nullptr) {
			state->question->hide();
			Fl::delete_widget(state->question);
			state->question = nullptr;
		}
		if (state->chooser != nullptr) {
			state->chooser->hide();
			delete state->chooser;
			state->chooser = nullptr;
		}
	});
	delete peer_;
}

void BFilePanel::Show()
{
	StatePtr state = peer_->state;
	{
		ToolkitLock lock;
		state->showing = true;
	}
	toolkit_run_on_main([state] { show_chooser(state); });
}

void BFilePanel::Hide()
{
	StatePtr state = peer_->state;
	toolkit_run_on_main([state] {
		if (state->question != nullptr) {
			state->hidden_by_call = true;
			static_cast<ReplaceQuestion*>(state->question)->Answer(false);
		} else if (state->chooser != nullptr && state->chooser->shown()) {
			state->hidden_by_call = true;
			state->chooser->hide();
		}
	});
}

bool BFilePanel::IsShowing() const
{
	ToolkitLock lock;
	return peer_->state->showing;
}

file_panel_mode BFilePanel::PanelMode() const
{
	return peer_->state->mode;
}

void BFilePanel::SetTarget(BMessenger target)
{
	ToolkitLock lock;
	peer_->state->target = target;
}

void BFilePanel::SetMessage(BMessage* message)
{
	ToolkitLock lock;
	if (message != nullptr)
		peer_->state->message = *message;
}

void BFilePanel::SetPanelDirectory(const char* directory)
{
	ToolkitLock lock;
	peer_->state->directory = directory != nullptr ? directory : "";
}

void BFilePanel::SetSaveText(const char* text)
{
	ToolkitLock lock;
	peer_->state->save_text = text != nullptr ? text : "";
}
