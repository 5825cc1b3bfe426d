#pragma once
// bookmark.db: the user's bookmarked files. Any thread; one mutex.
#include <string>
#include <vector>

namespace foundation::bookmarkdb {

void Open();
void Close();
bool IsOpen();
bool Add(const std::wstring& path);
// Adds every path in one transaction; how many were new (0 when the store failed, which then
// keeps none of them).
size_t AddAll(const std::vector<std::wstring>& paths);
bool Remove(const std::wstring& path);
// Removes every bookmark.
void Clear();
bool Contains(const std::wstring& path);
// Newest first; equal times by path.
std::vector<std::wstring> List();

}  // namespace foundation::bookmarkdb
