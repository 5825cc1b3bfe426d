/*
 * Marks the current thread as being inside a decode and, when a fault signal arrives there, logs
 * one line and aborts. Constructing a scope installs the process-wide handlers on first use, gives
 * the thread a signal stack of its own and raises a thread-local marker. The handler reads that
 * marker to tell a guarded fault from a foreign one, which goes to the handler saved at
 * installation. Log path and session start are worked out at installation, so the handler only has
 * to read them.
 */
#include "core/decode/codec_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"

namespace vrellcore {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Runs parallel to kSignals: entry i holds the earlier action for kSignals[i].
struct sigaction g_previous[sizeof(kSignals) / sizeof(kSignals[0])];
double g_sessionStartMs = 0;  // steady-clock milliseconds of the log session's start
char g_logPath[4096] = {0};

struct GuardMarker {
  int depth = 0;
  uint64_t inputBytes = 0;
};
thread_local GuardMarker t_marker;

// An alternate signal stack per decoding thread, so a stack overflow inside a codec
// still reaches the handler.
struct AltStack {
  void* mem = nullptr;
  AltStack() {
    const size_t size = 64 * 1024;
    mem = std::malloc(size);
    if (!mem) return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = size;
    if (sigaltstack(&ss, nullptr) != 0) {
      std::free(mem);
      mem = nullptr;
    }
  }
  ~AltStack() {
    if (!mem) return;
    // Disabled before the free, or the kernel would keep freed memory as this thread's signal
    // stack.
    stack_t ss{};
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
    std::free(mem);
  }
};

size_t Append(char* buf, size_t cap, size_t pos, const char* s) {
  while (*s && pos + 1 < cap) buf[pos++] = *s++;
  return pos;
}

// Digits are collected lowest first, padded with zeros and copied out backwards: 5 in base 10 with
// minDigits 3 gives 005. Like Append, it stops one byte short of cap, leaving room for the closing
// zero.
size_t AppendUnsigned(char* buf, size_t cap, size_t pos, unsigned long long v, unsigned base, int minDigits) {
  char tmp[32];
  int n = 0;
  do {
    const unsigned d = static_cast<unsigned>(v % base);
    tmp[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    v /= base;
  } while (v && n < 32);
  while (n < minDigits && n < 32) tmp[n++] = '0';
  while (n > 0 && pos + 1 < cap) buf[pos++] = tmp[--n];
  return pos;
}

double MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void OnFatalSignal(int sig, siginfo_t* info, void* uctx) {
  if (t_marker.depth > 0) {
    char line[512];
    const size_t n = FormatGuardLine(line, sizeof line, MonotonicMs() - g_sessionStartMs,
                                     static_cast<unsigned long>(sig), t_marker.inputBytes);
    WriteAll(2, line, n);
    if (g_logPath[0] && perf::IsActive()) {
      const int fd = ::open(g_logPath, O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd >= 0) {
        WriteAll(fd, line, n);
        ::close(fd);
      }
    }
    // Resetting the action first keeps a SIGABRT handler installed elsewhere from running.
    signal(SIGABRT, SIG_DFL);
    abort();
  }
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction& prev = g_previous[i];
    if (prev.sa_flags & SA_SIGINFO) {
      if (prev.sa_sigaction) {
        prev.sa_sigaction(sig, info, uctx);
        return;
      }
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
      prev.sa_handler(sig);
      return;
    }
  }
  // Nobody else wanted it: die of the signal as the process would have.
  signal(sig, SIG_DFL);
  // The signal is blocked while its own handler runs, so this one stays pending and ends the
  // process once the handler returns.
  raise(sig);
}

void InstallOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The handler subtracts this from CLOCK_MONOTONIC time, so perf::NowMs has to count on the
    // same clock.
    g_sessionStartMs = perf::NowMs() - perf::SessionElapsedMs();
    // Only ever appended to while the log is on; never created here.
    const std::string path = plat::PathToOs(perf::LogFolder() + L"/perf.log");
    if (path.size() < sizeof g_logPath) std::memcpy(g_logPath, path.c_str(), path.size() + 1);
    // Handlers go in last, once the values they read are set.
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
      struct sigaction sa {};
      sa.sa_sigaction = OnFatalSignal;
      sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&sa.sa_mask);
      sigaction(kSignals[i], &sa, &g_previous[i]);
    }
  });
}

}  // namespace

size_t FormatGuardLine(char* buf, size_t cap, double tMs, unsigned long code, uint64_t inputBytes) {
  if (!buf || cap == 0) return 0;
  size_t p = 0;
  // Rounded to whole microseconds and printed as integers: 1234.5678 ms becomes 1234568, written
  // as 1234.568. Zero or negative times print as 0.000.
  const unsigned long long micro = tMs > 0 ? static_cast<unsigned long long>(tMs * 1000.0 + 0.5) : 0;
  p = Append(buf, cap, p, "t=");
  p = AppendUnsigned(buf, cap, p, micro / 1000, 10, 1);
  p = Append(buf, cap, p, ".");
  p = AppendUnsigned(buf, cap, p, micro % 1000, 10, 3);
  p = Append(buf, cap, p, " [decode] SEH 백스톱 — 디코더 하드폴트 흡수 code=0x");
  p = AppendUnsigned(buf, cap, p, code, 16, 1);
  p = Append(buf, cap, p, " (mem ");
  p = AppendUnsigned(buf, cap, p, inputBytes / 1024, 10, 1);
  p = Append(buf, cap, p, "KB)\n");
  buf[p] = 0;
  return p;
}

// Scopes nest: the outer byte count is saved before it is replaced and returns on destruction.
// With an 800-byte picture decoded inside a 5000-byte document, a fault reports 800 during the
// inner decode and 5000 after it. A scope must end on the thread that made it, as the marker is
// per thread.
CodecGuardScope::CodecGuardScope(uint64_t inputBytes) : savedBytes_(t_marker.inputBytes) {
  InstallOnce();
  thread_local AltStack altStack;
  (void)altStack;
  ++t_marker.depth;
  t_marker.inputBytes = inputBytes;
}

CodecGuardScope::~CodecGuardScope() {
  --t_marker.depth;
  t_marker.inputBytes = savedBytes_;
}

}  // namespace vrellcore
