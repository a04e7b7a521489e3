// Opening and saving through the window's commands, including what goes wrong: every
// failure is told to the user in an alert and changes nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <AtomicFile.h>
#include <Entry.h>
#include <Message.h>
#include <Path.h>
#include <Menu.h>
#include <MenuItem.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <NewTextView.h>
#include <ScrivletMessages.h>
#include <ScrivletWindow.h>

#include "GuiTest.h"
#include "TempHome.h"

namespace {

struct Fixture {
	TempHome home;
	ScrivletWindow* window;

	Fixture()
	{
		window = new ScrivletWindow(BRect(100, 100, 300, 300), true, false, true, true, 'R', "");
		window->Show();
		window->Lock();
		strcpy(window->python_path, "/usr/bin/python3");
		window->Unlock();
		SyncWindow(window);
	}
	~Fixture()
	{
		if (window->Lock())
			window->Quit();
	}
	template <typename F>
	auto Locked(F f)
	{
		window->Lock();
		auto r = f(window);
		window->Unlock();
		return r;
	}
	// Posts the message, waits for the alert it must raise, dismisses it with Escape as
	// a person would, and returns the alert's text as the window's title bar showed it.
	std::string PostExpectingAlert(BMessage message, const std::string& title)
	{
		window->PostMessage(&message);
		std::string alert = FindXWindow("^" + title + "$", 5000);
		EXPECT_FALSE(alert.empty()) << "no alert titled " << title;
		if (alert.empty())
			return "";
		ShellOutput("xdotool windowfocus --sync " + alert + " key Escape");
		SyncWindow(window);
		return alert;
	}
	std::string Text()
	{
		return Locked([](ScrivletWindow* w) {
			return std::string(w->text_view->Text(), w->text_view->TextLength());
		});
	}
	std::string CurrentPath()
	{
		return Locked([](ScrivletWindow* w) {
			BPath path;
			w->current_entry->GetPath(&path);
			return std::string(path.Path() ? path.Path() : "");
		});
	}
};

// Posting copies a message, so these are made on the stack.
BMessage OpenRefs(const std::string& path)
{
	BMessage message(MSG_OPEN_REFS);
	entry_ref ref(path.c_str());
	message.AddRef("refs", &ref);
	return message;
}

BMessage SaveReply(const std::string& folder, const char* name)
{
	BMessage message(MSG_SAVE_REF);
	if (!folder.empty()) {
		entry_ref ref(folder.c_str());
		message.AddRef("directory", &ref);
	}
	if (name != nullptr)
		message.AddString("name", name);
	return message;
}

}  // namespace

TEST(Files, OpeningAScriptFillsTheOptionsTheTextAndTheTitle)
{
	Fixture f;
	std::string path = f.home.Path() + "/job.py";
	WriteFileBytes(path, "#!/usr/bin/python3 -O -B\nprint(1)\n");
	BMessage open = OpenRefs(path);
	f.window->PostMessage(&open);
	SyncWindow(f.window);
	EXPECT_EQ(f.Text(), "print(1)\n");
	f.Locked([](ScrivletWindow* w) {
		EXPECT_STREQ(w->options_field->Text(), " -O -B");
		EXPECT_STREQ(w->Title(), "Scrivlet -> job.py");
		EXPECT_TRUE(w->has_file);
		return 0;
	});
	EXPECT_EQ(f.CurrentPath(), path);

	// Save writes straight back, with the "#!" line and the execute bit.
	f.window->PostMessage(MSG_SAVE);
	SyncWindow(f.window);
	// Several option words reach the interpreter one by one through env -S.
	EXPECT_EQ(ReadFileBytes(path), "#!/usr/bin/env -S /usr/bin/python3  -O -B\nprint(1)\n");
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST(Files, AnOpenThatFailsChangesNothing)
{
	Fixture f;
	std::string good = f.home.Path() + "/good.py";
	WriteFileBytes(good, "#!/usr/bin/python3 -u\nkeep = 1\n");
	BMessage open = OpenRefs(good);
	f.window->PostMessage(&open);
	SyncWindow(f.window);

	f.PostExpectingAlert(OpenRefs(f.home.Path() + "/vanished.py"), "Scrivlet");
	f.PostExpectingAlert(OpenRefs(f.home.Path()), "Scrivlet");  // a folder
	// A pipe would block the window for good; a file of 2 GiB used to open empty.
	std::string pipe = f.home.Path() + "/pipe.py";
	ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
	f.PostExpectingAlert(OpenRefs(pipe), "Scrivlet");
	std::string huge = f.home.Path() + "/huge.py";
	WriteFileBytes(huge, "#!/usr/bin/python3 -O\n");
	ASSERT_EQ(truncate(huge.c_str(), off_t(1) << 31), 0);
	f.PostExpectingAlert(OpenRefs(huge), "Scrivlet");
	EXPECT_EQ(f.Text(), "keep = 1\n");
	f.Locked([](ScrivletWindow* w) {
		EXPECT_STREQ(w->options_field->Text(), " -u");
		EXPECT_STREQ(w->Title(), "Scrivlet -> good.py");
		EXPECT_TRUE(w->has_file);
		return 0;
	});
	EXPECT_EQ(f.CurrentPath(), good);
}

TEST(Files, ASaveThatFailsKeepsTheOldFileTheTitleAndTheEntry)
{
	Fixture f;
	std::string blocker = f.home.Path() + "/plain-file";
	WriteFileBytes(blocker, "not a folder");
	PostKeys(f.window, "print(2)");
	// A folder that is really a file: the save cannot even begin, even for root.
	f.PostExpectingAlert(SaveReply(blocker, "x.py"), "Scrivlet");
	f.Locked([](ScrivletWindow* w) {
		EXPECT_STREQ(w->Title(), "Scrivlet *");
		EXPECT_FALSE(w->has_file);
		return 0;
	});
	EXPECT_EQ(f.CurrentPath(), "");
	EXPECT_EQ(ReadFileBytes(blocker), "not a folder");
}

TEST(Files, SaveRepliesWithoutAUsableNameSaveNothing)
{
	Fixture f;
	PostKeys(f.window, "print(3)");
	f.PostExpectingAlert(SaveReply("", "x.py"), "About Box:");
	f.PostExpectingAlert(SaveReply(f.home.Path(), nullptr), "Scrivlet");
	std::string long_name(256, 'n');
	f.PostExpectingAlert(SaveReply(f.home.Path(), long_name.c_str()), "Scrivlet");
	f.Locked([](ScrivletWindow* w) {
		EXPECT_STREQ(w->Title(), "Scrivlet *");
		EXPECT_FALSE(w->has_file);
		return 0;
	});
	EXPECT_EQ(ShellOutput("ls -A '" + f.home.Path() + "' | grep -v '^\\.'"), "");

	// A good reply saves, names the window and makes the next Save go straight there.
	BMessage save = SaveReply(f.home.Path(), "it's here; ok.py");
	f.window->PostMessage(&save);
	SyncWindow(f.window);
	std::string path = f.home.Path() + "/it's here; ok.py";
	EXPECT_EQ(ReadFileBytes(path), "#!/usr/bin/python3 \nprint(3)");
	f.Locked([](ScrivletWindow* w) {
		EXPECT_STREQ(w->Title(), "Scrivlet -> it's here; ok.py");
		EXPECT_TRUE(w->has_file);
		w->save_executable = false;
		return 0;
	});
	PostKeys(f.window, "!");
	f.window->PostMessage(MSG_SAVE);
	SyncWindow(f.window);
	EXPECT_EQ(ReadFileBytes(path), "print(3)!");
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_FALSE(st.st_mode & S_IXUSR) << "saving without the #! line clears the execute bit";
}

// The last script is read while the window is built: a pipe or a file the text view
// cannot hold in its place must not keep the window from appearing.
TEST(Files, TheWindowAppearsWhateverStandsInPlaceOfTheLastScript)
{
	TempHome home;
	std::string dir = home.ProgramFolder();
	ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
	std::string script = dir + "/Scrivlet_Script";
	for (int pass = 0; pass < 2; pass++) {
		SCOPED_TRACE(pass == 0 ? "pipe" : "2 GiB file");
		unlink(script.c_str());
		if (pass == 0) {
			ASSERT_EQ(mkfifo(script.c_str(), 0644), 0);
		} else {
			WriteFileBytes(script, "#!/usr/bin/python3 \nx = 1\n");
			ASSERT_EQ(truncate(script.c_str(), off_t(1) << 31), 0);
		}
		ScrivletWindow* window =
			new ScrivletWindow(BRect(100, 100, 300, 300), true, false, true, true, 'R', "");
		window->Show();
		SyncWindow(window);
		EXPECT_FALSE(FindXWindow("^Scrivlet$", 5000).empty());
		window->Lock();
		EXPECT_EQ(window->text_view->TextLength(), 0);
		window->Quit();
	}
}

namespace {

// Writes a few bytes of what it is given, then fails every write, as a dying disk would.
int sWrites = 0;
ssize_t WriteSomeThenFail(int fd, const void* data, size_t size, off_t offset)
{
	if (sWrites++ == 0)
		return pwrite(fd, data, size < 3 ? size : 3, offset);
	errno = EIO;
	return -1;
}

}  // namespace

// A file with two names is saved in place; when that fails and even the old bytes
// cannot be written back, the alert says so and the backup keeps them.
TEST(Files, AFailedSaveInPlaceKeepsTheOldContentsInABackup)
{
	Fixture f;
	std::string path = f.home.Path() + "/linked.py";
	const std::string old = "#!/usr/bin/python3 -u\nold = 1\n";
	WriteFileBytes(path, old);
	ASSERT_EQ(link(path.c_str(), (f.home.Path() + "/other-name.py").c_str()), 0);
	BMessage open = OpenRefs(path);
	f.window->PostMessage(&open);
	SyncWindow(f.window);
	PostKeys(f.window, "new = 2\n");

	sWrites = 0;
	AtomicFile::SetInPlaceWriteHook(WriteSomeThenFail);
	BMessage save(MSG_SAVE);
	f.PostExpectingAlert(save, "Scrivlet");
	AtomicFile::SetInPlaceWriteHook(nullptr);
	std::string backup = AtomicFile::LastKeptBackup();
	ASSERT_FALSE(backup.empty());
	EXPECT_EQ(ReadFileBytes(backup), old);
	f.Locked([](ScrivletWindow* w) {
		EXPECT_STREQ(w->Title(), "Scrivlet -> linked.py *");
		EXPECT_TRUE(w->has_file);
		return 0;
	});

	// Once writing works again, Save puts the whole text in place under both names.
	f.window->PostMessage(MSG_SAVE);
	SyncWindow(f.window);
	EXPECT_EQ(ReadFileBytes(path).find("new = 2\n"), std::string("#!/usr/bin/python3  -u\n").size());
	EXPECT_EQ(ReadFileBytes(f.home.Path() + "/other-name.py"), ReadFileBytes(path));
}

// A file's indentation and line ends are found on Open and kept: Tab and Enter indent
// as the file does, the strip says how, and Save writes its own line ends and mark
// back; a new document follows View > Indent with Spaces.
TEST(Files, TheDocumentIndentsAndEndsItsLinesAsItsFileDoes)
{
	struct Case {
		const char* what;
		std::string bytes;
		const char* typed;      // at the end of the first line
		std::string text_after;  // the editor's text after typing
		const char* strip;
		std::string saved;      // what Save writes (save_executable off)
	} cases[] = {
		{"two spaces, CR LF", "if x:\r\n  y = 1\r\n", "\n", "if x:\n  \n  y = 1\n",
			"Spaces: 2   CRLF", "if x:\r\n  \r\n  y = 1\r\n"},
		{"tabs, CR alone", "if x:\r\ty = 1\r", "\n", "if x:\n\t\n\ty = 1\n", "Tabs   CR",
			"if x:\r\t\r\ty = 1\r"},
		{"eight spaces, a mark", "\xEF\xBB\xBFif x:\n        y\n", "\n",
			"if x:\n        \n        y\n", "Spaces: 8   BOM",
			"\xEF\xBB\xBFif x:\n        \n        y\n"},
		{"mixed line ends", "if x:\r\n  a\r\n  b\n", "\n", "if x:\n  \n  a\n  b\n",
			"Spaces: 2   Mixed \xE2\x86\x92 CRLF", "if x:\r\n  \r\n  a\r\n  b\r\n"},
		{"no indented line: the setting", "x = 1\n", "\t", "x = 1\t\n", "Tabs", "x = 1\t\n"},
		{"NUL bytes kept", std::string("s = '\0'\nif x:\n    y\n", 19), "",
			std::string("s = '\0'\nif x:\n    y\n", 19), "Spaces: 4",
			std::string("s = '\0'\nif x:\n    y\n", 19)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Fixture f;
		std::string path = f.home.Path() + "/doc.py";
		ASSERT_TRUE(WriteFileBytes(path, c.bytes));
		f.Locked([](ScrivletWindow* w) { w->save_executable = false; return 0; });
		BMessage open = OpenRefs(path);
		f.window->PostMessage(&open);
		SyncWindow(f.window);
		EXPECT_EQ(f.Locked([](ScrivletWindow* w) { return std::string(w->form_label->Text()); }),
			c.strip);
		f.Locked([](ScrivletWindow* w) {
			int32 end = 0;
			while (end < w->text_view->TextLength() && w->text_view->ByteAt(end) != '\n')
				end++;
			w->text_view->Select(end, end);
			return 0;
		});
		PostKeys(f.window, c.typed);
		SyncWindow(f.window);
		EXPECT_EQ(f.Text(), c.text_after);
		f.window->PostMessage(MSG_SAVE);
		SyncWindow(f.window);
		EXPECT_EQ(ReadFileBytes(path), c.saved);
	}
}

// Edit > Line Endings: the next Save writes the chosen ones, and until then the
// document counts as changed; Convert Indentation to Spaces is one undo step.
TEST(Files, LineEndingsAndConvertingIndentation)
{
	Fixture f;
	std::string path = f.home.Path() + "/doc.py";
	ASSERT_TRUE(WriteFileBytes(path, "if x:\n\ty = '''\n\tin a string'''\n\t\tz\n"));
	f.Locked([](ScrivletWindow* w) { w->save_executable = false; return 0; });
	BMessage open = OpenRefs(path);
	f.window->PostMessage(&open);
	SyncWindow(f.window);
	auto modified = [&] { return f.Locked([](ScrivletWindow* w) { return w->modified; }); };
	EXPECT_FALSE(modified());
	f.window->PostMessage(MSG_LINE_ENDS_CRLF);
	SyncWindow(f.window);
	EXPECT_TRUE(modified());
	EXPECT_TRUE(f.Locked([](ScrivletWindow* w) {
		return w->edit_menu->FindItem(MSG_LINE_ENDS_CRLF)->IsMarked()
			&& !w->edit_menu->FindItem(MSG_LINE_ENDS_LF)->IsMarked();
	}));
	f.window->PostMessage(MSG_LINE_ENDS_LF);
	SyncWindow(f.window);
	EXPECT_FALSE(modified()) << "back to the file's own";
	f.window->PostMessage(MSG_LINE_ENDS_CR);
	f.window->PostMessage(MSG_CONVERT_TO_SPACES);
	SyncWindow(f.window);
	// A tab becomes the eight columns it shows as and Python counts.
	EXPECT_EQ(f.Text(), "if x:\n        y = '''\n\tin a string'''\n                z\n");
	EXPECT_EQ(f.Locked([](ScrivletWindow* w) { return std::string(w->form_label->Text()); }),
		"Spaces: 8   CR");
	f.window->PostMessage(MSG_SAVE);
	SyncWindow(f.window);
	EXPECT_EQ(ReadFileBytes(path),
		"if x:\r        y = '''\r\tin a string'''\r                z\r");
	f.Locked([](ScrivletWindow* w) { w->text_view->Undo(); return 0; });
	EXPECT_EQ(f.Text(), "if x:\n\ty = '''\n\tin a string'''\n\t\tz\n");
}

namespace {

// The window as the user comes back to it.
void Activate(ScrivletWindow* window)
{
	BMessage activated(B_WINDOW_ACTIVATED);
	activated.AddBool("active", true);
	window->PostMessage(&activated);
	SyncWindow(window);
}

std::string Strip(Fixture& f)
{
	return f.Locked([](ScrivletWindow* w) { return std::string(w->path_label->Text()); });
}

}  // namespace

// What coming back to the window does with a file another program changed.
TEST(Files, AFileChangedOnDiskIsReadAgainOrAskedAboutOnComingBack)
{
	const std::string kOld = "#!/usr/bin/python3\nfirst = 1\nsecond = 2\nthird = 3\n";
	const std::string kNew = "#!/usr/bin/python3 -O\nfirst = 10\nsecond = 20\nthird\n";
	const std::string kReloaded = "Reloaded: the file changed on disk.";
	struct Case {
		const char* name;
		bool edit;            // the user has changed the text
		const char* answer;   // the key that answers the question, "" for none asked
		bool reloaded;
	} cases[] = {
		{"no changes of its own: read again at once", false, "", true},
		{"changes of its own, kept", true, "Escape", false},
		{"changes of its own, reloaded", true, "r", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Fixture f;
		std::string path = f.home.Path() + "/a.py";
		WriteFileBytes(path, kOld);
		BMessage open = OpenRefs(path);
		f.window->PostMessage(&open);
		SyncWindow(f.window);
		// The caret in the third line, five bytes along.
		f.Locked([](ScrivletWindow* w) { w->text_view->Select(27, 27); return 0; });
		if (c.edit)
			PostKeys(f.window, "x");
		SyncWindow(f.window);
		std::string before = f.Text();
		Activate(f.window);
		EXPECT_EQ(f.Text(), before) << "nothing changed on disk yet";

		WriteFileBytes(path, kNew);
		BMessage activated(B_WINDOW_ACTIVATED);
		activated.AddBool("active", true);
		f.window->PostMessage(&activated);
		if (c.answer[0] != '\0') {
			std::string alert = FindXWindow("^File Changed$", 5000);
			ASSERT_FALSE(alert.empty()) << "no question";
			ShellOutput("xdotool windowfocus --sync " + alert + " key " + c.answer);
		}
		SyncWindow(f.window);
		if (c.reloaded) {
			EXPECT_EQ(f.Text(), "first = 10\nsecond = 20\nthird\n");
			f.Locked([&](ScrivletWindow* w) {
				EXPECT_STREQ(w->options_field->Text(), " -O");
				EXPECT_STREQ(w->Title(), "Scrivlet -> a.py");
				// The same line, as far along as it now goes.
				int32 start, end;
				w->text_view->GetSelection(&start, &end);
				EXPECT_EQ(w->text_view->CurrentLine(), 2);
				EXPECT_EQ(start, 28);
				return 0;
			});
			EXPECT_NE(Strip(f).find(kReloaded), std::string::npos) << Strip(f);
			// Undo brings the text as it was back; the note goes with the change.
			f.window->PostMessage(B_UNDO);
			SyncWindow(f.window);
			EXPECT_EQ(f.Text(), before);
			SyncWindow(f.window);
			EXPECT_EQ(Strip(f).find(kReloaded), std::string::npos) << Strip(f);
		} else {
			EXPECT_EQ(f.Text(), before);
			EXPECT_STREQ(f.Locked([](ScrivletWindow* w) { return w->Title(); }),
				"Scrivlet -> a.py *");
		}
		// Coming back again asks nothing more about the same change.
		Activate(f.window);
		EXPECT_TRUE(FindXWindow("^File Changed$", 500).empty());
	}
}

TEST(Files, AFileGoneFromDiskKeepsItsTextAsUnsaved)
{
	Fixture f;
	std::string path = f.home.Path() + "/gone.py";
	WriteFileBytes(path, "#!/usr/bin/python3\nkeep = 1\n");
	BMessage open = OpenRefs(path);
	f.window->PostMessage(&open);
	SyncWindow(f.window);
	ASSERT_EQ(unlink(path.c_str()), 0);
	Activate(f.window);
	EXPECT_EQ(f.Text(), "keep = 1\n");
	EXPECT_NE(Strip(f).find("The file is no longer on disk."),
		std::string::npos) << Strip(f);
	EXPECT_STREQ(f.Locked([](ScrivletWindow* w) { return w->Title(); }),
		"Scrivlet -> gone.py *");

	// Put back as it was, it is the text's file again, with nothing unsaved.
	WriteFileBytes(path, "#!/usr/bin/python3\nkeep = 1\n");
	Activate(f.window);
	EXPECT_STREQ(f.Locked([](ScrivletWindow* w) { return w->Title(); }), "Scrivlet -> gone.py");
	EXPECT_EQ(Strip(f), "Path: /usr/bin/python3");

	// What stands in its place now cannot be read: said, and the text kept.
	ASSERT_EQ(unlink(path.c_str()), 0);
	ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
	Activate(f.window);
	EXPECT_NE(Strip(f).find("The file changed on disk but cannot be read: "), std::string::npos)
		<< Strip(f);
	EXPECT_EQ(f.Text(), "keep = 1\n");

	// Gone again, Save writes it back.
	ASSERT_EQ(unlink(path.c_str()), 0);
	Activate(f.window);
	f.window->PostMessage(MSG_SAVE);
	SyncWindow(f.window);
	EXPECT_EQ(ReadFileBytes(path), "#!/usr/bin/python3 \nkeep = 1\n");
	EXPECT_STREQ(f.Locked([](ScrivletWindow* w) { return w->Title(); }), "Scrivlet -> gone.py");
}

// The caret keeps its line and place after a reload, but never lands inside a character.
TEST(Files, AReloadPutsTheCaretOnACharacterOfItsLine)
{
	Fixture f;
	std::string path = f.home.Path() + "/u.py";
	WriteFileBytes(path, "a\nbcd\n");
	BMessage open = OpenRefs(path);
	f.window->PostMessage(&open);
	SyncWindow(f.window);
	f.Locked([](ScrivletWindow* w) { w->text_view->Select(3, 3); return 0; });  // "b|cd"
	WriteFileBytes(path, "a\n\xC3\xA9t\xC3\xA9\n");
	Activate(f.window);
	EXPECT_EQ(f.Text(), "a\n\xC3\xA9t\xC3\xA9\n");
	int32 caret = f.Locked([](ScrivletWindow* w) {
		int32 start, end;
		w->text_view->GetSelection(&start, &end);
		return start;
	});
	EXPECT_EQ(caret, 4) << "after the first character of the line";
}
