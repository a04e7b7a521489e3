// entry_ref and BEntry. On this host a ref names an entry by its absolute path.
#pragma once

#include <string>

#include <SupportDefs.h>

class BPath;

struct entry_ref {
	entry_ref();
	// Relative paths are made absolute; a path that cannot be formed gives an empty ref.
	explicit entry_ref(const char* path);
	entry_ref(const entry_ref& other);
	entry_ref& operator=(const entry_ref& other);
	~entry_ref();

	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const;

	const char* path() const;  // "" when empty

	// The leaf of path(), NULL when empty. It points into text the ref owns, so it is
	// valid as long as the ref is and does not change.
	char* name;

private:
	void Assign(const char* absolute);

	char* path_;
};

class BEntry {
public:
	BEntry();
	// The entry need not exist (a file about to be created). With `traverse`, a
	// symbolic link at the leaf is followed to what it finally names.
	BEntry(const char* path, bool traverse = false);
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const BEntry& other);
	BEntry& operator=(const BEntry& other);
	virtual ~BEntry();

	status_t InitCheck() const;
	status_t SetTo(const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	void Unset();

	// True when something (a file, folder or link, even a dangling one) has this name.
	bool Exists() const;

	// `buffer` holds B_FILE_NAME_LENGTH bytes; the name is always NUL-terminated.
	status_t GetName(char* buffer) const;
	status_t GetPath(BPath* path) const;
	status_t GetRef(entry_ref* ref) const;

private:
	std::string path_;
	status_t status_;
};
