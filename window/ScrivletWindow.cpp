// ScrivletWindow: its making (menus, view, status strip), the document's state and title,
// and the messages it handles.
#include "ScrivletWindow.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <Alert.h>
#include <Font.h>
#include <Screen.h>
#include <Box.h>
#include <Entry.h>
#include <File.h>
#include <FilePanel.h>
#include <FindDirectory.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Path.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextControl.h>

#include <ScriptRunner.h>
#include <Window_Data.h>

#include "EditorCommands.h"
#include "NewTextView.h"
#include "PaneCommands.h"
#include "ScrivletMessages.h"
#include "ScrivletWindowPrivate.h"
#include "StatusStrip.h"
#include "UnsavedText.h"

namespace scrivlet_window {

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

}  // namespace scrivlet_window

using namespace scrivlet_window;

namespace {

// The strip: a label's width is its text's and this much more.
// Where there is room, the fields keep their first places: Options (0, 0, 110, 14),
// Line from 115 to 175, the path after it.
const float kLabelPad = 6;
const float kStripGap = 4;
const float kOptionsWidth = 111;
const float kOptionsLeast = 70;
const float kLineWidth = 61;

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
	form_label(nullptr),
	run_thread(NO_THREAD),
	docs_thread(NO_THREAD),
	term_thread(NO_THREAD),
	launch_thread(NO_THREAD),
	open_panel(nullptr),
	save_panel(nullptr),
	current_entry(new BEntry()),
	has_file(false),
	editor_commands(new EditorCommands(this)),
	pane_commands(new PaneCommands(this)),
	indent_spaces(false),
	text_size(0),
	show_whitespace(false),
	highlight_line(true),
	output_divider(0),
	modified(false),
	clean_changes(0),
	after_save(nullptr),
	discard_confirmed(false),
	mixed_line_ends(false),
	indent_found(false),
	unsaved(nullptr),
	has_clean_source(false),
	quit_saved(false),
	quit_changes(0),
	quit_without_waiting(false),
	last_script_written(false),
	replaced_script(-1),
	notice_passing(false),
	notice_changes(0),
	disk_gone(false)
{
	shell_path[0] = python_path[0] = terminal_path[0] = docs_path[0] = '\0';
	arguments[0] = '\0';

	BRect bounds = Bounds();
	float W = bounds.right;
	float H = bounds.bottom;

	menu_bar = new BMenuBar(BRect(0, 0, W, H), "menu_bar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_ITEMS_IN_ROW, true);
	file_menu = new BMenu("File", B_ITEMS_IN_COLUMN);
	options_menu = new BMenu("Options", B_ITEMS_IN_COLUMN);
	docs_menu = new BMenu("Documentation", B_ITEMS_IN_COLUMN);
	edit_menu = editor_commands->MakeEditMenu();
	pane_commands->AddEditItems(edit_menu);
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
	pane_commands->AddOptionsItems(options_menu);
	docs_menu->AddItem(new BMenuItem("Scan for selected word\xE2\x80\xA6", new BMessage(MSG_SCAN), 'D', 0));
	docs_menu->AddItem(new BMenuItem("Open Python Terminal", new BMessage(MSG_TERMINAL), 'T', 0));

	// View: how the text shows, then how it is indented and its size.
	colour_python = true;
	line_numbers = false;
	colour_item = new BMenuItem("Colour Python", new BMessage(MSG_COLOUR_PYTHON), 0, 0);
	numbers_item = new BMenuItem("Line Numbers", new BMessage(MSG_LINE_NUMBERS), 0, 0);
	whitespace_item = new BMenuItem("Show Whitespace", new BMessage(MSG_SHOW_WHITESPACE), 0, 0);
	highlight_item = new BMenuItem("Highlight Current Line", new BMessage(MSG_HIGHLIGHT_LINE), 0, 0);
	view_menu->AddItem(colour_item);
	view_menu->AddItem(numbers_item);
	view_menu->AddItem(whitespace_item);
	view_menu->AddItem(highlight_item);
	colour_item->SetMarked(colour_python);
	numbers_item->SetMarked(line_numbers);
	editor_commands->AddViewItems(view_menu);
	pane_commands->AddViewItems(view_menu);

	status_box = new BBox(BRect(0, H - 14, W - 14, H), "bg", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW | B_FRAME_EVENTS, B_NO_BORDER);
	options_field = new BTextControl(BRect(0, 0, 110, 14), "clo", "Options:", options, nullptr,
		B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
	options_field->SetDivider(40);
	line_label = new BStringView(BRect(115, 0, 175, 14), "ln", "Line: ",
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	path_label = new BStringView(BRect(175, 0, W, 14), "ln", "Path: ",
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	// At the strip's right end; LayoutStrip places the strip's fields.
	form_label = new BStringView(BRect(175, 0, W - 14, 14), "fm", "Tabs",
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	form_label->SetAlignment(B_ALIGN_RIGHT);

	text_view = new NewTextView(auto_indent, BRect(0, 21, W - 14, H - 15), "Scrivletview",
		BRect(5, 0, W - 17, H - 35), B_FOLLOW_ALL_SIDES, B_WILL_DRAW, line_label);
	text_view->SetAutoindent(true);

	RestoreEverything();

	status_box->AddChild(options_field);
	status_box->AddChild(line_label);
	status_box->AddChild(path_label);
	status_box->AddChild(form_label);
	AddChild(status_box);
	LayoutStrip();
	AddChild(menu_bar);
	BScrollView* scroller = new BScrollView("Scroller", text_view, B_FOLLOW_ALL_SIDES, 0, false,
		true, B_FANCY_BORDER);
	AddChild(scroller);
	editor_commands->AddBars(scroller);
	pane_commands->AddViews(scroller);

	RestoreLastScript();
	clean_changes = text_view->ChangeCount();
	// From here on every edit is kept for after a crash.
	BMessenger self(this);
	unsaved = new UnsavedText([this](std::string* out) { text_view->CopyText(out); },
		[self] { self.SendMessage(MSG_KEEP_UNSAVED); });
	unsaved->Clean(has_clean_source ? &clean_source : nullptr);
	text_view->SetEditWatcher(unsaved);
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
	delete pane_commands;
	delete editor_commands;
	text_view->SetEditWatcher(nullptr);
	delete unsaved;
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
	// NUL bytes of the text come back too.
	text_view->SetText(text.data(), static_cast<int32>(text.size() - 1));
	FollowIndentation(text.data(), static_cast<int32>(text.size() - 1), true);
	// The text is that file's, after its first line and before its last byte.
	clean_source.path = path.Path();
	clean_source.stamp = ScriptFile::Stamp(path.Path());
	clean_source.skip = static_cast<uint64>(n);
	clean_source.drop_last = true;
	clean_source.length = text_view->TextLength();
	has_clean_source = clean_source.stamp.known;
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
	// A new document's history starts with it: undo never brings the old one's text back.
	text_view->SetText("", 0, true);
	text_form = TextForm();
	mixed_line_ends = false;
	MarkLineEnds(LineEnds::kLF);
	FollowIndentation("", 0, false);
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
	has_clean_source = false;
	MarkClean();
}

void ScrivletWindow::TextWasChanged()
{
	// An edit of the error's line (or a new text) took its mark away.
	if (run_error.Found() && text_view->FindLineMark(kErrorLineStyle) < 0)
		ClearRunError();
	// Other line ends are a change of the file too, and so is its going from the disk.
	bool now = disk_gone || text_view->ChangeCount() != clean_changes || text_form != saved_form;
	if (now != modified) {
		modified = now;
		UpdateTitle();
	}
	if (notice_passing && text_view->ChangeCount() != notice_changes)
		SetNotice("");
	if (unsaved != nullptr)
		KeepUnsaved();
}

void ScrivletWindow::MarkClean()
{
	disk_gone = false;
	clean_changes = text_view->ChangeCount();
	saved_form = text_form;
	modified = false;
	notice.clear();
	UpdateTitle();
	UpdatePathLabel();
	if (unsaved != nullptr)
		unsaved->Clean(has_clean_source ? &clean_source : nullptr);
}

void ScrivletWindow::SetNotice(const std::string& text)
{
	notice = text;
	notice_passing = false;
	UpdatePathLabel();
}

void ScrivletWindow::SetPassingNotice(const std::string& text)
{
	SetNotice(text);
	notice_passing = true;
	notice_changes = text_view->ChangeCount();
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
	whitespace_item->SetMarked(show_whitespace);
	text_view->SetShowWhitespace(show_whitespace);
	highlight_item->SetMarked(highlight_line);
	text_view->SetHighlightCurrentLine(highlight_line);
}

void ScrivletWindow::FollowIndentation(const char* text, int32 length, bool detect)
{
	python_indent::Style style;
	indent_found = detect && python_indent::Detect(text, length, &style);
	if (!indent_found)
		style = python_indent::Style{!indent_spaces, 4};
	text_view->indent_style = style;
	UpdateFormLabel();
}

void ScrivletWindow::ApplyIndentSetting()
{
	if (!indent_found)
		text_view->indent_style = python_indent::Style{!indent_spaces, 4};
	UpdateFormLabel();
}

void ScrivletWindow::MarkLineEnds(LineEnds ends)
{
	const uint32 commands[] = {MSG_LINE_ENDS_LF, MSG_LINE_ENDS_CRLF, MSG_LINE_ENDS_CR};
	const LineEnds kinds[] = {LineEnds::kLF, LineEnds::kCRLF, LineEnds::kCR};
	for (int i = 0; i < 3; i++) {
		if (BMenuItem* item = edit_menu->FindItem(commands[i]))
			item->SetMarked(kinds[i] == ends);
	}
}

void ScrivletWindow::SetLineEnds(LineEnds ends)
{
	text_form.line_ends = ends;
	mixed_line_ends = false;
	MarkLineEnds(ends);
	TextWasChanged();
	UpdateFormLabel();
}

void ScrivletWindow::UpdateFormLabel()
{
	if (form_label == nullptr || text_view == nullptr)
		return;
	// How the document is written: its indentation, line ends other than LF, a mark.
	const python_indent::Style& style = text_view->indent_style;
	std::string text = style.tabs ? "Tabs" : "Spaces: " + std::to_string(style.width);
	if (mixed_line_ends)
		text += std::string("   Mixed \xE2\x86\x92 ") + ScriptFile::LineEndsName(text_form.line_ends);
	else if (text_form.line_ends != LineEnds::kLF)
		text += std::string("   ") + ScriptFile::LineEndsName(text_form.line_ends);
	if (text_form.bom)
		text += "   BOM";
	if (text != form_label->Text()) {
		form_label->SetText(text.c_str());
		LayoutStrip();
	}
}

BRect ScrivletWindow::FittingFrame()
{
	BFont font(be_fixed_font);
	font.SetSize(EditorCommands::NormalTextSize());
	// Across: the text rectangle, (5, 0, W - 17, ...), wraps at its width and one more,
	// W - 21, and three more units keep the caret after the last column in sight; and
	// the menu bar shows every title.
	float columns = std::ceil(font.StringWidth(std::string(kFitColumns, '0').c_str()));
	float width = columns + 21 + 3;
	float bar_width = 0;
	menu_bar->GetPreferredSize(&bar_width, nullptr);
	width = std::max(width, bar_width);
	// Down: the editor runs from 21, under the menu bar, to H - 15, above the strip; its
	// lines start a unit below its top, and a sideways scroll bar takes a line's room
	// when lines do not wrap.
	font_height height;
	font.GetHeight(&height);
	float line = std::ceil(height.ascent + height.descent + height.leading);
	float text = 1 + kFitLines * line + (wrap_text ? 0 : B_H_SCROLL_BAR_HEIGHT);
	float bottom_edge = 21 + text - 1 + 15;

	BRect frame = Frame();
	frame.right = frame.left + width;
	frame.bottom = frame.top + bottom_edge;
	// A small screen gets as much of that as it can show from the corner.
	for (BScreen screen; screen.IsValid(); screen.SetToNext()) {
		BRect area = screen.Frame();
		if (!area.Contains(frame.LeftTop()))
			continue;
		frame.right = std::max(frame.left + 200, std::min(frame.right, area.right));
		frame.bottom = std::max(frame.top + 200, std::min(frame.bottom, area.bottom));
		break;
	}
	return frame;
}

void ScrivletWindow::FitToContents()
{
	BRect frame = FittingFrame();
	ResizeTo(frame.Width(), frame.Height());
}

void ScrivletWindow::UpdatePathLabel()
{
	if (path_label == nullptr || text_view == nullptr)
		return;
	std::string text = std::string("Path: ") + python_path;
	UpdateFormLabel();
	// The error says more than the status it ended with.
	if (run_error.Found())
		text += "   \xE2\x80\x94 " + run_error.Describe();
	else if (!run_status.empty())
		text += "   \xE2\x80\x94 last run: " + run_status;
	if (!notice.empty())
		text += "   \xE2\x80\x94 " + notice;
	if (text != path_label->Text()) {
		path_label->SetText(text.c_str());
		LayoutStrip();
	}
}

// Left to right: Options, Line, Path, the text's form. The path gives way first (it
// is cut short with an ellipsis), then the Options field, then the form; the Line
// label keeps its whole number to the last.
void ScrivletWindow::LayoutStrip()
{
	if (status_box == nullptr || line_label == nullptr || path_label == nullptr
		|| form_label == nullptr)
		return;
	// The labels' own font: the Line label may show a smaller one where it has no room.
	auto text_width = [](BStringView*, const char* text) {
		return be_plain_font->StringWidth(text) + kLabelPad;
	};
	float line = std::max(kLineWidth, text_width(line_label, line_label->Text()));
	float path = text_width(path_label, path_label->Text());
	float form = text_width(form_label, form_label->Text());
	std::vector<StripField> fields = {
		{kOptionsWidth, kOptionsLeast, 2, false},
		{line, line, 3, false},
		{path, std::min(path, text_width(path_label, "Path: \xE2\x80\xA6")), 0, true},
		{form, form, 1, false},
	};
	BView* views[] = {options_field, line_label, path_label, form_label};
	float width = status_box->Bounds().Width() + 1;
	std::vector<StripSpan> spans = LayOutStrip(width, kStripGap, fields);
	float height = status_box->Bounds().Height();
	for (size_t i = 0; i < spans.size(); i++) {
		BView* view = views[i];
		if (spans[i].width <= 0) {
			if (!view->IsHidden())
				view->Hide();
			continue;
		}
		view->MoveTo(spans[i].left, 0);
		view->ResizeTo(spans[i].width - 1, height);
		if (view->IsHidden())
			view->Show();
	}
}

void ScrivletWindow::FrameResized(float, float)
{
	LayoutStrip();
	BRect bounds = Bounds();
	text_view->SetTextRect(BRect(5, 0, bounds.right - 17, bounds.bottom - 21));
	pane_commands->FrameResized();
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
			RunError error;
			const char* text = nullptr;
			if (message->FindInt32("error_line", &error.line) == B_OK
				&& message->FindString("error_message", &text) == B_OK && text != nullptr) {
				error.message = text;
				ShowRunError(error);
			}
			break;
		}
		case MSG_EXIT:
			QuitRequested();
			break;
		case MSG_KEEP_UNSAVED:
			KeepUnsaved();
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
		case MSG_SHOW_WHITESPACE:
			show_whitespace = !show_whitespace;
			ApplyViewSettings(colour_python, line_numbers);
			break;
		case MSG_HIGHLIGHT_LINE:
			highlight_line = !highlight_line;
			ApplyViewSettings(colour_python, line_numbers);
			break;
		case MSG_LINE_ENDS_LF:
			SetLineEnds(LineEnds::kLF);
			break;
		case MSG_LINE_ENDS_CRLF:
			SetLineEnds(LineEnds::kCRLF);
			break;
		case MSG_LINE_ENDS_CR:
			SetLineEnds(LineEnds::kCR);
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
			if (!pane_commands->MessageReceived(message)
				&& !editor_commands->MessageReceived(message))
				BWindow::MessageReceived(message);
			break;
	}
}
