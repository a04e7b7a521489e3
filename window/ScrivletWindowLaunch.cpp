// ScrivletWindow: Run, Scan for selected word and Open Python Terminal, each on a
// thread of its own, and the records those threads read.
#include "ScrivletWindow.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <TextControl.h>

#include <PythonEditing.h>
#include <ScriptRunner.h>
#include <Window_Data.h>

#include "NewTextView.h"
#include "ScrivletMessages.h"
#include "ScrivletWindowPrivate.h"

namespace {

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

}  // namespace

namespace scrivlet_window {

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

}  // namespace scrivlet_window

using namespace scrivlet_window;

namespace {

const char kNothingToLookUp[] = "Nothing to look up at the caret.";

}  // namespace

std::string ScrivletWindow::NameAtCaret()
{
	// The caret's line, as far as a name could reach from the caret either way.
	const int32 kReach = 512;
	int32 caret, end;
	text_view->GetSelection(&caret, &end);
	int32 from = caret, to = caret, length = text_view->TextLength();
	while (from > 0 && caret - from < kReach && text_view->ByteAt(from - 1) != '\n')
		from--;
	while (to < length && to - caret < kReach && text_view->ByteAt(to) != '\n')
		to++;
	std::string line(static_cast<size_t>(to - from) + 1, '\0');
	text_view->GetText(from, to - from, &line[0]);
	line.resize(static_cast<size_t>(to - from));
	return python_editing::NameAt(line, static_cast<size_t>(caret - from));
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
	if (command == MSG_RUN) {
		run_status.clear();
		ClearRunError();
		UpdatePathLabel();
	}

	if (command == MSG_SCAN) {
		int32 start = 0, end = 0;
		text_view->GetSelection(&start, &end);
		int32 length = end - start;
		if (length > static_cast<int32>(sizeof current_launch->word) - 1)
			length = sizeof current_launch->word - 1;
		if (length > 0) {
			text_view->GetText(start, length, current_launch->word);
		} else {
			// Nothing selected: the name at the caret.
			std::string name = NameAtCaret();
			if (name.size() < sizeof current_launch->word)
				memcpy(current_launch->word, name.c_str(), name.size() + 1);
		}
		if (current_launch->word[0] == '\0') {
			delete current_launch;
			current_launch = nullptr;
			launch_pending = false;
			if (length == 0)
				SetPassingNotice(kNothingToLookUp);
			return;
		}
		if (notice == kNothingToLookUp)
			SetNotice("");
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
	if (launch) {
		job.text.assign(window->text_view->Text(), window->text_view->TextLength());
	} else {
		// The save in the caller's thread, which holds the window's lock throughout:
		// the text cannot change, so it is written from the view's own bytes.
		const char* first;
		const char* second;
		int32 first_length, second_length;
		window->text_view->TextPieces(&first, &first_length, &second, &second_length);
		job.text_is_borrowed = true;
		job.text_first = std::string_view(first, static_cast<size_t>(first_length));
		job.text_second = std::string_view(second, static_cast<size_t>(second_length));
		job.script_durable = !window->quit_without_waiting;
	}
	job.file_path = window->DocumentPath();
	job.directory = job.module_folder = window->DocumentFolder();
	window->Unlock();

	RunOutcome outcome;
	bool ran = ScriptRunner::Run(job, launch, &outcome);
	if (!launch)
		window->last_script_written = outcome.written;
	if (!outcome.error.empty()) {
		TellLaunchFailure(data, outcome);
	} else if (ran && job.run_mode && outcome.script_status >= 0) {
		BMessage ended(MSG_RUN_ENDED);
		ended.AddInt32("status", outcome.script_status);
		if (outcome.script_error.Found()) {
			ended.AddInt32("error_line", outcome.script_error.line);
			ended.AddString("error_message", outcome.script_error.message.c_str());
		}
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

// #pragma mark - the error a run ended with

void ScrivletWindow::ShowRunError(const RunError& error)
{
	ClearRunError();
	int32 line = NewTextView::ViewLine(error.line);
	if (!error.Found() || line < 0 || line >= text_view->CountLines())
		return;
	run_error = error;
	// The mark goes when the line is edited: the error may be fixed then.
	text_view->SetLineMark(line, kErrorLineStyle, true);
	if (BMenuItem* item = edit_menu->FindItem(MSG_GO_TO_ERROR))
		item->SetEnabled(true);
	UpdatePathLabel();
}

void ScrivletWindow::ClearRunError()
{
	if (!run_error.Found())
		return;
	run_error = RunError();
	int32 line = text_view->FindLineMark(kErrorLineStyle);
	if (line >= 0)
		text_view->ClearLineMark(line);
	if (BMenuItem* item = edit_menu->FindItem(MSG_GO_TO_ERROR))
		item->SetEnabled(false);
	UpdatePathLabel();
}

bool ScrivletWindow::GoToError()
{
	int32 line = run_error.Found() ? text_view->FindLineMark(kErrorLineStyle) : -1;
	if (line < 0)
		return false;
	text_view->GoToLine(line);
	int32 start, end;
	text_view->GetSelection(&start, &end);
	int32 length = text_view->TextLength();
	while (start < length && (text_view->ByteAt(start) == ' ' || text_view->ByteAt(start) == '\t'))
		start++;
	text_view->Select(start, start);
	text_view->ScrollToSelection();
	text_view->MakeFocus(true);
	return true;
}
