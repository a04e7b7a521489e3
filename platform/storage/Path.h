// BPath: an absolute path text, cleaned of duplicate and trailing slashes.
#pragma once

#include <string>

#include <SupportDefs.h>

class BEntry;
struct entry_ref;

class BPath {
public:
	BPath();
	// `dir` may be relative (to the working directory); `leaf`, when given, is appended.
	BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
	BPath(const BEntry* entry);
	BPath(const entry_ref* ref);
	BPath(const BPath& other);
	BPath& operator=(const BPath& other);
	~BPath();

	status_t InitCheck() const;

	// On failure the path is left uninitialised. `leaf` must be relative.
	// `normalize` also resolves "." and ".." by name.
	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	void Unset();

	// Appends a relative path. B_NO_INIT on an uninitialised path, B_BAD_VALUE for NULL
	// or an absolute path; on failure the path stays as it was.
	status_t Append(const char* path, bool normalize = false);

	const char* Path() const;  // NULL when not initialised
	const char* Leaf() const;  // NULL when not initialised, "" for "/"
	// B_ENTRY_NOT_FOUND for "/", which has no parent.
	status_t GetParent(BPath* parent) const;

	bool operator==(const BPath& other) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }

private:
	std::string path_;
	status_t status_;
};
