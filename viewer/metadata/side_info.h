#pragma once
// Replacing a file by a finished temporary file while keeping the old file's side information
// (extended attributes, access list, times, attributes).
#include <string>

namespace sideinfo {

struct Config {
  bool on = false;
};

// The process-wide configuration, filled once; null when side information is not kept.
const Config* LoadConfig();
// Replaces the target by the completed temporary file keeping the old file's side
// information; false with the thread's last error set.
bool ReplaceKeepingSideInfo(const std::wstring& tempPath, const std::wstring& targetPath, unsigned flags);
// Replaces the target with the finished temporary file; false leaves the target as it was (the
// caller deletes the temporary file).
bool ReplaceFile(const std::wstring& tempPath, const std::wstring& targetPath, unsigned flags);

}  // namespace sideinfo
