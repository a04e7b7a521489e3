// Open modes of the storage kit. Seek modes are the C library's SEEK_SET, SEEK_CUR, SEEK_END.
#pragma once

#include <cstdio>

#include <SupportDefs.h>

// Access: exactly one of these.
#define B_READ_ONLY 0x0000
#define B_WRITE_ONLY 0x0001
#define B_READ_WRITE 0x0002
#define B_ACCESS_MODE_MASK 0x0003

// Flags, combined with the access mode.
#define B_FAIL_IF_EXISTS 0x0100  // create the file; fail when it is already there
#define B_CREATE_FILE 0x0200     // create the file when it is missing
#define B_ERASE_FILE 0x0400      // empty the file on opening
#define B_OPEN_AT_END 0x0800     // every write appends

// Saved settings files are opened with the sum 1538, so the values must stay put.
static_assert((B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE) == 1538,
	"open mode values changed");
