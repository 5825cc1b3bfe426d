#pragma once
// Fixtures made by the Debian codec tools (avifenc, heif-enc, cjxl …) in a private folder.
#include <cstdint>
#include <string>
#include <vector>

namespace codectools {
using Bytes = std::vector<uint8_t>;
// True when the program is on PATH.
bool Have(const std::string& program);
// Runs a shell command quietly; true on exit status 0.
bool Run(const std::string& command);
// A fresh private folder for one test, removed with everything in it when the process ends.
std::string TempDir();
Bytes ReadBytes(const std::string& path);
// Writes bytes to dir/name and returns the path.
std::string Write(const std::string& dir, const std::string& name, const Bytes& bytes);
}  // namespace codectools
