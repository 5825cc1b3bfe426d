#include "editor/base/editor_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "editor/base/editor_crash.h"
#include "editor/base/editor_settings.h"
#include "editor/base/hooks.h"
#include "editor/base/wide_format.h"
#include "platform/folders/folders.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace editorlog {
namespace {

// The log's state. The lock guards writing, rotation and reopening; the crash handler only
// ever tries it.
struct State {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  std::atomic<bool> enabled{false};
  int fd = -1;
  std::string path;  // as the OS takes it
  std::uint64_t limit = kRotateBytes;
  bool identityValid = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t lastCheckMs = 0;
  // The file's size as last read, plus what this process wrote since.
  std::uint64_t size = 0;
  Counters counters;
};

State g;

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// A folder that is a real folder (not a link) of this user.
bool OwnFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool MakeOwnFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return OwnFolder(path);
}

// Opens the log for appending: never truncates, never follows a link, never blocks on a FIFO,
// and only a regular file counts.
int OpenAppend(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

void RememberIdentity() {
  struct stat st;
  g.identityValid = g.fd >= 0 && fstat(g.fd, &st) == 0;
  if (g.identityValid) {
    g.device = st.st_dev;
    g.inode = st.st_ino;
    g.size = static_cast<std::uint64_t>(st.st_size);
  }
  g.lastCheckMs = NowMs();
}

// path.2 deleted, path.1 moved to path.2, path to path.1; succeeded when the last move did.
bool RotateFiles(const std::string& path) {
  const std::string one = path + ".1", two = path + ".2";
  unlink(two.c_str());
  rename(one.c_str(), two.c_str());
  return rename(path.c_str(), one.c_str()) == 0;
}

// Opens the file at start, under the state's lock.
bool OpenFile() {
  const std::wstring folder = LogFolder();
  if (folder.empty()) return false;
  const std::string path = plat::PathToOs(folder) + "/PellavoEditor.log";
  std::uint64_t limit = kRotateBytes;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kRotateBytes) {
    if (RotateFiles(path)) {
      ++g.counters.rotations;
    } else {
      limit = static_cast<std::uint64_t>(st.st_size) + 1048576;
    }
  }
  const int fd = OpenAppend(path);
  if (fd < 0) return false;
  g.fd = fd;
  g.path = path;
  g.limit = limit;
  RememberIdentity();
  return true;
}

// True when the path no longer names the open file (removed, or replaced by a rotation of
// another process).
bool PathMovedOn() {
  struct stat st;
  if (stat(g.path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return st.st_dev != g.device || st.st_ino != g.inode;
}

// Continues in the file the path names now; false (the old file kept) when it cannot be opened.
bool Reopen() {
  const int fd = OpenAppend(g.path);
  if (fd < 0) return false;
  close(g.fd);
  g.fd = fd;
  g.limit = kRotateBytes;
  RememberIdentity();
  ++g.counters.reopens;
  return true;
}

// The size check fired (the lock is held). A file another process has rotated away already
// is followed, not rotated a second time.
void RotateOrFollow(std::uint64_t size) {
  if (g.identityValid && PathMovedOn() && Reopen()) return;
  close(g.fd);
  g.fd = -1;
  const bool rotated = RotateFiles(g.path);
  if (rotated) ++g.counters.rotations;
  g.fd = OpenAppend(g.path);
  g.limit = rotated ? kRotateBytes : size + 1048576;
  RememberIdentity();
}

// The time prefix "YYYY-MM-DD HH:MM:SS.mmm | " (local time); the calendar part is made once
// a second per thread.
int TimePrefix(wchar_t* out, std::size_t capacity) {
  thread_local time_t cachedSecond = -1;
  thread_local wchar_t cached[24];
  if (capacity < 27) return 0;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != cachedSecond) {
    struct tm tm;
    const time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    std::swprintf(cached, 24, L"%04d-%02d-%02d %02d:%02d:%02d.", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    cachedSecond = ts.tv_sec;
  }
  std::wmemcpy(out, cached, 20);
  const int ms = static_cast<int>(ts.tv_nsec / 1000000);
  out[20] = static_cast<wchar_t>(L'0' + ms / 100);
  out[21] = static_cast<wchar_t>(L'0' + ms / 10 % 10);
  out[22] = static_cast<wchar_t>(L'0' + ms % 10);
  std::wmemcpy(out + 23, L" | ", 3);
  return 26;
}

// The UTF-8 of the line, cut at a character boundary so that CR LF still fits the line's
// bytes; the length written into out (kLineBytes).
std::size_t EncodeLine(const wchar_t* text, std::size_t chars, char* out) {
  std::size_t n = 0;
  const std::size_t limit = kLineBytes - 2;
  for (std::size_t i = 0; i < chars; ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(text[i]);
    char buf[4];
    std::size_t len;
    if (c < 0x80) {
      buf[0] = static_cast<char>(c);
      len = 1;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      buf[0] = static_cast<char>(c - 0xDC00);  // a byte that was not UTF-8, given back as it was
      len = 1;
    } else {
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
      if (c < 0x800) {
        buf[0] = static_cast<char>(0xC0 | c >> 6);
        buf[1] = static_cast<char>(0x80 | (c & 0x3F));
        len = 2;
      } else if (c < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | c >> 12);
        buf[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F));
        len = 3;
      } else {
        buf[0] = static_cast<char>(0xF0 | c >> 18);
        buf[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        buf[3] = static_cast<char>(0x80 | (c & 0x3F));
        len = 4;
      }
    }
    if (n + len > limit) break;
    std::memcpy(out + n, buf, len);
    n += len;
  }
  out[n++] = '\r';
  out[n++] = '\n';
  return n;
}

bool SwitchedOn() {
  // The environment first: it needs no store, and any one switch turns the log on.
  if (editorhooks::HookText(editorhooks::Hook::EditorLog)) return true;
  DWORD value = 0;
  if (editorsettings::ReadDword(L"LogEnabled", value) && value != 0) return true;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, diag = 0, size = sizeof diag;
  const LSTATUS rc = RegQueryValueExW(key, L"DiagLog", nullptr, &type, reinterpret_cast<BYTE*>(&diag), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof diag && diag != 0;
}

}  // namespace

std::wstring LogFolder() {
  const std::wstring base = plat::LocalAppDataBase();
  if (base.empty()) return std::wstring();
  const std::string baseOs = plat::PathToOs(base);
  struct stat st;
  if (stat(baseOs.c_str(), &st) != 0 && !plat::CreateFolders(base)) return std::wstring();
  const std::string pellavo = baseOs + "/Pellavo";
  const std::string editor = pellavo + "/editor";
  if (!MakeOwnFolder(pellavo) || !MakeOwnFolder(editor)) return std::wstring();
  return plat::PathFromOs(editor);
}

void Start() {
  if (g.enabled.load()) return;
  if (!SwitchedOn()) return;
  pthread_mutex_lock(&g.lock);
  const bool opened = g.fd >= 0 || OpenFile();
  if (opened) g.enabled.store(true);
  pthread_mutex_unlock(&g.lock);
  if (!opened) return;
  Log(L"===== PellavoEditor 시작 =====");
  editorcrash::Install();
}

void Log(const wchar_t* format, ...) {
  if (!format || !g.enabled.load(std::memory_order_relaxed)) return;
  wchar_t line[kLineChars];
  int prefix = TimePrefix(line, kLineChars);
  if (prefix < 0) prefix = 0;
  va_list args;
  va_start(args, format);
  const std::size_t body = editorfmt::FormatCut(line + prefix, kLineChars - 2 - static_cast<std::size_t>(prefix), format, args);
  va_end(args);
  char bytes[kLineBytes];
  const std::size_t length = EncodeLine(line, static_cast<std::size_t>(prefix) + body, bytes);

  pthread_mutex_lock(&g.lock);
  if (g.enabled.load() && g.fd >= 0) {
    const ssize_t written = write(g.fd, bytes, length);
    if (written > 0) g.size += static_cast<std::uint64_t>(written);
    // The size is counted from this process's writes and read from the file when it passes
    // the limit and with each identity check (a stat per line would cost as much as the write).
    struct stat st;
    const std::uint64_t now = NowMs();
    const bool checkDue = now - g.lastCheckMs >= 1000;
    if ((g.size > g.limit || checkDue) && fstat(g.fd, &st) == 0) g.size = static_cast<std::uint64_t>(st.st_size);
    if (g.size > g.limit) {
      RotateOrFollow(g.size);
    } else if (checkDue) {
      g.lastCheckMs = now;
      ++g.counters.identityChecks;
      if (g.identityValid && !g.path.empty() && PathMovedOn()) Reopen();
    }
  }
  pthread_mutex_unlock(&g.lock);
}

void Close() {
  if (!g.enabled.load()) return;
  Log(L"===== PellavoEditor 종료 =====");
  pthread_mutex_lock(&g.lock);
  g.enabled.store(false);
  if (g.fd >= 0) close(g.fd);
  g.fd = -1;
  g.path.clear();
  g.identityValid = false;
  g.counters = Counters{};
  pthread_mutex_unlock(&g.lock);
}

bool IsOn() { return g.enabled.load(); }

std::wstring LogPath() {
  pthread_mutex_lock(&g.lock);
  const std::wstring path = g.enabled.load() ? plat::PathFromOs(g.path) : std::wstring();
  pthread_mutex_unlock(&g.lock);
  return path;
}

bool WriteIfLockFree(const char* bytes, std::size_t length) {
  if (!g.enabled.load() || !bytes) return false;
  if (pthread_mutex_trylock(&g.lock) != 0) return false;
  bool ok = false;
  if (g.fd >= 0) ok = write(g.fd, bytes, length) == static_cast<ssize_t>(length);
  pthread_mutex_unlock(&g.lock);
  return ok;
}

Counters GetCounters() {
  pthread_mutex_lock(&g.lock);
  const Counters c = g.counters;
  pthread_mutex_unlock(&g.lock);
  return c;
}

}  // namespace editorlog
