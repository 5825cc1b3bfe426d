// Session end on Linux: SIGTERM, SIGINT and the desktop session's end request become
// WM_QUERYENDSESSION and WM_ENDSESSION for the UI thread's top-level windows, which then
// close through WM_CLOSE. Signals only count themselves and write a byte to two pipes:
// one read on the UI thread from a socket notifier, which runs the session end; one read
// by a thread of the layer's own, which tells a listener (the exit watchdog) of every
// signal the UI thread has not answered yet, so that a stuck UI thread cannot keep the
// process from ending.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/window/window_core.h"

namespace {

int g_pipe[2] = {-1, -1};
int g_watchPipe[2] = {-1, -1};
volatile sig_atomic_t g_lastSignal = 0;
std::atomic<bool> g_sessionEndStarted{false};
// Lock-free, so the handler may count on them.
std::atomic<unsigned> g_signalsRaised{0};
std::atomic<unsigned> g_signalsAnswered{0};
std::atomic<void (*)()> g_listener{nullptr};
static_assert(std::atomic<unsigned>::is_always_lock_free);

void OnSignal(int sig) {
  const int saved = errno;
  g_lastSignal = sig;
  g_signalsRaised.fetch_add(1);
  const char b = static_cast<char>(sig);
  for (int fd : {g_pipe[1], g_watchPipe[1]}) {
    if (fd < 0) continue;
    ssize_t n = ::write(fd, &b, 1);
    (void)n;
  }
  errno = saved;
}

// The layer's signal thread: blocks on its pipe and tells the listener of each signal
// the UI thread has not answered by then.
void WatchSignals() {
  char buf[64];
  for (;;) {
    const ssize_t n = ::read(g_watchPipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (g_signalsAnswered.load() >= g_signalsRaised.load()) continue;
    if (auto* listener = g_listener.load()) listener();
  }
}

std::vector<HWND> TopLevelWindowsOfThisThread() {
  using namespace plat::detail;
  std::vector<HWND> out;
  auto q = CurrentQueueIfAny();
  if (!q) return out;
  std::lock_guard<std::mutex> lock(TableMutex());
  for (auto& obj : AllWindowsLocked()) {
    if (obj->queue == q && !obj->remote && !obj->messageOnly && !(obj->style & WS_CHILD) && !obj->destroying) {
      out.push_back(obj->handle);
    }
  }
  // As the desktop asks its windows from the top of the stacking order down, the shown
  // windows hear of the end before the hidden ones (a program's hidden host window last).
  std::stable_partition(out.begin(), out.end(), [](HWND h) {
    auto obj = LookupLocked(h);
    return obj && obj->visible.load();
  });
  return out;
}

}  // namespace

namespace plat {

bool RunSessionEnd(const char* reason, LPARAM flags) {
  using namespace plat::detail;
  const std::vector<HWND> windows = TopLevelWindowsOfThisThread();
  LayerLog("session", "end requested (%s) windows=%zu", reason, windows.size());
  std::vector<HWND> asked;
  bool refused = false;
  for (HWND h : windows) {
    if (!IsWindow(h)) continue;
    asked.push_back(h);
    if (!SendMessageW(h, WM_QUERYENDSESSION, 0, flags)) {
      refused = true;
      break;
    }
  }
  if (refused) {
    LayerLog("session", "end refused by a window");
    for (HWND h : asked) {
      if (IsWindow(h)) SendMessageW(h, WM_ENDSESSION, FALSE, flags);
    }
    return false;
  }
  g_sessionEndStarted.store(true);
  for (HWND h : windows) {
    if (IsWindow(h)) SendMessageW(h, WM_ENDSESSION, TRUE, flags);
  }
  // Unlike Windows, nothing ends the process for us: the windows close in their orderly
  // way, which ends the message loop.
  for (HWND h : windows) {
    if (IsWindow(h)) PostMessageW(h, WM_CLOSE, 0, 0);
  }
  return true;
}

bool SessionEndStarted() { return g_sessionEndStarted.load(); }
unsigned SessionSignalsRaised() { return g_signalsRaised.load(); }
unsigned SessionSignalsAnswered() { return g_signalsAnswered.load(); }
void SetSessionSignalListener(void (*listener)()) { g_listener.store(listener); }

void InstallSessionEndHandling() {
  static bool installed = false;
  if (installed || !detail::QtGuiThread()) return;
  installed = true;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
      char buf[64];
      int sig = 0;
      ssize_t n;
      while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0) sig = buf[n - 1];
      const unsigned seen = g_signalsRaised.load();
      // A signal has no one to wait for: what follows it is the kill, so the windows may not
      // hold the end up with a question (as a forced end on the platform).
      RunSessionEnd(sig == SIGINT ? "SIGINT" : "SIGTERM", ENDSESSION_CLOSEAPP | ENDSESSION_CRITICAL);
      unsigned answered = g_signalsAnswered.load();
      while (answered < seen && !g_signalsAnswered.compare_exchange_weak(answered, seen)) {
      }
    });
    // The read end blocks (the signal thread waits on it); the write end never does.
    if (::pipe2(g_watchPipe, O_CLOEXEC) == 0) {
      ::fcntl(g_watchPipe[1], F_SETFL, ::fcntl(g_watchPipe[1], F_GETFL) | O_NONBLOCK);
      try {
        std::thread(WatchSignals).detach();
      } catch (...) {
        ::close(g_watchPipe[0]);
        ::close(g_watchPipe[1]);
        g_watchPipe[0] = g_watchPipe[1] = -1;
      }
    }
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager& manager) {
      if (!RunSessionEnd("session")) manager.cancel();
    });
  }
}

}  // namespace plat
