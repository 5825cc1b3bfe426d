// chrome_refresh [calls] [entries] — the explorer frame offscreen (run it under
// QT_QPA_PLATFORM=offscreen) at 1920 × 1080 in its list state over a folder of `entries`
// pictures (500 unless told): `calls` unchanged RefreshChrome calls against the floor of such a
// refresh, one chrome snapshot and one capture of the status inputs with their two compares, the
// two interleaved over 9 runs, first with nothing selected, then with every entry selected.
// Prints both medians per call and their ratio for each case (goal: at most 1.2), counts what
// the unchanged refreshes sent the toolbars and how often the status bar was built or
// invalidated (goal: none), and how many icon masks a second theme switch rasterised (goal: none).
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/list_frame.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "bench/support/user_folders.h"
#include "platform/window/common_controls.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/frame_icons.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"

using app::AppContext;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

long g_toolbarMessages = 0;

// Counts every toolbar message (WM_USER and up) the toolbars are sent.
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (msg >= WM_USER && msg < WM_USER + 0x100) ++g_toolbarMessages;
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

void Drain() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  QCoreApplication::processEvents();
}

// What an unchanged refresh cannot do without: the snapshot and the status inputs captured and
// compared with what the chrome holds.
bool Floor(AppContext& ctx) {
  const explorer::ChromeState& c = explorer::Chrome();
  const explorer::ChromeSnapshot s = explorer::CaptureChromeSnapshot(ctx);
  const explorer::host::ChromeFacts f = explorer::host::ReadChromeFacts(ctx);
  explorer::StatusInputs in;
  in.path = f.path;
  in.index = f.index;
  in.count = f.count;
  in.listState = c.uiState == 0;
  in.folderText = explorer::ShownLocationText();
  if (in.folderText.empty()) in.folderText = f.sourceFolder;
  return s == c.snapshotCache && in == c.statusCache;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int entries = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 5000) : 500;
  const std::string dir = benchsupport::IsolateUserFolders("chrome-refresh");
  if (dir.empty()) return 1;
  window::RegisterMainWindowClass(nullptr);

  AppContext ctx;
  HWND hwnd = benchsupport::OpenListFrameOnPictures(ctx, dir, entries);
  if (!hwnd) return 1;
  HWND frame = explorer::Frame().frameWindow;
  benchsupport::PumpUntil([&] {
    RECT r{};
    GetClientRect(frame, &r);
    return r.right > 0;
  }, 5000, 200);
  explorer::Layout(ctx);
  Drain();
  explorer::RefreshChrome(ctx);  // the caches hold the state from here on
  explorer::ChromeState& c = explorer::Chrome();
  for (HWND tb : {c.listToolbar.window, c.imageToolbar.window, c.modeToolbar, c.navToolbar})
    if (tb) SetWindowSubclass(tb, &CountingProc, 99, 0);

  struct Result {
    double ratio = 0;
    bool quiet = false;
  };
  auto measure = [&](const char* label) {
    constexpr int kRuns = 9;
    std::vector<double> refresh, floor;
    long messages = 0;
    const unsigned statusBefore = c.statusGeneration, paintedBefore = c.paintedGeneration;
    int unchanged = 0;
    for (int run = 0; run < kRuns; ++run) {
      g_toolbarMessages = 0;
      Clock::time_point t0 = Clock::now();
      for (int i = 0; i < calls; ++i) explorer::RefreshChrome(ctx);
      refresh.push_back(Ms(Clock::now() - t0) * 1000.0 / calls);
      messages += g_toolbarMessages;
      t0 = Clock::now();
      for (int i = 0; i < calls; ++i) unchanged += Floor(ctx) ? 1 : 0;
      floor.push_back(Ms(Clock::now() - t0) * 1000.0 / calls);
    }
    Result out;
    const double r = Median(refresh), f = Median(floor);
    out.ratio = f > 0 ? r / f : 0;
    out.quiet = messages == 0 && c.statusGeneration == statusBefore && c.paintedGeneration == paintedBefore;
    std::printf("%s: unchanged RefreshChrome %.3f us, floor %.3f us (%d of %d floor compares equal), ratio %.2f "
                "(goal <= 1.2)\n",
                label, r, f, unchanged, kRuns * calls, out.ratio);
    std::printf("%s: toolbar messages %ld, status builds %u, status paints %u: %s\n", label, messages,
                c.statusGeneration - statusBefore, c.paintedGeneration - paintedBefore, out.quiet ? "none" : "some");
    return out;
  };
  const Result none = measure("nothing selected");

  // Every entry selected: the chrome takes the change once, then refreshes unchanged again.
  explorer::Grid().SelectAll();
  explorer::RefreshChrome(ctx);
  Drain();
  explorer::RefreshChrome(ctx);
  const int selected = explorer::SelectedFileCount();
  char label[64];
  std::snprintf(label, sizeof label, "%d of %d selected", selected, entries);
  const Result all = measure(label);

  // A theme switch tints the icons afresh from the masks rasterised before.
  explorer::SetColorTheme(1, &ctx);
  const size_t masksBefore = explorer::IconMaskCount();
  explorer::SetColorTheme(0, &ctx);
  explorer::SetColorTheme(1, &ctx);
  const size_t newMasks = explorer::IconMaskCount() - masksBefore;
  std::printf("icon masks %zu, rasterised by the second and third theme switch %zu (goal 0)\n", masksBefore, newMasks);
  explorer::SetColorTheme(0, &ctx);

  const bool ok = none.ratio <= 1.2 && none.quiet && all.ratio <= 1.2 && all.quiet && selected == entries &&
                  masksBefore > 0 && newMasks == 0;
  explorer::Detach(ctx, 0);
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  return ok ? 0 : 2;
}
