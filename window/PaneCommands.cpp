#include "PaneCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Alert.h>
#include <DividerView.h>
#include <File.h>
#include <Font.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <TextControl.h>

#include <PaneRun.h>
#include <PaneStart.h>
#include <RunArguments.h>
#include <RunError.h>
#include <ScriptRunner.h>

#include "ArgumentsBar.h"
#include "EditorCommands.h"
#include "FindBar.h"
#include "GoToLineBar.h"
#include "NewTextView.h"
#include "OutputPane.h"
#include "ScrivletMessages.h"
#include "ScrivletWindow.h"
#include "ScrivletWindowPrivate.h"

namespace {

// Room kept for the text and the pane however the divider is dragged.
const float kLeastText = 40;
const float kLeastPane = 30;

// The longest prefix of `text` of at most `limit` bytes that ends no UTF-8 sequence short.
size_t Utf8Prefix(const std::string& text, size_t limit)
{
	if (text.size() <= limit)
		return text.size();
	size_t cut = limit;
	while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
		cut--;
	return cut;
}

std::string ReadSmallFile(const std::string& path)
{
	BFile file(path.c_str(), B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return std::string();
	char buffer[4096];
	ssize_t got = file.Read(buffer, sizeof buffer);
	return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

}  // namespace

PaneCommands::PaneCommands(ScrivletWindow* window)
	:
	pane(nullptr),
	divider(nullptr),
	arguments_bar(nullptr),
	pane_item(nullptr),
	stop_item(nullptr),
	window_(window)
{
}

PaneCommands::~PaneCommands()
{
	if (pane != nullptr)
		pane->run = nullptr;
	run_.reset();
	next_.reset();
	ending_.clear();
}

void PaneCommands::AddOptionsItems(BMenu* options_menu)
{
	BMenuItem* run = new BMenuItem("Run in Window", new BMessage(MSG_RUN_IN_WINDOW),
		B_F5_KEY, 0);
	run->SetTrigger('W');
	options_menu->AddItem(run);
	BMenuItem* with = new BMenuItem("Run in Window with Arguments\xE2\x80\xA6",
		new BMessage(MSG_RUN_WITH_ARGUMENTS), B_F5_KEY, B_COMMAND_KEY);
	with->SetTrigger('A');
	options_menu->AddItem(with);
	stop_item = new BMenuItem("Stop", new BMessage(MSG_STOP), B_F5_KEY, B_SHIFT_KEY);
	stop_item->SetTrigger('S');
	stop_item->SetEnabled(false);
	options_menu->AddItem(stop_item);
}

void PaneCommands::AddEditItems(BMenu* edit_menu)
{
	edit_menu->AddItem(new BMenuItem("Clear Output", new BMessage(MSG_CLEAR_OUTPUT)));
}

void PaneCommands::AddViewItems(BMenu* view_menu)
{
	pane_item = new BMenuItem("Output Pane", new BMessage(MSG_OUTPUT_PANE));
	view_menu->AddItem(pane_item);
	pane_item->SetMarked(false);
}

void PaneCommands::AddViews(BView* scroller)
{
	scroller_ = scroller;
	// The text's room, which the pane shares: from below the menus to above the strip.
	bottom_gap_ = window_->Bounds().bottom - scroller->Frame().bottom;
	text_top_ = scroller->Frame().top;
}

void PaneCommands::EnsurePane()
{
	if (pane != nullptr || scroller_ == nullptr)
		return;
	// Made when first shown: until then the window's views are the text's alone.
	BRect bounds = window_->Bounds();
	float bottom = bounds.bottom - bottom_gap_;
	pane = new OutputPane(BRect(0, bottom - kLeastPane, bounds.right, bottom));
	pane->SetMarkCode(PaneStart::kErrorMark);
	pane->AddMenuItem("Clear Output", new BMessage(MSG_CLEAR_OUTPUT));
	divider = new DividerView(BRect(0, bottom - kLeastPane - DividerView::kHeight, bounds.right,
		bottom - kLeastPane - 1), "pane_divider", new BMessage(MSG_PANE_DIVIDER),
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	window_->AddChild(divider);
	window_->AddChild(pane);
	divider->Hide();
	pane->Hide();
	ApplyFont();
}

bool PaneCommands::Running() const
{
	return run_ != nullptr && !run_->Ended();
}

bool PaneCommands::PaneShown() const
{
	return pane != nullptr && !pane->IsHidden();
}

PaneRun* PaneCommands::RunWithId(int32 id) const
{
	if (run_ != nullptr && run_->Id() == id)
		return run_.get();
	for (const std::unique_ptr<PaneRun>& run : ending_) {
		if (run->Id() == id)
			return run.get();
	}
	return nullptr;
}

bool PaneCommands::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_RUN_IN_WINDOW:
			RunInWindow();
			return true;
		case MSG_RUN_WITH_ARGUMENTS: {
			EditorCommands* editor = window_->editor_commands;
			if (editor->find_bar != nullptr && editor->find_bar->IsOpen())
				editor->find_bar->Close();
			if (editor->line_bar != nullptr && editor->line_bar->IsOpen())
				editor->line_bar->Close();
			if (arguments_bar == nullptr) {
				BRect bounds = window_->Bounds();
				arguments_bar = new ArgumentsBar(bounds.right, scroller_->Frame().bottom,
					window_->text_view, scroller_);
				window_->AddChild(arguments_bar);
				arguments_bar->Hide();
			}
			arguments_bar->Open(window_->arguments);
			return true;
		}
		case MSG_ARGUMENTS_GIVEN: {
			std::string given = message->GetString("arguments", "");
			size_t kept = Utf8Prefix(given, sizeof window_->arguments - 1);
			memcpy(window_->arguments, given.data(), kept);
			window_->arguments[kept] = '\0';
			RunInWindow();
			return true;
		}
		case MSG_STOP:
			if (Running())
				run_->Stop();
			return true;
		case MSG_OUTPUT_PANE:
			ShowPane(!PaneShown());
			return true;
		case MSG_CLEAR_OUTPUT:
			if (pane != nullptr)
				pane->Clear();
			run_first_line_ = 0;
			return true;
		case MSG_PANE_DIVIDER: {
			float y = 0;
			if (message->FindFloat("y", &y) != B_OK || !PaneShown())
				return true;
			// The pointer holds the divider by its middle row.
			float bottom = window_->Bounds().bottom - bottom_gap_;
			PlacePane(bottom - y - 3);
			bool done = false;
			if (message->FindBool("done", &done) == B_OK && done)
				window_->output_divider = pane_height_;
			return true;
		}
		case MSG_PANE_ESCAPE:
			window_->text_view->MakeFocus(true);
			return true;
		case MSG_GO_TO_SCRIPT_LINE:
			GoToScriptLine(message->GetInt32("line", 0));
			return true;
		case PaneRun::kOutput: {
			PaneRun* run = RunWithId(message->GetInt32("run", -1));
			const void* data = nullptr;
			ssize_t size = 0;
			if (pane != nullptr && message->FindData("bytes", B_RAW_TYPE, &data, &size) == B_OK
				&& size > 0)
				pane->Append(static_cast<const char*>(data), static_cast<size_t>(size));
			if (run != nullptr)
				run->Consumed();
			return true;
		}
		case PaneRun::kEnded:
			RunEnded(message);
			return true;
		case PaneRun::kFinished: {
			int32 id = message->GetInt32("run", -1);
			ending_.erase(std::remove_if(ending_.begin(), ending_.end(),
				[id](const std::unique_ptr<PaneRun>& run) { return run->Id() == id; }),
				ending_.end());
			return true;
		}
		case B_COPY:
		case B_CUT:
		case B_SELECT_ALL:
		case B_PASTE:
		case B_UNDO:
		case B_REDO:
			// The pane's own, while it has the keyboard; undo is the text's alone.
			if (pane == nullptr || window_->CurrentFocus() != pane)
				return false;
			if (message->what != B_UNDO && message->what != B_REDO)
				pane->MessageReceived(message);
			return true;
		default:
			return false;
	}
}

void PaneCommands::RunInWindow()
{
	if (Running()) {
		BAlert* alert = new BAlert("Run in Window", "A script is running. Stop it and run again?",
			"Cancel", "Stop and Run", nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
		alert->SetShortcut(0, B_ESCAPE);
		if (alert->Go() != 1)
			return;
		// The new run starts once this one has ended (it may have meanwhile).
		rerun_ = true;
		run_->Stop();
		return;
	}
	if (run_ != nullptr) {
		// Its end is on its way: the new run comes after it.
		rerun_ = true;
		return;
	}
	StartRun();
}

void PaneCommands::StartRun()
{
	std::vector<std::string> words;
	std::string error;
	if (!RunArguments::Split(window_->arguments, &words, &error)) {
		scrivlet_window::TellUser(error);
		return;
	}
	RunJob job;
	job.run_mode = true;
	job.shell_path = window_->shell_path;
	job.python_path = window_->python_path;
	job.terminal_path = window_->terminal_path;
	job.docs_path = window_->docs_path;
	job.options = window_->options_field->Text();
	job.text.assign(window_->text_view->Text(), window_->text_view->TextLength());
	job.file_path = window_->DocumentPath();
	job.directory = job.module_folder = window_->DocumentFolder();

	// The script starts first, and the window changes after: nothing it draws on the
	// way holds the start up, and its output, which comes as messages after this one,
	// still comes after them.
	if (!PaneShown())
		ShowPane(true);
	if (pane == nullptr)
		return;
	int32 columns, rows;
	pane->GetTerminalSize(&columns, &rows);
	PaneLaunch launch;
	if (!PaneStart::Prepare(job, words, columns, rows, &launch, &error)) {
		scrivlet_window::TellUser(error);
		return;
	}
	std::unique_ptr<PaneRun> run = std::move(next_);
	if (run == nullptr)
		run.reset(new PaneRun(BMessenger(window_), ++last_id_));
	bool started = run->Start(launch.command, &error);

	std::string note = "\xE2\x96\xB6 " + launch.name;
	if (window_->arguments[0] != '\0')
		note += std::string(" ") + window_->arguments;
	pane->AppendNote(note.c_str());
	run_first_line_ = pane->CountLines() - 1;
	if (!started) {
		pane->AppendNote(error.c_str());
		scrivlet_window::TellUser(error);
		return;
	}
	run_ = std::move(run);
	run_name_ = launch.name;
	error_file_ = launch.error_file;
	pane->link_file = launch.name;
	pane->run = run_.get();
	pane->SetTakesInput(true);
	pane->MakeFocus(true);
	stop_item->SetEnabled(true);
	// As after Run: the strip's last status and the error's mark are the last run's.
	window_->run_status.clear();
	last_error_ = RunError();
	window_->ClearRunError();
	window_->UpdatePathLabel();
}

void PaneCommands::RunEnded(BMessage* message)
{
	int32 id = message->GetInt32("run", -1);
	if (run_ == nullptr || run_->Id() != id || pane == nullptr)
		return;
	int32 status = message->GetInt32("status", -1);
	bool stopped = false, killed = false;
	message->FindBool("stopped", &stopped);
	message->FindBool("killed", &killed);
	std::string failure = message->GetString("failure", "");
	std::string ending = PaneRun::Describe(status, stopped, killed, failure);

	pane->EndOutput();
	pane->AppendNote(ending.c_str());
	pane->SetTakesInput(false);
	pane->run = nullptr;
	stop_item->SetEnabled(false);
	// The strip says how it ended, as it does for Run: nothing when it ended well.
	window_->run_status = ending == "Exit status 0" ? std::string() : ending;
	window_->UpdatePathLabel();

	// The traceback's last line in the document is where Enter goes first.
	int32 count = pane->CountLines();
	for (int32 i = count - 1; i >= run_first_line_; i--) {
		if (pane->LineHasLink(i)) {
			pane->GoToLink(0);
			break;
		}
	}
	// An uncaught error in the document marks its line, as after Run: from what the
	// start-up noted, else from the traceback in the pane.
	RunError error;
	if (error_file_.empty() || !RunError::FromErrorFile(ReadSmallFile(error_file_), &error)) {
		std::string output;
		for (int32 i = run_first_line_; i < count; i++)
			output += pane->LineText(i) + "\n";
		RunError::FromTraceback(output, run_name_, &error);
	}
	last_error_ = error;
	if (error.Found())
		window_->ShowRunError(error);

	ending_.push_back(std::move(run_));
	if (rerun_) {
		rerun_ = false;
		StartRun();
		return;
	}
	// The next run's terminal, ready for the next F5 (none if it cannot be made: the
	// run makes its own then).
	next_.reset(new PaneRun(BMessenger(window_), ++last_id_));
	std::string ignored;
	if (!next_->Prepare(&ignored))
		next_.reset();
}

void PaneCommands::GoToScriptLine(int32 line)
{
	// The line is marked as the error's, as the end of a run marks it, and the caret
	// goes there as Go to Error puts it.
	RunError error = last_error_;
	error.line = line;
	if (error.message.empty())
		error.message = "a line of the traceback";
	window_->ShowRunError(error);
	if (window_->GoToError())
		return;
	NewTextView* text = window_->text_view;
	int32 index = NewTextView::ViewLine(line);
	index = std::max(0, std::min(index, text->CountLines() - 1));
	text->GoToLine(index);
	text->ScrollToSelection();
	text->MakeFocus(true);
}

void PaneCommands::ShowPane(bool show)
{
	if (show)
		EnsurePane();
	if (pane == nullptr)
		return;
	pane_item->SetMarked(show);
	if (show == PaneShown()) {
		if (show)
			PlacePane(pane_height_);
		return;
	}
	if (show) {
		float room = window_->Bounds().bottom - bottom_gap_ - text_top_;
		float height = window_->output_divider > 0 ? window_->output_divider : room / 3;
		divider->Show();
		pane->Show();
		PlacePane(height);
		return;
	}
	if (window_->CurrentFocus() == pane)
		window_->text_view->MakeFocus(true);
	divider->Hide();
	pane->Hide();
	SetTextBottom(pane->Frame().bottom);
}

void PaneCommands::PlacePane(float height)
{
	BRect bounds = window_->Bounds();
	float bottom = bounds.bottom - bottom_gap_;
	float room = bottom - text_top_;
	float most = room - DividerView::kHeight - kLeastText;
	height = std::min(height, most);
	height = std::max(height, std::min(kLeastPane, std::max(room / 3, 10.0f)));
	height = std::floor(height);
	pane_height_ = height;
	float top = bottom - height;
	pane->MoveTo(0, top);
	pane->ResizeTo(bounds.right, height);
	divider->MoveTo(0, top - DividerView::kHeight);
	divider->ResizeTo(bounds.right, DividerView::kHeight - 1);
	SetTextBottom(top - DividerView::kHeight - 1);
}

void PaneCommands::SetTextBottom(float bottom)
{
	// The text's scroll view, with any bar open below it, ends at `bottom`.
	EditorCommands* editor = window_->editor_commands;
	BView* bars[] = {editor->find_bar, editor->line_bar, arguments_bar};
	float current = scroller_->Frame().bottom;
	for (BView* bar : bars) {
		if (bar != nullptr && !bar->IsHidden())
			current = std::max(current, bar->Frame().bottom);
	}
	float delta = bottom - current;
	if (delta == 0)
		return;
	scroller_->ResizeBy(0, delta);
	for (BView* bar : bars) {
		if (bar != nullptr && !bar->IsHidden())
			bar->MoveBy(0, delta);
	}
}

void PaneCommands::FrameResized()
{
	if (PaneShown())
		PlacePane(pane_height_);
}

void PaneCommands::ApplyFont()
{
	if (pane == nullptr)
		return;
	BFont font(be_fixed_font);
	font.SetSize(window_->editor_commands->TextSize());
	pane->SetFont(&font);
}

void PaneCommands::Quit()
{
	if (Running())
		run_->Stop();
}
