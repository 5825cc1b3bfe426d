// Identities of files and the lossy-WEBP sniff the editor's save rules use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "editor/base/editor_path.h"
#include "platform/text/text.h"

namespace editorpath {

std::wstring FullLongPath(const std::wstring& path) { return path.empty() ? path : FullPath(path); }

// stat follows symbolic links, so the identity is that of the target. The result is reset first,
// so no earlier identity survives a failure.
bool GetFileIdentity(const std::wstring& path, plat::FileIdentity& out) {
  out = plat::FileIdentity{};
  if (path.empty()) return false;
  struct stat st {};
  if (stat(plat::PathToOs(path).c_str(), &st) != 0) return false;
  out.valid = true;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  out.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return true;
}

// An invalid identity equals nothing, not even another invalid one. Size and time count too, so a
// file rewritten in place differs although its inode stays.
bool SameIdentity(const plat::FileIdentity& a, const plat::FileIdentity& b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.mtimeSec == b.mtimeSec && a.mtimeNsec == b.mtimeNsec;
}

// lstat looks at the name itself, so a dangling symbolic link counts as existing.
bool PathExists(const std::wstring& path) {
  struct stat st {};
  return !path.empty() && lstat(plat::PathToOs(path).c_str(), &st) == 0;
}

// Walks the RIFF chunks after the 12-byte header until one settles the answer. An animation is
// answered with false, whatever its frames hold.
bool IsLossyWebpBytes(const unsigned char* bytes, std::size_t size) {
  if (!bytes || size < 20 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WEBP", 4) != 0) return false;
  std::size_t at = 12;
  while (at + 8 <= size) {
    const unsigned char* tag = bytes + at;
    if (std::memcmp(tag, "VP8 ", 4) == 0) return true;
    if (std::memcmp(tag, "VP8L", 4) == 0 || std::memcmp(tag, "ANMF", 4) == 0 || std::memcmp(tag, "ANIM", 4) == 0) return false;
    const std::uint64_t length = static_cast<std::uint64_t>(tag[4]) | (static_cast<std::uint64_t>(tag[5]) << 8) |
                                 (static_cast<std::uint64_t>(tag[6]) << 16) | (static_cast<std::uint64_t>(tag[7]) << 24);
    // Chunks are padded to an even length: one of 5 bytes at 12 is followed by the next at 12 + 8
    // + 5 + 1 = 26. The 64-bit sum can't wrap for a 32-bit length.
    const std::uint64_t next = at + 8 + length + (length & 1);
    if (next <= at || next > size) return false;
    at = static_cast<std::size_t>(next);
  }
  return false;
}

bool IsLossyWebp(const std::wstring& path) {
  if (path.empty()) return false;
  const int fd = open(plat::PathToOs(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The head is enough even for a larger image, since the "VP8 " tag is accepted without looking
  // at its chunk's length.
  constexpr std::size_t kHead = 65536;
  unsigned char head[kHead];
  std::size_t got = 0;
  bool failed = false;
  while (got < kHead) {
    const ssize_t n = read(fd, head + got, kHead - got);
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return !failed && IsLossyWebpBytes(head, got);
}

}  // namespace editorpath
