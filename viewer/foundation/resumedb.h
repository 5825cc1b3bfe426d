#pragma once
// resume.db: the last viewed entry of each of the newest 500 containers (archive or
// folder). Container keys compare exactly, as Linux paths do. Any thread; one mutex.
#include <cstdint>
#include <string>

namespace foundation::resumedb {

void Open();
void Close();
bool IsOpen();
void Save(const std::wstring& container, const std::wstring& lastPath);
std::wstring Load(const std::wstring& container);
std::int64_t Count();
// Deletes every row; false when the store is closed or the deletion failed.
bool ClearAll();
// printf into a buffer of 192 bytes, truncating; -1 on an encoding error.
int FormatSql(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

constexpr int kKeep = 500;
constexpr size_t kFormatBufferBytes = 192;

}  // namespace foundation::resumedb
