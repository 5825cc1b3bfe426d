// The expiry sweep, the inventory and the purge of the backup folder: one pass over its names,
// and a stat only of the names the backups own.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "viewer/metadata/backup/edit_backup.h"
#include "viewer/metadata/sideinfo/side_internal.h"

namespace metadata {

namespace {

// 86,400 seconds times 10,000,000 units.
constexpr std::int64_t kExpiry = 864000000000LL;  // 24 hours in 100-ns units
constexpr char kGpsOperation[] = "operation=removegps";

// The folder opened for listing (never through a link); null with the Windows error.
DIR* OpenFolder(const std::wstring& folder, unsigned long* error) {
  const int fd = ::open(plat::PathToOs(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    *error = static_cast<unsigned long>(plat::FileErrorFromErrno(errno));
    // errno is already converted, since close may change it. A failed fdopendir leaves the
    // descriptor to us; after success closedir ends both.
    if (fd >= 0) ::close(fd);
  }
  return dir;
}

// An own entry: its name matches and it is not a folder (stat only for those names).
bool OwnEntry(DIR* dir, const dirent* e, struct stat& st) {
  if (!IsOwnBackupName(e->d_name)) return false;
  // Some file systems give no type here, so the mode from fstatat decides again below. Links are
  // not followed: a link with a fitting name is itself the entry.
  if (e->d_type == DT_DIR) return false;
  if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

std::int64_t NowFileTime() {
  struct timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return metadata::FileTimeOf(ts);
}

// Whether the record beside the backup `name` names the GPS removal.
bool RecordNamesGps(DIR* dir, const char* name) {
  const std::string record = std::string(name) + ".xqinfo";
  // Non-blocking, so that a FIFO of this name cannot hang the open. A record that cannot be opened
  // counts as no GPS removal.
  const int fd = ::openat(::dirfd(dir), record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint8_t bytes[4094];
  std::size_t got = 0;
  // A read may give less than asked, so this goes on until the end of the file, an error or a full
  // buffer. 4094 bytes are 2047 UTF-16 units; text beyond them is not searched.
  while (got < sizeof bytes) {
    const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got < 2) return false;
  std::u16string text;
  // Joined low byte first, as BackupRecord wrote them; an odd last byte is left out.
  for (std::size_t i = 0; i + 1 < got; i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  std::u16string want;
  for (const char* p = kGpsOperation; *p; ++p) want.push_back(static_cast<char16_t>(*p));
  return text.find(want) != std::u16string::npos;
}

}  // namespace

// WriteBackup runs this before its first backup and again once an hour has passed. Record names
// begin with the stamp too, so records expire by their own times and count in the result.
int SweepExpiredBackups() {
  const std::wstring folder = BackupFolder();
  if (folder.empty()) {
    perf::Log("editmeta", "backup judge scan=sweep skip reason=no-localappdata");
    return 0;
  }
  const std::int64_t now = NowFileTime();
  unsigned long error = 0;
  DIR* dir = OpenFolder(folder, &error);
  if (!dir) {
    perf::Log("editmeta", "backup judge scan=sweep skip reason=no-folder err=%lu", error);
    return 0;
  }
  int seen = 0, ours = 0, expired = 0, removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    ++seen;
    struct stat st{};
    if (!OwnEntry(dir, e, st)) continue;
    ++ours;
    // The age comes from the last-write time, not from the stamp in the name. A hard-linked backup
    // shows the edited file's older time until SettleBackup sets it to now; without that a sweep
    // could take a fresh backup as expired.
    const std::int64_t written = metadata::FileTimeOf(st.st_mtim);
    // A time in the future, as after the clock was set back, keeps the file. Written 23 hours ago,
    // the difference is 828,000,000,000 and it stays; at exactly 24 hours it goes.
    if (now < written || now - written < kExpiry) continue;
    ++expired;
    // A failed removal shows only as `expired` exceeding `removed`; the next sweep meets the file
    // again.
    if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  if (removed) perf::Log("editmeta", "backup purge removed=%d", removed);
  perf::Log("editmeta", "backup judge scan=sweep seen=%d ours=%d expired=%d removed=%d", seen, ours, expired, removed);
  return removed;
}

BackupInventory InventoryBackups() {
  BackupInventory inv;
  const std::wstring folder = BackupFolder();
  if (folder.empty()) {
    perf::Log("editmeta", "backup judge scan=inventory skip reason=no-localappdata");
    return inv;
  }
  unsigned long error = 0;
  DIR* dir = OpenFolder(folder, &error);
  if (!dir) {
    perf::Log("editmeta", "backup judge scan=inventory skip reason=no-folder err=%lu", error);
    return inv;
  }
  int seen = 0, ours = 0;
  while (const dirent* e = ::readdir(dir)) {
    ++seen;
    struct stat st{};
    if (!OwnEntry(dir, e, st)) continue;
    ++ours;
    // Bytes include the records, `files` does not: a 5,000-byte backup with a 300-byte record
    // gives 5,300 bytes and one file.
    inv.bytes += static_cast<std::uint64_t>(st.st_size);
    if (IsBackupRecordName(e->d_name)) continue;
    ++inv.files;
    if (RecordNamesGps(dir, e->d_name)) ++inv.gps;
  }
  ::closedir(dir);
  perf::Log("editmeta", "backup judge scan=inventory seen=%d ours=%d files=%d gps=%d bytes=%llu", seen, ours,
            inv.files, inv.gps, static_cast<unsigned long long>(inv.bytes));
  return inv;
}

PurgeResult PurgeBackupsNow() {
  PurgeResult result;
  const std::wstring folder = BackupFolder();
  if (folder.empty()) {
    perf::Log("editmeta", "backup purge-now skip reason=no-localappdata");
    return result;
  }
  unsigned long error = 0;
  DIR* dir = OpenFolder(folder, &error);
  if (!dir) {
    perf::Log("editmeta", "backup purge-now skip reason=no-folder err=%lu", error);
    return result;
  }
  int seen = 0;
  // Names are gathered before the first removal, so that deleting cannot disturb the listing. Age
  // plays no part here.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    ++seen;
    struct stat st{};
    if (OwnEntry(dir, e, st)) names.emplace_back(e->d_name);
  }
  perf::Log("editmeta", "backup judge scan=purge-now seen=%d ours=%d", seen, static_cast<int>(names.size()));
  for (const std::string& name : names) {
    const bool record = IsBackupRecordName(name.c_str());
    if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0) {
      const unsigned long err = static_cast<unsigned long>(plat::FileErrorFromErrno(errno));
      // A name that vanished since the listing falls through and counts as deleted.
      if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) {
        perf::Log("editmeta", "backup purge-now fail err=%lu %s", err, name.c_str());
        // The result counts backups alone; a record that cannot be removed appears just in the
        // log.
        if (!record) ++result.failed;
        continue;
      }
    }
    if (!record) ++result.deleted;
  }
  ::closedir(dir);
  perf::Log("editmeta", "backup purge-now deleted=%d failed=%d", result.deleted, result.failed);
  return result;
}

}  // namespace metadata
