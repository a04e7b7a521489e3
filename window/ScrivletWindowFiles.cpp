// ScrivletWindow: opening and saving scripts, the file panels, and the question about
// unsaved changes.
#include "ScrivletWindow.h"

#include <cstring>
#include <string>

#include <Alert.h>
#include <AtomicFile.h>
#include <Entry.h>
#include <File.h>
#include <FilePanel.h>
#include <Message.h>
#include <Path.h>
#include <TextControl.h>

#include <ScriptFile.h>

#include "EditorCommands.h"
#include "NewTextView.h"
#include "ScrivletMessages.h"
#include "ScrivletWindowPrivate.h"
#include "UnsavedText.h"

using namespace scrivlet_window;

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
	DiskStamp before = path.InitCheck() == B_OK ? ScriptFile::Stamp(path.Path()) : DiskStamp();
	status_t status = path.InitCheck() == B_OK ? ScriptFile::Read(path.Path(), &script) : B_BAD_VALUE;
	if (status != B_OK) {
		// Nothing was read, so nothing in the editor changes.
		has_file = had_file;
		TellUser("Could not open \xE2\x80\x9C" + LeafOf(&entry) + "\xE2\x80\x9D: "
			+ status_string(status) + ".");
		return;
	}
	title_name = LeafOf(&entry);
	// A fresh document: its history starts here, with no copy of the text it replaces.
	TakeScript(script, true);
	*current_entry = entry;
	has_file = true;
	disk_stamp = ScriptFile::Stamp(path.Path());
	discard_confirmed = false;
	// The text is that file's from its offset on, unless it changed while it was read
	// or its line ends were made line feeds.
	has_clean_source = before.known && before == disk_stamp && script.verbatim;
	clean_source.path = path.Path();
	clean_source.stamp = disk_stamp;
	clean_source.skip = script.text_offset;
	clean_source.drop_last = false;
	clean_source.length = static_cast<int64>(script.text.size());
	MarkClean();
	UpdateFormLabel();
	editor_commands->NoteRecentFile(path.Path());
}

void ScrivletWindow::TakeScript(const OpenedScript& script, bool fresh_history)
{
	if (script.shebang)
		options_field->SetText(script.options.c_str());
	text_view->SetText(script.text.data(), static_cast<int32>(script.text.size()), fresh_history);
	// The file's own indentation and line ends, for what is typed and what is saved.
	FollowIndentation(script.text.data(), static_cast<int32>(script.text.size()), true);
	text_form = script.form;
	mixed_line_ends = script.mixed_line_ends;
	MarkLineEnds(script.form.line_ends);
}

bool ScrivletWindow::SaveFile(BEntry* entry)
{
	// Whatever happens to the save, the text it writes is kept until it has worked.
	if (modified)
		unsaved->Flush();
	BPath path(entry);
	status_t status = path.InitCheck();
	if (status == B_OK) {
		std::string text(text_view->Text(), text_view->TextLength());
		status = ScriptFile::Save(path.Path(), save_executable, python_path, options_field->Text(),
			text, text_form);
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
	// The file's lines all end one way now.
	mixed_line_ends = false;
	// The file holds the text after its mark and "#!" line, or the text alone: byte for
	// byte when its line ends are line feeds.
	has_clean_source = disk_stamp.known && text_form.line_ends == LineEnds::kLF;
	clean_source.path = path.Path();
	clean_source.stamp = disk_stamp;
	clean_source.skip = (text_form.bom ? 3 : 0) + (save_executable
		? ScriptFile::FirstLine(python_path, options_field->Text()).size() + 1 : 0);
	clean_source.drop_last = false;
	clean_source.length = text_view->TextLength();
	MarkClean();
	UpdateFormLabel();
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
			if (alert->Go() != 0) {
				// Asked about already: coming back to the window asks nothing more.
				disk_told = now;
				return false;
			}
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
	// cleared has_file; current_entry still names that file). A new document's first
	// save starts in the folder of the file opened or saved last.
	BPath path(current_entry), folder;
	if (CurrentMessage() != nullptr && CurrentMessage()->what == MSG_SAVE_AS
		&& path.InitCheck() == B_OK && path.GetParent(&folder) == B_OK) {
		save_panel->SetPanelDirectory(folder.Path());
		save_panel->SetSaveText(path.Leaf());
	} else {
		std::string last = editor_commands->LastFolder();
		if (!last.empty())
			save_panel->SetPanelDirectory(last.c_str());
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

// #pragma mark - the file on disk

void ScrivletWindow::WindowActivated(bool active)
{
	if (active)
		CheckDiskFile();
}

void ScrivletWindow::NoteDiskTold()
{
	BPath path(current_entry);
	if (!has_file || path.InitCheck() != B_OK)
		return;
	DiskStamp now = ScriptFile::Stamp(path.Path());
	if (now.known) {
		disk_told = now;
	} else if (disk_stamp.known) {
		disk_gone = true;
		TextWasChanged();
	}
}

void ScrivletWindow::CheckDiskFile()
{
	BPath path(current_entry);
	if (!has_file || path.InitCheck() != B_OK)
		return;
	DiskStamp now = ScriptFile::Stamp(path.Path());
	if (now == disk_stamp || (now.known && now == disk_told))
		return;
	// The notices in the strip name no file: the strip has little room, and the title
	// names it.
	if (!now.known) {
		// Gone (or out of reach): the text is all there is of it now. A file that was
		// not there to begin with is made by the first Save.
		if (disk_gone || !disk_stamp.known)
			return;
		disk_gone = true;
		TextWasChanged();
		SetNotice("The file is no longer on disk.");
		return;
	}
	OpenedScript script;
	status_t status = ScriptFile::Read(path.Path(), &script);
	if (status != B_OK) {
		disk_told = now;
		SetNotice(std::string("The file changed on disk but cannot be read: ") + status_string(status)
			+ ".");
		return;
	}
	bool edited = text_view->ChangeCount() != clean_changes;
	// Touched, or written as the text is now (back after it was gone, or saved by another
	// program): nothing to tell, and nothing unsaved.
	if (script.text.size() == static_cast<size_t>(text_view->TextLength())
		&& script.text.compare(0, script.text.size(), text_view->Text(),
			script.text.size()) == 0
		&& (!script.shebang || script.options == options_field->Text())) {
		disk_stamp = now;
		disk_told = DiskStamp();
		if (edited || disk_gone)
			MarkClean();
		return;
	}
	if (edited) {
		std::string text = "\xE2\x80\x9C" + LeafOf(current_entry)
			+ "\xE2\x80\x9D changed on disk. Reload it and lose your changes?";
		// Keep Mine is the default: Enter never throws the user's work away.
		BAlert* alert = new BAlert("File Changed", text.c_str(), "Reload", "Keep Mine", nullptr,
			B_WIDTH_AS_USUAL, B_WARNING_ALERT);
		alert->SetShortcut(0, 'r');
		alert->SetShortcut(1, B_ESCAPE);
		if (alert->Go() != 0) {
			disk_told = now;
			return;
		}
	}
	Reload(script, now);
	SetPassingNotice("Reloaded: the file changed on disk.");
}

void ScrivletWindow::Reload(const OpenedScript& script, const DiskStamp& stamp)
{
	int32 start, end;
	text_view->GetSelection(&start, &end);
	int32 line = text_view->CurrentLine();
	int32 line_start = start;
	while (line_start > 0 && text_view->ByteAt(line_start - 1) != '\n')
		line_start--;
	int32 column = start - line_start;

	// One undo step: Undo brings back the text as it was before.
	TakeScript(script, false);
	disk_stamp = stamp;
	disk_told = DiskStamp();
	discard_confirmed = false;
	MarkClean();

	// The caret on the same line, as far along it as the line now goes.
	text_view->GoToLine(line);
	int32 pos, ignored;
	text_view->GetSelection(&pos, &ignored);
	int32 length = text_view->TextLength();
	for (int32 i = 0; i < column && pos < length && text_view->ByteAt(pos) != '\n'; i++)
		pos++;
	// Never inside a character of several bytes.
	while (pos < length && (static_cast<unsigned char>(text_view->ByteAt(pos)) & 0xC0) == 0x80)
		pos++;
	text_view->Select(pos, pos);
	text_view->ScrollToSelection();
}
