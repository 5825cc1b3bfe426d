#include "platform/sys/process.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace plat {
namespace {

// The whole target of a symbolic link, however long; empty when it cannot be read.
std::string ReadLink(const std::string& link) {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    if (buf.size() >= (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

// Read at load, before anything could replace the file.
[[maybe_unused]] const std::string& g_startExecutable = StartExecutable();

}  // namespace

std::string ProcessExecutable(std::uint32_t pid) { return ReadLink("/proc/" + std::to_string(pid) + "/exe"); }

const std::string& StartExecutable() {
  static const std::string path = ReadLink("/proc/self/exe");
  return path;
}

}  // namespace plat
