#include "EditorCommands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

#include <AppDefs.h>
#include <Entry.h>
#include <Font.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <Path.h>
#include <Screen.h>
#include <Settings.h>
#include <TextControl.h>
#include <TextView.h>

#include "CommentLines.h"
#include "FindBar.h"
#include "GoToLineBar.h"
#include "Indentation.h"
#include "NewTextView.h"
#include "PaneCommands.h"
#include "ScrivletMessages.h"
#include "ScrivletWindow.h"

namespace {

// The label Open Recent shows for a path: the home folder as "~".
std::string RecentLabel(const std::string& path)
{
	const char* home = getenv("HOME");
	if (home != nullptr && home[0] == '/') {
		std::string prefix = home;
		if (prefix.back() != '/')
			prefix += '/';
		if (path.compare(0, prefix.size(), prefix) == 0)
			return "~/" + path.substr(prefix.size());
	}
	return path;
}

const char* const kEllipsis = "\xE2\x80\xA6";

bool IsContinuation(char c)
{
	return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// `text` with its middle taken out, in whole characters, until it fits `width` in `font`
// with an ellipsis in place of what went.
std::string ElideMiddle(const std::string& text, const BFont& font, float width)
{
	if (font.StringWidth(text.c_str()) <= width)
		return text;
	// Halve the kept length until it fits, then grow it back by bisection.
	size_t low = 0, high = text.size();
	auto cut = [&](size_t keep) {
		size_t head = keep / 2, tail = text.size() - (keep - keep / 2);
		while (head > 0 && IsContinuation(text[head]))
			head--;
		while (tail < text.size() && IsContinuation(text[tail]))
			tail++;
		return text.substr(0, head) + kEllipsis + text.substr(tail);
	};
	while (low < high) {
		size_t mid = (low + high + 1) / 2;
		if (font.StringWidth(cut(mid).c_str()) <= width)
			low = mid;
		else
			high = mid - 1;
	}
	return cut(low);
}

// A label no wider than a third of the screen: the file name stays whole as far as it
// can, the folders give way in their middle.
std::string FittedRecentLabel(const std::string& path)
{
	std::string label = RecentLabel(path);
	BFont font(be_plain_font);
	float width = std::max(240.0f, BScreen().Frame().Width() / 3);
	if (font.StringWidth(label.c_str()) <= width)
		return label;
	size_t slash = label.rfind('/');
	std::string folder = slash == std::string::npos ? std::string() : label.substr(0, slash + 1);
	std::string name = label.substr(folder.size());
	float name_width = font.StringWidth(name.c_str());
	if (name_width > width * 2 / 3)
		return ElideMiddle(ElideMiddle(folder, font, width / 3) + name, font, width);
	return ElideMiddle(folder, font, width - name_width) + name;
}
}  // namespace

EditorCommands::EditorCommands(ScrivletWindow* window)
	:
	find_bar(nullptr),
	line_bar(nullptr),
	edit_menu(nullptr),
	recent_menu(nullptr),
	spaces_item(nullptr),
	window_(window)
{
}

void EditorCommands::AddFileItems(BMenu* file_menu)
{
	BMenuItem* item = new BMenuItem("New", new BMessage(MSG_NEW), 'N', 0);
	file_menu->AddItem(item);
	shortcuts_.push_back({item, 'N', 0, MSG_NEW});
	recent_menu = new BMenu("Open Recent", B_ITEMS_IN_COLUMN);
	// Its items are paths: arrows and Enter choose them.
	recent_menu->SetTriggersEnabled(false);
	file_menu->AddItem(recent_menu);
	RebuildRecentMenu();
}

BMenu* EditorCommands::MakeEditMenu()
{
	edit_menu = new BMenu("Edit", B_ITEMS_IN_COLUMN);
	struct Entry {
		const char* label;
		uint32 command;
		char key;
		uint32 modifiers;
	};
	const Entry entries[] = {
		{"Undo", B_UNDO, 'Z', 0},
		{"Redo", B_REDO, 'Z', B_SHIFT_KEY},
		{"Cut", B_CUT, 'X', 0},
		{"Copy", B_COPY, 'C', 0},
		{"Paste", B_PASTE, 'V', 0},
		{"Select All", B_SELECT_ALL, 'A', 0},
		{"Find\xE2\x80\xA6", MSG_FIND, 'F', 0},
		{"Find Next", MSG_FIND_NEXT, B_F3_KEY, 0},
		{"Find Previous", MSG_FIND_PREVIOUS, B_F3_KEY, B_SHIFT_KEY},
		{"Replace\xE2\x80\xA6", MSG_REPLACE, 'H', 0},
		{"Go to Line\xE2\x80\xA6", MSG_GO_TO_LINE, 'L', 0},
		{"Go to Error", MSG_GO_TO_ERROR, 'E', 0},
		{"Indent Lines", MSG_INDENT_LINES, ']', 0},
		{"Dedent Lines", MSG_DEDENT_LINES, '[', 0},
		{"Toggle Comment", MSG_TOGGLE_COMMENT, '/', 0},
	};
	for (const Entry& entry : entries) {
		BMenuItem* item = new BMenuItem(entry.label, new BMessage(entry.command), entry.key,
			entry.modifiers);
		edit_menu->AddItem(item);
		if (!BMenuItem::IsFunctionKeyShortcut(entry.key))
			shortcuts_.push_back({item, entry.key, entry.modifiers, entry.command});
	}
	// Find Next also answers Command+G, as in many editors.
	shortcuts_.push_back({nullptr, 'G', 0, MSG_FIND_NEXT});
	// Until a run ends with an error in the document.
	edit_menu->FindItem(MSG_GO_TO_ERROR)->SetEnabled(false);
	edit_menu->AddItem(new BMenuItem("Convert Indentation to Spaces",
		new BMessage(MSG_CONVERT_TO_SPACES)));
	BMenu* ends = new BMenu("Line Endings", B_ITEMS_IN_COLUMN);
	ends->AddItem(new BMenuItem("LF (Linux, macOS)", new BMessage(MSG_LINE_ENDS_LF)));
	ends->AddItem(new BMenuItem("CRLF (Windows)", new BMessage(MSG_LINE_ENDS_CRLF)));
	ends->AddItem(new BMenuItem("CR (classic Mac OS)", new BMessage(MSG_LINE_ENDS_CR)));
	ends->ItemAt(0)->SetMarked(true);
	ends->ItemAt(2)->SetTrigger('R');
	edit_menu->AddItem(ends);
	return edit_menu;
}

// Alt with the underlined letter opens a menu, F10 the first one; inside a menu each item
// has a letter of its own (the menus choose the rest). In a narrow window the bar cuts
// off the menus on the right, which the letters still reach.
void EditorCommands::SetMenuTriggers()
{
	BMenu* menus[] = {window_->file_menu, edit_menu, window_->options_menu, window_->docs_menu,
		window_->view_menu};
	const char letters[] = {'F', 'E', 'O', 'D', 'V'};
	for (size_t i = 0; i < sizeof(letters); i++) {
		if (menus[i] != nullptr && menus[i]->Superitem() != nullptr)
			menus[i]->Superitem()->SetTrigger(letters[i]);
	}
	// Where the first letter of a word would not be the usual one.
	const struct {
		BMenu* menu;
		uint32 command;
		char letter;
	} items[] = {
		{window_->file_menu, MSG_EXIT, 'X'},
		{edit_menu, B_CUT, 'T'},
		{edit_menu, B_SELECT_ALL, 'A'},
		{edit_menu, MSG_FIND_PREVIOUS, 'V'},
		{edit_menu, MSG_REPLACE, 'E'},
		{edit_menu, MSG_GO_TO_ERROR, 'O'},
		{edit_menu, MSG_TOGGLE_COMMENT, 'M'},
		{edit_menu, MSG_CONVERT_TO_SPACES, 'S'},
	};
	for (const auto& entry : items) {
		BMenuItem* item = entry.menu != nullptr ? entry.menu->FindItem(entry.command) : nullptr;
		if (item != nullptr)
			item->SetTrigger(entry.letter);
	}
}

void EditorCommands::AddViewItems(BMenu* view_menu)
{
	SetMenuTriggers();
	spaces_item = new BMenuItem("Indent with Spaces", new BMessage(MSG_INDENT_SPACES));
	view_menu->AddItem(spaces_item);
	struct Entry {
		const char* label;
		uint32 command;
		char key;
	};
	const Entry entries[] = {
		{"Bigger", MSG_TEXT_BIGGER, '+'},
		{"Smaller", MSG_TEXT_SMALLER, '-'},
		{"Normal Size", MSG_TEXT_NORMAL, '0'},
	};
	for (const Entry& entry : entries) {
		BMenuItem* item = new BMenuItem(entry.label, new BMessage(entry.command), entry.key, 0);
		view_menu->AddItem(item);
		shortcuts_.push_back({item, entry.key, 0, entry.command});
	}
	// Plus is Shift+equals on most keyboards: Command with "=" also makes the text bigger,
	// with or without Shift.
	shortcuts_.push_back({nullptr, '=', 0, MSG_TEXT_BIGGER});
	shortcuts_.push_back({nullptr, '=', B_SHIFT_KEY, MSG_TEXT_BIGGER});
	shortcuts_.push_back({nullptr, '+', B_SHIFT_KEY, MSG_TEXT_BIGGER});
}

void EditorCommands::AddBars(BView* scroller)
{
	scroller_ = scroller;
}

// Just above the status line, which is 15 pixels high; hidden until opened.
FindBar* EditorCommands::TheFindBar()
{
	if (find_bar == nullptr && scroller_ != nullptr) {
		BRect bounds = window_->Bounds();
		find_bar = new FindBar(bounds.right, bounds.bottom - 15, window_->text_view, scroller_);
		window_->AddChild(find_bar);
		find_bar->Hide();
	}
	return find_bar;
}

GoToLineBar* EditorCommands::TheLineBar()
{
	if (line_bar == nullptr && scroller_ != nullptr) {
		BRect bounds = window_->Bounds();
		line_bar = new GoToLineBar(bounds.right, bounds.bottom - 15, window_->text_view,
			scroller_);
		window_->AddChild(line_bar);
		line_bar->Hide();
	}
	return line_bar;
}

bool EditorCommands::MessageReceived(BMessage* message)
{
	NewTextView* text = window_->text_view;
	switch (message->what) {
		case B_UNDO:
		case B_REDO:
		case B_CUT:
		case B_COPY:
		case B_PASTE:
		case B_SELECT_ALL: {
			// For the view that has the keyboard when it edits text (a bar's field, the
			// options), else for the text.
			BView* focus = window_->CurrentFocus();
			if (dynamic_cast<BTextControl*>(focus) == nullptr
				&& dynamic_cast<BTextView*>(focus) == nullptr)
				focus = text;
			focus->MessageReceived(message);
			return true;
		}
		case MSG_FIND:
		case MSG_REPLACE:
			if (line_bar != nullptr && line_bar->IsOpen())
				line_bar->Close();
			if (TheFindBar() != nullptr)
				find_bar->Open(message->what == MSG_REPLACE);
			return true;
		case MSG_FIND_NEXT:
		case MSG_FIND_PREVIOUS:
			if (line_bar != nullptr && line_bar->IsOpen())
				line_bar->Close();
			if (TheFindBar() != nullptr)
				find_bar->Find(message->what == MSG_FIND_NEXT);
			return true;
		case MSG_GO_TO_LINE:
			if (find_bar != nullptr && find_bar->IsOpen())
				find_bar->Close();
			if (TheLineBar() != nullptr)
				line_bar->Open();
			return true;
		case MSG_GO_TO_ERROR:
			window_->GoToError();
			return true;
		case MSG_INDENT_LINES:
		case MSG_DEDENT_LINES:
			Indentation::ShiftLines(text, message->what == MSG_INDENT_LINES, text->indent_style);
			text->ScrollToSelection();
			return true;
		case MSG_CONVERT_TO_SPACES:
			// Each tab becomes the spaces it shows as (Python's count), so the code means
			// what it meant to Python and looks as it looked; the document then indents
			// with spaces, as many as its levels now take.
			Indentation::ConvertToSpaces(text, python_indent::kTabColumns);
			window_->FollowIndentation(text->Text(), text->TextLength(), true);
			if (text->indent_style.tabs)
				text->indent_style = python_indent::Style{false, 4};
			window_->UpdateFormLabel();
			text->ScrollToSelection();
			return true;
		case MSG_TOGGLE_COMMENT:
			CommentLines::Toggle(text);
			text->ScrollToSelection();
			return true;
		case MSG_INDENT_SPACES:
			window_->indent_spaces = !window_->indent_spaces;
			Apply();
			return true;
		case MSG_TEXT_BIGGER:
			ChangeTextSize(1);
			return true;
		case MSG_TEXT_SMALLER:
			ChangeTextSize(-1);
			return true;
		case MSG_TEXT_NORMAL:
			ChangeTextSize(0);
			return true;
		case MSG_NEW:
			NewDocument(message);
			return true;
		case MSG_START_FILE:
			StartFile(message);
			return true;
	}
	return false;
}

void EditorCommands::NewDocument(BMessage* message)
{
	if (!window_->MayReplaceText(message))
		return;
	window_->StartDocument(nullptr);
}

// In points: the interface kit draws it larger on a finer screen.
float EditorCommands::NormalTextSize()
{
	return 12.0f;
}

float EditorCommands::TextSize() const
{
	return window_->text_size > 0 ? window_->text_size : NormalTextSize();
}

// A step is about an eighth of the size, at least a point.
void EditorCommands::ChangeTextSize(int direction)
{
	if (direction == 0) {
		window_->text_size = 0;
	} else {
		float size = TextSize();
		float step = std::max(1.0f, std::round(size / 8));
		size += direction * step;
		if (size < SETTINGS_SMALLEST_TEXT_SIZE)
			size = SETTINGS_SMALLEST_TEXT_SIZE;
		if (size > SETTINGS_LARGEST_TEXT_SIZE)
			size = SETTINGS_LARGEST_TEXT_SIZE;
		window_->text_size = size;
	}
	Apply();
}

void EditorCommands::Apply()
{
	NewTextView* text = window_->text_view;
	BFont font(window_->bold_text ? be_bold_font : be_fixed_font);
	font.SetSize(TextSize());
	text->SetFontAndColor(&font, B_FONT_ALL);
	if (window_->pane_commands != nullptr)
		window_->pane_commands->ApplyFont();
	window_->ApplyIndentSetting();
	if (spaces_item != nullptr)
		spaces_item->SetMarked(window_->indent_spaces);

	// The Run command's key wins over these: a shortcut on the same letter (with no
	// other modifier) gives way to it.
	uint32 run_modifiers = 0;
	char run = window_->run_item != nullptr ? window_->run_item->Shortcut(&run_modifiers) : 0;
	int run_key = std::tolower(static_cast<unsigned char>(run));
	for (const Shortcut& shortcut : shortcuts_) {
		bool yields = run_key != 0 && shortcut.modifiers == run_modifiers
			&& std::tolower(static_cast<unsigned char>(shortcut.key)) == run_key;
		if (shortcut.item != nullptr) {
			uint32 modifiers;
			char now = shortcut.item->Shortcut(&modifiers);
			char wanted = yields ? 0 : shortcut.key;
			if (now != wanted)
				shortcut.item->SetShortcut(wanted, yields ? 0 : shortcut.modifiers);
		} else if (yields) {
			window_->RemoveShortcut(static_cast<uint8>(shortcut.key), shortcut.modifiers);
		} else if (!window_->HasShortcut(static_cast<uint8>(shortcut.key), shortcut.modifiers)) {
			window_->AddShortcut(static_cast<uint8>(shortcut.key), shortcut.modifiers,
				new BMessage(shortcut.command));
		}
	}
}

void EditorCommands::NoteRecentFile(const char* path)
{
	recent_.Add(path);
	RebuildRecentMenu();
}

std::string EditorCommands::LastFolder() const
{
	for (const std::string& path : recent_.Paths()) {
		size_t slash = path.rfind('/');
		std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
		struct stat st;
		if (slash != std::string::npos && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
			return folder;
	}
	return std::string();
}

void EditorCommands::RebuildRecentMenu()
{
	if (recent_menu == nullptr)
		return;
	recent_menu->RemoveItems(0, recent_menu->CountItems(), true);
	for (const std::string& path : recent_.Paths()) {
		BMessage* message = new BMessage(MSG_OPEN_REFS);
		entry_ref ref(path.c_str());
		message->AddRef("refs", &ref);
		recent_menu->AddItem(new BMenuItem(FittedRecentLabel(path).c_str(), message));
	}
	if (BMenuItem* super = recent_menu->Superitem())
		super->SetEnabled(recent_menu->CountItems() > 0);
}

void EditorCommands::StartWithFile(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return;
	BMessage start(MSG_START_FILE);
	start.AddString("path", path);
	window_->PostMessage(&start);
}

void EditorCommands::StartFile(BMessage* message)
{
	const char* path = nullptr;
	if (message->FindString("path", &path) != B_OK || path == nullptr)
		return;
	BEntry entry(path, false);
	if (entry.Exists()) {
		// As File > Open does it.
		BMessage open(MSG_OPEN_REFS);
		entry_ref ref;
		entry.GetRef(&ref);
		open.AddRef("refs", &ref);
		window_->PostMessage(&open);
		return;
	}
	// A new file: it is written by the first Save, under this name.
	if (!window_->MayReplaceText(message))
		return;
	window_->StartDocument(&entry);
}
