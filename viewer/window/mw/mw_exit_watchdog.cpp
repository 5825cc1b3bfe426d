// The exit watchdog: once the main window is destroyed, it ends a process whose archive
// calls stay stuck long after the shutdown should have finished, and a process asked to
// end by a signal or the desktop that is still alive then, unless a write of user data is
// running. A session signal also starts it from the layer's signal thread, so that a
// signal the UI thread never answers (the UI thread itself stuck) ends the process after
// the grace too. On Linux the exit status keeps only the low 8 bits: 0x5851 reads 0x51.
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
#include "viewer/foundation/hooks.h"
#include "viewer/output/user_write_guard.h"
#include "viewer/window/app_window.h"

namespace appwindow {
namespace {

constexpr double kPollMs = 250;
constexpr double kGraceMs = 3000;
constexpr double kJoinGraceMs = 15000;
constexpr double kStuckMs = 3000;
constexpr int kExitCode = 0x5851;

std::atomic<bool> g_armedOnce{false};
std::atomic<bool> g_armed{false};
std::mutex g_watchLock;
bool g_stopRequested = false;
std::atomic<double> g_uiWritesDoneMs{0.0};
// When the main window's destruction armed the watchdog; 0 before.
std::atomic<double> g_windowArmedAtMs{0.0};
// The newest session signal the watchdog was told of, counted as the layer counts them,
// and when it was told.
std::atomic<unsigned> g_signalSeen{0};
std::atomic<double> g_signalSeenAtMs{0.0};
std::once_flag g_threadOnce;
std::atomic<bool> g_threadRunning{false};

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

namespace {

// Ends the process unless a write of user data runs, which defers the end.
void TerminateUnlessWriting(const char* why, double forMs, bool& deferralLogged) {
  exitguard::TerminatePending().exchange(true, std::memory_order_seq_cst);
  const int writes = exitguard::UserWritesInProgress().load(std::memory_order_seq_cst);
  if (writes == 0) {
    perf::Log("exit", "watch %s %.0fms - terminate code=0x5851", why, forMs);
    perf::EndSession();
    _exit(kExitCode);
  }
  exitguard::TerminatePending().exchange(false, std::memory_order_seq_cst);
  if (!deferralLogged) {
    deferralLogged = true;
    perf::Log("exit", "watch deferred (user writes=%d) %s %.0fms", writes, why, forMs);
  }
}

// A session signal the UI thread has not answered for the grace: the UI thread is stuck
// and will never run the session end, so the process ends here.
void CheckUnansweredSignal(double now, bool& deferralLogged) {
  const unsigned seen = g_signalSeen.load();
  if (seen == 0 || plat::SessionSignalsAnswered() >= seen) return;
  const double waited = now - g_signalSeenAtMs.load();
  if (waited < kGraceMs) return;
  TerminateUnlessWriting("session signal unanswered by the ui thread", waited, deferralLogged);
}

}  // namespace

void ExitWatchdogThread(double armedAtMs) {
  bool deferralLogged = false;
  Sleep(kPollMs);
  std::unique_lock<std::mutex> lock(g_watchLock);
  for (;;) {
    if (g_stopRequested) return;
    const double now = perf::NowMs();
    CheckUnansweredSignal(now, deferralLogged);
    // Started by a signal, the window's rules apply once its destruction armed it.
    if (armedAtMs <= 0) armedAtMs = g_windowArmedAtMs.load();
    if (armedAtMs <= 0) {
      lock.unlock();
      Sleep(kPollMs);
      lock.lock();
      continue;
    }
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

namespace {

// One watchdog thread per process, whoever starts it first: the window's destruction
// (armedAtMs, its arming time) or a session signal (0).
bool StartWatchdogThread(double armedAtMs) {
  std::call_once(g_threadOnce, [armedAtMs] {
    std::atexit(ExitWatchdogStop);
    try {
      std::thread(ExitWatchdogThread, armedAtMs).detach();
      g_threadRunning.store(true);
    } catch (const std::system_error& e) {
      perf::Log("exit", "watch spawn FAILED code=%d", e.code().value());
    } catch (...) {
      perf::Log("exit", "watch spawn FAILED code=%d", -1);
    }
  });
  return g_threadRunning.load();
}

}  // namespace

void ArmExitWatchdog(bool framed) {
  if (g_armedOnce.exchange(true)) return;
  perf::Log("exit", "watch armed framed=%d grace=%.0f joinGrace=%.0f stuck=%.0f", framed ? 1 : 0, kGraceMs,
            kJoinGraceMs, kStuckMs);
  const double armedAt = perf::NowMs();
  g_windowArmedAtMs.store(armedAt);
  if (StartWatchdogThread(armedAt)) g_armed.store(true);
}

void NoteSessionSignal() {
  const unsigned raised = plat::SessionSignalsRaised();
  g_signalSeenAtMs.store(perf::NowMs());
  g_signalSeen.store(raised);
  perf::Log("exit", "watch session signal %u (answered %u) grace=%.0f", raised, plat::SessionSignalsAnswered(),
            kGraceMs);
  StartWatchdogThread(0);
}

int ParseExitJoinStall(const char* text) {
  return static_cast<int>(viewerhooks::ParseHoldMs(viewerhooks::Hook::ExitJoinStallMs, text));
}

}  // namespace appwindow
