#pragma once
// How a bookmarked path is shown in menus and lists.
#include <string>

// A container entry (container "::" inner path) shows as container | inner path; any other
// path as itself.
std::wstring BookmarkDisplayPath(const std::wstring& path);
