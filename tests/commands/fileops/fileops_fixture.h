#pragma once
// Helpers of the file-operation suite: files made and read by hand, and what the recording
// template dialog saw.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/text/text.h"
#include "platform/window/dialog.h"

namespace fileopstest {

inline std::wstring W(const std::string& s) { return plat::PathFromOs(s); }
inline std::string U(const std::wstring& s) { return plat::PathToOs(s); }
inline void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
inline std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace fileopstest
