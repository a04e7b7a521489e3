/*
 * Holds a path as text together with a status, and hands the text out only while that status is
 * B_OK. Text given to SetTo or Append goes through MakeAbsolute, which asks for the working
 * directory when the text is relative but does not check that the path exists. An entry supplies
 * its path through GetPath instead.
 */
#include "Path.h"

#include "Entry.h"
#include "PathUtil.h"

BPath::BPath()
	: status_(B_NO_INIT)
{
}

BPath::BPath(const char* dir, const char* leaf, bool normalize)
	: status_(B_NO_INIT)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BEntry* entry)
	: status_(B_NO_INIT)
{
	SetTo(entry);
}

BPath::BPath(const entry_ref* ref)
	: status_(B_NO_INIT)
{
	SetTo(ref);
}

BPath::BPath(const BPath& other) = default;
BPath& BPath::operator=(const BPath& other) = default;
BPath::~BPath() = default;

status_t BPath::InitCheck() const
{
	return status_;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	// Copy first: `path` or `leaf` may point into this path's own text.
	status_t status = B_OK;
	std::string text;
	if (path == nullptr || (leaf != nullptr && leaf[0] == '/')) {
		status = B_BAD_VALUE;
	} else {
		text = path;
		if (leaf != nullptr) {
			text += '/';
			text += leaf;
		}
	}
	Unset();
	if (status == B_OK)
		status = storage_path::MakeAbsolute(text, normalize, &path_);
	if (status != B_OK)
		path_.clear();
	status_ = status;
	return status_;
}

status_t BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr) {
		status_ = B_BAD_VALUE;
		return status_;
	}
	BPath result;
	status_t status = entry->GetPath(&result);
	if (status != B_OK) {
		status_ = status;
		return status_;
	}
	*this = result;
	return status_;
}

status_t BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == nullptr || ref->path()[0] == '\0') {
		status_ = B_BAD_VALUE;
		return status_;
	}
	return SetTo(ref->path());
}

void BPath::Unset()
{
	path_.clear();
	status_ = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (status_ != B_OK)
		return B_NO_INIT;
	if (path == nullptr || path[0] == '/')
		return B_BAD_VALUE;
	// Built aside so that a failure leaves path_ alone. "/a/b" with "../c" becomes "/a/c" when
	// normalizing and "/a/b/../c" otherwise; "/" with "x" gives "//x", which is collapsed to "/x".
	std::string clean;
	status_t status = storage_path::MakeAbsolute(path_ + "/" + path, normalize, &clean);
	if (status != B_OK)
		return status;
	path_ = clean;
	return B_OK;
}

const char* BPath::Path() const
{
	return status_ == B_OK ? path_.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (status_ != B_OK)
		return nullptr;
	// For "/a/b" the offset is 3, giving "b". The pointer aims into path_ and is good only until
	// that changes.
	return path_.c_str() + storage_path::LeafOffset(path_);
}

status_t BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (status_ != B_OK) {
		parent->Unset();
		return B_NO_INIT;
	}
	if (path_ == "/") {
		parent->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return parent->SetTo(storage_path::Parent(path_).c_str());
}

bool BPath::operator==(const BPath& other) const
{
	// Two paths that failed with different errors are unequal, though both texts are empty.
	return status_ == other.status_ && path_ == other.path_;
}
