// The "#!" line, the line ends and the byte-order mark of open and save, on any bytes:
// - Split of any file: the options come from its first line (after a mark, up to a line
//   feed or a CR) and the text is the rest with line feeds for its line ends; a file
//   whose lines all end one way is saved back to its own bytes;
// - Split of what save writes gives back the text that was saved, and the options
//   that were saved (for a plain interpreter path);
// - a file opened, saved and opened again shows the same text.
// The input is taken both as a file's bytes and as "python NUL options NUL text".
//
// What the options of a saved "#!" line read back as depends on the interpreter (an
// env line keeps "env" and its -S in the interpreter); ExpectedOptions holds that rule
// alone.
#include <cstdint>
#include <string>

#include <ScriptFile.h>

#include "FuzzHome.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix)
{
	return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool EndsWith(const std::string& s, const char* suffix)
{
	size_t n = std::char_traits<char>::length(suffix);
	return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The options field after opening a file saved with `python` and `options`; false when
// the rule for this interpreter is not pinned down here.
bool ExpectedOptions(const std::string& python, const std::string& options, std::string* out)
{
	// env lines are written and read by rules of their own.
	if (EndsWith(python, "env") || python.find('/') == std::string::npos)
		return false;
	// The blank after the interpreter is the cut; the options keep it.
	*out = options.empty() ? std::string() : " " + options;
	return true;
}

std::string LineFeeds(const std::string& text)
{
	return ScriptFile::ToLineFeeds(text, LineEnds::kLF, nullptr, nullptr);
}

void CheckSplit(const std::string& file)
{
	OpenedScript s;
	ScriptFile::Split(file, &s);
	FuzzCheck(s.form.bom == StartsWith(file, "\xEF\xBB\xBF"), "the mark is the file's first bytes");
	const std::string bytes = s.form.bom ? file.substr(3) : file;
	FuzzCheck(s.shebang == StartsWith(bytes, "#!"), "a \"#!\" file is one that starts so");
	FuzzCheck(s.options.find('\0') == std::string::npos, "the options hold no NUL");
	FuzzCheck(s.text.find('\r') == std::string::npos, "the text has line feeds for its ends");
	if (!s.shebang) {
		FuzzCheck(s.options.empty(), "no options without \"#!\"");
		FuzzCheck(s.text == LineFeeds(bytes), "a plain file is shown whole");
		if (!s.mixed_line_ends)
			FuzzCheck(ScriptFile::SaveBytes(false, "/p", "", s.text, s.form) == file,
				"a plain file is saved back to its bytes");
	} else {
		size_t end = bytes.find_first_of("\r\n");
		std::string line = bytes.substr(0, end);
		size_t after = end == std::string::npos ? bytes.size()
			: end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
		FuzzCheck(s.text == LineFeeds(bytes.substr(after)), "the text is what follows the first line");
		FuzzCheck(s.options.empty() || (s.options[0] == ' '
			&& line.find(s.options) != std::string::npos),
			"the options are a blank and the end of the first line");
	}

	// Opened, saved and opened again: the same text.
	for (const char* python : {"/usr/bin/python3", "/usr/bin/env"}) {
		OpenedScript again;
		ScriptFile::Split(ScriptFile::SaveBytes(true, python, s.options, s.text, s.form), &again);
		FuzzCheck(again.shebang && again.text == s.text, "a reopened file shows the same text");
		FuzzCheck(again.form.bom == s.form.bom, "a reopened file keeps its mark");
	}
}

void CheckSaveForm(const std::string& input)
{
	size_t first = input.find('\0');
	if (first == std::string::npos)
		return;
	size_t second = input.find('\0', first + 1);
	if (second == std::string::npos)
		return;
	std::string python = input.substr(0, first);
	std::string options = input.substr(first + 1, second - first - 1);
	std::string text = input.substr(second + 1);
	// What the fields can hold: a path is one word, the options one line; the editor's
	// text has line feeds for its line ends and begins with no mark.
	if (python.empty() || python.find_first_of(" \r\n") != std::string::npos
			|| options.find_first_of("\r\n") != std::string::npos)
		return;
	text = LineFeeds(text);

	OpenedScript s;
	ScriptFile::Split(ScriptFile::SaveBytes(true, python, options, text), &s);
	FuzzCheck(s.shebang, "a saved \"#!\" line reads as one");
	FuzzCheck(s.text == text, "the saved text reads back");
	std::string expected;
	if (ExpectedOptions(python, options, &expected))
		FuzzCheck(s.options == expected, "the saved options read back");

	std::string plain = ScriptFile::SaveBytes(false, python, options, text);
	FuzzCheck(plain == text, "without \"#!\" the file is the text alone");
	if (!StartsWith(text, "#!") && !StartsWith(text, "\xEF\xBB\xBF")) {
		ScriptFile::Split(plain, &s);
		FuzzCheck(!s.shebang && s.text == text, "a plain saved text reads back whole");
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string input(reinterpret_cast<const char*>(data), size);
	CheckSplit(input);
	CheckSaveForm(input);
	return 0;
}
