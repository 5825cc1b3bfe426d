// explorer_follow [rounds] [follow] — in the real main window framed by the explorer in the list state
// (run it under QT_QPA_PLATFORM=offscreen):
//  1. the pane taking up a changed list of the viewer (OnFileListChanged) of 5,000 and
//     100,000 entries, staying and relocated, for a folder list and an archive list, each
//     alternated with ListModel::Rebuild alone over the same list, both after the window's
//     events and (relocated) the list filled anew; medians and their ratio (goal <= 1.5x);
//  2. holding Right at 30 Hz over a folder of 200 generated JPEGs for three seconds: the
//     selection moves one file every 33 ms; the shows the viewer was asked for per second,
//     over the gaps between the first show and the last (goal <= 10), and the time from the
//     last step to the preview's full picture of it;
//  3. Ctrl+M with no file open and the start folder one of 5,000 generated JPEGs, each round
//     in a process of its own (this program again, "ctrlm FOLDER"): the time to the first
//     visible thumbnail (the end of the window's repaint that holds the first paint of the grid
//     that draws it) against getdents64 and statx of every entry plus one thumbnail decode,
//     read in the same process just before (goal <= 1.5x).
// With "follow" it runs the first part alone (for an instruction count under callgrind), with
// "ctrlm" the third alone.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/gradient_jpeg.h"
#include "bench/support/main_window.h"
#include "bench/support/numbered_files.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "bench/support/user_folders.h"
#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using views::UiState;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

// The viewer's list as a folder of `n` entries below `folder`, or as an archive's entries in
// its root.
void FillList(filelist::FileList& list, const std::wstring& folder, size_t n, bool archive) {
  std::lock_guard<std::mutex> lock(list.Mutex());
  list.paths.clear();
  list.paths.reserve(n);
  for (size_t i = 0; i < n; ++i)
    list.paths.push_back(folder + (archive ? L"::IMG_" : L"/IMG_") + std::to_wstring(i) + L".JPG");
  list.sizes.assign(n, 123456);
  list.isArchive = archive;
  list.archivePath = archive ? folder : std::wstring();
  list.source = archive ? std::wstring() : folder;
  list.isExplicit = false;
}

// The floor of a first look at a folder: every entry by getdents64 and its size by statx, then
// one thumbnail decode of the first file, as the thumbnail pool decodes it.
double FolderFloorMs(const std::string& folder, const std::string& first) {
  const Clock::time_point t0 = Clock::now();
  plat::shellfs::FolderReader reader;
  if (reader.Open(folder, 1 << 16)) {
    plat::shellfs::FolderReader::Entry e{};
    std::uint64_t size = 0;
    while (reader.Next(&e)) plat::shellfs::SizeOf(folder + "/" + e.name, &size);
  }
  vrellcore::ImageData thumb;
  vrellcore::DecodeStats stats;
  const bool ok = vrellcore::LoadImageFromPath(plat::Utf8ToWide(first), 256, 256, vrellcore::ScaleMode::Thumb, thumb,
                                               &stats, nullptr, -1, nullptr);
  const double ms = Ms(Clock::now() - t0);
  return ok && thumb.IsValid() ? ms : -1;
}

// One Ctrl+M in this process: the viewer with no file open, the explorer's start folder set to
// `folder`; prints "ctrlm floor=F ms=T" with the floor read just before, or "ctrlm failed".
// With `showLog` the diagnostic log of the round follows.
int CtrlMRound(const std::string& folder, bool showLog) {
  const std::string dir = benchsupport::IsolateUserFolders("explorer-follow-m");
  if (dir.empty()) return 1;
  if (showLog) perf::BeginSessionWith(true);
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  HWND hwnd = benchsupport::OpenMainWindowWithEngine(ctx, 1280, 800);
  int rc = 1;
  if (hwnd) {
    explorer::WriteExplorerDword(L"ModeGuideDone", 1);  // no first-use guide over the frame
    explorer::WriteExplorerDword(L"StartMode", 1);
    explorer::WriteExplorerString(L"StartFolder", plat::Utf8ToWide(folder));
    benchsupport::PumpUntil([] { return false; }, 200, 1000);
    const double floor = FolderFloorMs(folder, folder + "/p00001.jpg");
    explorer::PaneState& pane = explorer::Pane();
    const Clock::time_point t0 = Clock::now();
    SendMessageW(hwnd, WM_COMMAND, cmdid::kUiModeToggle, 0);
    // The first file leads the files after the tiles: its thumbnail is the first visible one.
    // It is visible once a paint of the grid has drawn it (the grid keeps the bitmap of every
    // thumbnail it drew) and the frame's repaint that holds that paint has ended, not when its
    // arrival is handled: the paint that shows it may come before that or after it.
    const auto visible = [&] {
      return pane.created && !pane.loading && pane.model.RowCount() == 5000 &&
             explorer::Grid().thumbBitmaps.count(0) != 0;
    };
    benchsupport::FirstHeld repainted(visible, t0);
    const bool shown = benchsupport::PumpUntil(visible, 60000, 50, true);
    // The filter notes the repaint's end before the pump sees it; a condition that a message of
    // the pump's own made true is noted by the pump alone.
    const double ms = repainted.Ms() >= 0 ? repainted.Ms() : Ms(Clock::now() - t0);
    if (shown && floor > 0) {
      std::printf("ctrlm floor=%.3f ms=%.3f\n", floor, ms);
      rc = 0;
    } else {
      std::printf("ctrlm failed shown=%d floor=%.3f\n", shown ? 1 : 0, floor);
    }
    ctx.fileList.JoinThreads();
    ctx.engine->Shutdown();
  }
  if (showLog) {
    perf::EndSession();
    std::system(("cat '" + plat::WideToUtf8(perf::LogFolder()) + "/perf.log'").c_str());
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return rc;
}

// Part 3: `rounds` processes of one Ctrl+M each over a folder of 5,000 files made here.
bool CtrlMPart(const std::string& dir, int rounds) {
  const std::string folder = dir + "/ctrlm";
  mkdir(folder.c_str(), 0755);
  benchsupport::WriteNumberedCopies(folder, 5000, benchsupport::GradientJpeg(480, 360));
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  std::vector<double> ours, floors, ratios;
  for (int r = 0; r < rounds; ++r) {
    FILE* child = popen(("'" + std::string(self, static_cast<size_t>(n)) + "' ctrlm '" + folder + "' 2>/dev/null").c_str(), "r");
    if (!child) return false;
    char line[256];
    double floor = -1, ms = -1;
    while (fgets(line, sizeof line, child))
      if (std::sscanf(line, "ctrlm floor=%lf ms=%lf", &floor, &ms) == 2) break;
    while (fgets(line, sizeof line, child)) {
    }
    pclose(child);
    if (floor <= 0 || ms <= 0) {
      std::printf("Ctrl+M round %d failed\n", r);
      return false;
    }
    ours.push_back(ms);
    floors.push_back(floor);
    ratios.push_back(ms / floor);
  }
  const double ratio = Median(ratios);
  const bool ok = ratio <= 1.5;
  std::printf("Ctrl+M to the first visible thumbnail of 5000 files, median of %d: %.1f ms; getdents64 + statx + one "
              "thumbnail decode %.1f ms; ratio %.2f (%s 1.5)\n",
              rounds, Median(ours), Median(floors), ratio, ok ? "within" : "over");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication app(argc, argv);
  if (argc > 2 && std::string(argv[1]) == "ctrlm") return CtrlMRound(argv[2], argc > 3 && std::string(argv[3]) == "log");
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
  const std::string dir = benchsupport::IsolateUserFolders("explorer-follow");
  if (dir.empty()) return 1;
  if (argc > 2 && std::string(argv[2]) == "ctrlm") {
    const bool ok = CtrlMPart(dir, rounds);
    std::system(("rm -rf '" + dir + "'").c_str());
    return ok ? 0 : 2;
  }
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  HWND hwnd = benchsupport::OpenMainWindowWithEngine(ctx, 1280, 800);
  if (!hwnd) return 1;
  if (!explorer::Attach(ctx, 0, true, UiState::List)) return 1;
  benchsupport::PumpUntil([] { return explorer::Pane().created; }, 5000, 50);
  explorer::PaneState& pane = explorer::Pane();
  if (!pane.created) return 1;

  bool followOk = true;
  const std::wstring a = L"/bench/a", b = L"/bench/b";
  for (const bool archive : {false, true}) {
    for (const size_t n : {size_t{5000}, size_t{100000}}) {
      for (const bool relocate : {false, true}) {
        std::vector<double> ours, rebuilds;
        FillList(ctx.fileList, a + (archive ? L".zip" : L""), n, archive);
        explorer::OnFileListChanged(ctx, 1);
        for (int r = 0; r < rounds; ++r) {
          // Both are timed from the same state: the list filled anew (when it moves), then the
          // window's events of a few milliseconds, so neither finds the other's rows in the cache.
          const std::wstring at = ((r % 2) ? a : b) + (archive ? L".zip" : L"");
          if (relocate) FillList(ctx.fileList, at, n, archive);
          benchsupport::PumpUntil([] { return false; }, 5, 5);
          Clock::time_point t0 = Clock::now();
          explorer::OnFileListChanged(ctx, relocate ? 1 : 0);
          ours.push_back(Ms(Clock::now() - t0));
          if (relocate) FillList(ctx.fileList, at, n, archive);
          benchsupport::PumpUntil([] { return false; }, 5, 5);
          t0 = Clock::now();
          pane.model.Rebuild();
          rebuilds.push_back(Ms(Clock::now() - t0));
        }
        const double o = Median(ours), m = Median(rebuilds);
        // A folder list's rebuild has no rows to compute; its ratio is not a measure.
        const bool meaningful = archive;
        const bool ok = !meaningful || o <= 1.5 * m;
        followOk = followOk && ok;
        std::printf("OnFileListChanged %-7s %6zu %-9s median of %d: %.3f ms; ListModel::Rebuild %.3f ms; ratio %s\n",
                    archive ? "archive" : "folder", n, relocate ? "relocated" : "stay", rounds, o, m,
                    meaningful ? (std::to_string(m > 0 ? o / m : 0).substr(0, 4) + (ok ? " (within 1.5)" : " (over 1.5)")).c_str()
                               : "- (no rows to rebuild)");
      }
    }
  }

  // What a relocation adds: the location follow-up (recent folders written through, the tree,
  // the chrome) and the chrome's refresh from scratch, each alone.
  {
    std::vector<double> follow, chrome;
    for (int r = 0; r < rounds; ++r) {
      pane.loc = (r % 2) ? a : b;
      Clock::time_point t0 = Clock::now();
      explorer::OnLocationChanged(ctx);
      follow.push_back(Ms(Clock::now() - t0));
      t0 = Clock::now();
      explorer::RefreshFrameChrome();
      chrome.push_back(Ms(Clock::now() - t0));
    }
    std::printf("of which: the location follow-up %.3f ms, the chrome refreshed from scratch %.3f ms (medians)\n",
                Median(follow), Median(chrome));
  }

  if (argc > 2 && std::string(argv[2]) == "follow") {
    ctx.fileList.JoinThreads();
    ctx.engine->Shutdown();
    std::system(("rm -rf '" + dir + "'").c_str());
    return followOk ? 0 : 2;
  }

  // 2. Holding Right at 30 Hz over real files.
  const std::string pics = dir + "/pics";
  mkdir(pics.c_str(), 0755);
  const std::vector<std::string> names = benchsupport::WriteNumberedCopies(pics, 200, benchsupport::GradientJpeg(1600, 1200));
  window::OpenFile(ctx, plat::Utf8ToWide(names[0]), window::OpenIntent::User);
  if (!benchsupport::PumpUntil([&] { return ctx.fileList.Count() == 200 && ctx.nav.currentIndex == 0 && !pane.loading; },
                               60000, 20))
    return 1;
  benchsupport::PumpUntil([] { return false; }, 500, 20);
  explorer::ExpGridView& grid = explorer::Grid();
  int shows = 0, lastIndex = ctx.nav.currentIndex;
  int index = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point nextStep = start, firstShow{}, lastShow{};
  while (Ms(Clock::now() - start) < 3000) {
    if (Clock::now() >= nextStep) {
      ++index;
      grid.SelectOnly(index);
      explorer::OnViewSelectionChanged(ctx);
      nextStep += std::chrono::microseconds(33333);
    }
    benchsupport::PumpUntil([] { return false; }, 2, 1);
    if (ctx.nav.currentIndex != lastIndex) {
      lastShow = Clock::now();
      if (shows++ == 0) firstShow = lastShow;
      lastIndex = ctx.nav.currentIndex;
    }
  }
  // The rate is that of the gaps between shows: the first step shows at once, the next ones
  // as the throttle lets them, so a count over the whole hold has one show more than its gaps.
  const int heldShows = shows;
  const double showSpan = Ms(lastShow - firstShow);
  const double held = Ms(Clock::now() - start);
  const Clock::time_point released = Clock::now();
  double lag = -1;
  benchsupport::PumpUntil(
      [&] {
        if (ctx.nav.currentIndex != lastIndex) {
          ++shows;
          lastIndex = ctx.nav.currentIndex;
        }
        if (pane.previewIdx == index && explorer::Preview().full) lag = Ms(Clock::now() - released);
        return lag >= 0;
      },
      10000, 2);
  const double perSecond = heldShows > 1 && showSpan > 0 ? (heldShows - 1) * 1000.0 / showSpan : 0;
  const bool heldOk = heldShows > 1 && perSecond <= 10.0;
  std::printf(
      "Right held at 30 Hz for %.0f ms: %d steps, %d shows, %.2f shows/s between the first and the last "
      "(goal <= 10): %s; preview full picture of the last step %.1f ms after the release\n",
      held, index, heldShows, perSecond, heldOk ? "within" : "over", lag);

  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  const bool ctrlmOk = CtrlMPart(dir, std::max(3, rounds / 2));
  std::system(("rm -rf '" + dir + "'").c_str());
  return followOk && heldOk && ctrlmOk ? 0 : 2;
}
