// playlist_probe [ENTRIES=10000] [ROUNDS=7]
// A playlist of ENTRIES paths (small existing files, one in a hundred missing) in the real main
// window (offscreen):
//  1. the playlist manager's first paint: from output::playlistmgr::Open until the window and its
//     views have painted with every row listed (goal <= 300 ms);
//  2. the probe's pass over the shown entries, from the request until the window applied the
//     result, against a plain stat loop over the same paths, interleaved ROUNDS times, best of
//     each (goal <= 1.5x).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/main_window.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "bench/support/user_folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/output/playlist_manager.h"
#include "viewer/output/slideshow.h"
#include "viewer/window/app_window.h"

using app::AppContext;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;

// Wait condition for the states left by opening the manager and for each timed pass. The empty
// check matters because none_of is true for an empty range, so a list without states would
// otherwise count as fully probed.
bool Known() {
  const output::playlistmgr::State& s = output::playlistmgr::S();
  return !s.states.empty() && std::none_of(s.states.begin(), s.states.end(),
                                           [](std::uint8_t v) { return v == output::playlistmgr::kUnknown; });
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering makes each result appear as soon as it is printed, also when stdout is a pipe
  // or a file.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // atoi gives 0 for text that is not a number, so the clamp turns that into 1. At least one round
  // also means the vectors given to min_element below are never empty.
  const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::string dir = benchsupport::IsolateUserFolders("playlist-probe");
  if (dir.empty()) return 1;
  // Must be set before the QApplication is constructed, which is when Qt picks its platform
  // plugin.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string pics = dir + "/pics";
  mkdir(pics.c_str(), 0755);
  std::vector<std::string> paths;
  std::vector<std::wstring> items;
  int missing = 0;
  for (int i = 0; i < entries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/e%05d.jpg", i);
    paths.push_back(pics + name);
    items.push_back(plat::Utf8ToWide(paths.back()));
    // With 10000 entries the indices 50, 150, ... 9950 get no file, which makes 100 missing; with
    // 50 entries or fewer none is missing.
    if (i % 100 == 50) ++missing;
    else close(open(paths.back().c_str(), O_CREAT | O_WRONLY, 0644));
  }
  // A count of 1 keeps ENTRIES and ROUNDS from Qt's own argument parsing. QApplication holds a
  // reference to it, so it has to live as long as app.
  int qargc = 1;
  QApplication app(qargc, argv);
  if (foundation::playlistdb::Create(L"bench") != L"bench" ||
      foundation::playlistdb::AddItems(L"bench", items) != entries) {
    std::printf("the playlist store refused the playlist\n");
    return 1;
  }
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return 1;
  ShowWindow(hwnd, SW_SHOW);
  benchsupport::StartEngineAtClientSize(ctx, hwnd);
  // The condition is never true, so this pumps for the full 300 ms and lets start-up work run
  // before the clock starts.
  benchsupport::PumpUntil([] { return false; }, 300, 1000);

  // 1. The first paint.
  const auto t0 = Clock::now();
  output::playlistmgr::Open(ctx);
  HWND manager = static_cast<HWND>(output::playlistmgr::WindowHandle());
  if (!manager) {
    std::printf("the manager did not open\n");
    return 1;
  }
  // RDW_UPDATENOW paints before the call returns and RDW_ALLCHILDREN includes the views, so the
  // painting falls inside the measured time.
  RedrawWindow(manager, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  QApplication::processEvents();
  const double paintMs = Ms(Clock::now() - t0);
  const int rows = static_cast<int>(SendMessageW(output::playlistmgr::S().items, LVM_GETITEMCOUNT, 0, 0));
  std::printf("first paint with %d rows: %.1f ms (goal <= 300 ms)\n", rows, paintMs);
  // Lets the states fill in first, so that a result still on its way does not end the first timed
  // round early.
  benchsupport::PumpUntil(Known, 60000, 100);

  // 2. The probe's pass against a stat loop, interleaved.
  std::vector<double> probeMs, statMs;
  int probedMissing = 0, statMissing = 0;
  for (int r = 0; r < rounds; ++r) {
    output::playlistmgr::State& s = output::playlistmgr::S();
    // Without this reset Known() would still hold from the previous pass and the wait below would
    // end at once.
    std::fill(s.states.begin(), s.states.end(), output::playlistmgr::kUnknown);
    const auto p0 = Clock::now();
    output::playlistmgr::RequestProbe(s.entries);
    const bool done = benchsupport::PumpUntil(Known, 60000, 20);
    probeMs.push_back(Ms(Clock::now() - p0));
    if (!done) {
      std::printf("the probe gave no result\n");
      return 1;
    }
    probedMissing = static_cast<int>(std::count(s.states.begin(), s.states.end(), output::playlistmgr::kMissing));
    const auto s0 = Clock::now();
    statMissing = 0;
    for (const std::string& p : paths) {
      struct stat st {};
      // Any stat failure counts as missing, whatever its errno.
      statMissing += stat(p.c_str(), &st) != 0;
    }
    statMs.push_back(Ms(Clock::now() - s0));
  }
  // The two minima may come from different rounds: probe passes of 30 and 24 ms against loops of
  // 18 and 20 ms give 24 / 18 = 1.33x.
  const double bestProbe = *std::min_element(probeMs.begin(), probeMs.end());
  const double bestStat = *std::min_element(statMs.begin(), statMs.end());
  // The goals are only printed; a ratio above 1.5 leaves the exit status at 0. The found counts
  // are those of the last round.
  std::printf("probe pass over %d entries (%d missing, %d found): best %.2f ms, median %.2f ms; stat loop best %.2f ms, "
              "median %.2f ms (%d missing): %.2fx (goal <= 1.5x)\n",
              entries, missing, probedMissing, bestProbe, benchsupport::Median(probeMs), bestStat,
              benchsupport::Median(statMs), statMissing, bestProbe / bestStat);
  DestroyWindow(manager);
  // The window was created with the address of ctx, so it is destroyed while ctx still exists.
  DestroyWindow(hwnd);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
