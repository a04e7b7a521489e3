// ScrivletWindow: what outlives the program: the unsaved text kept for after a crash, and
// the file the last script belongs to ("Last_Script_File").
#include "ScrivletWindow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include <BackgroundSync.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Path.h>
#include <TextControl.h>

#include <Pref_Saver.h>
#include <ScriptFile.h>
#include <ScriptRunner.h>
#include <Settings.h>

#include "NewTextView.h"
#include "ScrivletWindowPrivate.h"
#include "UnsavedText.h"

using namespace scrivlet_window;

namespace {

const char kLastScriptFile[] = "Last_Script_File";
const char kKeyFile[] = "File";
const char kKeyStamp[] = "Stamp";
const char kKeyModified[] = "Modified";
const char kKeyScript[] = "Script";
const char kKeyLength[] = "Length";

std::string StampText(const DiskStamp& s)
{
	char text[160];
	snprintf(text, sizeof text, "%d %llu %llu %lld %lld %lld", s.known ? 1 : 0,
		(unsigned long long)s.device, (unsigned long long)s.inode, (long long)s.size,
		(long long)s.modified_seconds, (long long)s.modified_nanoseconds);
	return text;
}

bool ReadStamp(const std::string& text, DiskStamp* s)
{
	int known;
	unsigned long long device, inode;
	long long size, seconds, nanoseconds;
	if (sscanf(text.c_str(), "%d %llu %llu %lld %lld %lld", &known, &device, &inode, &size,
			&seconds, &nanoseconds) != 6)
		return false;
	s->known = known != 0;
	s->device = device;
	s->inode = inode;
	s->size = size;
	s->modified_seconds = seconds;
	s->modified_nanoseconds = nanoseconds;
	return true;
}

// The last script file as it is now: a Run since Exit writes a new one.
std::string ScriptTag()
{
	RunFiles files;
	if (!ScriptRunner::Files(true, &files))
		return std::string();
	DiskStamp stamp = ScriptFile::Stamp(files.script.c_str());
	return stamp.known ? StampText(stamp) : std::string();
}

std::string Quote(const std::string& text)
{
	return "\xE2\x80\x9C" + text + "\xE2\x80\x9D";
}

std::string LeafOfPath(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the strip says of a file a text comes back linked to, as it is on disk now: ""
// when it is as it was.
std::string DiskNews(const std::string& file, const DiskStamp& then)
{
	DiskStamp now = ScriptFile::Stamp(file.c_str());
	if (!now.known && then.known)
		return Quote(LeafOfPath(file)) + " is gone from disk.";
	if (now.known && now != then)
		return Quote(LeafOfPath(file)) + " changed on disk since.";
	return std::string();
}

}  // namespace

UnsavedMeta ScrivletWindow::CurrentMeta()
{
	UnsavedMeta meta;
	BPath path(current_entry);
	if (has_file && path.InitCheck() == B_OK && path.Path() != nullptr)
		meta.file = path.Path();
	meta.stamp = disk_stamp;
	meta.options = options_field->Text();
	text_view->GetSelection(&meta.caret_start, &meta.caret_end);
	return meta;
}

void ScrivletWindow::KeepUnsaved()
{
	unsaved->Changed(modified, CurrentMeta());
}

void ScrivletWindow::EndKeepingUnsaved()
{
	unsaved->Clean();
	unsaved->Flush();
}

void ScrivletWindow::FinishQuitSave()
{
	if (!last_script_written) {
		// The text is nowhere else: what is kept for a crash stays for the next start.
		unsaved->Flush();
		if (replaced_script >= 0)
			close(replaced_script);
		replaced_script = -1;
		return;
	}
	std::vector<std::string> kept;
	int lock = -1;
	unsaved->HandOver(&kept, &lock);
	std::vector<std::string> flush = SettingsFiles();
	RunFiles files;
	if (ScriptRunner::Files(true, &files)) {
		flush.push_back(files.script);
		flush.push_back(files.folder + "/" + kLastScriptFile);
		flush.push_back(files.folder);
	}
	std::vector<int> hold;
	if (lock >= 0)
		hold.push_back(lock);
	if (replaced_script >= 0)
		hold.push_back(replaced_script);
	// The descriptors stay open until the program ends.
	BackgroundSync::Schedule(flush, kept, hold);
	replaced_script = -1;
}

void ScrivletWindow::RestoreUnsaved(const std::string& text, const UnsavedMeta& meta)
{
	// A text no file holds: kept as a copy.
	has_clean_source = false;
	unsaved->Clean(nullptr);
	text_view->SetText(text.data(), static_cast<int32>(text.size()), true);
	options_field->SetText(meta.options.c_str());
	has_file = !meta.file.empty();
	if (has_file) {
		current_entry->SetTo(meta.file.c_str(), false);
		title_name = LeafOf(current_entry);
	} else {
		current_entry->Unset();
		title_name.clear();
	}
	// The file stays as it is on disk: Save asks first if it changed since. Its line
	// ends and mark stay its own.
	disk_stamp = meta.stamp;
	TakeFormOf(has_file ? meta.file : std::string());
	FollowIndentation(text.data(), static_cast<int32>(text.size()), true);
	int32 length = text_view->TextLength();
	text_view->Select(std::min(meta.caret_start, length), std::min(meta.caret_end, length));
	text_view->ScrollToSelection();
	// Modified, and kept again at once, under this instance's name.
	clean_changes = text_view->ChangeCount() - 1;
	modified = true;
	UpdateTitle();
	std::string news = has_file ? DiskNews(meta.file, meta.stamp) : std::string();
	if (!has_file)
		SetNotice("Recovered unsaved text.");
	else if (news.empty())
		SetNotice("Recovered unsaved text of " + Quote(title_name) + ".");
	else
		SetNotice("Recovered unsaved text; " + news);
	// Told now: coming back to the window asks nothing more about it.
	if (!news.empty())
		NoteDiskTold();
	KeepUnsaved();
}

std::string ScrivletWindow::LinkLastScript()
{
	Pref_Saver store(kLastScriptFile, 10);
	std::string file(4096, '\0'), stamp(200, '\0'), script(200, '\0');
	bool changed = false;
	long length = -1;
	if (store.GetString(kKeyFile, &file[0], static_cast<unsigned short>(file.size() - 1))
			|| store.GetString(kKeyStamp, &stamp[0], static_cast<unsigned short>(stamp.size() - 1))
			|| store.GetString(kKeyScript, &script[0], static_cast<unsigned short>(script.size() - 1))
			|| store.GetBool(kKeyModified, &changed) || store.GetInt(kKeyLength, &length))
		return std::string();
	file.resize(strlen(file.c_str()));
	DiskStamp then;
	// Only the last script written with the link, and restored whole: a Run since Exit
	// writes the last script alone, and a text of one byte is not restored.
	if (file.empty() || file[0] != '/' || !ReadStamp(stamp.c_str(), &then)
			|| ScriptTag() != script.c_str() || length != text_view->TextLength() || length < 2)
		return std::string();
	current_entry->SetTo(file.c_str(), false);
	has_file = true;
	title_name = LeafOf(current_entry);
	disk_stamp = then;
	TakeFormOf(file);
	modified = changed;
	clean_changes = changed ? text_view->ChangeCount() - 1 : text_view->ChangeCount();
	UpdateTitle();
	std::string news = DiskNews(file, then);
	if (!news.empty())
		SetNotice(news);
	// Told now: coming back to the window asks nothing more about it.
	if (!news.empty())
		NoteDiskTold();
	if (modified)
		KeepUnsaved();
	return file;
}

void ScrivletWindow::TakeFormOf(const std::string& path)
{
	OpenedScript script;
	TextForm form;
	if (!path.empty() && ScriptFile::Read(path.c_str(), &script) == B_OK)
		form = script.form;
	text_form = saved_form = form;
	mixed_line_ends = false;
	MarkLineEnds(form.line_ends);
	UpdateFormLabel();
}

void ScrivletWindow::WriteLastScriptFile()
{
	BPath path(current_entry);
	std::string script = ScriptTag();
	Pref_Saver store(kLastScriptFile, 10);
	if (!has_file || !last_script_written || script.empty() || path.InitCheck() != B_OK
			|| strchr(path.Path(), '\n') != nullptr) {
		// An unnamed last script, or none written: no file to name.
		std::string self = store.Path();
		if (!self.empty())
			unlink(self.c_str());
		return;
	}
	store.AddField(kKeyFile, path.Path());
	store.AddField(kKeyStamp, StampText(disk_stamp).c_str());
	store.AddField(kKeyModified, modified);
	store.AddField(kKeyScript, script.c_str());
	store.AddField(kKeyLength, static_cast<long>(text_view->TextLength()));
	store.SetDurable(!quit_without_waiting);
	store.SaveFile();
}

