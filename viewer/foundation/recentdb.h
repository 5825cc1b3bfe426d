#pragma once
// recent.db: the newest 100 opened files and folders. Any thread; one mutex.
#include <string>
#include <vector>

namespace foundation::recentdb {

void Open();
void Close();
bool IsOpen();
void Touch(const std::wstring& path);
std::vector<std::wstring> List(int limit);
void Remove(const std::wstring& path);
// Forgets every recent file.
void Clear();

constexpr int kKeep = 100;

}  // namespace foundation::recentdb
