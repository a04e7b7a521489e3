// Path text helpers shared by the storage classes (not part of the Be API).
#pragma once

#include <string>

#include <SupportDefs.h>

namespace storage_path {

// Makes `in` absolute (relative to the working directory) and collapses duplicate and
// trailing slashes; with `normalize` also drops "." and resolves ".." by name.
// B_BAD_VALUE for an empty text, B_NAME_TOO_LONG beyond PATH_MAX or for a component
// longer than NAME_MAX.
status_t MakeAbsolute(const std::string& in, bool normalize, std::string* out);

// The folder part of a cleaned absolute path ("/" for "/a" and for "/").
std::string Parent(const std::string& absolute);

// The offset of the leaf in a cleaned absolute path (its length for "/").
size_t LeafOffset(const std::string& absolute);

// Follows symbolic links at the leaf of a cleaned absolute path until it names
// something that is not a link, or nothing at all (a dangling link's target).
// B_LINK_LIMIT for a loop; `*out` is unchanged on failure.
status_t ResolveLeafLinks(const std::string& absolute, std::string* out);

}  // namespace storage_path
