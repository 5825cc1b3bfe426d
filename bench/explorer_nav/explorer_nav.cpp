// explorer_nav [rounds] — in the real main window framed by the explorer (run it under
// QT_QPA_PLATFORM=offscreen): the pane navigates to a folder of 5,000 files, 20 subfolders and
// 10 archives and back to an empty folder, `rounds` times; each round also reads that folder
// with getdents64 and statx of every entry, interleaved with the navigation. Prints the
// medians of the time to the pane's tiles answer and to the viewer's full list against the
// read, and whether they stay within 1.0x and 1.5x of it. Then ListModel::Rebuild of 100,000
// entries with a search text against a plain copy of the same paths (within 2x).
#include <QApplication>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/main_window.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "bench/support/user_folders.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/filelist/file_list.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using views::UiState;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "\xFF\xD8\xFF\xD9"; }

// The peer: every entry of the folder by getdents64 and its size by statx.
double ReadFolder(const std::string& folder, size_t* entries) {
  const Clock::time_point t0 = Clock::now();
  plat::shellfs::FolderReader reader;
  size_t n = 0;
  if (reader.Open(folder, 1 << 16)) {
    plat::shellfs::FolderReader::Entry e{};
    std::uint64_t size = 0;
    while (reader.Next(&e)) {
      plat::shellfs::SizeOf(folder + "/" + e.name, &size);
      ++n;
    }
  }
  *entries = n;
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string dir = benchsupport::IsolateUserFolders("explorer-nav");
  if (dir.empty()) return 1;
  const std::string big = dir + "/big", empty = dir + "/empty";
  mkdir(big.c_str(), 0700);
  mkdir(empty.c_str(), 0700);
  for (int i = 0; i < 5000; ++i) Touch(big + "/img" + std::to_string(i) + ".jpg");
  for (int i = 0; i < 20; ++i) mkdir((big + "/sub" + std::to_string(i)).c_str(), 0700);
  for (int i = 0; i < 10; ++i)
    std::ofstream(big + "/a" + std::to_string(i) + ".zip", std::ios::binary)
        << std::string("PK\x05\x06", 4) + std::string(18, '\0');

  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  HWND hwnd = benchsupport::OpenMainWindowWithEngine(ctx, 1280, 800);
  if (!hwnd) return 1;
  if (!explorer::Attach(ctx, 0, true, UiState::List)) return 1;
  explorer::PaneState& pane = explorer::Pane();

  std::vector<double> tiles, lists, reads, calls;
  const std::wstring target = plat::Utf8ToWide(big), away = plat::Utf8ToWide(empty);
  for (int r = 0; r < rounds; ++r) {
    explorer::NavigatePath(ctx, away, false);
    if (!benchsupport::PumpUntil([&] { return pane.tilesToken == 0 && ctx.fileList.Count() == 0; }, 30000, 50))
      return 1;
    size_t entries = 0;
    reads.push_back(ReadFolder(big, &entries));
    const Clock::time_point t0 = Clock::now();
    if (!explorer::NavigatePath(ctx, target, false)) return 1;
    calls.push_back(Ms(Clock::now() - t0));
    double tilesMs = -1, listMs = -1;
    const bool ok = benchsupport::PumpUntil(
        [&] {
          if (tilesMs < 0 && pane.tilesToken == 0 && pane.tiles.size() == 30) tilesMs = Ms(Clock::now() - t0);
          if (listMs < 0 && ctx.fileList.Count() == 5000 && !ctx.fileList.IsEnumerating())
            listMs = Ms(Clock::now() - t0);
          return tilesMs >= 0 && listMs >= 0;
        },
        30000, 20, true);
    if (!ok || entries != 5030) {
      std::printf("round %d: tiles %.1f list %.1f entries %zu\n", r, tilesMs, listMs, entries);
      return 1;
    }
    tiles.push_back(tilesMs);
    lists.push_back(listMs);
  }
  const double read = Median(reads), tile = Median(tiles), list = Median(lists);
  const bool navOk = tile <= 1.0 * read && list <= 1.5 * read;
  std::printf("navigation to 5000 files + 30 tiles, median of %d: tiles %.2f ms, list %.2f ms; "
              "getdents64+statx %.2f ms; ratios %.2f and %.2f (limits 1.0 and 1.5): %s\n",
              rounds, tile, list, read, read > 0 ? tile / read : 0, read > 0 ? list / read : 0,
              navOk ? "within" : "over");
  std::printf("the navigation call itself (on the UI thread): median %.2f ms\n", Median(calls));

  // The model's rebuild over 100,000 entries with a search text, against copying the paths.
  filelist::FileList many;
  {
    std::lock_guard<std::mutex> lock(many.Mutex());
    for (int i = 0; i < 100000; ++i) many.paths.push_back(L"/photos/2024/trip/IMG_" + std::to_wstring(i) + L".JPG");
  }
  explorer::ListModel model;
  model.list = &many;
  model.filterText = L"img_9";
  std::vector<double> rebuilds, copies;
  for (int r = 0; r < 9; ++r) {
    Clock::time_point t0 = Clock::now();
    model.Rebuild();
    rebuilds.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    std::vector<std::wstring> copy;
    copy.reserve(many.Count());
    for (size_t i = 0; i < 100000; ++i) copy.push_back(many.PathAt(i));
    copies.push_back(Ms(Clock::now() - t0));
  }
  const double rebuild = Median(rebuilds), copy = Median(copies);
  const bool modelOk = rebuild <= 2 * copy;
  std::printf("ListModel::Rebuild of 100000 (rows %d): %.2f ms, plain copy %.2f ms, ratio %.2f (limit 2): %s\n",
              model.RowCount(), rebuild, copy, copy > 0 ? rebuild / copy : 0, modelOk ? "within" : "over");
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  return navOk && modelOk ? 0 : 2;
}
