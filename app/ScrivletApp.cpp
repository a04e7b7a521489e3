#include "ScrivletApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include <Alert.h>
#include <AtomicFile.h>
#include <EditorCommands.h>
#include <InterruptedSave.h>
#include <OrphanedText.h>
#include <SaveJournal.h>
#include <Screen.h>
#include <ScrivletWindow.h>
#include <Settings.h>
#include <UnsavedText.h>

namespace {

// True when some pixel of `frame` is on some screen: a frame saved on a screen that is
// no longer there would give a window nobody can see.
// How long the session's end waits for the application and for the window (one busy
// with a long save, say) before it gives up on saving.
const bigtime_t kLockWait = 5000000;

bool OnSomeScreen(const BRect& frame)
{
	for (BScreen screen; screen.IsValid(); screen.SetToNext()) {
		BRect area = screen.Frame();
		if (frame.left <= area.right && frame.right >= area.left && frame.top <= area.bottom
			&& frame.bottom >= area.top)
			return true;
	}
	return false;
}

std::string Quote(const std::string& text)
{
	return "\xE2\x80\x9C" + text + "\xE2\x80\x9D";
}

std::string WhatHappened(InterruptedSave::Reason reason)
{
	switch (reason) {
		case InterruptedSave::kChangedSince:
			return "the file has changed since: it holds neither what was being saved nor "
				"what it held before.";
		case InterruptedSave::kReplaced:
			return "another file has taken its name since.";
		case InterruptedSave::kMissing:
			return "the file is gone.";
		case InterruptedSave::kNotWritable:
			return "its old contents cannot be written back into it now.";
		case InterruptedSave::kBackupDamaged:
			return "the file is not what was being saved, and the copy of its old contents "
				"is damaged.";
	}
	return std::string();
}

// A save that was killed and that the start could not settle alone: the user says
// whether the file gets its old contents back. "Ask Later" leaves both as they are
// until the next start.
void AskAbout(InterruptedSave& save)
{
	const std::string& path = save.Document();
	size_t slash = path.rfind('/');
	std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
	std::string folder = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
	std::string text = "Scrivlet was stopped while it saved " + Quote(leaf) + " (in "
		+ folder + "), and " + WhatHappened(save.Why()) + "\n\nIts contents from before "
		"that save are kept in " + Quote(save.Backup()) + ".";
	BAlert* alert = new BAlert("Interrupted Save", text.c_str(), "Ask Later", "Keep the File",
		"Put Back Old Contents", B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->SetShortcut(0, B_ESCAPE);
	alert->SetShortcut(1, 'k');
	int32 answer = alert->Go();
	status_t status = B_OK;
	if (answer == 2)
		status = save.PutBack();
	else if (answer == 1)
		status = save.Discard();
	if (status != B_OK) {
		std::string failed = "Could not " + std::string(answer == 2 ? "put back" : "remove")
			+ " the old contents of " + Quote(leaf) + ": " + status_string(status)
			+ ". Scrivlet asks again at its next start.";
		BAlert* told = new BAlert("Interrupted Save", failed.c_str(), "OK", nullptr, nullptr,
			B_WIDTH_AS_USUAL, B_WARNING_ALERT);
		told->SetShortcut(0, B_ESCAPE);
		told->Go();
	}
}

// The file a path names, its links followed, to tell whether two paths name one file;
// the absolute path when it cannot be resolved ("" for "").
std::string SameFileKey(const std::string& path)
{
	if (path.empty())
		return path;
	if (char* real = realpath(path.c_str(), nullptr)) {
		std::string out = real;
		free(real);
		return out;
	}
	if (path[0] == '/')
		return path;
	char* here = getcwd(nullptr, 0);
	std::string out = std::string(here != nullptr ? here : "") + "/" + path;
	free(here);
	return out;
}


}  // namespace

ScrivletApp::ScrivletApp(const char* file)
	:
	BApplication("application/x-vnd.Scrivlet"),
	main_window(nullptr),
	start_file_(file != nullptr ? file : "")
{
}

void ScrivletApp::ReadyToRun()
{
	// What saves that were killed left: temporaries, backups, files half written in
	// place. Settled before any file is opened.
	AtomicFile::RemoveStaleTemporaries();
	std::vector<std::unique_ptr<InterruptedSave>> undecided;
	std::vector<std::string> undone;
	SaveJournal::Recover(&undecided, &undone);
	for (const std::string& path : undone)
		fprintf(stderr, "scrivlet: a save of %s was interrupted; it holds its old contents again\n",
			path.c_str());
	for (const std::unique_ptr<InterruptedSave>& save : undecided)
		AskAbout(*save);
	undecided.clear();
	Settings settings;
	std::string notice;
	LoadSettings(&settings, &notice);
	if (!notice.empty())
		fprintf(stderr, "scrivlet: %s\n", notice.c_str());
	// With no size saved, or a frame on no screen, the window takes the size that fits
	// its menus and text, at the saved corner or the default one.
	bool fit = !settings.frame_stored;
	if (!OnSomeScreen(settings.frame)) {
		settings.frame = BRect(SETTINGS_DEFAULT_LEFT, SETTINGS_DEFAULT_TOP,
			SETTINGS_DEFAULT_RIGHT, SETTINGS_DEFAULT_BOTTOM);
		fit = true;
	}

	main_window = new ScrivletWindow(settings.frame, settings.wrap_text, settings.bold_text,
		settings.auto_indent, settings.save_executable, settings.run_key, settings.options);
	if (fit)
		main_window->FitToContents();
	// Before the window's thread runs: the settings of the Edit and View menus.
	main_window->indent_spaces = settings.indent_spaces;
	main_window->text_size = settings.text_size;
	main_window->show_whitespace = settings.show_whitespace;
	main_window->highlight_line = settings.highlight_line;
	main_window->output_divider = settings.output_divider;
	memcpy(main_window->arguments, settings.arguments, sizeof main_window->arguments);
	main_window->RestoreEverything();
	main_window->ApplyViewSettings(settings.colour_python, settings.line_numbers);

	// Unsaved text of an instance that ended without saving it (a crash, a kill): the
	// latest comes back, or for `scrivlet FILE` the one of that file; the others wait
	// for later starts. Without any, the last script gets back its file.
	bool start_file_shown = false;
	{
		std::vector<std::unique_ptr<OrphanedText>> orphans = OrphanedText::Find();
		std::string wanted = SameFileKey(start_file_);
		std::string text;
		UnsavedMeta meta;
		for (auto orphan = orphans.begin(); orphan != orphans.end(); ++orphan) {
			if (!start_file_.empty() && SameFileKey((*orphan)->File()) != wanted)
				continue;
			if (!(*orphan)->Read(&text, &meta))
				continue;
			main_window->RestoreUnsaved(text, meta);
			main_window->unsaved->TakeOver(std::move(*orphan));
			orphans.erase(orphan);
			start_file_shown = true;
			break;
		}
		if (!start_file_shown) {
			std::string linked = main_window->LinkLastScript();
			start_file_shown = !start_file_.empty() && SameFileKey(linked) == wanted;
		}
		if (!orphans.empty())
			notice += (notice.empty() ? "" : " ") + std::to_string(orphans.size())
				+ (orphans.size() == 1 ? " more unsaved text waits" : " more unsaved texts wait")
				+ " for the next start.";
	}
	if (!notice.empty())
		main_window->SetNotice(main_window->notice.empty() ? notice : main_window->notice + " " + notice);
	main_window->Show();

	// The window's thread runs from here on: fill in the rest under its lock.
	if (main_window->Lock()) {
		memcpy(main_window->shell_path, settings.shell_path, sizeof main_window->shell_path);
		memcpy(main_window->python_path, settings.python_path, sizeof main_window->python_path);
		memcpy(main_window->terminal_path, settings.terminal_path,
			sizeof main_window->terminal_path);
		memcpy(main_window->docs_path, settings.docs_path, sizeof main_window->docs_path);
		main_window->UpdatePathLabel();
		if (!start_file_.empty() && !start_file_shown)
			main_window->editor_commands->StartWithFile(start_file_.c_str());
		main_window->Unlock();
	}
}

void ScrivletApp::SessionEnded(int32)
{
	// A window waiting for an answer holds its lock: its questions are cancelled, as
	// nothing is asked now.
	BAlert::CancelAll();
	ScrivletWindow* window = nullptr;
	if (LockWithTimeout(kLockWait) == B_OK) {
		window = main_window;
		Unlock();
	}
	if (window == nullptr)
		return;
	// Through a messenger: the window may be quitting by now.
	BMessenger messenger(window);
	if (messenger.LockTargetWithTimeout(kLockWait) != B_OK)
		return;
	window->SaveEverything();
	window->EndKeepingUnsaved();
	window->Unlock();
}
