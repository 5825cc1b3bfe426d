// explorer_menus [FILES=10000] — in the real main window (offscreen):
//  1. the favourites popup filled for 20 favourites, 10 of them on a mount that stalls for
//     ever (the stall hook), against 10 bare statx of the local ones, alternated (goal <= 2x;
//     a watchdog ends the run if the stall is ever reached);
//  2. a cell-size step of the pane's grid over a folder of FILES files against the grid's
//     ComputeLayout alone (goal <= 1.5x), with the thumbnails asked for by each step counted
//     against the files in view; the store's write of GridCellSize, which each change makes,
//     is timed apart;
//  3. the frame's chrome dump (test command 5) with the list showing the folder (goal <= 50 ms).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/gradient_jpeg.h"
#include "bench/support/main_window.h"
#include "bench/support/numbered_files.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "bench/support/user_folders.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using views::UiState;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;
using benchsupport::Percentile;

double Us(Clock::duration d) { return Ms(d) * 1000.0; }

// Interleaves ten real folders with ten paths under the stalling share in the pane's global state,
// then times the popup fill against plain statx calls. It returns 0 whenever it returns at all: a
// stall ends the process from the watchdog instead.
int FavouritesCase(const std::string& dir) {
  std::vector<std::string> local;
  explorer::PaneState& pane = explorer::Pane();
  pane.favDirs.clear();
  for (int i = 0; i < 10; ++i) {
    local.push_back(dir + "/fav/l" + std::to_string(i));
    // Only the local folder is created. The list alternates, so even indices of favDirs are local
    // and odd ones lie on the share; the grayed check below relies on that.
    mkdir(local.back().c_str(), 0755);
    pane.favDirs.push_back(plat::Utf8ToWide(local.back()));
    pane.favDirs.push_back(plat::Utf8ToWide(dir + "/share/s" + std::to_string(i)));
  }
  // Index 6 is even, so the pane's current location is the local folder l3 and not a stalled one.
  pane.loc = pane.favDirs[6];
  std::atomic<bool> done{false};
  // The limit of 600 naps of 100 ms covers all the rounds together, not one fill. The short naps
  // let the thread notice done within about 100 ms, so the join at the end is quick.
  std::thread watchdog([&done] {
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) {
      std::printf("favourites: the stalled mount was reached (no answer in 60 s)\n");
      std::fflush(stdout);
      // A main thread stuck in a stalled call could not unwind, so the process ends without
      // destructors or exit handlers. Those would also have flushed stdout, hence the explicit
      // flush before.
      std::_Exit(1);
    }
  });
  // Counts the folders that answer, so the caller can tell a full run of ten successful calls from
  // one that was cheap because some failed.
  const auto statLocal = [&] {
    struct statx sx;
    int there = 0;
    for (const std::string& p : local) there += ::statx(AT_FDCWD, p.c_str(), AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &sx) == 0;
    return there;
  };
  std::vector<double> fill, bare;
  int enabledStalled = 0;
  for (int round = 0; round < 4000; ++round) {
    // A new menu for each round keeps items of an earlier fill from adding to the next one's work.
    HMENU menu = CreatePopupMenu();
    for (int k = 0; k < 2; ++k) {
      const auto t0 = Clock::now();
      // Even rounds fill first and odd rounds call statx first, so neither side always gains from
      // running second. Each round still yields one sample of both.
      if ((k == 0) == (round % 2 == 0)) {
        explorer::FillFavouritesMenu(menu);
        fill.push_back(Us(Clock::now() - t0));
      } else {
        if (statLocal() != 10) std::printf("a local favourite is missing\n");
        bare.push_back(Us(Clock::now() - t0));
      }
    }
    if (round == 0) {
      // Command ids follow the index in favDirs, so the odd offsets 1, 3 … 19 are the ten stalled
      // favourites. This must run before the menu is destroyed.
      for (int i = 1; i < 20; i += 2)
        enabledStalled += (GetMenuState(menu, cmdid::kExplorerFavFirst + static_cast<UINT>(i), MF_BYCOMMAND) & MF_GRAYED) == 0;
    }
    DestroyMenu(menu);
  }
  // Has to come before the join, or the join would wait until the watchdog ended the process.
  done = true;
  watchdog.join();
  const double f50 = Percentile(fill, 0.5), b50 = Percentile(bare, 0.5);
  std::printf("favourites 20 (10 stalled, %d of them enabled): fill p50 %.2f us p95 %.2f us; 10 statx p50 %.2f us "
              "p95 %.2f us: %.2fx (goal <= 2x), stall never reached\n",
              enabledStalled, f50, Percentile(fill, 0.95), b50, Percentile(bare, 0.95), b50 > 0 ? f50 / b50 : 0.0);
  return 0;
}

void ChromeDumpCase(AppContext& ctx, const std::string& dir, int files) {
  std::vector<double> dump;
  const std::string path = dir + "/runtime/Pellavo/xq-uimode-chrome.txt";
  for (int i = 0; i < 20; ++i) {
    const auto t0 = Clock::now();
    // SendMessageW returns only once the window has handled the message, so the interval covers
    // the whole dump.
    SendMessageW(ctx.hwnd, 0x8000 + 44, 5, 0);
    dump.push_back(Ms(Clock::now() - t0));
  }
  struct stat st {};
  // A size of -1 in the output means that no dump file was found.
  const long size = ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
  std::printf(
      "chrome dump, list of %d entries (%d rows): first %.2f ms, p50 %.2f ms max %.2f ms (goal <= 50 ms), "
      "%ld bytes\n",
      files, explorer::Pane().model.RowCount(), dump.front(), Percentile(dump, 0.5), Percentile(dump, 1.0), size);
}

// 192 is exactly representable as a float, so the equality is reliable; any other size counts as
// step 2.
int CellStepNow() { return explorer::Pane().gridCellDip == 192.0f ? 3 : 2; }

void CellSizeCase(AppContext& ctx, int files) {
  explorer::ExpGridView& grid = explorer::Grid();
  std::vector<double> step, layout, store, gridOnly;
  long extra = 0, asked = 0, inView = 0;
  for (int round = 0; round < 400; ++round) {
    // Picks the step not in use, so that every round is a real change of size and not a repeat of
    // the current one.
    const int s = CellStepNow() == 3 ? 2 : 3;
    const int before = grid.thumbRequests;
    auto t0 = Clock::now();
    const bool changed = explorer::SetCellSizeStep(ctx, s, "bench");
    step.push_back(Us(Clock::now() - t0));
    if (!changed) std::printf("a step changed nothing\n");
    explorer::GridLayout l;
    t0 = Clock::now();
    grid.ComputeLayout(l);
    layout.push_back(Us(Clock::now() - t0));
    int first = 0, last = -1;
    grid.VisibleRange(l, first, last);
    int view = 0;
    // A cell in the visible range may hold no file; its index is then negative and it is left out
    // of the count.
    for (int c = first; c <= last; ++c) view += grid.IndexOfCell(c) >= 0;
    const int got = grid.thumbRequests - before;
    asked += got;
    inView += view;
    // The surplus is taken per round, so a round with few requests cannot hide another's excess:
    // 45 asked for 40 in view adds 5, and a following 30 for 40 subtracts nothing.
    if (got > view) extra += got - view;
    t0 = Clock::now();
    explorer::WriteExplorerDword(L"GridCellSize", static_cast<int>(grid.cellSize));
    store.push_back(Us(Clock::now() - t0));
    t0 = Clock::now();
    // Goes to the other size and back, so both calls change something and the grid ends at the
    // size of this round's step (160 for step 2). Two changes were timed, hence the division by 2.
    grid.SetCellSize(s == 2 ? 192.0f : 160.0f);
    grid.SetCellSize(s == 2 ? 160.0f : 192.0f);
    gridOnly.push_back(Us(Clock::now() - t0) / 2);
  }
  const double s50 = Percentile(step, 0.5), l50 = Percentile(layout, 0.5), w50 = Percentile(store, 0.5);
  std::printf("cell size over %d files: SetCellSizeStep p50 %.2f us p95 %.2f us; ComputeLayout p50 %.3f us: %.1fx "
              "(goal <= 1.5x); of the step: GridCellSize write p50 %.2f us, the grid's own step p50 %.2f us; "
              "thumbnails asked %ld for %ld files in view, %ld outside\n",
              files, s50, Percentile(step, 0.95), l50, l50 > 0 ? s50 / l50 : 0.0, w50, Percentile(gridOnly, 0.5), asked,
              inView, extra);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  const std::string dir = benchsupport::IsolateUserFolders("explorer-menus");
  if (dir.empty()) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const char* sub : {"/fav", "/share", "/pics"}) mkdir((dir + sub).c_str(), 0755);
  // The share stands for a dead network mount: any call on it waits for ever.
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_STALL_PATH", (dir + "/share").c_str(), 1);

  // Qt sees only the program name, not FILES. QApplication keeps a reference to this count, so it
  // must outlive app.
  int qargc = 1;
  QApplication app(qargc, argv);
  window::RegisterMainWindowClass(nullptr);
  if (FavouritesCase(dir) != 0) return 1;
  // Drops the test favourites and location, so the window cases start from a default pane without
  // paths on the stalled share.
  explorer::Pane() = explorer::PaneState{};

  const std::vector<std::string> names =
      benchsupport::WriteNumberedCopies(dir + "/pics", files, benchsupport::GradientJpeg(64, 48));
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  ctx.settings.savedValid = true;
  HWND hwnd = benchsupport::OpenMainWindowOnFolder(ctx, 1600, 1000, names[0], files);
  if (!hwnd) return 1;
  if (!explorer::Attach(ctx, 0, true, UiState::List)) return 1;
  explorer::PaneState& pane = explorer::Pane();
  if (!benchsupport::PumpUntil([&] { return pane.created && !pane.loading && pane.model.RowCount() == files; }, 120000,
                               200)) {
    std::printf("the list did not show the folder\n");
    return 1;
  }
  // The condition is never true, so this pumps messages for the full 300 ms and lets work still
  // queued after loading run before the timings.
  benchsupport::PumpUntil([] { return false; }, 300, 200);
  ChromeDumpCase(ctx, dir, files);
  CellSizeCase(ctx, files);

  // The pane is detached, the list's threads joined and the engine shut down while the window and
  // ctx still exist.
  explorer::Detach(ctx, -1);
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
