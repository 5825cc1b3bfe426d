#pragma once
// The bookmark editor and the text form of its bookmark files.
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace options {
// The modal bookmark editor over `owner`.
void ShowBookmarkEditor(HWND owner);
// The non-empty lines of a bookmark file (1 byte to 16 MiB, else none): a leading byte-order
// mark skipped, LF or CR LF line ends, bytes that are no UTF-8 as U+FFFD.
std::vector<std::wstring> BookmarkFileLines(std::string_view bytes);
// The export text: each path's display form in UTF-8 followed by CR LF.
std::string BookmarkFileText(const std::vector<std::wstring>& storedPaths);
}  // namespace options
