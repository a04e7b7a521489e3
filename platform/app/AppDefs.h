// Message codes that the kits define.
#pragma once

#include <SupportDefs.h>

// Gives message kinds and field types distinct four-character integer codes; GCC and Clang pack
// the letters high byte first, so 'COPY' is 0x434F5059.
enum {
	B_QUIT_REQUESTED = '_QRQ',
	B_READY_TO_RUN = '_RTR',
	B_ARGV_RECEIVED = '_ARG',
	B_REFS_RECEIVED = '_RRC',
	B_PULSE = '_PUL',
	B_KEY_DOWN = '_KYD',
	B_KEY_UP = '_KYU',
	B_MOUSE_DOWN = '_MDN',
	B_WINDOW_RESIZED = '_WRS',
	B_WINDOW_ACTIVATED = '_ACT',
	B_CANCEL = '_CNC',
	B_SIMPLE_DATA = 'DATA',
	B_SAVE_REQUESTED = '_SVR',
	B_CUT = 'CCUT',
	B_COPY = 'COPY',
	B_PASTE = 'PSTE',
	B_SELECT_ALL = 'SALL',
	B_UNDO = 'UNDO',
	B_REDO = 'REDO',
	B_MESSAGE_NOT_UNDERSTOOD = '_MNU',
};

// Type codes of message fields.
enum {
	B_ANY_TYPE = 'ANYT',
	B_BOOL_TYPE = 'BOOL',
	B_INT8_TYPE = 'BYTE',
	// The letters do not follow C++ type names: LONG marks a 32-bit field and LLNG a 64-bit one.
	B_INT32_TYPE = 'LONG',
	B_INT64_TYPE = 'LLNG',
	B_FLOAT_TYPE = 'FLOT',
	B_DOUBLE_TYPE = 'DBLE',
	B_STRING_TYPE = 'CSTR',
	B_POINTER_TYPE = 'PNTR',
	B_REF_TYPE = 'RREF',
	B_RAW_TYPE = 'RAWT',
};
