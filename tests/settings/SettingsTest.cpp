// LoadSettings and SaveSettings: the fourteen keys of "Scrivlet.Prefs".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <Pref_Saver.h>
#include <Settings.h>

#include "SettingsTestUtil.h"

namespace {

const char* kPrefs = "Scrivlet.Prefs";
// 1501 characters, more than the 1023 that a path field can hold.
const std::string kLongPath = "/" + std::string(1500, 'p');

// The exact bytes of a first save, in order. Options are stored as "@" when empty, and keys
// outside these fourteen stay out while they are at their defaults.
const char* kFirstSave =
	"14 line(s):\n"
	"top = 100.000000\n"
	"left = 100.000000\n"
	"right = 300.000000\n"
	"bottom = 300.000000\n"
	"wrap text = 1\n"
	"Set +x = 1\n"
	"Bold? = 0\n"
	"Shell = /bin/bash\n"
	"Python = /usr/bin/python3\n"
	"Docs = /usr/bin/pydoc3\n"
	"Terminal = /usr/bin/xterm -e\n"
	"Run Key = R\n"
	"Indent? = 1\n"
	"CL ops = @\n";

// Settings filled with junk, so a field that loading forgets shows.
Settings Junk()
{
	Settings s;
	memset((void*)&s, 'J', sizeof s);
	// The frame gets a real rectangle again after the byte fill, one that differs from the
	// default, so a load that forgets it shows.
	s.frame = BRect(-7, -7, -7, -7);
	return s;
}

class SettingsTest : public ::testing::Test {
protected:
	bool WritePrefs(const std::string& bytes) { return WriteProgramFile(home_, kPrefs, bytes); }
	std::string ReadPrefs() { return ReadProgramFile(home_, kPrefs); }
	Settings Load()
	{
		// Starts from junk each time, so a value that a test finds must have come from
		// LoadSettings and not from an earlier load.
		Settings s = Junk();
		LoadSettings(&s);
		return s;
	}
	TempHome home_;
};

// Leaves out frame_stored, because the same values can come from the defaults or from a file that
// holds them, and the flag is what tells these apart.
void ExpectDefaults(const Settings& s)
{
	EXPECT_EQ(s.frame, BRect(100, 100, 300, 300));
	EXPECT_STREQ(s.options, "");
	EXPECT_TRUE(s.save_executable);
	EXPECT_TRUE(s.wrap_text);
	EXPECT_FALSE(s.bold_text);
	EXPECT_TRUE(s.auto_indent);
	EXPECT_EQ(s.run_key, 'R');
	EXPECT_STREQ(s.shell_path, "/bin/bash");
	EXPECT_STREQ(s.python_path, "/usr/bin/python3");
	EXPECT_STREQ(s.terminal_path, "/usr/bin/xterm -e");
	EXPECT_STREQ(s.docs_path, "/usr/bin/pydoc3");
	EXPECT_FALSE(s.indent_spaces);
	EXPECT_EQ(s.text_size, 0.0f);
	EXPECT_FALSE(s.show_whitespace);
	EXPECT_EQ(s.output_divider, 0.0f);
	EXPECT_STREQ(s.arguments, "");
	EXPECT_TRUE(s.highlight_line);
}

}  // namespace

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndWritesNothing)
{
	Settings s = Load();
	ExpectDefaults(s);
	EXPECT_FALSE(s.frame_stored);
	EXPECT_FALSE(FileExists(home_.ProgramFolder() + "/" + kPrefs));

	// DefaultSettings has to agree with a load that finds no file, or the program would start
	// differently depending on which one it calls.
	Settings d = Junk();
	DefaultSettings(&d);
	ExpectDefaults(d);
	EXPECT_FALSE(d.frame_stored);
}

TEST_F(SettingsTest, NoSettingsFolderGivesTheDefaults)
{
	unsetenv("HOME");
	ExpectDefaults(Load());
	Settings s;
	DefaultSettings(&s);
	SaveSettings(s);  // nowhere to write: nothing happens
	EXPECT_EQ(ListFolderCount(home_.Path()), 0u);
}

TEST_F(SettingsTest, EmptyOrDamagedFileGivesTheDefaults)
{
	// The last text promises fourteen entries and has none, so each key counts as missing and gets
	// its own default.
	for (const char* bytes : {"", "garbage", "-1 line(s):\n", "14 line(s):\n"}) {
		SCOPED_TRACE(bytes);
		ASSERT_TRUE(WritePrefs(bytes));
		ExpectDefaults(Load());
	}
}

TEST_F(SettingsTest, StoredValuesAndTheirSpecialCases)
{
	const std::string longOptions(300, 'o');
	// One line per case, with the other keys missing and so at their defaults. Truth values that
	// cannot be read give the default of their key: "Bold? = yes" is false, "wrap text = 2" is
	// true. Options that begin with '@' read as empty, whatever follows it, so "@-O" gives no
	// options.
	struct Case {
		const char* name;
		std::string line;  // one entry line
		// A plain function pointer, so the checks cannot capture locals such as longOptions and
		// build their expected texts themselves.
		void (*check)(const Settings&);
	} cases[] = {
		{"frame", "left = 12.5", [](const Settings& s) {
			// One stored side is used, the other three come from the default. The frame does not
			// count as stored, since that takes both right and bottom.
			EXPECT_EQ(s.frame, BRect(12.5f, 100, 300, 300));
			EXPECT_FALSE(s.frame_stored); }},
		{"frame not a number", "top = abc", [](const Settings& s) {
			// "abc" reads as the number 0, not as a missing key, so top becomes 0 and not 100.
			EXPECT_EQ(s.frame, BRect(100, 0, 300, 300)); }},
		{"frame's right alone", "right = 500", [](const Settings& s) {
			EXPECT_EQ(s.frame, BRect(100, 100, 500, 300));
			EXPECT_FALSE(s.frame_stored); }},
		{"bold yes", "Bold? = yes", [](const Settings& s) { EXPECT_FALSE(s.bold_text); }},
		{"bold 1", "Bold? = 1", [](const Settings& s) { EXPECT_TRUE(s.bold_text); }},
		{"wrap 2", "wrap text = 2", [](const Settings& s) { EXPECT_TRUE(s.wrap_text); }},
		{"wrap 0", "wrap text = 0", [](const Settings& s) { EXPECT_FALSE(s.wrap_text); }},
		{"set +x 0", "Set +x = 0", [](const Settings& s) { EXPECT_FALSE(s.save_executable); }},
		{"set +x empty", "Set +x = ", [](const Settings& s) { EXPECT_TRUE(s.save_executable); }},
		{"indent 0", "Indent? = 0", [](const Settings& s) { EXPECT_FALSE(s.auto_indent); }},
		{"indent true", "Indent? = true", [](const Settings& s) { EXPECT_TRUE(s.auto_indent); }},
		{"options", "CL ops = -O -u", [](const Settings& s) { EXPECT_STREQ(s.options, "-O -u"); }},
		{"options @", "CL ops = @", [](const Settings& s) { EXPECT_STREQ(s.options, ""); }},
		{"options @-O", "CL ops = @-O", [](const Settings& s) { EXPECT_STREQ(s.options, ""); }},
		{"options 255", "CL ops = " + std::string(255, 'o'), [](const Settings& s) {
			EXPECT_EQ(std::string(s.options), std::string(255, 'o')); }},
		{"options 300", "CL ops = " + longOptions, [](const Settings& s) {
			// 300 characters are cut to 255, the most that the options keep.
			EXPECT_EQ(std::string(s.options), std::string(255, 'o')); }},
		{"run key xyz", "Run Key = xyz", [](const Settings& s) { EXPECT_EQ(s.run_key, 'x'); }},
		{"run key empty", "Run Key = ", [](const Settings& s) { EXPECT_EQ(s.run_key, 0); }},
		{"shell empty", "Shell = ", [](const Settings& s) {
			// An empty path is a stored value and stays empty; the default is for a missing key.
			EXPECT_STREQ(s.shell_path, "");
			EXPECT_STREQ(s.python_path, "/usr/bin/python3"); }},
		{"python", "Python = /opt/py/bin/python3.12", [](const Settings& s) {
			EXPECT_STREQ(s.python_path, "/opt/py/bin/python3.12"); }},
		{"terminal", "Terminal = /usr/bin/gnome-terminal --", [](const Settings& s) {
			EXPECT_STREQ(s.terminal_path, "/usr/bin/gnome-terminal --"); }},
		{"docs too long", "Docs = " + kLongPath, [](const Settings& s) {
			EXPECT_EQ(std::string(s.docs_path), kLongPath.substr(0, 1023)); }},
		{"spaces 1", "Spaces = 1", [](const Settings& s) { EXPECT_TRUE(s.indent_spaces); }},
		{"spaces yes", "Spaces = yes", [](const Settings& s) { EXPECT_FALSE(s.indent_spaces); }},
		{"text size", "Text size = 18.000000", [](const Settings& s) {
			EXPECT_EQ(s.text_size, 18.0f); }},
		{"text size too big", "Text size = 500", [](const Settings& s) {
			// Sizes out of range are not moved to the nearest one allowed: 500 and 2 both give 0,
			// the default.
			EXPECT_EQ(s.text_size, 0.0f); }},
		{"text size too small", "Text size = 2", [](const Settings& s) {
			EXPECT_EQ(s.text_size, 0.0f); }},
		{"text size not a number", "Text size = big", [](const Settings& s) {
			EXPECT_EQ(s.text_size, 0.0f); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(WritePrefs("1 line(s):\n" + c.line + "\n"));
		c.check(Load());
	}
}

TEST_F(SettingsTest, AFrameNoWindowCanHaveGivesTheDefaultFrame)
{
	const BRect kDefault(100, 100, 300, 300);
	// A frame is judged as a whole, and one bad side gives up all four. Right must be at least 19
	// beyond left, and bottom beyond top: 29 - 10 = 19 is accepted, 28 - 10 = 18 is not. Sides
	// that are not finite or far too big fail too, while negative corners are fine.
	struct Case {
		const char* lines;  // top, left, right, bottom
		BRect frame;
	} cases[] = {
		{"top = 0\nleft = 0\nright = 300\nbottom = 300", BRect(0, 0, 300, 300)},
		{"top = -50\nleft = -60\nright = 19\nbottom = 0", BRect(-60, -50, 19, 0)},
		{"top = 10\nleft = 10\nright = 29\nbottom = 29", BRect(10, 10, 29, 29)},
		{"top = 10\nleft = 10\nright = 28\nbottom = 300", kDefault},
		{"top = 10\nleft = 10\nright = 300\nbottom = 28", kDefault},
		{"top = 100\nleft = 300\nright = 100\nbottom = 300", kDefault},
		{"top = 300\nleft = 100\nright = 300\nbottom = 100", kDefault},
		{"top = nan\nleft = 100\nright = 300\nbottom = 300", kDefault},
		{"top = 100\nleft = -nan\nright = 300\nbottom = 300", kDefault},
		{"top = 100\nleft = 100\nright = inf\nbottom = 300", kDefault},
		{"top = -inf\nleft = 100\nright = 300\nbottom = 300", kDefault},
		{"top = 100\nleft = 100\nright = 300\nbottom = 1e300", kDefault},
		{"top = 100\nleft = 100\nright = 2147483648\nbottom = 300", kDefault},
		{"top = 100\nleft = 100\nright = 40000\nbottom = 300", kDefault},
		{"top = 1e9\nleft = 100\nright = 300\nbottom = 1e9", kDefault},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.lines);
		ASSERT_TRUE(WritePrefs(std::string("4 line(s):\n") + c.lines + "\n"));
		// The values "nan", "inf" and "1e300" are read as numbers, so they have to be caught by
		// the check on the frame and not as unreadable text.
		Settings s = Load();
		EXPECT_EQ(s.frame, c.frame);
		// A frame that is no use gives the corner alone: the window sizes itself.
		EXPECT_EQ(s.frame_stored, c.frame != kDefault);
	}
	// The size, with the corner at its default.
	ASSERT_TRUE(WritePrefs("2 line(s):\nright = 700\nbottom = 500\n"));
	// Right and bottom are enough for a stored frame: top and left are missing and become 100,
	// which gives a usable rectangle.
	Settings s = Load();
	EXPECT_EQ(s.frame, BRect(100, 100, 700, 500));
	EXPECT_TRUE(s.frame_stored);
}

TEST_F(SettingsTest, FirstSaveWritesTheFifteenLines)
{
	Settings s;
	DefaultSettings(&s);
	SaveSettings(s);
	EXPECT_EQ(ReadPrefs(), kFirstSave);
	// And it reads back as it was, the frame now stored.
	ExpectDefaults(Load());
	// The values equal the defaults, yet the frame counts as stored, because the file now has its
	// keys.
	EXPECT_TRUE(Load().frame_stored);
	// Saving what was loaded must not change a byte, so the file does not drift from one run to
	// the next.
	SaveSettings(Load());
	EXPECT_EQ(ReadPrefs(), kFirstSave);
}

TEST_F(SettingsTest, SavedSettingsLoadBack)
{
	Settings s = Junk();
	// Fractions such as .5 and .25 are exact in a float and in six decimals, so the checks below
	// can ask for equality.
	s.frame = BRect(10.5f, 20, 630, 470.25f);
	strcpy(s.options, "-O -W error");
	s.save_executable = false;
	s.wrap_text = false;
	s.bold_text = true;
	s.auto_indent = false;
	s.run_key = 'G';
	strcpy(s.shell_path, "/usr/bin/zsh");
	strcpy(s.python_path, ("/" + std::string(1022, 'y')).c_str());  // the longest path
	strcpy(s.terminal_path, "");
	// The value has an equals sign of its own, which survives because a line is split at its first
	// one.
	strcpy(s.docs_path, "/usr/local/bin/pydoc = with equals");
	s.indent_spaces = true;
	s.text_size = 15.5f;
	s.colour_python = false;
	s.line_numbers = true;
	s.show_whitespace = true;
	s.output_divider = 123.5f;
	strcpy(s.arguments, "--flag 'two words'");
	s.highlight_line = false;
	SaveSettings(s);
	Settings back = Load();
	EXPECT_FALSE(back.highlight_line);
	EXPECT_TRUE(back.show_whitespace);
	EXPECT_EQ(back.output_divider, 123.5f);
	EXPECT_STREQ(back.arguments, s.arguments);
	EXPECT_TRUE(back.indent_spaces);
	EXPECT_EQ(back.text_size, 15.5f);
	EXPECT_FALSE(back.colour_python);
	EXPECT_TRUE(back.line_numbers);
	EXPECT_EQ(back.frame, s.frame);
	EXPECT_STREQ(back.options, s.options);
	EXPECT_EQ(back.save_executable, false);
	EXPECT_EQ(back.wrap_text, false);
	EXPECT_EQ(back.bold_text, true);
	EXPECT_EQ(back.auto_indent, false);
	EXPECT_EQ(back.run_key, 'G');
	EXPECT_STREQ(back.shell_path, s.shell_path);
	EXPECT_STREQ(back.python_path, s.python_path);
	EXPECT_STREQ(back.terminal_path, "");
	EXPECT_STREQ(back.docs_path, s.docs_path);

	// No run key: stored empty, read back as none.
	s.run_key = 0;
	SaveSettings(s);
	// The line feeds on both sides make this match a whole line, so a key with something after the
	// space would not pass.
	EXPECT_NE(ReadPrefs().find("\nRun Key = \n"), std::string::npos);
	EXPECT_EQ(Load().run_key, 0);
}

TEST_F(SettingsTest, OptionsAreCutTo255AndEmptyIsStoredAsAt)
{
	Settings s;
	DefaultSettings(&s);
	// A field with no terminator at all: every one of its bytes is text.
	memset(s.options, 'o', sizeof s.options);
	// Saving must stop at the end of the field by its size, as there is no NUL to find. 255
	// characters are written, which leaves room for the terminator on loading.
	SaveSettings(s);
	EXPECT_NE(ReadPrefs().find("\nCL ops = " + std::string(255, 'o') + "\n"), std::string::npos);
	EXPECT_EQ(std::string(Load().options), std::string(255, 'o'));

	memset(s.options, 0, sizeof s.options);
	// The longest text with a proper end: 255 characters and the NUL left by the fill above. It
	// must come back uncut.
	memset(s.options, 'p', 255);
	SaveSettings(s);
	EXPECT_EQ(std::string(Load().options), std::string(255, 'p'));

	// The first byte alone empties the text. The p's after it remain in the field and must not
	// reach the file.
	s.options[0] = '\0';
	SaveSettings(s);
	EXPECT_NE(ReadPrefs().find("\nCL ops = @\n"), std::string::npos);
	EXPECT_STREQ(Load().options, "");
}

TEST_F(SettingsTest, SaveKeepsOtherKeysInTheirPlaces)
{
	std::string file = kFirstSave;
	// The count has to grow with the inserted line, or the last entry, "CL ops", would lie beyond
	// it and not be read.
	file.replace(0, 2, "15");
	size_t afterLeft = file.find("right =");
	// The unknown key goes between "left" and "right", so a save that wrote its own keys first and
	// the rest after them would show.
	file.insert(afterLeft, "Custom = kept\n");
	ASSERT_TRUE(WritePrefs(file));
	Settings s = Load();
	s.bold_text = true;
	SaveSettings(s);
	std::string expected = file;
	size_t bold = expected.find("Bold? = 0");
	expected.replace(bold, 9, "Bold? = 1");
	EXPECT_EQ(ReadPrefs(), expected);
}

TEST_F(SettingsTest, AFullStoreDropsTheMissingKeys)
{
	std::string file = "20 line(s):\n";
	// Nineteen unknown keys and "Bold?" fill the twenty places of the store. Saving can change
	// "Bold?" where it stands, but the other settings find no room and are dropped, and no unknown
	// key is pushed out.
	for (int i = 0; i < 19; i++)
		file += "other" + std::to_string(i) + " = x\n";
	file += "Bold? = 0\n";
	ASSERT_TRUE(WritePrefs(file));
	Settings s;
	DefaultSettings(&s);
	s.bold_text = true;
	SaveSettings(s);
	std::string expected = file;
	expected.replace(expected.find("Bold? = 0"), 9, "Bold? = 1");
	EXPECT_EQ(ReadPrefs(), expected);
}

// The keys beyond the fourteen are written once they differ from their defaults, and
// then kept, so that a first save stays as it always was.
TEST_F(SettingsTest, SpacesAndTextSizeJoinTheFileWhenSet)
{
	Settings s;
	DefaultSettings(&s);
	s.indent_spaces = true;
	SaveSettings(s);
	std::string expected = kFirstSave;
	// The first two characters are the count: fourteen lines and "Spaces" make 15, and "Text size"
	// makes it 16 below.
	expected.replace(0, 2, "15");
	EXPECT_EQ(ReadPrefs(), expected + "Spaces = 1\n");
	s.text_size = 21;
	SaveSettings(s);
	expected.replace(0, 2, "16");
	EXPECT_EQ(ReadPrefs(), expected + "Spaces = 1\nText size = 21.000000\n");
	Settings back = Load();
	EXPECT_TRUE(back.indent_spaces);
	EXPECT_EQ(back.text_size, 21.0f);
	// Back to the defaults: the keys stay, with the default values.
	DefaultSettings(&s);
	// A key that is in the file must be written even at its default. Left alone, the old "Spaces =
	// 1" would stay and be loaded again.
	SaveSettings(s);
	EXPECT_EQ(ReadPrefs(), expected + "Spaces = 0\nText size = 0.000000\n");
	back = Load();
	EXPECT_FALSE(back.indent_spaces);
	EXPECT_EQ(back.text_size, 0.0f);
}

TEST_F(SettingsTest, TheViewMenusKeysLoadWithDefaultsAndAreWrittenOnceChanged)
{
	// A file from before the View menu loads with its defaults.
	ASSERT_TRUE(WritePrefs(kFirstSave));
	Settings s = Load();
	EXPECT_TRUE(s.colour_python);
	EXPECT_FALSE(s.line_numbers);

	// Changed, they join the file and read back.
	s.colour_python = false;
	s.line_numbers = true;
	SaveSettings(s);
	std::string file = ReadPrefs();
	// rfind with position 0 can match at the very start only, so this checks how the file begins.
	// Two changed keys on top of fourteen give 16.
	EXPECT_EQ(file.rfind("16 line(s):\n", 0), 0u) << file;
	EXPECT_NE(file.find("\nColour Python = 0\n"), std::string::npos) << file;
	EXPECT_NE(file.find("\nLine Numbers = 1\n"), std::string::npos) << file;
	Settings back = Load();
	EXPECT_FALSE(back.colour_python);
	EXPECT_TRUE(back.line_numbers);

	// Set back to the defaults, the keys stay in the file with the default values.
	back.colour_python = true;
	back.line_numbers = false;
	SaveSettings(back);
	file = ReadPrefs();
	EXPECT_NE(file.find("\nColour Python = 1\n"), std::string::npos) << file;
	EXPECT_NE(file.find("\nLine Numbers = 0\n"), std::string::npos) << file;
	EXPECT_TRUE(Load().colour_python);
	EXPECT_FALSE(Load().line_numbers);

	// Each key stands alone.
	ASSERT_TRUE(WritePrefs("1 line(s):\nLine Numbers = 1\n"));
	// The file has one of the two keys, so the other must come from its default and not from its
	// neighbour.
	EXPECT_TRUE(Load().line_numbers);
	EXPECT_TRUE(Load().colour_python);
}

TEST_F(SettingsTest, ASettingWhoseLineIsTooLongIsAtItsDefaultAndSaid)
{
	// The value alone is over the limit, so the line is too long whatever its key.
	const std::string huge(Pref_Saver::LineLimit() + 1, 'p');
	ASSERT_TRUE(WritePrefs("3 line(s):\nPython = /" + huge + "\nShell = /bin/zsh\nDocs = " + huge + "\n"));
	Settings s = Junk();
	// The notice starts with text in it, so a load that adds to the string instead of setting it
	// would fail. The second load below has nothing to say and must empty it.
	std::string notice = "junk";
	LoadSettings(&s, &notice);
	EXPECT_STREQ(s.python_path, "/usr/bin/python3");
	EXPECT_STREQ(s.docs_path, "/usr/bin/pydoc3");
	EXPECT_STREQ(s.shell_path, "/bin/zsh");
	// The keys are named in file order between curly quotes. The literal is broken before "Docs"
	// because 'D' is a hex digit and would be taken into the escape \x9C.
	EXPECT_EQ(notice, "Lines of Scrivlet.Prefs longer than 64 KiB could not be read: "
		"\xE2\x80\x9CPython\xE2\x80\x9D and \xE2\x80\x9C" "Docs\xE2\x80\x9D are at the default.");
	// The next save writes them anew, and then nothing is said.
	SaveSettings(s);
	// The huge values were never loaded, so the save replaces them with the short defaults, and
	// the file falls from over 128 KiB to less than 1000 bytes.
	EXPECT_LT(ReadPrefs().size(), 1000u);
	LoadSettings(&s, &notice);
	EXPECT_EQ(notice, "");
	EXPECT_STREQ(s.shell_path, "/bin/zsh");
}

// The last two places of "Scrivlet.Prefs": written once they differ from their defaults
// or the file has them; a pane height no window can have reads as the default.
TEST_F(SettingsTest, ShowWhitespaceAndTheOutputPaneFillTheLastTwoPlaces)
{
	Settings s;
	DefaultSettings(&s);
	// Six settings away from their defaults join the fourteen, and the 20 lines fill the store
	// completely.
	s.indent_spaces = true;
	s.text_size = 14;
	s.colour_python = false;
	s.line_numbers = true;
	s.show_whitespace = true;
	s.output_divider = 240.5f;
	SaveSettings(s);
	std::string file = ReadPrefs();
	EXPECT_EQ(file.rfind("20 line(s):\n", 0), 0u) << file;
	EXPECT_NE(file.find("\nShow Whitespace = 1\nOutput Pane = 240.500000\n"), std::string::npos) << file;
	Settings back = Load();
	EXPECT_TRUE(back.show_whitespace);
	EXPECT_EQ(back.output_divider, 240.5f);
	DefaultSettings(&back);
	SaveSettings(back);
	file = ReadPrefs();
	EXPECT_NE(file.find("\nShow Whitespace = 0\nOutput Pane = 0.000000\n"), std::string::npos) << file;

	// The height must lie from 0 to 32767. 32767.5 is just over and becomes 0, and so do the
	// negative, infinite and not-a-number values, while 32767 itself is kept below.
	for (const char* stored : {"-5", "nan", "1e9", "inf", "32767.5"}) {
		ASSERT_TRUE(WritePrefs(std::string("1 line(s):\nOutput Pane = ") + stored + "\n"));
		EXPECT_EQ(Load().output_divider, 0.0f) << stored;
	}
	ASSERT_TRUE(WritePrefs("1 line(s):\nOutput Pane = 32767\n"));
	EXPECT_EQ(Load().output_divider, 32767.0f);
}

// "Scrivlet_More.Prefs" holds the settings beyond the first file's twenty places: made
// only once it has something to hold, it keeps the keys this build does not know.
TEST_F(SettingsTest, TheSecondFileHoldsTheArgumentsAndKeepsWhatItDoesNotKnow)
{
	const char* kMore = "Scrivlet_More.Prefs";
	Settings s;
	DefaultSettings(&s);
	// With the arguments empty and the highlight on there is nothing for the second file, so it is
	// not made.
	SaveSettings(s);
	EXPECT_EQ(ReadPrefs(), kFirstSave) << "the first file as an older build writes it";
	EXPECT_FALSE(FileExists(home_.ProgramFolder() + "/" + kMore));

	// The last character is two bytes of UTF-8, which must pass through the file unchanged.
	strcpy(s.arguments, "in.txt --verbose \xC3\xA9");
	SaveSettings(s);
	EXPECT_EQ(ReadPrefs(), kFirstSave);
	EXPECT_EQ(ReadProgramFile(home_, kMore), "1 line(s):\nArguments = in.txt --verbose \xC3\xA9\n");
	EXPECT_STREQ(Load().arguments, "in.txt --verbose \xC3\xA9");

	// A newer build's keys stay; emptied, the arguments stay in the file, empty.
	ASSERT_TRUE(WriteProgramFile(home_, kMore, "2 line(s):\nFuture = 7\nArguments = a\n"));
	strcpy(s.arguments, "");
	// "Arguments" is in the file, so it is written although it is empty again; otherwise the old
	// "a" would come back on the next load. "Future" keeps its value and its first place.
	SaveSettings(s);
	EXPECT_EQ(ReadProgramFile(home_, kMore), "2 line(s):\nFuture = 7\nArguments = \n");
	EXPECT_STREQ(Load().arguments, "");

	// Longer than the field: cut to it on loading.
	ASSERT_TRUE(WriteProgramFile(home_, kMore, "1 line(s):\nArguments = " + std::string(1500, 'a') + "\n"));
	// The line of 1500 characters is well within the line limit, so it is read, and the cut to
	// 1023 comes from the size of the field.
	EXPECT_EQ(std::string(Load().arguments), std::string(1023, 'a'));
	// Damaged or missing: the default.
	ASSERT_TRUE(WriteProgramFile(home_, kMore, "garbage"));
	EXPECT_STREQ(Load().arguments, "");
}

// View > Highlight Current Line: on by default, in the second file once it is turned off
// (or the file has it), the first file as it was.
TEST_F(SettingsTest, TheCurrentLineHighlightIsOnUntilTurnedOffAndThenKeptInTheSecondFile)
{
	const char* kMore = "Scrivlet_More.Prefs";
	Settings s;
	DefaultSettings(&s);
	SaveSettings(s);
	EXPECT_FALSE(FileExists(home_.ProgramFolder() + "/" + kMore)) << "on, as by default: nothing to hold";
	EXPECT_TRUE(Load().highlight_line);
	// Off differs from the default, so this save makes the second file. It holds the one changed
	// key and no "Arguments", which are still empty.
	s.highlight_line = false;
	SaveSettings(s);
	EXPECT_EQ(ReadPrefs(), kFirstSave);
	EXPECT_EQ(ReadProgramFile(home_, kMore), "1 line(s):\nHighlight Line = 0\n");
	EXPECT_FALSE(Load().highlight_line);
	s.highlight_line = true;
	// Back at the default the key is still written, as the file has it already. Skipping it would
	// leave the stored 0 in force.
	SaveSettings(s);
	EXPECT_EQ(ReadProgramFile(home_, kMore), "1 line(s):\nHighlight Line = 1\n");
	EXPECT_TRUE(Load().highlight_line);
	ASSERT_TRUE(WriteProgramFile(home_, kMore, "1 line(s):\nHighlight Line = maybe\n"));
	EXPECT_TRUE(Load().highlight_line) << "a value that is not a truth value: the default";
}
