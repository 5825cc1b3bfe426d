// Writing a metadata-edit backup: the pre-edit bytes under a new name in the private backup
// folder, the file's user attributes on it, and its record beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "viewer/metadata/backup/edit_backup.h"
#include "viewer/metadata/backup/safe_write.h"
#include "viewer/metadata/sideinfo/side_internal.h"
#include "viewer/metadata/side_info.h"

namespace metadata {

namespace {

constexpr std::size_t kPiece = 67108864;
constexpr double kSweepEveryMs = 3600000.0;

// The monotonic milliseconds of the writer's last sweep; 0 before the first.
std::atomic<double> g_lastSweepMs{0};

std::string LeafOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"/\\");
  return plat::PathToOs(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", static_cast<unsigned>(tm.tm_year + 1900),
                static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
                static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                static_cast<unsigned>(tm.tm_sec));
  return stamp;
}

// The edited file's birth time (its last-write time where the file system keeps none) and
// last-write time as FILETIME counts.
bool FileTimes(const std::wstring& path, std::int64_t& created, std::int64_t& modified) {
  const int fd = ::open(plat::PathToOs(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct statx sx{};
  const bool ok = ::statx(fd, "", AT_EMPTY_PATH, STATX_MTIME | STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_MTIME);
  ::close(fd);
  if (!ok) return false;
  auto filetime = [](const struct statx_timestamp& t) {
    struct timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.tv_sec);
    ts.tv_nsec = static_cast<long>(t.tv_nsec);
    return metadata::FileTimeOf(ts);
  };
  modified = filetime(sx.stx_mtime);
  created = (sx.stx_mask & STATX_BTIME) ? filetime(sx.stx_btime) : modified;
  return true;
}

// The backup as a second name of the edited file's inode, when the file is still the one loaded
// and nothing else could reach the backup through it: a regular file of our own with no other
// name. Any refusal (another file system, a protected link) leaves the copy to the caller.
bool LinkBackup(const std::string& file, const std::string& backup, const FileIdentity& loaded) {
  char* resolved = ::realpath(file.c_str(), nullptr);
  if (!resolved) return false;
  const std::string real = resolved;
  std::free(resolved);
  auto same = [&loaded](const struct stat& st, nlink_t links) {
    return S_ISREG(st.st_mode) && st.st_nlink == links && st.st_uid == ::geteuid() &&
           static_cast<std::uint64_t>(st.st_dev) == loaded.device &&
           static_cast<std::uint64_t>(st.st_ino) == loaded.inode &&
           static_cast<std::uint64_t>(st.st_size) == loaded.size &&
           static_cast<std::int64_t>(st.st_mtim.tv_sec) == loaded.mtimeSeconds &&
           static_cast<std::int64_t>(st.st_mtim.tv_nsec) == loaded.mtimeNanoseconds;
  };
  struct stat st{};
  if (::lstat(real.c_str(), &st) != 0 || !same(st, 1)) return false;
  if (::link(real.c_str(), backup.c_str()) != 0) return false;
  // The name may have been given to another file between the look and the link.
  struct stat linked{};
  if (::lstat(backup.c_str(), &linked) == 0 && same(linked, 2)) return true;
  ::unlink(backup.c_str());
  return false;
}

// The file created new and written; flushed when `flush`, else only its write-out started, so
// that a later sync finds its blocks placed and joins the commit that is owed anyway.
bool WriteNew(const std::wstring& path, const void* data, std::size_t size, const FileRest* rest, bool flush) {
  const std::string os = plat::PathToOs(path);
  const int fd = ::open(os.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  bool ok = true;
  for (std::size_t left = size; ok && left > 0;) {
    const std::size_t piece = left < kPiece ? left : kPiece;
    std::size_t done = 0;
    while (done < piece) {
      const ssize_t n = ::write(fd, p + done, piece - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ok = done == piece;
    p += done;
    left -= done;
  }
  ok = ok && (!rest || CopyRest(fd, *rest));
  if (ok && flush) ok = ::fsync(fd) == 0;
  if (ok && !flush) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
  if (!ok) ::unlink(os.c_str());
  return ok;
}

}  // namespace

std::wstring BackupFolder() {
  const std::wstring base = plat::LocalAppDataBase();
  if (base.empty()) return std::wstring();
  return base + L"/Pellavo/MetaBackup";
}

std::wstring EnsureBackupFolder() {
  const std::wstring folder = BackupFolder();
  if (folder.empty()) return folder;
  const std::string os = plat::PathToOs(folder);
  struct stat st{};
  // Made once; every later edit finds it with one look.
  if (::lstat(os.c_str(), &st) != 0 && errno == ENOENT) plat::CreateFolders(folder);
  if (::lstat(os.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::wstring();
  if ((st.st_mode & 07777) != 0700 && ::chmod(os.c_str(), 0700) != 0) return std::wstring();
  return folder;
}

bool WriteNewFile(const std::wstring& path, const void* data, std::size_t size) {
  return WriteNewFile(path, data, size, nullptr);
}

bool WriteNewFile(const std::wstring& path, const void* data, std::size_t size, const FileRest* rest) {
  return WriteNew(path, data, size, rest, true);
}

bool WriteBackup(const std::wstring& path, const std::vector<std::uint8_t>& before, const char* operation,
                 const char** why, const FileIdentity* loaded, BackupMade* made, const FileRest* rest) {
  const char* unused = nullptr;
  const char*& word = why ? *why : unused;
  const double now = perf::NowMs();
  const double last = g_lastSweepMs.load();
  if (last == 0 || now - last >= kSweepEveryMs) {
    g_lastSweepMs.store(now > 0 ? now : 1);
    SweepExpiredBackups();
  }
  const std::wstring folder = EnsureBackupFolder();
  if (folder.empty()) return word = "backup-dir-failed", false;
  const std::string stamp = LocalStamp(), leaf = LeafOf(path);
  const std::string folderOs = plat::PathToOs(folder);
  std::wstring backup;
  for (int n = 1; n <= 99 && backup.empty(); ++n) {
    const std::string candidate = folderOs + "/" + BackupName(stamp, n, leaf);
    struct stat st{};
    if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) backup = plat::PathFromOs(candidate);
  }
  if (backup.empty()) return word = "backup-name-failed", false;
  const std::string backupOs = plat::PathToOs(backup);
  const std::uint64_t size = before.size() + (rest ? rest->length : 0);
  const bool linked = loaded && loaded->known && loaded->size == size &&
                      LinkBackup(plat::PathToOs(path), backupOs, *loaded);
  if (!linked) {
    if (!WriteNewFile(backup, before.data(), before.size(), rest)) return word = "backup-write-failed", false;
    metadata::CopyStreams(path, backup, false, "backup");
  }
  std::int64_t created = 0, modified = 0;
  const bool haveTimes = FileTimes(path, created, modified);
  const std::vector<std::uint8_t> record =
      BackupRecord(path, operation, stamp, size, haveTimes, created, modified);
  const std::wstring recordPath = backup + L".xqinfo";
  if (made) {
    if (WriteNew(recordPath, record.data(), record.size(), nullptr, false))
      made->owed.paths.push_back(plat::PathToOs(recordPath));
    made->owed.paths.push_back(folderOs);
  } else {
    WriteNewFile(recordPath, record.data(), record.size());
    metadata::SyncFolderOf(backupOs);
  }
  perf::Log("editmeta", "backup %s %lluB -> %ls", operation ? operation : "", static_cast<unsigned long long>(size),
            backup.c_str());
  if (made) {
    made->path = backupOs;
    made->linked = linked;
  }
  return word = "ok", true;
}

void SettleBackup(BackupMade& made, bool replaced, const std::vector<std::uint8_t>& before,
                  const FileRest* rest) {
  SyncOwed(&made.owed);
  if (!made.linked || made.path.empty()) return;
  if (replaced) {
    const int fd = ::open(made.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_NOW;
    ::futimens(fd, times);
    ::close(fd);
    return;
  }
  // The file stays as it was: the backup gets bytes of its own under the same name.
  const std::string copy = made.path + ".xqtmp";
  ::unlink(copy.c_str());
  const std::wstring wide = plat::PathFromOs(copy);
  bool swapped = WriteNewFile(wide, before.data(), before.size(), rest);
  if (swapped) {
    metadata::CopyStreams(plat::PathFromOs(made.path), wide, false, "backup");
    swapped = ::rename(copy.c_str(), made.path.c_str()) == 0;
  }
  if (swapped) {
    metadata::SyncFolderOf(made.path);
    return;
  }
  ::unlink(copy.c_str());
  ::unlink(made.path.c_str());
  ::unlink((made.path + ".xqinfo").c_str());
}

}  // namespace metadata
