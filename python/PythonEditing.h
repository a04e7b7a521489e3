// What the editor knows of Python's text for two commands: commenting lines out and in
// (Edit > Toggle Comment), and the name at the caret (Documentation > Scan for selected
// word with nothing selected).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace python_editing {

// Toggle Comment on `lines`, whole lines of text (line feeds between them, none after
// the last), with the selection from *start to *end (offsets in `lines`). When every
// line that holds more than blanks starts with "#", that "#" goes, with one blank after
// it; otherwise each such line gets "# " at the smallest indentation among them (in
// columns, a tab reaching the next multiple of `tab_width`), so that toggling again
// gives the lines back. Blank lines stay as they are. The selection moves with the text
// it was on (a selection that starts where "# " goes in takes it in). False, with
// nothing changed, when no line holds more than blanks.
bool ToggleComment(std::string_view lines, size_t* start, size_t* end, std::string* out,
	int tab_width = 8);

// The Python name around `offset` in `line`: an identifier, or dotted identifiers
// ("os.path.join"), that the offset is in or touches; identifiers are ASCII letters,
// digits and "_" and any non-ASCII character, and do not start with a digit. A dotted
// name that is not whole ("a..b", "x.1") gives the identifier at the offset alone. ""
// when there is none (blanks, operators, a number).
std::string NameAt(std::string_view line, size_t offset);

}  // namespace python_editing
