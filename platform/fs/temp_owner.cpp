#include "platform/fs/temp_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"

namespace plat {
namespace {

std::mutex g_lock;
int g_record = -1;       // this process's record, locked
pid_t g_recordPid = 0;   // the process that opened it (a forked child opens its own)

std::string RecordFolder() {
  const std::wstring root = PrivateRuntimeDir();
  if (root.empty()) return {};
  const std::string dir = WideToUtf8(root) + "/temps";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  return dir;
}

// A new record, locked; the lock is kept only when the name still is the locked file, since a
// sweeper may have taken an empty record for a dead one between its creation and the lock.
int OpenRecord() {
  const std::string dir = RecordFolder();
  if (dir.empty()) return -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) random ^= static_cast<std::uint64_t>(time(nullptr));
    char name[64];
    std::snprintf(name, sizeof name, "/%ld-%016" PRIx64, static_cast<long>(getpid()), random);
    const std::string path = dir + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    struct stat held{}, named{};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return fd;
    close(fd);
  }
  return -1;
}

bool WriteWhole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Entries are "<device> <inode> <length>:<path bytes>\n": a Linux name may hold a newline.
int RemoveNoted(const std::string& text) {
  int removed = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    unsigned long long dev = 0, ino = 0;
    std::size_t length = 0;
    int used = 0;
    if (std::sscanf(text.c_str() + at, "%llu %llu %zu:%n", &dev, &ino, &length, &used) != 3 || used <= 0) break;
    at += static_cast<std::size_t>(used);
    if (length == 0 || length > text.size() - at) break;
    const std::string path = text.substr(at, length);
    at += length + 1;
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino &&
        unlink(path.c_str()) == 0)
      ++removed;
  }
  return removed;
}

}  // namespace

bool NoteTempFile(const std::wstring& path) {
  const std::string os = WideToUtf8(path);
  struct stat st{};
  if (lstat(os.c_str(), &st) != 0) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_record < 0 || g_recordPid != getpid()) {
    // A forked child shares its parent's lock; it closes its copy and takes its own.
    if (g_record >= 0) close(g_record);
    g_record = OpenRecord();
    g_recordPid = getpid();
  }
  if (g_record < 0) return false;
  char head[64];
  std::snprintf(head, sizeof head, "%llu %llu %zu:", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), os.size());
  return WriteWhole(g_record, head + os + "\n");
}

TempSweepStats SweepDeadTempFiles() {
  TempSweepStats stats;
  const std::string dir = RecordFolder();
  if (dir.empty()) return stats;
  DIR* d = opendir(dir.c_str());
  if (!d) return stats;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string path = dir + "/" + e->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st{};
    // A living owner holds its record's lock (this process's own record included).
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    stats.removed += RemoveNoted(text);
    unlink(path.c_str());
    ++stats.records;
    close(fd);
  }
  closedir(d);
  return stats;
}

}  // namespace plat
