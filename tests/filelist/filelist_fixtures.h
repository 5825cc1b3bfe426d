#pragma once
// Helpers that build folders on disk for the file-list tests.
#include <cstdint>
#include <string>
#include <vector>

namespace fltest {

// A fresh folder that other users may enter (for tests that drop privileges).
std::string MakeOpenDir(const std::string& hint);
void WriteFile(const std::string& path, std::size_t bytes);
void MakeDir(const std::string& path);
void SetMtime(const std::string& path, std::int64_t unixSeconds);
std::wstring W(const std::string& s);
std::string U(const std::wstring& s);

// Runs this test binary again with one test selected and extra environment; returns
// the child's exit status (0 when the selected test passed).
int RunSelfWithFilter(const std::string& filter, const std::vector<std::string>& env);
// True in such a child.
bool InChild();

}  // namespace fltest
