// SaveJournal: what a save that is under way has left or is about to leave on disk,
// recorded in the program folder (~/.config/Scrivlet) before it is left there, so that
// the next start can clean up after a save that was killed, and finish or undo it.
//
// One record per save, "<leaf>.journal-<pid>-<n>", held with an flock while the save
// runs (another instance never touches it then) and removed when the save is over.
// Records only grow, by whole lines, each flushed before the step it announces:
//
//     Scrivlet save record 1
//     document <path>                  the file saved (links resolved)
//     temporary <path> <dev> <ino>     a temporary file that may exist beside it, in
//                                      the folder of that device and inode
//     made <path> <dev> <ino>          it exists, as that file (it may be given to
//                                      the document's owner from here on)
//     identity <dev> <ino> <size>      writing in place: the file and its old size
//     backup <path>                    where its old bytes may be copied
//     old <size> <hash>                the backup is whole and flushed
//     new <size> <hash> <blocks>       the new bytes: size, hash, and the hash of each
//     <16 block hashes a line>...      4 KiB block
//     writing                          from here on the file itself may be changed
//
// Paths are written with every byte outside '!'..'~' and '%' as %XX. A line that a kill
// cut short does not count. The hashes are 64-bit, in hex.
//
// At the next start Recover reads every record no live save holds: it removes the
// temporaries and the backup the record names (only regular files of ours or the very
// files it made, never through a link), and when the file may have been written in place it compares the
// file with the backup and the new bytes' block hashes:
// - all new bytes, or all old bytes: the save had ended or not begun; nothing to do;
// - each 4 KiB block old or new, as an interrupted write leaves it: the old bytes are
//   put back from the backup, in place (the file keeps its links and owner);
// - anything else (the file changed since, was replaced or removed, cannot be
//   written, the backup is damaged): it cannot decide alone, and hands the save back
//   to its caller to ask the user (PutBack, Discard, or leave it for the next start).
#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include <SupportDefs.h>

class InterruptedSave;

class SaveJournal {
public:
	SaveJournal();
	// Ends the record (see End) unless it was kept.
	~SaveJournal();
	SaveJournal(const SaveJournal&) = delete;
	SaveJournal& operator=(const SaveJournal&) = delete;

	// Makes the record for a save of `document`. Only one record at a time;
	// B_NOT_ALLOWED while one is open. Each Add below is on disk when it returns, but
	// AddIdentity, which counts only with what follows it.
	status_t Begin(const std::string& document);
	bool Active() const { return fd_ >= 0; }

	// Before the temporary file `path` is made (in a folder of `folder_dev`/`folder_ino`).
	status_t AddTemporary(const std::string& path, dev_t folder_dev, ino_t folder_ino);
	// Once it is made, and before it goes to another owner: which file it is.
	status_t AddMade(const std::string& path, const struct stat& st);
	// Before anything is written in place: the file and its size now.
	status_t AddIdentity(const struct stat& st);
	// Before the backup `path` is made.
	status_t AddBackup(const std::string& path);
	// Once the backup of `old_size` bytes hashing to `old_hash` is flushed, and before
	// the first byte is written in place: the new bytes.
	status_t WillWrite(off_t old_size, uint64 old_hash, const void* data, size_t size);

	// The save is over: removes the record (after the backup and temporaries are gone).
	void End();
	// The save failed and the backup holds the only whole copy of the old bytes: the
	// record stays, locked, while this process lives, and is the next start's to settle.
	void Keep();

	// At start-up: settles every record no live save holds, as described above. The
	// saves it cannot settle alone go to `undecided`; the files whose old bytes it put
	// back go to `undone`. Either may be NULL. The count of records settled, or an error.
	static int Recover(std::vector<std::unique_ptr<InterruptedSave>>* undecided,
		std::vector<std::string>* undone);

private:
	status_t Append(const std::string& text, bool flush);

	std::string path_;
	std::string leaf_;
	int fd_;
	bool folder_synced_;
};
