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
	MSG_COLOUR_PYTHON = 'vcol',
	MSG_LINE_NUMBERS = 'vlin',
};
