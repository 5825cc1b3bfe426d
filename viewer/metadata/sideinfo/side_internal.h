#pragma once
// The pieces of the side-information replacement, shared by its files and its tests.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace metadata {

// The counters of one stream copy.
struct StreamCounts {
  int streams = 0;
  unsigned long long bytes = 0;
  bool motw = false;
};

// Copies the user.* extended attributes of descriptor `from` onto `to` (only user.xdg.origin.*
// with zoneOnly), with one 64 KiB buffer grown for a larger value: each value is copied whole
// or not at all. A file system without extended attributes copies nothing and logs nothing.
void CopyAlternateStreams(int from, int to, bool zoneOnly, const char* why, const std::string& fromPath,
                          StreamCounts& counts);

// The access list of a descriptor (system.posix_acl_access as stored). False with the Windows
// error in *error; a file without an access list reads true with `acl` empty.
bool ReadDacl(int fd, std::vector<std::uint8_t>& acl, std::uint32_t* error);
// Byte-equal access lists (both empty counts as equal).
bool DaclEquals(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
// Puts `acl` on the descriptor; an empty list removes the descriptor's own. False with the error.
bool ApplyDacl(int fd, const std::vector<std::uint8_t>& acl, std::uint32_t* error);

// The Windows error logged for an errno: EBUSY and ETXTBSY read as the sharing violation (32).
std::uint32_t ErrorOf(int err);

// The rename the move calls (renameat from AT_FDCWD); tests put a failing one in its place.
using RenameCall = int (*)(const char* from, const char* to);
void SetRenameCallForTest(RenameCall call);
RenameCall CurrentRenameCall();
// Whether the move calls the system's own rename (no test has put another in its place).
bool RenameCallIsDefault();
// Called with the target's path after a guarded replacement has found the target still the
// loaded file and before it moves the new file in: tests swap another file in there.
using BeforeMoveHook = void (*)(const char* target);
void SetBeforeMoveHookForTest(BeforeMoveHook hook);
BeforeMoveHook CurrentBeforeMoveHook();

// FILETIME counts (100 ns since 1601) of a time and back.
inline std::int64_t FileTimeOf(const struct timespec& t) {
  return (static_cast<std::int64_t>(t.tv_sec) + 11644473600LL) * 10000000LL + t.tv_nsec / 100;
}
inline struct timespec TimespecOf(std::int64_t fileTime) {
  struct timespec t{};
  const std::int64_t units = fileTime - 11644473600LL * 10000000LL;
  t.tv_sec = static_cast<time_t>(units / 10000000LL);
  long rest = static_cast<long>(units % 10000000LL);
  if (rest < 0) {
    rest += 10000000L;
    t.tv_sec -= 1;
  }
  t.tv_nsec = rest * 100;
  return t;
}

// The folder of a path ("." for a bare name) and fsync of it; false when it could not be synced.
bool SyncFolderOf(const std::string& path);

}  // namespace metadata
