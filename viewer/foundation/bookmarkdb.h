#pragma once
// bookmark.db: the user's bookmarked files. Any thread; one mutex.
#include <string>
#include <vector>

namespace bookmarkdb {

void Open();
void Close();
bool IsOpen();
bool Add(const std::wstring& path);
bool Remove(const std::wstring& path);
// Removes every bookmark.
void Clear();
bool Contains(const std::wstring& path);
// Newest first; equal times by path.
std::vector<std::wstring> List();

}  // namespace bookmarkdb
