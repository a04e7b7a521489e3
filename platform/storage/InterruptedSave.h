// InterruptedSave: a save that was killed and that SaveJournal::Recover could not
// settle alone (see SaveJournal.h): the user decides. It holds the save's record,
// locked, until it is settled or destroyed; destroyed unsettled, it waits for the
// next start.
#pragma once

#include <string>
#include <sys/types.h>

#include <SupportDefs.h>

class InterruptedSave {
public:
	enum Reason {
		kChangedSince,   // the file is neither its old nor its new bytes, nor a mix
		kReplaced,       // another file has its name now
		kMissing,        // nothing has its name now
		kNotWritable,    // the old bytes cannot be written back into it
		kBackupDamaged,  // the backup is not whole, and the file is not the new bytes
	};

	~InterruptedSave();
	InterruptedSave(const InterruptedSave&) = delete;
	InterruptedSave& operator=(const InterruptedSave&) = delete;

	// The file that was saved, and the copy of its bytes from before that save.
	const std::string& Document() const { return document_; }
	const std::string& Backup() const { return backup_; }
	Reason Why() const { return reason_; }

	// Writes the backup's bytes into the file (in place while it is still the file that
	// was saved, else as a new save under its name), then removes backup and record.
	status_t PutBack();
	// Removes the backup and the record; the file stays as it is.
	status_t Discard();

private:
	friend class SaveJournal;
	InterruptedSave() = default;
	void Forget();

	std::string record_;
	std::string document_;
	std::string backup_;
	Reason reason_ = kChangedSince;
	dev_t dev_ = 0;
	ino_t ino_ = 0;
	int fd_ = -1;  // the record, locked
};
