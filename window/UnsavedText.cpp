/*
 * Keeps a recovery copy of a text while it is edited, written by one background thread.
 * TextEdited, Changed and Clean leave work under mutex_: a base, which is a snapshot or the saved
 * file, and the edits counted against it. Run takes that work out and writes it through data_ with
 * mutex_ released. When a write fails, the base is dropped, so that the next Changed copies the
 * whole text again.
 */
#include "UnsavedText.h"

#include <chrono>
#include <pthread.h>

#include "OrphanedText.h"
#include "RecoveryData.h"

namespace {

int64 Now()
{
	// A steady clock, so that setting the system's time neither stretches nor cuts short the
	// delay.
	return std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

UnsavedText::UnsavedText(std::function<void(std::string*)> copy_text,
	std::function<void()> wants_copy)
	: copy_text_(std::move(copy_text)), wants_copy_(std::move(wants_copy)),
	  data_(new RecoveryData())
{
	writer_ = std::thread([this] { Run(); });
}

UnsavedText::~UnsavedText()
{
	{
		std::lock_guard<std::mutex> hold(mutex_);
		// Set under mutex_, so the writer cannot miss it between its check and its wait; it still
		// writes what is due before it ends.
		stop_ = true;
	}
	wake_.notify_all();
	if (writer_.joinable())
		writer_.join();
}

void UnsavedText::HandOver(std::vector<std::string>* files, int* lock)
{
	// Has to come before handed_over_ is set, which makes Flush return at once.
	Flush();
	{
		std::lock_guard<std::mutex> hold(mutex_);
		stop_ = true;
		handed_over_ = true;
		base_ = kNoBase;
	}
	wake_.notify_all();
	if (writer_.joinable())
		writer_.join();
	// Only after the join, when the writer no longer uses data_.
	data_->Release(files, lock);
}

void UnsavedText::TextEdited(int32 offset, int32 removed, const char* inserted,
	int32 inserted_length)
{
	std::lock_guard<std::mutex> hold(mutex_);
	if (base_ == kNoBase)
		return;  // the next snapshot holds it
	size_t size = inserted_length > 0 ? static_cast<size_t>(inserted_length) : 0;
	// The flat 32 makes deletions and single letters count too: 100 bytes typed one at a time add
	// 3300.
	edits_since_ += size + 32;
	if (size > kLargeEdits || (edits_since_ > kLargeEdits && edits_since_ > text_length_ / 4)) {
		// Cheaper as a new snapshot than as edits.
		base_ = kNoBase;
		pending_.clear();
		return;
	}
	// Dates the oldest change not yet written, so steady typing cannot keep putting the write off.
	if (pending_.empty() && !meta_pending_)
		pending_since_ = Now();
	UnsavedEdit edit;
	edit.offset = offset;
	edit.removed = removed;
	edit.inserted.assign(inserted, size);
	pending_.push_back(std::move(edit));
	wake_.notify_one();
}

void UnsavedText::Changed(bool modified, const UnsavedMeta& meta)
{
	std::unique_lock<std::mutex> lock(mutex_);
	if (handed_over_)
		return;
	if (!modified) {
		// Back to what was saved (an undo): the same as after the save.
		TextSource source = source_;
		bool has = has_source_;
		// Clean locks mutex_ itself, and it is not recursive; hence also the copy of source_.
		lock.unlock();
		Clean(has ? &source : nullptr);
		return;
	}
	meta_ = meta;
	if (base_ == kSnapshotBase) {
		if (pending_.empty() && !meta_pending_)
			pending_since_ = Now();
		meta_pending_ = true;
		wake_.notify_one();
		return;
	}
	// generation_ stays as Clean set it and pending_ is kept, since those edits count against this
	// very file.
	if (base_ == kSourceBase) {
		// The edits so far are kept against the file: the writer reads it.
		snapshot_.reset(new Snapshot{generation_, meta, nullptr, source_});
		text_length_ = static_cast<size_t>(source_.length);
		base_ = kSnapshotBase;
		clean_ = false;
		wake_.notify_one();
		return;
	}
	lock.unlock();
	// Copied here, on the window's thread, where the text cannot change meanwhile.
	std::shared_ptr<std::string> text = std::make_shared<std::string>();
	copy_text_(text.get());
	lock.lock();
	generation_++;
	snapshot_.reset(new Snapshot{generation_, meta, text, TextSource()});
	base_ = kSnapshotBase;
	text_length_ = text->size();
	edits_since_ = 0;
	pending_.clear();
	meta_pending_ = false;
	clean_ = false;
	wake_.notify_one();
}

void UnsavedText::Clean(const TextSource* source)
{
	std::lock_guard<std::mutex> hold(mutex_);
	if (handed_over_)
		return;
	generation_++;
	has_source_ = source != nullptr && source->length >= 0;
	source_ = has_source_ ? *source : TextSource();
	base_ = has_source_ ? kSourceBase : kNoBase;
	edits_since_ = 0;
	pending_.clear();
	meta_pending_ = false;
	snapshot_.reset();
	clean_ = true;
	wake_.notify_one();
}

void UnsavedText::TakeOver(std::unique_ptr<OrphanedText> orphan)
{
	std::lock_guard<std::mutex> hold(mutex_);
	taken_.push_back(std::move(orphan));
}

void UnsavedText::Flush()
{
	std::unique_lock<std::mutex> lock(mutex_);
	if (handed_over_)
		return;
	// Back-dated by kDelay, so that Due need not wait for the rest of the delay.
	if (!pending_.empty() || meta_pending_)
		pending_since_ = Now() - kDelay;
	wake_.notify_one();
	// Empty queues are not enough: while busy_ is set, work taken out of them is still being
	// written.
	idle_.wait(lock, [&] {
		return !busy_ && !clean_ && !snapshot_ && pending_.empty() && !meta_pending_;
	});
}

bool UnsavedText::Due(int64 now) const
{
	// Edits kept against a file that is not written down yet wait for its snapshot.
	return clean_ || snapshot_ || (base_ != kSourceBase && (!pending_.empty() || meta_pending_)
		&& (stop_ || now >= pending_since_ + kDelay));
}

void UnsavedText::Run()
{
	pthread_setname_np(pthread_self(), "unsaved text");
	std::unique_lock<std::mutex> lock(mutex_);
	for (;;) {
		int64 now = Now();
		if (!Due(now)) {
			idle_.notify_all();
			if (stop_)
				break;
			if (!pending_.empty() || meta_pending_)
				wake_.wait_for(lock, std::chrono::microseconds(pending_since_ + kDelay - now));
			else
				wake_.wait(lock);
			continue;
		}
		// Edits, meta_ and generation_ are taken in one locked step, so they belong together;
		// later changes queue for the next round.
		bool clean = clean_;
		clean_ = false;
		std::unique_ptr<Snapshot> snapshot = std::move(snapshot_);
		std::vector<UnsavedEdit> edits;
		bool append = !pending_.empty() || meta_pending_;
		edits.swap(pending_);
		meta_pending_ = false;
		UnsavedMeta meta = meta_;
		uint64 generation = generation_;
		std::vector<std::unique_ptr<OrphanedText>> taken;
		// Orphans go along only with a snapshot: they are removed once it is written, and
		// otherwise return to taken_.
		if (snapshot)
			taken.swap(taken_);
		busy_ = true;
		lock.unlock();

		// Neither the window's lock nor the toolkit's is held here.
		uint64 before = data_->BytesWritten();
		if (clean)
			data_->Remove();
		bool failed = false, from_file_failed = false;
		if (snapshot) {
			status_t status = snapshot->text
				? data_->WriteSnapshot(snapshot->generation, snapshot->meta, *snapshot->text)
				: data_->WriteSnapshot(snapshot->generation, snapshot->meta, snapshot->source);
			failed = status != B_OK;
			from_file_failed = failed && !snapshot->text;
			if (!failed) {
				snapshots_++;
				for (const std::unique_ptr<OrphanedText>& orphan : taken)
					orphan->Remove();
				taken.clear();
			}
		}
		// Edits mean nothing without their base, so none are appended after a failed snapshot.
		if (append && !failed)
			failed = data_->Append(generation, edits, meta) != B_OK;
		written_ += data_->BytesWritten() - before;

		lock.lock();
		busy_ = false;
		for (std::unique_ptr<OrphanedText>& orphan : taken)
			taken_.push_back(std::move(orphan));
		// What could not be written comes again as a whole snapshot with the next change;
		// a file that is not what it was is asked to be copied at once.
		bool ask = false;
		// If generation_ has moved on, a newer base has replaced the one that failed, and it
		// stands.
		if (failed && generation == generation_) {
			base_ = kNoBase;
			pending_.clear();
			ask = from_file_failed && wants_copy_ != nullptr;
		}
		if (ask) {
			// A callback that came back into Changed would otherwise block on mutex_.
			lock.unlock();
			wants_copy_();
			lock.lock();
		}
	}
}
