/*
 * Turns a fatal signal into a report file and one log line, then lets the process die of that
 * signal. Install gathers ahead of time what the handler needs (folder, UTC offset, a primed
 * unwinder, an alternate stack) and only then takes the signals. In Handler the first thread to
 * arrive claims the crash, takes one time stamp, writes the report and then the log line, and sets
 * a done flag that other crashing threads wait for. All of this works in the static state g
 * without a lock, because only the claiming thread formats into its buffers.
 */
#include "editor/base/editor_crash.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/base/editor_log.h"
#include "platform/text/text.h"

namespace editorcrash {
namespace {

// The position in this list is also the index into g.previous, so Install and Uninstall must walk
// it in the same order.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr std::size_t kAltStackBytes = 65536;
constexpr int kFrames = 64;

// Static storage of the handler: it formats into these and allocates nothing.
struct State {
  bool installed = false;
  char folder[1024] = {};
  long utcOffset = 0;  // seconds east of UTC, taken at install
  struct sigaction previous[kSignalCount] = {};
  // Set to 1 by the first crash and not reset, so a process writes at most one report.
  std::atomic<int> firstCrash{0};
  // Kernel thread id of the reporting thread; 0 until it is stored, which matches no real thread,
  // so a thread that crashes in that gap still waits.
  std::atomic<long> crashThread{0};
  std::atomic<int> done{0};
  char path[1200] = {};
  char line[2048] = {};
  char text[512] = {};
  void* frames[kFrames] = {};
  char copy[4096] = {};
};

State g;

// Non-null once this thread has registered its alternate stack. The kernel keeps using the block,
// so it must not be freed while it is registered.
thread_local void* t_altStack = nullptr;

// A small appender over a fixed buffer: text, decimal and hexadecimal numbers.
struct Out {
  char* buf;
  std::size_t cap;
  std::size_t len = 0;
  // Text that does not fit is cut silently. One byte is kept for the terminator, so a buffer of 4
  // holds 3 characters; cap must be at least 1.
  void Text(const char* s) {
    while (*s && len + 1 < cap) buf[len++] = *s++;
    buf[len] = 0;
  }
  // Digits come out lowest first into tmp and are copied back reversed. Dec(7, 2) stores '7', pads
  // with '0' and yields "07"; the do-while makes 0 print as "0". A 64-bit value has at most 20
  // digits, so tmp is large enough.
  void Dec(unsigned long long v, int width = 0) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v && n < 24);
    while (n < width && n < 24) tmp[n++] = '0';
    while (n > 0 && len + 1 < cap) buf[len++] = tmp[--n];
    buf[len] = 0;
  }
  // Prints exactly the given number of digits, highest first, and drops higher bits: Hex(0x1A, 4)
  // gives "001A".
  void Hex(unsigned long long v, int digits) {
    for (int i = digits - 1; i >= 0 && len + 1 < cap; --i) buf[len++] = "0123456789ABCDEF"[(v >> (i * 4)) & 0xF];
    buf[len] = 0;
  }
};

void WriteAll(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, bytes, n);
    // A signal that interrupts the write before any byte went out is no failure, so the same bytes
    // are tried again. A short write goes on from where it stopped, and any other error ends the
    // loop, which would otherwise spin on a full disk.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
  // Shifts the origin to 1 March of year 0. With years that start in March the leap day is the
  // last day of a year, so month lengths follow one formula. Day 0 becomes 719468: era 4, day
  // 135080 of the era, year 369 of it, day 306 of that year, mp 10, hence 1 January 1970.
  z += 719468;
  // Division truncates toward zero, so a negative day count is moved down first to land in the
  // earlier 400-year era.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so the civil year is one higher
  // for them.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

struct Stamp {
  int year;
  unsigned month, day, hour, minute, second, milli;
};

// Local time from the clock and the offset taken at install (localtime is no signal-safe call).
Stamp Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  const long long local = static_cast<long long>(ts.tv_sec) + g.utcOffset;
  long long days = local / 86400;
  long long rest = local % 86400;
  // A time before 1970 leaves a negative remainder. With local = -3600, days is 0 and rest is
  // -3600; this turns them into day -1 and 82800 seconds, which is 23:00 of the day before.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  Stamp s{};
  CivilFromDays(days, s.year, s.month, s.day);
  s.hour = static_cast<unsigned>(rest / 3600);
  s.minute = static_cast<unsigned>(rest / 60 % 60);
  s.second = static_cast<unsigned>(rest % 60);
  s.milli = static_cast<unsigned>(ts.tv_nsec / 1000000);
  return s;
}

void CopyMaps(int fd) {
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  for (;;) {
    // The file is copied piecewise through the static buffer, so its length does not matter and
    // the alternate stack is not burdened with it.
    const ssize_t n = read(maps, g.copy, sizeof g.copy);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAll(fd, g.copy, static_cast<std::size_t>(n));
  }
  close(maps);
}

// Writes the report; 0 on success, else the errno of the failed step.
int WriteReport(int sig, const siginfo_t* info, long thread, const Stamp& s) {
  // The date and time fields have fixed widths, so sorting report names as text also sorts them by
  // time, which PruneReports relies on. Hour 9, minute 5 must read "0905", not "95". The path
  // stays in g.path for LogLine.
  Out p{g.path, sizeof g.path};
  p.Text(g.folder);
  p.Text("/PellavoEditor_");
  p.Dec(static_cast<unsigned long long>(s.year), 4);
  p.Dec(s.month, 2);
  p.Dec(s.day, 2);
  p.Text("_");
  p.Dec(s.hour, 2);
  p.Dec(s.minute, 2);
  p.Dec(s.second, 2);
  p.Text("_");
  p.Dec(static_cast<unsigned long long>(getpid()));
  p.Text(".crash");
  // O_EXCL makes an existing file of that name an error instead of overwriting it, O_NOFOLLOW
  // refuses a symbolic link, and mode 0600 leaves the report readable to its owner only.
  const int fd = open(g.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Zero means success to the caller, so a failure must never return 0 even if errno is unset.
  if (fd < 0) return errno ? errno : EIO;
  Out t{g.text, sizeof g.text};
  t.Text("PellavoEditor crash report\ncode=0x");
  t.Hex(CodeOfSignal(sig), 8);
  t.Text(" sig=");
  t.Dec(static_cast<unsigned long long>(sig));
  t.Text(" si_code=");
  // si_code can be negative, as for a signal raised by the process itself. Going through unsigned
  // keeps it to 32 bits: -6 prints as 4294967290.
  t.Dec(static_cast<unsigned long long>(static_cast<unsigned>(info ? info->si_code : 0)));
  t.Text(" addr=0x");
  t.Hex(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16);
  t.Text("\npid=");
  t.Dec(static_cast<unsigned long long>(getpid()));
  t.Text(" thread=");
  t.Dec(static_cast<unsigned long long>(thread));
  t.Text("\ntime=");
  t.Dec(static_cast<unsigned long long>(s.year), 4);
  t.Text("-");
  t.Dec(s.month, 2);
  t.Text("-");
  t.Dec(s.day, 2);
  t.Text(" ");
  t.Dec(s.hour, 2);
  t.Text(":");
  t.Dec(s.minute, 2);
  t.Text(":");
  t.Dec(s.second, 2);
  t.Text(".");
  t.Dec(s.milli, 3);
  t.Text("\n\nbacktrace:\n");
  // The header goes out before the stack is walked, so it is already in the file if unwinding a
  // damaged stack faults.
  WriteAll(fd, g.text, t.len);
  const int frames = backtrace(g.frames, kFrames);
  // Writes straight to the descriptor, whereas backtrace_symbols would allocate memory.
  backtrace_symbols_fd(g.frames, frames, fd);
  static const char kMaps[] = "\nmaps:\n";
  WriteAll(fd, kMaps, sizeof kMaps - 1);
  CopyMaps(fd);
  close(fd);
  return 0;
}

void LogLine(int sig, const siginfo_t* info, long thread, const Stamp& s, int error) {
  Out l{g.line, sizeof g.line};
  l.Dec(static_cast<unsigned long long>(s.year), 4);
  l.Text("-");
  l.Dec(s.month, 2);
  l.Text("-");
  l.Dec(s.day, 2);
  l.Text(" ");
  l.Dec(s.hour, 2);
  l.Text(":");
  l.Dec(s.minute, 2);
  l.Text(":");
  l.Dec(s.second, 2);
  l.Text(".");
  l.Dec(s.milli, 3);
  l.Text(" | [Crash] code=0x");
  l.Hex(CodeOfSignal(sig), 8);
  l.Text(" sig=");
  l.Dec(static_cast<unsigned long long>(sig));
  l.Text(" addr=");
  l.Hex(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16);
  l.Text(" thread=");
  l.Dec(static_cast<unsigned long long>(thread));
  l.Text(" dumper=");
  l.Dec(static_cast<unsigned long long>(thread));
  // g.path was filled by WriteReport, so that must have run first; on failure the line carries the
  // errno in place of the path.
  if (error == 0) {
    l.Text(" dump=");
    l.Text(g.path);
  } else {
    l.Text(" dump=\xEC\x8B\xA4\xED\x8C\xA8 err=");  // "실패"
    l.Dec(static_cast<unsigned long long>(error));
  }
  // Keeps room for CR, LF and the terminator even when the text filled the buffer: at 2047
  // characters the length falls back to 2045, and the line still ends properly.
  if (l.len + 3 > sizeof g.line) l.len = sizeof g.line - 3;
  g.line[l.len++] = '\r';
  g.line[l.len++] = '\n';
  g.line[l.len] = 0;
  editorlog::WriteIfLockFree(g.line, l.len);
}

// The process dies of the signal: the default action, the signal raised again (it is blocked
// while the handler runs and arrives as the handler returns).
void DieOf(int sig) {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

void Handler(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const long thread = syscall(SYS_gettid);
  // The exchange lets exactly one thread see 0, even if several crash at the same moment.
  if (g.firstCrash.exchange(1) != 0) {
    // A later crash: the crashing thread dies at once; others wait for the first report.
    if (g.crashThread.load() != thread) {
      // Dying here would end the whole process and cut the first report short. The wait is up to
      // 1500 naps of 10 ms, about 15 seconds, so a stuck reporter cannot hold the process forever.
      // The reporting thread itself skips it, as it would be waiting for its own flag.
      for (int waited = 0; waited < 15000 && !g.done.load(); waited += 10) {
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
      }
    }
    DieOf(sig);
    return;
  }
  g.crashThread.store(thread);
  const Stamp s = Now();
  const int error = WriteReport(sig, info, thread, s);
  LogLine(sig, info, thread, s, error);
  // Set only after the log line, since waiting threads may end the process as soon as they see it.
  g.done.store(1);
  errno = savedErrno;
  DieOf(sig);
}

}  // namespace

unsigned CodeOfSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS: return 0xC0000005u;
    case SIGILL: return 0xC000001Du;
    case SIGFPE: return 0xC0000094u;
    case SIGABRT: return 0xE0524441u;
    default: return 0;
  }
}

int PruneReports(const std::wstring& folder) {
  const std::string dir = plat::PathToOs(folder);
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The prefix has 14 characters and the suffix 6, so a name needs at least 21 to have something
    // between them; the length test also keeps the suffix offset from wrapping.
    if (name.size() <= 20 || name.compare(0, 14, "PellavoEditor_") != 0 ||
        name.compare(name.size() - 6, 6, ".crash") != 0)
      continue;
    struct stat st;
    // lstat does not follow links, so a symbolic link with a matching name is neither counted nor
    // deleted.
    if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  if (names.size() <= static_cast<std::size_t>(kKeptReports)) return 0;
  std::sort(names.begin(), names.end());
  int deleted = 0;
  // Names are sorted oldest first. With 8 reports and 5 to keep, indices 0, 1 and 2 are deleted. A
  // crash after this adds one more, which stays until the next pruning.
  for (std::size_t i = 0; i + kKeptReports < names.size(); ++i) {
    if (unlink((dir + "/" + names[i]).c_str()) == 0) ++deleted;
  }
  return deleted;
}

void PrepareThread() {
  if (t_altStack) return;
  void* stack = std::malloc(kAltStackBytes);
  if (!stack) return;
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = stack;
  ss.ss_size = kAltStackBytes;
  if (sigaltstack(&ss, nullptr) != 0) {
    // The thread is left unmarked on failure, so a later call can try again.
    std::free(stack);
    return;
  }
  t_altStack = stack;
}

void Install() {
  if (g.installed) return;
  const std::wstring folder = editorlog::LogFolder();
  const std::string folderOs = plat::PathToOs(folder);
  // The handler cannot allocate, so a folder that does not fit its fixed buffer, terminator
  // included, means no handler is installed at all.
  if (folder.empty() || folder.size() > 259 || folderOs.size() >= sizeof g.folder) return;
  const int pruned = PruneReports(folder);
  std::memcpy(g.folder, folderOs.c_str(), folderOs.size() + 1);
  // The offset of local time and the unwinder's library are taken now: neither may be
  // looked up inside the handler.
  const time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  g.utcOffset = tm.tm_gmtoff;
  void* prime[4];
  backtrace(prime, 4);
  PrepareThread();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = Handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  // From here on a signal can enter Handler at once, so everything it reads has to be ready before
  // this loop. The former actions are kept for Uninstall.
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &g.previous[i]);
  g.installed = true;
  editorlog::Log(L"[Crash] 덤프 핸들러 설치 — 상한 %d개 · 정리 %d개 · 폴더 %s", kKeptReports, pruned, folder.c_str());
}

void Uninstall() {
  if (!g.installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g.previous[i], nullptr);
  g.installed = false;
}

bool Installed() { return g.installed; }

}  // namespace editorcrash
