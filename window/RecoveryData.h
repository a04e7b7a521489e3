// RecoveryData: one running instance's unsaved text in the program folder, as
// RecoveryFormat.h describes: a snapshot replaced whole, and a log of the edits since,
// appended and flushed. The log stays locked while the instance runs, so that no other
// instance takes the text for one whose owner died. Used by one thread at a time.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

#include "RecoveryFormat.h"

class RecoveryData {
public:
	RecoveryData();
	// Closes the files and leaves them (Remove takes them away).
	~RecoveryData();
	RecoveryData(const RecoveryData&) = delete;
	RecoveryData& operator=(const RecoveryData&) = delete;

	// Replaces the snapshot with `text` as generation `generation` and starts its log
	// afresh. The files are made (and the log locked) the first time.
	status_t WriteSnapshot(uint64 generation, const UnsavedMeta& meta, const std::string& text);
	// The same with the text read from the file it came from, a piece at a time.
	// B_BAD_DATA, with nothing written, when the file is not as `source` says any more.
	status_t WriteSnapshot(uint64 generation, const UnsavedMeta& meta, const TextSource& source);
	// Appends edits to the log of the snapshot `generation`, then the caret and the
	// options, flushed. B_BAD_VALUE for another generation than the last snapshot's.
	status_t Append(uint64 generation, const std::vector<UnsavedEdit>& edits, const UnsavedMeta& meta);
	// Removes both files (the text is saved, or the program ends as it should).
	void Remove();
	// Gives up the files as they are: their paths go to *paths (none when there are
	// none) and the descriptor that holds their lock to *lock (-1 then), which the
	// caller keeps open for as long as the files are to stay its own.
	void Release(std::vector<std::string>* paths, int* lock);

	// The snapshot's path, "" before the first one.
	const std::string& SnapshotPath() const { return snapshot_; }
	// For the benchmark: every byte written to either file.
	uint64 BytesWritten() const { return written_; }

private:
	status_t Create();
	// After the snapshot is in place: its log starts afresh.
	status_t StartLog(uint64 generation);

	std::string snapshot_;
	std::string log_;
	int log_fd_;
	uint64 generation_;
	bool has_snapshot_;
	uint64 written_;
};
