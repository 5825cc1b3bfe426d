// The exit watchdog: once the main window is destroyed, it ends a process whose archive
// calls stay stuck long after the shutdown should have finished, and a process asked to
// end by a signal or the desktop that is still alive then, unless a write of user data is
// running. A session signal also starts it from the layer's signal thread, so that a
// signal the UI thread never answers (the UI thread itself stuck) ends the process after
// the grace too. On Linux the exit status keeps only the low 8 bits: 0x5851 reads 0x51.
#include <unistd.h>

#include <atomic>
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
#include "viewer/foundation/user_write_guard.h"
#include "viewer/window/app_window.h"

namespace window {
namespace {

constexpr double kPollMs = 250;
constexpr double kGraceMs = 3000;
constexpr double kJoinGraceMs = 15000;
constexpr double kStuckMs = 3000;
constexpr int kExitCode = 0x5851;

std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Sleep(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(ms * 1000))); }

// The watchdog of this process: whether it was armed, the stop asked at exit, when the UI
// thread's writes ended, when the window's destruction armed it, the newest session signal
// it was told of, and its one thread. The layer's signal thread, the UI thread and the
// watchdog's own thread reach it, so what they share is atomic or under `lock`.
class ExitWatchdog {
 public:
  void Arm(bool framed);
  void NoteSessionSignal();
  void NoteUiWritesDone() { uiWritesDoneMs_.store(perf::NowMs()); }
  bool Armed() const { return armed_.load(); }
  void Stop() {
    std::lock_guard<std::mutex> lock(lock_);
    stopRequested_ = true;
  }
  void Run(double armedAtMs);

 private:
  bool StartThread(double armedAtMs);
  void CheckUnansweredSignal(double now, bool& deferralLogged);

  std::atomic<bool> armedOnce_{false};
  std::atomic<bool> armed_{false};
  std::mutex lock_;
  bool stopRequested_ = false;  // under lock_
  std::atomic<double> uiWritesDoneMs_{0.0};
  // When the main window's destruction armed the watchdog; 0 before.
  std::atomic<double> windowArmedAtMs_{0.0};
  // The newest session signal the watchdog was told of, counted as the layer counts them,
  // and when it was told.
  std::atomic<unsigned> signalSeen_{0};
  std::atomic<double> signalSeenAtMs_{0.0};
  std::once_flag threadOnce_;
  std::atomic<bool> threadRunning_{false};
};

// The one instance, never destroyed: its detached thread and the signal thread may still
// read it while the process runs its exit handlers.
ExitWatchdog& Watchdog() {
  static ExitWatchdog* const watchdog = new ExitWatchdog;
  return *watchdog;
}

}  // namespace

bool ExitWatchdogArmed() { return Watchdog().Armed(); }

void NoteUiWritesDone() { Watchdog().NoteUiWritesDone(); }

void ExitWatchdogStop() { Watchdog().Stop(); }

namespace {

// Ends the process unless a write of user data runs, which defers the end.
void TerminateUnlessWriting(const char* why, double forMs, bool& deferralLogged) {
  foundation::TerminatePending().exchange(true, std::memory_order_seq_cst);
  const int writes = foundation::UserWritesInProgress().load(std::memory_order_seq_cst);
  if (writes == 0) {
    perf::Log("exit", "watch %s %.0fms - terminate code=0x5851", why, forMs);
    perf::EndSession();
    _exit(kExitCode);
  }
  foundation::TerminatePending().exchange(false, std::memory_order_seq_cst);
  if (!deferralLogged) {
    deferralLogged = true;
    perf::Log("exit", "watch deferred (user writes=%d) %s %.0fms", writes, why, forMs);
  }
}

// A session signal the UI thread has not answered for the grace: the UI thread is stuck
// and will never run the session end, so the process ends here.
void ExitWatchdog::CheckUnansweredSignal(double now, bool& deferralLogged) {
  const unsigned seen = signalSeen_.load();
  if (seen == 0 || plat::SessionSignalsAnswered() >= seen) return;
  const double waited = now - signalSeenAtMs_.load();
  if (waited < kGraceMs) return;
  TerminateUnlessWriting("session signal unanswered by the ui thread", waited, deferralLogged);
}

void ExitWatchdog::Run(double armedAtMs) {
  bool deferralLogged = false;
  Sleep(kPollMs);
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    if (stopRequested_) return;
    const double now = perf::NowMs();
    CheckUnansweredSignal(now, deferralLogged);
    // Started by a signal, the window's rules apply once its destruction armed it.
    if (armedAtMs <= 0) armedAtMs = windowArmedAtMs_.load();
    if (armedAtMs <= 0) {
      lock.unlock();
      Sleep(kPollMs);
      lock.lock();
      continue;
    }
    const double writesDone = uiWritesDoneMs_.load();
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
      foundation::TerminatePending().exchange(true, std::memory_order_seq_cst);
      const int writes = foundation::UserWritesInProgress().load(std::memory_order_seq_cst);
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
      foundation::TerminatePending().exchange(false, std::memory_order_seq_cst);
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

// One watchdog thread per process, whoever starts it first: the window's destruction
// (armedAtMs, its arming time) or a session signal (0).
bool ExitWatchdog::StartThread(double armedAtMs) {
  std::call_once(threadOnce_, [this, armedAtMs] {
    std::atexit(ExitWatchdogStop);
    try {
      std::thread(ExitWatchdogThread, armedAtMs).detach();
      threadRunning_.store(true);
    } catch (const std::system_error& e) {
      perf::Log("exit", "watch spawn FAILED code=%d", e.code().value());
    } catch (...) {
      perf::Log("exit", "watch spawn FAILED code=%d", -1);
    }
  });
  return threadRunning_.load();
}

void ExitWatchdog::Arm(bool framed) {
  if (armedOnce_.exchange(true)) return;
  perf::Log("exit", "watch armed framed=%d grace=%.0f joinGrace=%.0f stuck=%.0f", framed ? 1 : 0, kGraceMs,
            kJoinGraceMs, kStuckMs);
  const double armedAt = perf::NowMs();
  windowArmedAtMs_.store(armedAt);
  if (StartThread(armedAt)) armed_.store(true);
}

void ExitWatchdog::NoteSessionSignal() {
  const unsigned raised = plat::SessionSignalsRaised();
  signalSeenAtMs_.store(perf::NowMs());
  signalSeen_.store(raised);
  perf::Log("exit", "watch session signal %u (answered %u) grace=%.0f", raised, plat::SessionSignalsAnswered(),
            kGraceMs);
  StartThread(0);
}

}  // namespace

void ExitWatchdogThread(double armedAtMs) { Watchdog().Run(armedAtMs); }

void ArmExitWatchdog(bool framed) { Watchdog().Arm(framed); }

void NoteSessionSignal() { Watchdog().NoteSessionSignal(); }

int ParseExitJoinStall(const char* text) {
  return static_cast<int>(foundation::ParseHoldMs(foundation::Hook::ExitJoinStallMs, text));
}

}  // namespace window
