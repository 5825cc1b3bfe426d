// explorer_dumps [entries] — the explorer frame offscreen (run it under QT_QPA_PLATFORM=offscreen)
// at 1920 × 1080 in its list state over a folder of `entries` pictures (10,000 unless told), the
// first thousand selected: the chrome dump (test command 5, with the pane's group) and the
// frame's dump (test command 0), 9 runs each. Prints the median and range of each (goal for the
// chrome dump: at most 50 ms) and checks that the dump holds the pane's live values.
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/list_frame.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "bench/support/user_folders.h"
#include "platform/text/text.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"

using app::AppContext;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

std::string Read(const std::wstring& path) {
  std::ifstream f(plat::PathToOs(path), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Timing {
  double median = 0, low = 0, high = 0;
};

template <class F>
Timing Time(F&& f) {
  std::vector<double> runs;
  for (int i = 0; i < 9; ++i) {
    const Clock::time_point t0 = Clock::now();
    f();
    runs.push_back(Ms(Clock::now() - t0));
  }
  Timing t;
  t.median = Median(runs);
  t.low = *std::min_element(runs.begin(), runs.end());
  t.high = *std::max_element(runs.begin(), runs.end());
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int entries = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 20000) : 10000;
  const std::string dir = benchsupport::IsolateUserFolders("explorer-dumps");
  if (dir.empty()) return 1;
  window::RegisterMainWindowClass(nullptr);

  AppContext ctx;
  HWND hwnd = benchsupport::OpenListFrameOnPictures(ctx, dir, entries);
  if (!hwnd) return 1;
  explorer::PaneState& pane = explorer::Pane();
  benchsupport::PumpUntil([&] { return pane.created && pane.model.RowCount() == entries; }, 60000, 200);
  explorer::Layout(ctx);
  std::vector<int> first;
  for (int i = 0; i < std::min(entries, 1000); ++i) first.push_back(i);
  explorer::SelectFileIndices(first);

  const Timing chrome = Time([&] { explorer::HandleTestCommand(ctx, 5, 0); });
  const Timing state = Time([&] { explorer::HandleTestCommand(ctx, 0, 0); });
  const std::string dump = Read(explorer::TempFilePath(L"xq-uimode-chrome.txt"));
  const bool live = dump.find("\nlist.files=" + std::to_string(entries) + "\n") != std::string::npos &&
                    dump.find("\nlist.sel=" + std::to_string(first.size()) + "\n") != std::string::npos;
  std::printf("%d entries, %zu selected: chrome dump median %.2f ms (%.2f..%.2f, goal <= 50), frame dump median "
              "%.2f ms (%.2f..%.2f); pane group live: %s\n",
              entries, first.size(), chrome.median, chrome.low, chrome.high, state.median, state.low, state.high,
              live ? "yes" : "no");
  const bool ok = live && chrome.median <= 50.0;
  explorer::Detach(ctx, 0);
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  return ok ? 0 : 2;
}
