// BNode: an open file descriptor on a file system node.
#pragma once

#include <string>
#include <sys/types.h>

#include <SupportDefs.h>

class BEntry;
struct entry_ref;
struct stat;

class BNode {
public:
	BNode();
	BNode(const char* path);
	BNode(const entry_ref* ref);
	BNode(const BEntry* entry);
	virtual ~BNode();

	BNode(const BNode&) = delete;
	BNode& operator=(const BNode&) = delete;

	status_t InitCheck() const;
	// Closes the node.
	virtual void Unset();

	status_t GetSize(off_t* size) const;
	// The permission bits (07777) of the node.
	status_t GetPermissions(mode_t* permissions) const;

protected:
	// Takes over `fd` (closing any open one) and records `status`.
	void SetFd(int fd, status_t status);
	// The path an entry or ref names, for the open calls of this class and BFile.
	static status_t PathOf(const BEntry* entry, std::string* out);
	static status_t PathOf(const entry_ref* ref, std::string* out);

	int fd_;
	status_t status_;

private:
	status_t OpenPath(const char* path);
	status_t Stat(struct stat* st) const;
};
