#include "ScrivletWindow.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <Alert.h>
#include <AtomicFile.h>
#include <Box.h>
#include <Entry.h>
#include <File.h>
#include <FilePanel.h>
#include <FindDirectory.h>
#include <Font.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Application.h>
#include <Path.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextControl.h>

#include <ScriptFile.h>
#include <ScriptRunner.h>
#include <Settings.h>
#include <Window_Data.h>

#include "EditorCommands.h"
#include "NewTextView.h"
#include "ScrivletMessages.h"
#include "ScrivletPrefsWindow.h"

namespace {

// The longest prefix of `text` of at most `limit` bytes that does not end inside a
// UTF-8 sequence, so a cut never leaves half a character behind.
size_t Utf8Prefix(const char* text, size_t limit)
{
	size_t length = strlen(text);
	if (length <= limit)
		return length;
	size_t cut = limit;
	while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
		cut--;
	return cut;
}

void CopySetting(char* member, size_t size, const char* value)
{
	size_t n = Utf8Prefix(value, size - 1);
	memcpy(member, value, n);
	member[n] = '\0';
}

void TellUser(const std::string& text)
{
	BAlert* alert = new BAlert("Scrivlet", text.c_str(), "OK", nullptr, nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->SetShortcut(0, B_ESCAPE);
	alert->Go();
}

std::string LeafOf(BEntry* entry)
{
	char name[B_FILE_NAME_LENGTH];
	if (entry == nullptr || entry->GetName(name) != B_OK)
		return std::string();
	return name;
}

int32 RunPythonThread(void* data)
{
	return ScrivletWindow::Run_Python(static_cast<Window_Data*>(data));
}

int32 RunTermThread(void* data)
{
	return ScrivletWindow::Run_Term(static_cast<Window_Data*>(data));
}

// A runner's launch could not start: the window tells the user why.
void TellLaunchFailure(Window_Data* data, const RunOutcome& outcome)
{
	BMessage failed(MSG_LAUNCH_FAILED);
	failed.AddString("error", outcome.error.c_str());
	data->target.SendMessage(&failed);
}

bool ThreadRuns(thread_id thread)
{
	thread_info info;
	return thread >= 0 && get_thread_info(thread, &info) == B_OK;
}

// Launch records discarded while their runner still reads them: each is freed once its
// thread has ended (a runner may outlive its window, so the list is not a window's).
std::mutex left_records_mutex;
std::vector<std::pair<thread_id, Window_Data*>> left_records;

void FreeEndedRecords()
{
	std::lock_guard<std::mutex> lock(left_records_mutex);
	for (auto it = left_records.begin(); it != left_records.end();) {
		if (ThreadRuns(it->first)) {
			++it;
		} else {
			delete it->second;
			it = left_records.erase(it);
		}
	}
}

void DiscardRecord(Window_Data* record, thread_id thread)
{
	FreeEndedRecords();
	if (!ThreadRuns(thread)) {
		delete record;
		return;
	}
	std::lock_guard<std::mutex> lock(left_records_mutex);
	left_records.emplace_back(thread, record);
}

}  // namespace

ScrivletWindow::ScrivletWindow(BRect frame, bool wrap, bool bold, bool indent, bool executable,
	char key, const char* options)
	:
	BWindow(frame, "Scrivlet", B_DOCUMENT_WINDOW, 0x20000000, B_ALL_WORKSPACES),
	bold_text(bold),
	wrap_text(wrap),
	prefs_open(false),
	launch_pending(false),
	auto_indent(indent),
	save_executable(executable),
	run_key(key),
	current_launch(nullptr),
	text_view(nullptr),
	line_label(nullptr),
	path_label(nullptr),
	run_thread(NO_THREAD),
	docs_thread(NO_THREAD),
	term_thread(NO_THREAD),
	launch_thread(NO_THREAD),
	open_panel(nullptr),
	save_panel(nullptr),
	current_entry(new BEntry()),
	has_file(false),
	editor_commands(new EditorCommands(this)),
	indent_spaces(false),
	text_size(0),
	modified(false),
	clean_changes(0),
	after_save(nullptr),
	discard_confirmed(false)
{
	shell_path[0] = python_path[0] = terminal_path[0] = docs_path[0] = '\0';

	BRect bounds = Bounds();
	float W = bounds.right;
	float H = bounds.bottom;

	menu_bar = new BMenuBar(BRect(0, 0, W, H), "menu_bar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_ITEMS_IN_ROW, true);
	file_menu = new BMenu("File", B_ITEMS_IN_COLUMN);
	options_menu = new BMenu("Options", B_ITEMS_IN_COLUMN);
	docs_menu = new BMenu("Documentation", B_ITEMS_IN_COLUMN);
	edit_menu = editor_commands->MakeEditMenu();
	view_menu = new BMenu("View", B_ITEMS_IN_COLUMN);
	menu_bar->AddItem(file_menu);
	menu_bar->AddItem(edit_menu);
	menu_bar->AddItem(options_menu);
	menu_bar->AddItem(docs_menu);
	menu_bar->AddItem(view_menu);

	file_menu->AddItem(new BMenuItem("Open\xE2\x80\xA6", new BMessage(MSG_OPEN), 'O', 0));
	file_menu->AddItem(new BMenuItem("Save", new BMessage(MSG_SAVE), 'S', 0));
	file_menu->AddItem(new BMenuItem("Save As\xE2\x80\xA6", new BMessage(MSG_SAVE_AS), 0, 0));
	file_menu->AddItem(new BMenuItem("Exit", new BMessage(MSG_EXIT), 'Q', 0));
	editor_commands->AddFileItems(file_menu);
	run_item = new BMenuItem("Run", new BMessage(MSG_RUN), run_key, 0);
	options_menu->AddItem(run_item);
	options_menu->AddItem(new BMenuItem("Clear", new BMessage(MSG_CLEAR), 'M', 0));
	options_menu->AddItem(new BMenuItem("Preferences\xE2\x80\xA6", new BMessage(MSG_PREFS), 'P', 0));
	docs_menu->AddItem(new BMenuItem("Scan for selected word\xE2\x80\xA6", new BMessage(MSG_SCAN), 'D', 0));
	docs_menu->AddItem(new BMenuItem("Open Python Terminal", new BMessage(MSG_TERMINAL), 'T', 0));

	// View: how the text shows, then how it is indented and its size.
	colour_python = true;
	line_numbers = false;
	colour_item = new BMenuItem("Colour Python", new BMessage(MSG_COLOUR_PYTHON), 0, 0);
	numbers_item = new BMenuItem("Line Numbers", new BMessage(MSG_LINE_NUMBERS), 0, 0);
	view_menu->AddItem(colour_item);
	view_menu->AddItem(numbers_item);
	colour_item->SetMarked(colour_python);
	numbers_item->SetMarked(line_numbers);
	editor_commands->AddViewItems(view_menu);

	status_box = new BBox(BRect(0, H - 14, W - 14, H), "bg", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW | B_FRAME_EVENTS, B_NO_BORDER);
	options_field = new BTextControl(BRect(0, 0, 110, 14), "clo", "Options:", options, nullptr,
		B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
	options_field->SetDivider(40);
	line_label = new BStringView(BRect(115, 0, 175, 14), "ln", "Line: ",
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	path_label = new BStringView(BRect(175, 0, W, 14), "ln", "Path: ",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);

	text_view = new NewTextView(auto_indent, BRect(0, 21, W - 14, H - 15), "Scrivletview",
		BRect(5, 0, W - 17, H - 35), B_FOLLOW_ALL_SIDES, B_WILL_DRAW, line_label);
	text_view->SetAutoindent(true);

	RestoreEverything();

	status_box->AddChild(options_field);
	status_box->AddChild(line_label);
	status_box->AddChild(path_label);
	AddChild(status_box);
	AddChild(menu_bar);
	BScrollView* scroller = new BScrollView("Scroller", text_view, B_FOLLOW_ALL_SIDES, 0, false,
		true, B_FANCY_BORDER);
	AddChild(scroller);
	editor_commands->AddBars(scroller);

	RestoreLastScript();
	clean_changes = text_view->ChangeCount();
	text_view->MakeFocus(true);
}

ScrivletWindow::~ScrivletWindow()
{
	if (launch_pending)
		DiscardRecord(current_launch, launch_thread);
	delete open_panel;
	delete save_panel;
	delete current_entry;
	delete after_save;
	delete editor_commands;
}

void ScrivletWindow::RestoreLastScript()
{
	BPath path;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, false) != B_OK
		|| path.Append("Scrivlet") != B_OK || path.Append("Scrivlet_Script") != B_OK)
		return;
	// BFile opens without waiting and refuses what is not a regular file (a pipe in
	// its place would otherwise keep the window from ever appearing).
	BFile file(path.Path(), B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return;
	off_t size = 0;
	if (file.GetSize(&size) != B_OK || size <= 0)
		return;
	// More than the text view holds starts the editor empty, as a missing file does.
	if (static_cast<uint64_t>(size) > static_cast<uint64_t>(B_MAX_TEXT_LENGTH))
		return;
	file.Seek(0, SEEK_SET);

	// The first line is the "#!" line the runner wrote; the text follows it, and the
	// file's last byte is the line feed the runner added after the text.
	off_t n = 0;
	char c;
	while (n < size) {
		if (file.Read(&c, 1) != 1)
			return;
		n++;
		if (c == '\n')
			break;
	}
	off_t rest = size - n;
	if (rest <= 2)
		return;
	std::vector<char> text;
	try {
		text.resize(static_cast<size_t>(rest));
	} catch (const std::bad_alloc&) {
		return;
	}
	if (file.Read(text.data(), text.size()) != static_cast<ssize_t>(text.size()))
		return;
	text.back() = '\0';
	text_view->SetText(text.data());
}

void ScrivletWindow::Set_Title(BEntry* entry)
{
	title_name = LeafOf(entry);
	UpdateTitle();
}

void ScrivletWindow::UpdateTitle()
{
	std::string title = title_name.empty() ? "Scrivlet" : "Scrivlet -> " + title_name;
	if (modified)
		title += " *";
	SetTitle(title.c_str());
}

void ScrivletWindow::StartDocument(const BEntry* entry)
{
	text_view->SetText("");
	has_file = entry != nullptr;
	if (entry != nullptr) {
		*current_entry = *entry;
		title_name = LeafOf(current_entry);
	} else {
		current_entry->Unset();
		title_name.clear();
	}
	// A file that is not there yet has nothing another program could have changed.
	disk_stamp = DiskStamp();
	discard_confirmed = false;
	MarkClean();
}

void ScrivletWindow::TextWasChanged()
{
	bool now = text_view->ChangeCount() != clean_changes;
	if (now != modified) {
		modified = now;
		UpdateTitle();
	}
}

void ScrivletWindow::MarkClean()
{
	clean_changes = text_view->ChangeCount();
	modified = false;
	UpdateTitle();
}

void ScrivletWindow::RestoreEverything()
{
	run_item->SetTrigger(run_key);
	editor_commands->Apply();  // the font, at the text size
	text_view->SetWordWrap(wrap_text);
	text_view->Set_Indent(auto_indent);
}

void ScrivletWindow::ApplyViewSettings(bool colour, bool numbers)
{
	colour_python = colour;
	line_numbers = numbers;
	colour_item->SetMarked(colour);
	numbers_item->SetMarked(numbers);
	text_view->SetPythonColouring(colour);
	text_view->ShowLineNumbers(numbers);
}

void ScrivletWindow::UpdatePathLabel()
{
	std::string text = std::string("Path: ") + python_path;
	if (!run_status.empty())
		text += "   \xE2\x80\x94 last run: " + run_status;
	path_label->SetText(text.c_str());
}

void ScrivletWindow::FrameResized(float, float)
{
	BRect bounds = Bounds();
	text_view->SetTextRect(BRect(5, 0, bounds.right - 17, bounds.bottom - 21));
}

// #pragma mark - commands

void ScrivletWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_OPEN_REFS:
			OpenFile(message);
			break;
		case MSG_CLEAR:
			if (!MayReplaceText(message))
				break;
			// The document no longer has a file: the next Save asks for a name.
			StartDocument(nullptr);
			break;
		case B_CANCEL: {
			// A save panel closed without saving: what waited for that save is dropped.
			int32 old_what = 0;
			if (message->FindInt32("old_what", &old_what) == B_OK && old_what == MSG_SAVE_REF) {
				delete after_save;
				after_save = nullptr;
			}
			break;
		}
		case MSG_LAUNCH_FAILED: {
			const char* error = nullptr;
			if (message->FindString("error", &error) == B_OK && error != nullptr)
				TellUser(error);
			break;
		}
		case MSG_RUN_ENDED: {
			int32 status = 0;
			if (message->FindInt32("status", &status) == B_OK) {
				run_status = ScriptRunner::DescribeStatus(status);
				UpdatePathLabel();
			}
			break;
		}
		case MSG_EXIT:
			QuitRequested();
			break;
		case MSG_SAVE_AS:
			has_file = false;
			SavePrompt();
			break;
		case MSG_SAVE:
			SavePrompt();
			break;
		case MSG_SAVE_REF:
			SaveReply(message);
			break;
		case MSG_OPEN:
			ShowOpenPanel();
			break;
		case MSG_COLOUR_PYTHON:
			ApplyViewSettings(!colour_python, line_numbers);
			break;
		case MSG_LINE_NUMBERS:
			ApplyViewSettings(colour_python, !line_numbers);
			break;
		case MSG_PREFS:
			OpenPreferences();
			break;
		case MSG_RUN:
		case MSG_SCAN:
		case MSG_TERMINAL:
			Launch(message->what);
			break;
		default:
			if (!editor_commands->MessageReceived(message))
				BWindow::MessageReceived(message);
			break;
	}
}

void ScrivletWindow::Launch(uint32 command)
{
	thread_id* own = command == MSG_RUN ? &run_thread
		: command == MSG_SCAN ? &docs_thread : &term_thread;

	if (launch_pending) {
		if (ThreadRuns(*own))
			kill_thread(*own);
		// A record whose thread still runs stays allocated for it: it may still read it.
		DiscardRecord(current_launch, launch_thread);
		current_launch = nullptr;
		launch_pending = false;
	}

	launch_pending = true;
	current_launch = new Window_Data();
	current_launch->window = this;
	current_launch->run_mode = command == MSG_RUN;
	current_launch->launch = true;
	current_launch->word[0] = '\0';
	current_launch->target = BMessenger(this);
	if (command == MSG_RUN && !run_status.empty()) {
		run_status.clear();
		UpdatePathLabel();
	}

	if (command == MSG_SCAN) {
		int32 start = 0, end = 0;
		text_view->GetSelection(&start, &end);
		int32 length = end - start;
		if (length > static_cast<int32>(sizeof current_launch->word) - 1)
			length = sizeof current_launch->word - 1;
		if (length > 0)
			text_view->GetText(start, length, current_launch->word);
		if (current_launch->word[0] == '\0') {
			delete current_launch;
			current_launch = nullptr;
			launch_pending = false;
			return;
		}
	}

	thread_id thread;
	if (command == MSG_TERMINAL)
		thread = spawn_thread(RunTermThread, "Run Term", B_DISPLAY_PRIORITY, current_launch);
	else if (command == MSG_RUN)
		thread = spawn_thread(RunPythonThread, "rp", B_URGENT_DISPLAY_PRIORITY, current_launch);
	else
		thread = spawn_thread(RunPythonThread, "Rundocs", B_URGENT_DISPLAY_PRIORITY, current_launch);
	*own = thread;
	launch_thread = thread;
	if (thread >= 0)
		resume_thread(thread);
}

int32 ScrivletWindow::Run_Python(Window_Data* data)
{
	ScrivletWindow* window = data->window;
	RunJob job;
	bool launch;
	// Copy everything under the lock, then let the window go on while files are
	// written and the terminal is open. Once the window has gone, leave it alone.
	if (!data->target.LockTarget())
		return 0;
	job.run_mode = data->run_mode;
	launch = data->launch;
	if (!job.run_mode)
		job.word = data->word;
	job.shell_path = window->shell_path;
	job.python_path = window->python_path;
	job.terminal_path = window->terminal_path;
	job.docs_path = window->docs_path;
	job.options = window->options_field->Text();
	job.text.assign(window->text_view->Text(), window->text_view->TextLength());
	job.file_path = window->DocumentPath();
	job.directory = job.module_folder = window->DocumentFolder();
	window->Unlock();

	RunOutcome outcome;
	bool ran = ScriptRunner::Run(job, launch, &outcome);
	if (!outcome.error.empty()) {
		TellLaunchFailure(data, outcome);
	} else if (ran && job.run_mode && outcome.script_status >= 0) {
		BMessage ended(MSG_RUN_ENDED);
		ended.AddInt32("status", outcome.script_status);
		data->target.SendMessage(&ended);
	}
	if (ran && data->target.LockTarget()) {
		window->launch_pending = true;
		window->Unlock();
	}
	return 0;
}

int32 ScrivletWindow::Run_Term(Window_Data* data)
{
	ScrivletWindow* window = data->window;
	RunJob job;
	if (!data->target.LockTarget())
		return 0;
	job.run_mode = true;
	job.terminal_path = window->terminal_path;
	job.python_path = window->python_path;
	job.directory = job.module_folder = window->DocumentFolder();
	window->Unlock();

	RunOutcome outcome;
	ScriptRunner::RunTerm(job, &outcome);
	if (!outcome.error.empty())
		TellLaunchFailure(data, outcome);
	if (data->target.LockTarget()) {
		window->launch_pending = true;
		window->Unlock();
	}
	return 0;
}

void ScrivletWindow::SaveEverything()
{
	Settings settings;
	settings.frame = Frame();

	// The options are kept to 255 bytes; the field shows what is kept.
	const char* options = options_field->Text();
	size_t kept = Utf8Prefix(options, sizeof settings.options - 1);
	if (kept < strlen(options)) {
		std::string cut(options, kept);
		options_field->SetText(cut.c_str());
	}
	memcpy(settings.options, options_field->Text(), kept);
	settings.options[kept] = '\0';

	settings.save_executable = save_executable;
	settings.wrap_text = wrap_text;
	settings.bold_text = bold_text;
	settings.auto_indent = auto_indent;
	settings.run_key = run_key;
	settings.indent_spaces = indent_spaces;
	settings.text_size = text_size;
	CopySetting(settings.shell_path, sizeof settings.shell_path, shell_path);
	CopySetting(settings.python_path, sizeof settings.python_path, python_path);
	CopySetting(settings.terminal_path, sizeof settings.terminal_path, terminal_path);
	CopySetting(settings.docs_path, sizeof settings.docs_path, docs_path);
	settings.colour_python = colour_python;
	settings.line_numbers = line_numbers;
	SaveSettings(settings);

	// The last script: the runner writes "Scrivlet_Script" without launching.
	Window_Data record;
	record.window = this;
	record.run_mode = true;
	record.launch = false;
	record.word[0] = '\0';
	record.target = BMessenger(this);
	Run_Python(&record);
}

// #pragma mark - files

std::string ScrivletWindow::DocumentPath()
{
	if (!has_file)
		return std::string();
	BPath path;
	if (current_entry->GetPath(&path) != B_OK || path.Path() == nullptr)
		return std::string();
	return path.Path();
}

std::string ScrivletWindow::DocumentFolder()
{
	std::string file = DocumentPath();
	size_t slash = file.rfind('/');
	if (slash == std::string::npos)
		return std::string();
	return slash == 0 ? std::string("/") : file.substr(0, slash);
}

void ScrivletWindow::OpenFile(BMessage* message)
{
	if (!MayReplaceText(message))
		return;
	bool had_file = has_file;
	has_file = false;
	entry_ref ref;
	if (message->FindRef("refs", &ref) != B_OK)
		return;
	BEntry entry(&ref, false);
	BPath path(&entry);
	OpenedScript script;
	status_t status = path.InitCheck() == B_OK ? ScriptFile::Read(path.Path(), &script) : B_BAD_VALUE;
	if (status != B_OK) {
		// Nothing was read, so nothing in the editor changes.
		has_file = had_file;
		TellUser("Could not open \xE2\x80\x9C" + LeafOf(&entry) + "\xE2\x80\x9D: "
			+ status_string(status) + ".");
		return;
	}
	if (script.shebang)
		options_field->SetText(script.options.c_str());
	title_name = LeafOf(&entry);
	// A fresh document: its history starts here, with no copy of the text it replaces.
	text_view->SetText(script.text.data(), static_cast<int32>(script.text.size()), true);
	*current_entry = entry;
	has_file = true;
	disk_stamp = ScriptFile::Stamp(path.Path());
	discard_confirmed = false;
	MarkClean();
	editor_commands->NoteRecentFile(path.Path());
}

bool ScrivletWindow::SaveFile(BEntry* entry)
{
	BPath path(entry);
	status_t status = path.InitCheck();
	if (status == B_OK) {
		std::string text(text_view->Text(), text_view->TextLength());
		status = ScriptFile::Save(path.Path(), save_executable, python_path, options_field->Text(),
			text);
	}
	if (status != B_OK) {
		// A failed save changes nothing: the old file is intact and the title and
		// has_file still say what they said.
		TellUser("Could not save \xE2\x80\x9C" + LeafOf(entry) + "\xE2\x80\x9D: "
			+ status_string(status) + (status == B_FILE_NOT_RESTORED ? ": " + AtomicFile::LastKeptBackup() + "." : ". The file was not changed."));
		return false;
	}
	has_file = true;
	title_name = LeafOf(entry);
	disk_stamp = ScriptFile::Stamp(path.Path());
	MarkClean();
	editor_commands->NoteRecentFile(path.Path());
	return true;
}

bool ScrivletWindow::SaveInPlace()
{
	BPath path(current_entry);
	if (disk_stamp.known && path.InitCheck() == B_OK) {
		DiskStamp now = ScriptFile::Stamp(path.Path());
		if (now.known && now != disk_stamp) {
			std::string text = "\xE2\x80\x9C" + LeafOf(current_entry)
				+ "\xE2\x80\x9D was changed on disk since it was opened. Overwrite it?";
			// Cancel is the default: Enter never overwrites another program's work.
			BAlert* alert = new BAlert("File Changed", text.c_str(), "Overwrite", "Cancel",
				nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
			alert->SetShortcut(0, 'o');
			alert->SetShortcut(1, B_ESCAPE);
			if (alert->Go() != 0)
				return false;
		}
	}
	if (SaveFile(current_entry))
		return true;
	// A failed save may have touched the file itself (an in-place write that was put
	// back): that is no other program's change, so the next Save need not ask about it.
	if (path.InitCheck() == B_OK)
		disk_stamp = ScriptFile::Stamp(path.Path());
	return false;
}

ScrivletWindow::Answer ScrivletWindow::AskToSave()
{
	std::string text = has_file
		? "Save changes to \xE2\x80\x9C" + LeafOf(current_entry) + "\xE2\x80\x9D?"
		: std::string("Save changes to the untitled script?");
	BAlert* alert = new BAlert("Unsaved Changes", text.c_str(), "Cancel", "Don't Save", "Save",
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->SetShortcut(0, B_ESCAPE);
	alert->SetShortcut(1, 'd');
	int32 answer = alert->Go();
	return answer == 1 ? kDontSave : answer == 2 ? kSave : kCancel;
}

namespace {

// Marks a message that has been through the unsaved-changes question.
const char kConfirmedField[] = "scrivlet:replace_confirmed";

}  // namespace

bool ScrivletWindow::MayReplaceText(BMessage* message)
{
	bool confirmed = false;
	if (message != nullptr && message->FindBool(kConfirmedField, &confirmed) == B_OK && confirmed)
		return true;
	// Text that is saved nowhere: a named file's changes, or unnamed text that is not
	// what was last restored or saved (an empty text holds nothing to lose).
	if (!modified || (!has_file && text_view->TextLength() == 0))
		return true;
	switch (AskToSave()) {
		case kCancel:
			return false;
		case kDontSave:
			return true;
		case kSave:
			break;
	}
	if (has_file)
		return SaveInPlace();
	// No name yet: the save panel asks for one, and the command goes on once that save
	// has worked.
	delete after_save;
	after_save = message != nullptr ? new BMessage(*message) : nullptr;
	if (after_save != nullptr)
		after_save->AddBool(kConfirmedField, true);
	SavePrompt();
	return false;
}

void ScrivletWindow::SavePrompt()
{
	if (has_file) {
		SaveInPlace();
		return;
	}
	if (save_panel == nullptr) {
		// The panel keeps copies of the target and the message.
		BMessenger target(this);
		BMessage message(MSG_SAVE_REF);
		save_panel = new BFilePanel(B_SAVE_PANEL, &target, nullptr, 0, false, &message, nullptr,
			false, true);
	}
	// Save As starts in the folder of the file shown, with its name (Save As has just
	// cleared has_file; current_entry still names that file).
	BPath path(current_entry), folder;
	if (CurrentMessage() != nullptr && CurrentMessage()->what == MSG_SAVE_AS
		&& path.InitCheck() == B_OK && path.GetParent(&folder) == B_OK) {
		save_panel->SetPanelDirectory(folder.Path());
		save_panel->SetSaveText(path.Leaf());
	}
	save_panel->Show();
}

void ScrivletWindow::SaveReply(BMessage* message)
{
	entry_ref directory;
	if (message->FindRef("directory", &directory) != B_OK) {
		BAlert* alert = new BAlert("About Box:", "Unknown error during save.", "OK", nullptr,
			nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
		alert->SetShortcut(0, B_ESCAPE);
		alert->Go();
		return;
	}
	const char* name = nullptr;
	if (message->FindString("name", &name) != B_OK || name == nullptr || name[0] == '\0') {
		TellUser("Nothing was saved: no file name was given.");
		return;
	}
	if (strlen(name) > 255) {
		TellUser("Nothing was saved: the file name is longer than 255 bytes.");
		return;
	}

	BEntry previous(*current_entry);
	current_entry->SetTo(&directory, false);
	BPath path(current_entry);
	if (path.Append(name, false) != B_OK) {
		*current_entry = previous;
		TellUser(std::string("Nothing was saved: \xE2\x80\x9C") + name
			+ "\xE2\x80\x9D is not a usable file name.");
		return;
	}
	current_entry->SetTo(path.Path(), false);
	BMessage* then = after_save;
	after_save = nullptr;
	if (!SaveFile(current_entry)) {
		*current_entry = previous;
		delete then;
		return;
	}
	if (then != nullptr) {
		PostMessage(then);
		delete then;
	}
}

void ScrivletWindow::ShowOpenPanel()
{
	if (open_panel == nullptr) {
		// The panel keeps copies of the target and the message.
		BMessenger target(this);
		BMessage message(MSG_OPEN_REFS);
		open_panel = new BFilePanel(B_OPEN_PANEL, &target, nullptr, 0, false, &message, nullptr,
			false, true);
	}
	BPath path(current_entry), folder;
	if (has_file && path.InitCheck() == B_OK && path.GetParent(&folder) == B_OK)
		open_panel->SetPanelDirectory(folder.Path());
	open_panel->Show();
}

// #pragma mark - preferences and quitting

void ScrivletWindow::OpenPreferences()
{
	if (prefs_open)
		return;
	BRect frame = Frame();
	float cx = (frame.left + frame.right) * 0.5f;
	float cy = (frame.top + frame.bottom) * 0.5f;
	prefs_open = true;
	BWindow* prefs = new ScrivletPrefsWindow(BRect(cx - 105, cy - 105, cx + 105, cy + 105), this);
	prefs->Show();
}

bool ScrivletWindow::QuitRequested()
{
	if (prefs_open)
		return false;
	// A named file's unsaved changes are asked about; unnamed text is kept as the last
	// script, as always.
	if (has_file && modified && !discard_confirmed) {
		switch (AskToSave()) {
			case kCancel:
				return false;
			case kSave:
				if (!SaveInPlace())
					return false;
				break;
			case kDontSave:
				discard_confirmed = true;
				break;
		}
	}
	SaveEverything();
	be_app->PostMessage(B_QUIT_REQUESTED);
	return BWindow::QuitRequested();
}
