#include "PathUtil.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace storage_path {

namespace {

// Linux gives up after 40 links as well.
const int kMaxLinks = 40;

status_t CurrentDirectory(std::string* out)
{
	char* cwd = getcwd(nullptr, 0);
	if (cwd == nullptr)
		return status_from_errno(errno);
	*out = cwd;
	free(cwd);
	return B_OK;
}

}  // namespace

status_t MakeAbsolute(const std::string& in, bool normalize, std::string* out)
{
	if (in.empty())
		return B_BAD_VALUE;
	std::string full;
	if (in[0] != '/') {
		status_t status = CurrentDirectory(&full);
		if (status != B_OK)
			return status;
		full += '/';
	}
	full += in;

	std::vector<std::string> parts;
	size_t i = 0;
	while (i < full.size()) {
		size_t slash = full.find('/', i);
		if (slash == std::string::npos)
			slash = full.size();
		std::string part = full.substr(i, slash - i);
		i = slash + 1;
		if (part.empty())
			continue;
		if (normalize && part == ".")
			continue;
		if (normalize && part == "..") {
			if (!parts.empty())
				parts.pop_back();
			continue;
		}
		if (part.size() > NAME_MAX)
			return B_NAME_TOO_LONG;
		parts.push_back(part);
	}

	std::string result;
	for (const std::string& part : parts) {
		result += '/';
		result += part;
	}
	if (result.empty())
		result = "/";
	if (result.size() >= PATH_MAX)
		return B_NAME_TOO_LONG;
	*out = result;
	return B_OK;
}

std::string Parent(const std::string& absolute)
{
	size_t slash = absolute.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return "/";
	return absolute.substr(0, slash);
}

size_t LeafOffset(const std::string& absolute)
{
	size_t slash = absolute.rfind('/');
	return slash == std::string::npos ? 0 : slash + 1;
}

status_t ResolveLeafLinks(const std::string& absolute, std::string* out)
{
	struct stat st;
	if (lstat(absolute.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
		*out = absolute;
		return B_OK;
	}
	// A chain that ends in something that exists: the kernel's own answer.
	if (char* real = realpath(absolute.c_str(), nullptr)) {
		*out = real;
		free(real);
		return B_OK;
	}
	if (errno == ELOOP)
		return B_LINK_LIMIT;

	// A dangling chain: follow it by hand to the name that does not exist yet, which
	// is what a file created through the link would become.
	std::string current = absolute;
	for (int hops = 0; hops <= kMaxLinks; hops++) {
		if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
			*out = current;
			return B_OK;
		}
		std::vector<char> target(PATH_MAX);
		ssize_t length = readlink(current.c_str(), target.data(), target.size());
		if (length < 0)
			return status_from_errno(errno);
		if (length == (ssize_t)target.size())
			return B_NAME_TOO_LONG;
		std::string text(target.data(), length);
		if (text.empty())
			return B_ENTRY_NOT_FOUND;
		std::string base;
		if (text[0] != '/') {
			// Relative to the real folder holding the link, as the kernel reads it.
			char* real = realpath(Parent(current).c_str(), nullptr);
			if (real == nullptr)
				return status_from_errno(errno);
			base = real;
			free(real);
			base += '/';
		}
		status_t status = MakeAbsolute(base + text, true, &current);
		if (status != B_OK)
			return status;
	}
	return B_LINK_LIMIT;
}

}  // namespace storage_path
