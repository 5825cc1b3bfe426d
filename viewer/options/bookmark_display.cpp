#include "viewer/options/bookmark_display.h"

std::wstring BookmarkDisplayPath(const std::wstring& path) {
  const size_t sep = path.find(L"::");
  if (sep == std::wstring::npos) return path;
  return path.substr(0, sep) + L" | " + path.substr(sep + 2);
}
