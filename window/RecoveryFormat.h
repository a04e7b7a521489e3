// The files that keep a running instance's unsaved text in the program folder, so that
// a crash, a kill or a lost display loses none of it:
//
//   Unsaved-<pid>-<16 hex digits>      the text at one moment (a snapshot), replaced
//                                      whole (written aside and renamed):
//       Scrivlet unsaved text 1
//       generation <n>
//       file <path>                     the document's file ("-" for none)
//       stamp <known> <dev> <ino> <size> <seconds> <nanoseconds>
//                                       that file as it was when the text matched it
//       options <text>                  the "Options:" field
//       caret <start> <end>
//       text <length>
//       <the text's bytes>
//       end <hash>                      of the text
//
//   Unsaved-<pid>-<16 hex digits>.log  what changed since that snapshot, appended, and
//                                      locked (flock) while its instance runs:
//       Scrivlet unsaved edits 1 <n>   the generation of the snapshot it continues
//       edit <offset> <removed> <length> <hash>
//       <length bytes>                  removed bytes at offset gave way to these
//       caret <start> <end>
//       options <text>
//
// Paths and texts of a line have every byte outside '!'..'~', and '%', as %XX; hashes
// are ContentHash's, in hex. A record counts only when it is whole and its hash
// matches: what a kill cut short is not replayed, nor anything after it.
#pragma once

#include <string>
#include <vector>

#include <ScriptFile.h>
#include <SupportDefs.h>

// What goes with the text.
struct UnsavedMeta {
	std::string file;  // the document's file; "" for an unnamed one
	DiskStamp stamp;   // that file as it was when the text was last the same as it
	std::string options;
	int32 caret_start = 0;
	int32 caret_end = 0;
};

// A text that is what a file holds, so that a snapshot can be made from the file
// instead of a copy: its bytes from `skip` on, less the last one with `drop_last`, up
// to the first NUL, `length` bytes in all, the file as `stamp` says it was then.
struct TextSource {
	std::string path;
	DiskStamp stamp;
	uint64 skip = 0;
	bool drop_last = false;
	int64 length = -1;
};

// `removed` bytes at `offset` gave way to `inserted`.
struct UnsavedEdit {
	int32 offset = 0;
	int32 removed = 0;
	std::string inserted;
};

namespace recovery_format {

extern const char kPrefix[];     // "Unsaved-"
extern const char kLogSuffix[];  // ".log"

// A fresh name: "Unsaved-<pid>-<16 random hex digits>".
std::string NewName();
// Whether `name` is a snapshot's name, or its log's (*is_log); the snapshot's name goes
// to *base.
bool ParseName(const std::string& name, std::string* base, bool* is_log);

// A snapshot in its three pieces: the header, the text, the end.
std::string SnapshotHeader(uint64 generation, const UnsavedMeta& meta, uint64 length);
std::string SnapshotEnd(uint64 hash);  // the hash: ContentHash's of the text
std::string Snapshot(uint64 generation, const UnsavedMeta& meta, const std::string& text);
// False unless it is a whole snapshot.
bool ReadSnapshot(const std::string& bytes, uint64* generation, UnsavedMeta* meta,
	std::string* text);

std::string LogHeader(uint64 generation);
std::string EditRecord(const UnsavedEdit& edit);
std::string CaretRecord(int32 start, int32 end);
std::string OptionsRecord(const std::string& options);
// Applies the log's whole records to `text` and `meta`, when the log continues
// `generation`; stops at the first record that is cut short, damaged or does not fit
// the text. The number of records applied, or -1 for a log of another generation.
int Replay(const std::string& log, uint64 generation, std::string* text, UnsavedMeta* meta);

}  // namespace recovery_format
