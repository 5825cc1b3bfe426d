/*
 * Converts bookmark paths between their stored and shown forms by text search alone, without
 * looking at the disk: a.zip::b.png shows as a.zip|b.png, which turns back into a.zip::b.png.
 */
#include "viewer/options/bookmark_display.h"

namespace options {

std::wstring BookmarkDisplayPath(const std::wstring& path) {
  if (path.size() < 2) return path;
  const size_t sep = path.find(L"::");
  if (sep == std::wstring::npos || sep == 0 || sep + 2 >= path.size()) return path;
  return path.substr(0, sep) + L"|" + path.substr(sep + 2);
}

std::wstring BookmarkStoragePath(const std::wstring& text) {
  if (text.find(L"::") != std::wstring::npos) return text;
  const size_t bar = text.find(L'|');
  if (bar == std::wstring::npos || bar == 0 || bar + 1 >= text.size()) return text;
  return text.substr(0, bar) + L"::" + text.substr(bar + 1);
}

}  // namespace options
