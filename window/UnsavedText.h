// UnsavedText: keeps the window's unsaved text in the program folder (RecoveryData), so
// that it outlives a crash or a kill. The text view tells it of every edit; a thread of
// its own writes them down within a second of the first one: a snapshot of the whole
// text when there is none yet (or the edits since have grown large), else only the
// edits, appended to the snapshot's log. A text that is what its file holds (just
// opened, saved or restored) needs no copy: the first snapshot is made from the file,
// by the writer; otherwise the window's thread copies the text for it. The writing
// never holds the window's or the toolkit's lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <TextView.h>

#include "RecoveryFormat.h"

class OrphanedText;
class RecoveryData;

class UnsavedText : public BTextView::EditWatcher {
public:
	// `copy_text` copies the whole text; it is called on the window's thread.
	// `wants_copy`, called on the writer's thread, asks the window's thread to call
	// Changed once more, when a snapshot could not be made from the file after all (it
	// changed on disk): a copy is taken then.
	explicit UnsavedText(std::function<void(std::string*)> copy_text,
		std::function<void()> wants_copy = nullptr);
	// Writes what is still waiting, then stops the writer. The files stay unless Clean
	// was called.
	~UnsavedText() override;
	UnsavedText(const UnsavedText&) = delete;
	UnsavedText& operator=(const UnsavedText&) = delete;

	// The view's thread, with the toolkit lock held: notes the edit.
	void TextEdited(int32 offset, int32 removed, const char* inserted, int32 inserted_length) override;

	// On the window's thread, after a change: while `modified` the text and `meta` are
	// kept (a snapshot is taken here when none holds the text yet); once not, the files
	// go, as after Clean.
	void Changed(bool modified, const UnsavedMeta& meta);
	// The text is saved, or the program ends as it should: the files go. With `source`
	// the text is now what that file holds, so the next snapshot is made from it.
	void Clean(const TextSource* source = nullptr);
	// Another instance's text that this window took back: its files go once this
	// window's own snapshot is on disk.
	void TakeOver(std::unique_ptr<OrphanedText> orphan);

	// Waits until everything asked so far is written (tests, benchmarks).
	void Flush();
	// The program ends with the text written elsewhere, not yet on disk: writes what
	// waits, stops, and hands over the files that keep the text until then (to remove
	// once it is safe) and the descriptor holding their lock (-1 for none). Nothing is
	// kept from then on.
	void HandOver(std::vector<std::string>* files, int* lock);
	// Bytes written to the files so far, and the snapshots among the writes.
	uint64 BytesWritten() const { return written_.load(); }
	uint64 Snapshots() const { return snapshots_.load(); }

	// An edit is written at most this long after it was made (microseconds).
	static const int64 kDelay = 1000000;
	// An edit larger than this, or edits since the snapshot larger than the text's
	// quarter and this, make a new snapshot instead.
	static const size_t kLargeEdits = 1 << 20;

private:
	struct Snapshot {
		uint64 generation;
		UnsavedMeta meta;
		std::shared_ptr<const std::string> text;  // or, when NULL, the source's file
		TextSource source;
	};
	// What the next edits are kept against: nothing yet (the next Changed copies the
	// text), the source's file (not written down yet), or a snapshot on its way.
	enum Base { kNoBase, kSourceBase, kSnapshotBase };

	void Run();
	bool Due(int64 now) const;

	std::function<void(std::string*)> copy_text_;
	std::function<void()> wants_copy_;
	std::unique_ptr<RecoveryData> data_;  // the writer's alone

	mutable std::mutex mutex_;
	std::condition_variable wake_;
	std::condition_variable idle_;
	// Under mutex_:
	uint64 generation_ = 0;
	Base base_ = kNoBase;
	bool has_source_ = false;     // the clean text's file
	TextSource source_;
	size_t text_length_ = 0;      // at the last snapshot
	size_t edits_since_ = 0;      // bytes of edits since it
	std::vector<UnsavedEdit> pending_;
	bool meta_pending_ = false;
	int64 pending_since_ = 0;
	UnsavedMeta meta_;
	std::unique_ptr<Snapshot> snapshot_;
	bool clean_ = false;
	std::vector<std::unique_ptr<OrphanedText>> taken_;
	bool busy_ = false;
	bool stop_ = false;
	bool handed_over_ = false;

	std::atomic<uint64> written_{0};
	std::atomic<uint64> snapshots_{0};
	std::thread writer_;
};
