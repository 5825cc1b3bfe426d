// What a SAVED reply costs the editor's thread while the viewer hangs: the reply only enters
// the queue, so each call stays within 50 µs (99th percentile of 2000 calls) although the
// sender thread is stuck in its first attempt. The queue is dropped at the end.
//   build/bin/bench_editor_reply        (exit 1 when over the bound)
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/support/stats.h"
#include "editor/session/session_link.h"

namespace {

std::atomic<bool> g_release{false};

// A viewer window on its own thread that holds every record until released.
LRESULT HungProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_APP) {
    PostQuitMessage(0);
    return 0;
  }
  if (msg != WM_COPYDATA) return DefWindowProcW(hwnd, msg, wParam, lParam);
  while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::atomic<HWND> viewer{nullptr};
  std::thread viewerThread([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HungProc;
    wc.lpszClassName = L"PellavoBenchHungViewer";
    RegisterClassExW(&wc);
    const HWND w = CreateWindowExW(0, L"PellavoBenchHungViewer", L"hung", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                   nullptr);
    viewer = w;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(w);
  });
  while (!viewer.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  SessionLink link;
  link.pep = true;
  link.version = 1;
  link.idValid = true;
  link.replyWindow = reinterpret_cast<std::uintptr_t>(viewer.load());
  link.replyPid = static_cast<std::uint32_t>(getpid());
  const std::wstring path = L"/home/user/Pictures/photo-edit.png";
  // The first reply starts the queue's thread and hangs it in its first attempt.
  link.Reply(nullptr, ReplyKind::Saved, 0, 6000, 4000, 1, 0, nullptr, path);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<double> us;
  us.reserve(2000);
  bool queued = true;
  for (int i = 0; i < 2000; ++i) {
    const auto t0 = benchsupport::Clock::now();
    queued &= link.Reply(nullptr, ReplyKind::Saved, 0, 6000, 4000, static_cast<std::uint32_t>(i + 2), 0, nullptr, path);
    us.push_back(benchsupport::Ms(benchsupport::Clock::now() - t0) * 1000.0);
  }
  const double median = benchsupport::Median(us), p99 = benchsupport::Percentile(us, 0.99);
  const double worst = benchsupport::Percentile(us, 1.0);
  const bool ok = queued && p99 <= 50.0;
  std::printf("reply enqueue (viewer hung) median %.2f us  p99 %.2f us  max %.2f us  (bound p99 50 us) %s\n", median, p99,
              worst, ok ? "ok" : "OVER");
  std::fflush(stdout);
  // The queue is given up on and its replies dropped; then the viewer lets go.
  if (ReplyQueue* q = ReplyQueue::Existing()) q->Drain(100, true);
  g_release = true;
  PostMessageW(viewer.load(), WM_APP, 0, 0);
  viewerThread.join();
  return ok ? 0 : 1;
}
