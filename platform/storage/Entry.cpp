/*
 * Names file system entries by absolute path in two forms: entry_ref owns a plain character array,
 * while BEntry holds a string and a status. Both pass incoming paths through
 * storage_path::MakeAbsolute, and BEntry can also resolve links at the leaf. SetTo and GetRef
 * convert between the two forms.
 */
#include "Entry.h"

#include <cstring>
#include <sys/stat.h>

#include "Path.h"
#include "PathUtil.h"

// entry_ref

entry_ref::entry_ref()
	: name(nullptr), path_(nullptr)
{
}

entry_ref::entry_ref(const char* path)
	: name(nullptr), path_(nullptr)
{
	std::string clean;
	if (path != nullptr && storage_path::MakeAbsolute(path, false, &clean) == B_OK)
		Assign(clean.c_str());
}

entry_ref::entry_ref(const entry_ref& other)
	: name(nullptr), path_(nullptr)
{
	Assign(other.path_);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this != &other)
		Assign(other.path_);
	return *this;
}

entry_ref::~entry_ref()
{
	delete[] path_;
}

// Copies the new text before freeing the old, so `absolute` may point into the current path_. Null
// or empty text makes the ref empty. `name` points into path_ and must be set again whenever path_
// changes; it is never freed by itself.
void entry_ref::Assign(const char* absolute)
{
	char* copy = nullptr;
	if (absolute != nullptr && absolute[0] != '\0') {
		size_t length = strlen(absolute);
		copy = new char[length + 1];
		memcpy(copy, absolute, length + 1);
	}
	delete[] path_;
	path_ = copy;
	name = copy ? copy + storage_path::LeafOffset(copy) : nullptr;
}

bool entry_ref::operator==(const entry_ref& other) const
{
	// path() turns a null path_ into "", so strcmp never sees null and two empty refs are equal.
	return strcmp(path(), other.path()) == 0;
}

bool entry_ref::operator!=(const entry_ref& other) const
{
	return !(*this == other);
}

const char* entry_ref::path() const
{
	return path_ ? path_ : "";
}

// BEntry

BEntry::BEntry()
	: status_(B_NO_INIT)
{
}

BEntry::BEntry(const char* path, bool traverse)
	: status_(B_NO_INIT)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
	: status_(B_NO_INIT)
{
	SetTo(ref, traverse);
}

// Copying member by member is enough here, since the string copies its own text; entry_ref owns a
// raw pointer and needs its own copy code.
BEntry::BEntry(const BEntry& other) = default;
BEntry& BEntry::operator=(const BEntry& other) = default;
BEntry::~BEntry() = default;

status_t BEntry::InitCheck() const
{
	return status_;
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	std::string clean;
	status_t status = path ? storage_path::MakeAbsolute(path, false, &clean) : B_BAD_VALUE;
	if (status == B_OK && traverse)
		status = storage_path::ResolveLeafLinks(clean, &clean);
	// Clears the old entry even when the new path failed, so a BEntry never keeps a stale path
	// beside an error status.
	Unset();
	if (status == B_OK)
		path_ = clean;
	status_ = status;
	return status_;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	if (ref == nullptr || ref->path()[0] == '\0') {
		Unset();
		status_ = B_BAD_VALUE;
		return status_;
	}
	return SetTo(std::string(ref->path()).c_str(), traverse);
}

void BEntry::Unset()
{
	path_.clear();
	status_ = B_NO_INIT;
}

bool BEntry::Exists() const
{
	struct stat st;
	return status_ == B_OK && lstat(path_.c_str(), &st) == 0;
}

status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (status_ != B_OK) {
		buffer[0] = '\0';
		return B_NO_INIT;
	}
	const char* leaf = path_.c_str() + storage_path::LeafOffset(path_);
	// Leaves room for the terminating NUL: a leaf of B_FILE_NAME_LENGTH bytes or more is cut
	// short, and the call still returns B_OK.
	size_t length = strnlen(leaf, B_FILE_NAME_LENGTH - 1);
	memcpy(buffer, leaf, length);
	buffer[length] = '\0';
	return B_OK;
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (status_ != B_OK) {
		path->Unset();
		return B_NO_INIT;
	}
	return path->SetTo(path_.c_str());
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (status_ != B_OK) {
		*ref = entry_ref();
		return B_NO_INIT;
	}
	*ref = entry_ref(path_.c_str());
	return B_OK;
}
