#include "core/base/perf_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/hooks.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"

namespace perf {
namespace {

constexpr std::int64_t kRotateBytes = 0x1400000;   // 20 MiB
constexpr std::int64_t kRetryAfterBytes = 0x100000;  // 1 MiB more after a failed move
constexpr size_t kMessageBytes = 2048;
constexpr size_t kCutAt = 2037;
constexpr char kTruncMarker[] = "\xE2\x80\xA6[trunc]";  // "…[trunc]", 10 bytes

struct LogState {
  std::mutex queueMutex;
  std::mutex sessionMutex;
  std::condition_variable cv;
  std::vector<std::string> queue;
  std::thread writer;
  int fd = -1;      // the log, opened for appending: every write lands at the file's real end
  int lockFd = -1;  // the log folder's lock file, shared by every process that logs there
  bool open = false;
  std::atomic<bool> active{false};
  double sessionStart = 0.0;
  std::wstring component;
  std::wstring logPath;
  std::wstring rotatedPath;
  std::wstring lockPath;
  bool begun = false;
  bool ended = false;
  bool openedBefore = false;
  std::int64_t bytesWritten = 0;
  std::int64_t threshold = kRotateBytes;
};

LogState& State() {
  static LogState* state = new LogState();  // outlives every thread that may still log at exit
  return *state;
}

// Several processes may log into one folder at once. Each keeps a shared lock on byte 0 of
// the folder's lock file while its log is open, so a process that finds nobody else there
// may start the file afresh; byte 1 serialises the rotations. The locks belong to the open
// file description (OFD locks): threads and forks of one process do not step on them.
constexpr off_t kPresenceByte = 0;
constexpr off_t kRotationByte = 1;

bool LockByte(int fd, short type, off_t at, bool wait) {
  if (fd < 0) return false;
  struct flock lk {};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = at;
  lk.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lk) == 0) return true;
    if (errno != EINTR) return false;
  }
}

int OpenLog(const std::wstring& path, bool truncate) {
  return ::open(plat::WideToUtf8(path).c_str(),
                O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0), 0644);
}

std::int64_t SizeOf(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// True when the path still names the file the descriptor has open.
bool StillAtPath(int fd, const std::wstring& path) {
  struct stat mine {}, there {};
  return fd >= 0 && ::fstat(fd, &mine) == 0 && ::stat(plat::WideToUtf8(path).c_str(), &there) == 0 &&
         mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// One write of the whole text (the kernel appends it in one piece); false when it failed.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Another process rotated the log: this one's descriptor names perf.old now. The lines
// written there meanwhile stay in perf.old; the next ones go to the new perf.log.
void FollowRotation(LogState& s) {
  if (StillAtPath(s.fd, s.logPath)) return;
  const int reopened = OpenLog(s.logPath, false);
  if (reopened < 0) return;  // keep writing where we are rather than lose the lines
  ::close(s.fd);
  s.fd = reopened;
  s.bytesWritten = SizeOf(s.fd);
  s.threshold = std::max<std::int64_t>(kRotateBytes, s.bytesWritten + kRetryAfterBytes);
}

void Queue(LogState& s, std::string line) {
  std::lock_guard<std::mutex> lock(s.queueMutex);
  if (!s.open) return;
  s.queue.push_back(std::move(line));
  s.cv.notify_one();
}

void Rotate(LogState& s) {
  // Under the rotation lock only one process moves the log; one that finds it moved
  // already by another follows it instead of moving the fresh file over the old one.
  const bool locked = LockByte(s.lockFd, F_WRLCK, kRotationByte, true);
  bool moved = false;
  if (StillAtPath(s.fd, s.logPath)) {
    moved = std::rename(plat::WideToUtf8(s.logPath).c_str(), plat::WideToUtf8(s.rotatedPath).c_str()) == 0;
    if (moved) {
      const int fresh = OpenLog(s.logPath, false);
      ::close(s.fd);
      s.fd = fresh;
    }
  } else {
    FollowRotation(s);
  }
  if (moved) {
    s.bytesWritten = 0;
    s.threshold = kRotateBytes;
    if (s.fd >= 0) {
      char line[160];
      const int n = std::snprintf(line, sizeof line, "t=%.3f [startup] log rotated moved=1\n", SessionElapsedMs());
      if (n > 0) WriteAll(s.fd, std::string(line, std::min(static_cast<size_t>(n), sizeof line - 1)));
      s.bytesWritten = SizeOf(s.fd);
    }
  } else if (StillAtPath(s.fd, s.logPath) && s.bytesWritten >= s.threshold) {
    s.threshold = s.bytesWritten + kRetryAfterBytes;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "t=%.3f [startup] log rotated moved=0\n", SessionElapsedMs());
    if (n > 0) WriteAll(s.fd, std::string(line, std::min(static_cast<size_t>(n), sizeof line - 1)));
    s.bytesWritten = SizeOf(s.fd);
  }
  if (locked) LockByte(s.lockFd, F_UNLCK, kRotationByte, false);
}

void WriterMain() {
  LogState& s = State();
  {
    char line[96];
    const int n = std::snprintf(line, sizeof line, "t=%.3f [startup] perf writer tid=%llu\n", SessionElapsedMs(),
                                static_cast<unsigned long long>(syscall(SYS_gettid)));
    if (n > 0) Queue(s, std::string(line, std::min(static_cast<size_t>(n), sizeof line - 1)));
  }
  for (;;) {
    std::vector<std::string> batch;
    {
      std::unique_lock<std::mutex> lock(s.queueMutex);
      s.cv.wait(lock, [&] { return !s.open || !s.queue.empty(); });
      batch.swap(s.queue);
      if (!s.open && batch.empty()) return;
    }
    if (s.fd < 0) continue;  // a failed reopen: lines are dropped until the log restarts
    std::string text;
    size_t total = 0;
    for (const std::string& line : batch) total += line.size();
    text.reserve(total);
    for (const std::string& line : batch) text += line;
    FollowRotation(s);
    WriteAll(s.fd, text);
    // The size of the file, not this process's share of it: all writers rotate at 20 MiB.
    s.bytesWritten = SizeOf(s.fd);
    if (s.bytesWritten >= s.threshold) Rotate(s);
  }
}

// Callers hold the session mutex.
void Start(const char* firstLine) {
  LogState& s = State();
  if (s.logPath.empty()) return;
  const auto slash = s.logPath.rfind(L'/');
  if (slash != std::wstring::npos) plat::CreateFolders(s.logPath.substr(0, slash));
  if (s.lockFd < 0)
    s.lockFd = ::open(plat::WideToUtf8(s.lockPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  // The first file of a process starts afresh only when no other process is logging there;
  // otherwise its lines are appended after theirs. Without the lock file nothing is cut.
  const bool alone = !s.openedBefore && LockByte(s.lockFd, F_WRLCK, kPresenceByte, false);
  s.fd = OpenLog(s.logPath, alone);
  LockByte(s.lockFd, F_RDLCK, kPresenceByte, true);  // from here on others see us
  if (s.fd < 0) {
    LockByte(s.lockFd, F_UNLCK, kPresenceByte, false);
    return;
  }
  s.bytesWritten = SizeOf(s.fd);
  s.threshold = kRotateBytes;
  s.openedBefore = true;
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.open = true;
    if (firstLine) s.queue.emplace_back(firstLine);
  }
  s.writer = std::thread(WriterMain);
  s.active.store(true, std::memory_order_release);
  s.cv.notify_one();
}

void Stop() {
  LogState& s = State();
  s.active.store(false, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    if (!s.open) return;
    s.open = false;
  }
  s.cv.notify_all();
  if (s.writer.joinable()) s.writer.join();
  if (s.fd >= 0) {
    ::close(s.fd);
    s.fd = -1;
  }
  LockByte(s.lockFd, F_UNLCK, kPresenceByte, false);
}

// Replaces each run of CR/LF by one blank unless a blank is already there, then drops trailing blanks.
void FoldLineBreaks(std::string& msg) {
  if (msg.find_first_of("\r\n") == std::string::npos) return;
  std::string out;
  out.reserve(msg.size());
  size_t i = 0;
  while (i < msg.size()) {
    const char c = msg[i];
    if (c != '\r' && c != '\n') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < msg.size() && (msg[end] == '\r' || msg[end] == '\n')) ++end;
    const bool nothingBefore = out.empty();
    const bool blankBefore = !out.empty() && (out.back() == ' ' || out.back() == '\t');
    const bool endsMessage = end == msg.size();
    const bool blankAfter = !endsMessage && (msg[end] == ' ' || msg[end] == '\t');
    if (!nothingBefore && !blankBefore && !endsMessage && !blankAfter) out.push_back(' ');
    i = end;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  msg.swap(out);
}

std::string FormatSessionLine(const char* format) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, format, SessionElapsedMs(),
                              plat::WideToUtf8(State().component).c_str());
  if (n <= 0) return {};
  return std::string(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

}  // namespace

std::int64_t QpcNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double QpcToMs(std::int64_t ticks) {
  // The counter runs in nanoseconds; the frequency is fixed, so there is nothing to read lazily.
  static const double frequency = 1e9;
  return static_cast<double>(ticks) * 1000.0 / frequency;
}

double NowMs() { return QpcToMs(QpcNow()); }

double SessionElapsedMs() { return NowMs() - State().sessionStart; }

bool IsActive() { return State().active.load(std::memory_order_acquire); }

std::wstring LogFolder() {
  const std::wstring base = plat::LocalAppDataBase();
  if (base.empty()) return {};
  return base + L"/Pellavo";
}

bool ReadPerfLogEnv(bool* on) {
  const char* v = vrellcore::HookText(vrellcore::Hook::Perflog);
  if (!v || std::strlen(v) >= 8) return false;
  if (std::strcmp(v, "1") == 0) {
    *on = true;
    return true;
  }
  if (std::strcmp(v, "0") == 0) {
    *on = false;
    return true;
  }
  return false;
}

void BeginSessionWith(bool on) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.sessionMutex);
  if (s.begun) return;
  s.begun = true;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  s.component = L"Pellavo";
  const std::wstring folder = LogFolder();
  if (!folder.empty()) {
    s.logPath = folder + L"/perf.log";
    s.rotatedPath = s.logPath.substr(0, s.logPath.rfind(L'.')) + L".old";
    s.lockPath = s.logPath.substr(0, s.logPath.rfind(L'.')) + L".lock";
  }
  s.sessionStart = NowMs();
  if (on) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, "t=0.000 [startup] session component=%s\n",
                                plat::WideToUtf8(s.component).c_str());
    Start(n > 0 && static_cast<size_t>(n) < sizeof line ? line : nullptr);
  }
}

void EndSession() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.sessionMutex);
  s.ended = true;
  Stop();
}

void ApplyDiagLogSwitch(bool on) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.sessionMutex);
  bool envOn = false;
  if (ReadPerfLogEnv(&envOn)) return;
  if (!s.begun || s.ended) return;
  bool open;
  {
    std::lock_guard<std::mutex> q(s.queueMutex);
    open = s.open;
  }
  if (on && !open) {
    const std::string line = FormatSessionLine("t=%.3f [startup] session component=%s (diag log on)\n");
    Start(line.empty() ? nullptr : line.c_str());
  } else if (!on && open) {
    Log("startup", "diag log off (user)");
    Stop();
  }
}

void LogV(const char* tag, const char* format, va_list args) {
  LogState& s = State();
  if (!s.active.load(std::memory_order_acquire)) return;

  char buf[kMessageBytes];
  buf[0] = '\0';
  const int needed = std::vsnprintf(buf, sizeof buf, format ? format : "", args);
  size_t length = std::strlen(buf);
  if (needed >= static_cast<int>(kMessageBytes)) {
    size_t cut = std::min(length, kCutAt);
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(buf[cut]) & 0xC0) == 0x80; ++back) --cut;
    std::memcpy(buf + cut, kTruncMarker, sizeof kTruncMarker);  // copies the terminating NUL too
    length = cut + sizeof kTruncMarker - 1;
  }
  std::string message(buf, length);
  FoldLineBreaks(message);

  char prefix[128];
  const int p = std::snprintf(prefix, sizeof prefix, "t=%.3f [%s] ", NowMs() - s.sessionStart, tag ? tag : "?");
  if (p <= 0) return;
  std::string line;
  line.reserve(static_cast<size_t>(p) + message.size() + 1);
  line.append(prefix, std::min(static_cast<size_t>(p), sizeof prefix - 1));
  line += message;
  line += '\n';
  Queue(s, std::move(line));
}

void Log(const char* tag, const char* format, ...) {
  if (!State().active.load(std::memory_order_acquire)) return;
  va_list args;
  va_start(args, format);
  LogV(tag, format, args);
  va_end(args);
}

ScopeTimer::~ScopeTimer() { Log(tag, "%s %.3fms", label ? label : "", NowMs() - startMs); }

}  // namespace perf
