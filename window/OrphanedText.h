// OrphanedText: the unsaved text an instance left behind when it ended without saving it
// (a crash, a kill, a lost display), found at the next start. It holds the text's lock
// while it lives, so that no other start takes the same text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "RecoveryFormat.h"

class OrphanedText {
public:
	~OrphanedText();
	OrphanedText(const OrphanedText&) = delete;
	OrphanedText& operator=(const OrphanedText&) = delete;

	// Every text in the program folder whose instance has ended, the latest first.
	static std::vector<std::unique_ptr<OrphanedText>> Find();

	// The text as it was last written down: the snapshot and the edits after it. False
	// when the snapshot is missing or damaged (nothing to take back then).
	bool Read(std::string* text, UnsavedMeta* meta) const;
	// The document's file, from the snapshot alone ("" for an unnamed text or none).
	std::string File() const;
	// Removes its files (once the text is safe elsewhere).
	void Remove();

private:
	OrphanedText() = default;

	std::string snapshot_;
	std::string log_;
	int lock_fd_ = -1;
	int64 when_ = 0;  // when it was last written, in nanoseconds
};
