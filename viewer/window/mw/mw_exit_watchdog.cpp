// The exit watchdog: once the main window is destroyed, it ends a process whose archive
// calls stay stuck long after the shutdown should have finished, and a process asked to
// end by a signal or the desktop that is still alive then, unless a write of user data is
// running. On Linux the exit status keeps only the low 8 bits: 0x5851 reads 0x51.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/archive/backend.h"
#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/output/user_write_guard.h"
#include "viewer/window/app_window.h"

namespace appwindow {
namespace {

constexpr double kPollMs = 250;
constexpr double kGraceMs = 3000;
constexpr double kJoinGraceMs = 15000;
constexpr double kStuckMs = 3000;
constexpr int kExitCode = 0x5851;

bool g_armedOnce = false;
std::atomic<bool> g_armed{false};
std::mutex g_watchLock;
bool g_stopRequested = false;
std::atomic<double> g_uiWritesDoneMs{0.0};

std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Sleep(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(ms * 1000))); }

}  // namespace

bool ExitWatchdogArmed() { return g_armed.load(); }

void NoteUiWritesDone() { g_uiWritesDoneMs.store(perf::NowMs()); }

void ExitWatchdogStop() {
  std::lock_guard<std::mutex> lock(g_watchLock);
  g_stopRequested = true;
}

void ExitWatchdogThread(double armedAtMs) {
  bool deferralLogged = false;
  Sleep(kPollMs);
  std::unique_lock<std::mutex> lock(g_watchLock);
  for (;;) {
    if (g_stopRequested) return;
    const double now = perf::NowMs();
    const double writesDone = g_uiWritesDoneMs.load();
    const int phase = writesDone > 0 ? 2 : 1;
    const bool late = phase == 2 ? now - writesDone >= kGraceMs : now - armedAtMs >= kJoinGraceMs;
    int pending = 0;
    std::int64_t oldest = 0;
    for (auto& slot : vrellarc::detail::InFlightCalls) {
      const std::int64_t stamp = slot.load(std::memory_order_relaxed);
      if (stamp == 0) continue;
      ++pending;
      if (oldest == 0 || stamp < oldest) oldest = stamp;
    }
    const std::int64_t micros = SteadyMicros();
    const double oldestMs = oldest != 0 && oldest < micros ? static_cast<double>(micros - oldest) / 1000.0 : 0.0;
    const unsigned overflow = vrellarc::detail::InFlightOverflow.load();
    // Asked to end by a signal or the desktop, the process must not outlive the grace
    // whatever its workers are stuck in, an archive call or not.
    const bool sessionEnd = plat::SessionEndStarted();
    if (late && (oldestMs >= kStuckMs || sessionEnd)) {
      exitguard::TerminatePending().exchange(true, std::memory_order_seq_cst);
      const int writes = exitguard::UserWritesInProgress().load(std::memory_order_seq_cst);
      if (writes == 0) {
        if (oldestMs >= kStuckMs) {
          perf::Log("exit",
                    "watch stuck backend call %.0fms pending=%d overflow=%d phase=%d after=%.0fms - terminate "
                    "code=0x5851",
                    oldestMs, pending, static_cast<int>(overflow), phase, now - armedAtMs);
        } else {
          perf::Log("exit", "watch session end overdue pending=%d phase=%d after=%.0fms - terminate code=0x5851",
                    pending, phase, now - armedAtMs);
        }
        perf::EndSession();
        _exit(kExitCode);
      }
      exitguard::TerminatePending().exchange(false, std::memory_order_seq_cst);
      if (!deferralLogged) {
        deferralLogged = true;
        perf::Log("exit", "watch deferred (user writes=%d) oldest=%.0fms pending=%d phase=%d after=%.0fms", writes,
                  oldestMs, pending, phase, now - armedAtMs);
      }
    }
    lock.unlock();
    Sleep(kPollMs);
    lock.lock();
  }
}

void ArmExitWatchdog(bool framed) {
  if (g_armedOnce) return;
  g_armedOnce = true;
  std::atexit(ExitWatchdogStop);
  perf::Log("exit", "watch armed framed=%d grace=%.0f joinGrace=%.0f stuck=%.0f", framed ? 1 : 0, kGraceMs,
            kJoinGraceMs, kStuckMs);
  const double armedAt = perf::NowMs();
  try {
    std::thread(ExitWatchdogThread, armedAt).detach();
  } catch (const std::system_error& e) {
    perf::Log("exit", "watch spawn FAILED code=%d", e.code().value());
    return;
  } catch (...) {
    perf::Log("exit", "watch spawn FAILED code=%d", -1);
    return;
  }
  g_armed.store(true);
}

int ParseExitJoinStall(const char* text) {
  if (!text) return 0;
  const size_t n = std::strlen(text);
  if (n < 1 || n > 15) return 0;
  long long value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return value >= 1 && value <= 600000 ? static_cast<int>(value) : 0;
}

}  // namespace appwindow
