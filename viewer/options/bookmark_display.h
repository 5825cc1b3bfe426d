#pragma once
// A bookmarked path as it is shown and written to bookmark files, and back.
#include <string>

namespace options {

// A container entry (container "::" inner path, both parts non-empty) shows as container|inner
// path (its first "::" only); any other path as itself.
std::wstring BookmarkDisplayPath(const std::wstring& path);
// A line of a bookmark file as stored: with no "::" in it, its first "|" (after at least one
// character and before at least one) becomes "::"; any other text stays as it is.
std::wstring BookmarkStoragePath(const std::wstring& text);

}  // namespace options
