#pragma once
// The readers take a file: each fuzz target writes its input under its own work folder
// (FUZZ_WORK_DIR, else /tmp) and extracts into a folder there, removed after each input.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/common/text.h"
#include "archive/readers/bit7z_decoder.h"

namespace fuzzinput {

inline std::string WorkPath(const std::string& leaf) {
  const char* dir = std::getenv("FUZZ_WORK_DIR");
  return std::string(dir ? dir : "/tmp") + "/" + leaf + "-" + std::to_string(::getpid());
}

inline std::wstring WriteInput(const uint8_t* data, size_t size, const std::string& extension) {
  const std::string path = WorkPath("fuzz-input") + extension;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::wstring();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return VrellZip::PathFromOs(path);
}

// A fresh extraction folder; removed by the next call and by Clean.
inline std::wstring OutputFolder() {
  const std::wstring dir = VrellZip::PathFromOs(WorkPath("fuzz-out"));
  VrellZip::RemoveTree(dir);
  return dir;
}

}  // namespace fuzzinput
