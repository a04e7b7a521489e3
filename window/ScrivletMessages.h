// The editor's command codes: the menu items, the file panels' replies and the About button.
#pragma once

#include <SupportDefs.h>

enum {
	MSG_OPEN = 'opn1',
	MSG_SAVE = 'sav1',
	MSG_SAVE_AS = 'fghj',
	MSG_EXIT = 'exit',
	MSG_RUN = 'runp',
	MSG_CLEAR = 'cler',
	MSG_PREFS = 'prfs',
	MSG_SCAN = 'scan',
	MSG_TERMINAL = 'term',
	MSG_OPEN_REFS = 'DATA',
	MSG_SAVE_REF = 'jklo',
	MSG_ABOUT = 'abut',
	// A runner's news for the window: a launch that could not start ("error"), and the
	// end of a run ("status", the script's exit status as its shell reported it; with
	// "error_line" and "error_message" when an uncaught error in the document ended it).
	MSG_LAUNCH_FAILED = 'lnfl',
	MSG_RUN_ENDED = 'rnen',

	// The Edit and View menus, File > New.
	MSG_NEW = 'new1',
	MSG_FIND = 'find',
	MSG_FIND_NEXT = 'fnxt',
	MSG_FIND_PREVIOUS = 'fprv',
	MSG_REPLACE = 'rplc',
	MSG_GO_TO_LINE = 'goln',
	MSG_GO_TO_ERROR = 'goer',
	MSG_INDENT_LINES = 'indl',
	MSG_DEDENT_LINES = 'dedl',
	MSG_TOGGLE_COMMENT = 'tgcm',
	MSG_INDENT_SPACES = 'ispc',
	MSG_TEXT_BIGGER = 'tbig',
	MSG_TEXT_SMALLER = 'tsml',
	MSG_TEXT_NORMAL = 'tnrm',
	MSG_START_FILE = 'stfl',  // "path": the file the command line names
	MSG_COLOUR_PYTHON = 'vcol',
	MSG_LINE_NUMBERS = 'vlin',
	MSG_SHOW_WHITESPACE = 'vwsp',
	MSG_HIGHLIGHT_LINE = 'vhil',
	// Edit > Convert Indentation to Spaces, and Edit > Line Endings.
	MSG_CONVERT_TO_SPACES = 'cvsp',
	MSG_LINE_ENDS_LF = 'lelf',
	MSG_LINE_ENDS_CRLF = 'lecl',
	MSG_LINE_ENDS_CR = 'lecr',
	// The unsaved text's writer asks for a copy of the text (its file changed on disk).
	MSG_KEEP_UNSAVED = 'kusv',

	// Runs in the window and their output pane.
	MSG_RUN_IN_WINDOW = 'rwin',
	MSG_RUN_WITH_ARGUMENTS = 'rwar',
	MSG_ARGUMENTS_GIVEN = 'rwag',    // "arguments": the text the arguments bar was given
	MSG_STOP = 'rwst',
	MSG_OUTPUT_PANE = 'vout',
	MSG_CLEAR_OUTPUT = 'clou',
	MSG_PANE_DIVIDER = 'pdiv',       // "y", "done": the divider dragged
	MSG_PANE_ESCAPE = 'pesc',        // Escape in the pane
	MSG_GO_TO_SCRIPT_LINE = 'gtsl',  // "line": a traceback's line, as the Line label counts
};
