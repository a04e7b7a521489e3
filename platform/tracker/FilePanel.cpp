#include "FilePanel.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Return_Button.H>

#include <AppDefs.h>
#include <Application.h>
#include <Message.h>

#include <ToolkitPrivate.h>

namespace {

const double kPollSeconds = 0.1;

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
	Fl_File_Chooser* chooser = nullptr;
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

// On the main thread, once the chooser has closed: the reply to the target.
void reply(const StatePtr& state)
{
	Fl_File_Chooser* chooser = state->chooser;
	const char* first = chooser->count() > 0 ? chooser->value(1) : nullptr;
	std::string base = chooser->directory() != nullptr ? chooser->directory() : "";
	if (first != nullptr && first[0] != '\0') {
		BMessage message(state->message);
		if (state->mode == B_OPEN_PANEL) {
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
				return;
			}
		} else {
			std::string path = absolute_path(first, base);
			size_t slash = path.find_last_of('/');
			std::string leaf = path.substr(slash + 1);
			std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
			if (!leaf.empty()) {
				entry_ref directory(folder.c_str());
				message.AddRef("directory", &directory);
				message.AddString("name", leaf.c_str());
				send(state, &message);
				return;
			}
		}
	}
	BMessage cancel(B_CANCEL);
	cancel.AddInt32("old_what", static_cast<int32>(state->message.what));
	send(state, &cancel);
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
	state->showing = false;
	reply(state);
	if (!state->hide_when_done && state->chooser->count() > 0) {
		state->showing = true;
		state->chooser->show();
		state->polling = true;
		Fl::add_timeout(kPollSeconds, poll, new StatePtr(state));
	}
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
		state->chooser = new Fl_File_Chooser(directory.c_str(), "*", type,
			state->mode == B_SAVE_PANEL ? "Save" : "Open");
		state->chooser->preview(0);
		Fl_Window* window = state->chooser->newButton->window();
		// Not modal: every other window goes on taking input while the panel is open.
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
	state->directory.clear();
	state->chooser->show();
	if (!state->polling) {
		state->polling = true;
		Fl::add_timeout(kPollSeconds, poll, new StatePtr(state));
	}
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
		if (state->chooser != nullptr)
			state->chooser->hide();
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
