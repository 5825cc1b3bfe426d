// Session end on Linux: SIGTERM, SIGINT and the desktop session's end request become
// WM_QUERYENDSESSION and WM_ENDSESSION for the UI thread's top-level windows, which then
// close through WM_CLOSE. Signals only write a byte to a pipe; everything else happens
// on the UI thread from a socket notifier.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

#include "platform/window/window_core.h"

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_lastSignal = 0;
std::atomic<bool> g_sessionEndStarted{false};

void OnSignal(int sig) {
  const int saved = errno;
  g_lastSignal = sig;
  const char b = static_cast<char>(sig);
  if (g_pipe[1] >= 0) {
    ssize_t n = ::write(g_pipe[1], &b, 1);
    (void)n;
  }
  errno = saved;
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
  return out;
}

}  // namespace

namespace plat {

bool RunSessionEnd(const char* reason) {
  using namespace plat::detail;
  const std::vector<HWND> windows = TopLevelWindowsOfThisThread();
  LayerLog("session", "end requested (%s) windows=%zu", reason, windows.size());
  std::vector<HWND> asked;
  bool refused = false;
  for (HWND h : windows) {
    if (!IsWindow(h)) continue;
    asked.push_back(h);
    if (!SendMessageW(h, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP)) {
      refused = true;
      break;
    }
  }
  if (refused) {
    LayerLog("session", "end refused by a window");
    for (HWND h : asked) {
      if (IsWindow(h)) SendMessageW(h, WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP);
    }
    return false;
  }
  g_sessionEndStarted.store(true);
  for (HWND h : windows) {
    if (IsWindow(h)) SendMessageW(h, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
  }
  // Unlike Windows, nothing ends the process for us: the windows close in their orderly
  // way, which ends the message loop.
  for (HWND h : windows) {
    if (IsWindow(h)) PostMessageW(h, WM_CLOSE, 0, 0);
  }
  return true;
}

bool SessionEndStarted() { return g_sessionEndStarted.load(); }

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
      RunSessionEnd(sig == SIGINT ? "SIGINT" : "SIGTERM");
    });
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
