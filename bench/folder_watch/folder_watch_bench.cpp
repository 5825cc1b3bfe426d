// folder_watch_bench [RENAMES]
//
// Watches a fresh folder with the folder watcher and renames one picture RENAMES times
// (default 200); for each rename, the time from the rename to the dispatch of the
// watcher's notice in the window, then the take. Prints the median, the 95th percentile
// and the largest latency.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/filelist/folder_watcher.h"

namespace {

using Clock = std::chrono::steady_clock;
int g_notices = 0;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == filelist::FolderWatcher::kNoticeMessage) {
    ++g_notices;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool PumpUntil(int notices, Clock::time_point limit) {
  MSG msg{};
  while (Clock::now() < limit) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (g_notices >= notices) return true;
    }
    std::this_thread::yield();
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int renames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  static int qargc = 1;
  static char name[] = "folder_watch_bench";
  static char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  char tmpl[] = "/tmp/pellavo-watch-bench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"FolderWatchBench";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  filelist::FolderWatcher watcher;
  watcher.Start(hwnd, plat::PathFromOs(dir), false);
  std::string cur = dir + "/p0.jpg";
  if (FILE* f = std::fopen(cur.c_str(), "wb")) std::fclose(f);
  // The watch is armed once the creation above is seen.
  for (int i = 0; i < 500 && g_notices == 0; ++i) {
    PumpUntil(1, Clock::now() + std::chrono::milliseconds(10));
    if (g_notices == 0) {
      std::remove(cur.c_str());
      if (FILE* f = std::fopen(cur.c_str(), "wb")) std::fclose(f);
    }
  }
  // Let the probe's last records arrive, then start from an empty take.
  PumpUntil(1 << 30, Clock::now() + std::chrono::milliseconds(100));
  watcher.TakeChanges();
  std::vector<double> ms;
  int missed = 0;
  for (int i = 1; i <= renames; ++i) {
    const std::string next = dir + "/p" + std::to_string(i) + ".jpg";
    const int want = g_notices + 1;
    const auto t0 = Clock::now();
    std::rename(cur.c_str(), next.c_str());
    if (PumpUntil(want, t0 + std::chrono::seconds(2))) {
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    } else {
      ++missed;
    }
    const filelist::FolderChanges c = watcher.TakeChanges();
    if (c.renames.size() != 1) ++missed;
    cur = next;
  }
  watcher.Stop();
  std::remove(cur.c_str());
  ::rmdir(dir.c_str());
  DestroyWindow(hwnd);
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) {
    std::printf("rename-to-notice: no notice arrived (missed=%d)\n", missed);
    return 1;
  }
  std::printf("rename-to-notice n=%zu median=%.3fms p95=%.3fms max=%.3fms missed=%d\n", ms.size(), ms[ms.size() / 2],
              ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back(), missed);
  return 0;
}
