// explorer_fileops [DELETE] [PASTE] [watch] (run it under QT_QPA_PLATFORM=offscreen): in a work folder
// (its own Trash through XDG_DATA_HOME),
//   - DELETE files (5,000) listed in the viewer's list: the pane's submission of their delete
//     up to its applied result ("list fileop apply"), against the worker's delete alone plus
//     the removal of the same entries from the list;
//   - PASTE files (2,000) put on the clipboard and pasted (command 40241) into the folder the
//     real explorer pane shows in the list state, up to the moment the pane's list holds them
//     re-listed and exactly they are selected, against cp of the same files, both timed up to a
//     sync;
//   - the completion's own time on the UI thread (the worker's result message handled).
// Delete runs alternate ours and the peer; every measure is the best of three. Prints one line
// per measure with the ratio (goals: delete <= 1.2, paste <= 1.3, completion <= 50 ms). With
// "watch" the viewer watches its folder, and each paste also checks that the selection outlasts
// the watch's own re-list. With PELLAVO_PERFLOG=1 the diagnostic log of the run is printed after
// it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/file_lists.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using views::UiState;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;

AppContext* g_ctx = nullptr;
bool g_viaPane = false;
double g_completionMs = 0;

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == commands::kResultMessage) {
    if (g_viaPane) {
      const auto t = Clock::now();
      explorer::OnFileOpDone(*g_ctx);
      g_completionMs = std::max(g_completionMs, Ms(Clock::now() - t));
    }
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

std::vector<std::wstring> MakeFiles(const std::string& dir, int n, const char* stem) {
  mkdir(dir.c_str(), 0700);
  std::vector<std::wstring> out;
  const char data[64] = "explorer fileops bench";
  for (int i = 0; i < n; ++i) {
    const std::string p = dir + "/" + stem + std::to_string(i) + ".jpg";
    const int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, sizeof data) != static_cast<ssize_t>(sizeof data)) std::exit(1);
    close(fd);
    out.push_back(plat::PathFromOs(p));
  }
  return out;
}

void FillList(AppContext& ctx, const std::vector<std::wstring>& files) {
  std::lock_guard<std::mutex> lock(ctx.fileList.Mutex());
  ctx.fileList.paths = files;
  ctx.fileList.sizes.assign(files.size(), 64);
}

void Pump() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

double PaneRun(AppContext& ctx, int kind, std::vector<std::wstring> sources, const std::wstring& dest) {
  commands::Request r;
  r.kind = kind;
  r.sources = std::move(sources);
  r.targetFolder = dest;
  g_viaPane = true;
  const auto start = Clock::now();
  if (!explorer::SubmitFileOperation(ctx, std::move(r), kind == 0 ? 1 : 2, false, false, std::wstring())) return -1;
  Pump();
  return Ms(Clock::now() - start);
}

double WorkerRun(AppContext& ctx, std::vector<std::wstring> sources, bool removeFromList) {
  const std::size_t n = sources.size();
  commands::Request r;
  r.kind = 0;
  r.sources = std::move(sources);
  g_viaPane = false;
  const auto start = Clock::now();
  if (!commands::Worker::Instance().Submit(std::move(r))) return -1;
  Pump();
  commands::Worker::Instance().TakeResult();
  if (removeFromList) {
    std::vector<int> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = static_cast<int>(i);
    commands::RemoveEntriesFromList(ctx, all);
  }
  return Ms(Clock::now() - start);
}

double Shell(const std::string& cmd) {
  const auto start = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return Ms(Clock::now() - start);
}

// The delete measures, in a pane whose state says it is there but that has no windows: the
// submission and the completion are the pane's, the list is the viewer's alone.
void DeleteRounds(const std::string& work, int nDelete, double* ours, double* peer) {
  auto ctx = std::make_unique<AppContext>();
  g_ctx = ctx.get();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = L"ExplorerFileopsBench";
  RegisterClassExW(&wc);
  HWND frame = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  commands::Worker::Instance().SetNotifyWindow(frame);
  explorer::PaneState& pane = explorer::Pane();
  pane.inited = true;
  pane.ctx = ctx.get();
  pane.frameWindow = frame;
  for (int round = 0; round < 3; ++round) {
    const std::string r = work + "/d" + std::to_string(round);
    mkdir(r.c_str(), 0700);
    // The pane's way (submission to the applied result with the list's entries removed) and
    // the peer (the worker alone, then the same removal from the list), in turns.
    for (int turn = 0; turn < 2; ++turn) {
      const bool oursTurn = (turn == 0) == (round % 2 == 0);
      const std::vector<std::wstring> files =
          MakeFiles(r + (oursTurn ? "/del" : "/del2"), nDelete, oursTurn ? "a" : "b");
      FillList(*ctx, files);
      pane.loc = plat::PathFromOs(r + (oursTurn ? "/del" : "/del2"));
      if (oursTurn) *ours = std::min(*ours, PaneRun(*ctx, 0, files, std::wstring()));
      else *peer = std::min(*peer, WorkerRun(*ctx, files, true));
      commands::Reset();
    }
    std::system(("rm -rf '" + r + "' '" + work + "/../data/Trash'").c_str());
  }
  commands::Reset();
  explorer::Pane() = explorer::PaneState{};
  DestroyWindow(frame);
  g_ctx = nullptr;
}

// One paste's figures: up to the reselected list and the sync after it, the result message's
// arrival and its handling, and the re-listed selection's own check.
struct PasteRound {
  double total = -1, toSelection = -1, toResult = -1, completion = -1, command = -1, toListed = -1;
  bool selectedExactly = false;
  bool keptAfterWatch = true, watchRelisted = false;
};

// Shows `shown` in the pane and waits until its list is taken up and the selection sync after
// it has run.
bool ShowFolder(AppContext& ctx, const std::wstring& shown, std::size_t count) {
  explorer::PaneState& pane = explorer::Pane();
  if (!explorer::NavigatePath(ctx, shown, false)) return false;
  return benchsupport::PumpUntil(
      [&] {
        return pane.loc == shown && pane.pending.text.empty() && !pane.loading && pane.tilesToken == 0 &&
               !ctx.fileList.IsEnumerating() && ctx.fileList.Count() == count &&
               static_cast<std::size_t>(pane.model.RowCount()) == count && !pane.selSyncArmed;
      },
      30000, 200);
}

// The files of `src` on the clipboard as another program's copy, pasted into the shown folder
// with the list command; the clock runs from the command to the moment the pane's list has been
// listed again with them and they alone are selected, and then to a sync.
PasteRound PasteIntoPane(AppContext& ctx, const std::vector<std::wstring>& src, const std::wstring& shown,
                         std::size_t listedBefore) {
  PasteRound out;
  explorer::PaneState& pane = explorer::Pane();
  if (!commands::SetClipboardFiles(src, false)) return out;
  std::vector<std::wstring> expected;
  expected.reserve(src.size());
  for (const std::wstring& s : src) expected.push_back(shown + s.substr(s.find_last_of(L'/')));
  std::sort(expected.begin(), expected.end());
  const std::size_t want = listedBefore + src.size();
  std::system("sync");
  bool resultHandled = false;
  const Clock::time_point t0 = Clock::now();
  SendMessageW(pane.frameWindow, WM_COMMAND, cmdid::kExplorerPasteFiles, 0);
  out.command = Ms(Clock::now() - t0);
  if (!pane.fileOpBusy) {
    std::printf("paste refused route=%s\n", pane.cmdRoute ? pane.cmdRoute : "-");
    return out;
  }
  const bool reached = benchsupport::PumpUntil(
      [&] {
        if (out.toListed < 0 && resultHandled && ctx.fileList.Count() == want) out.toListed = Ms(Clock::now() - t0);
        return resultHandled && !pane.fileOpBusy && !pane.loading && !ctx.fileList.IsEnumerating() &&
               pane.pendingSelPaths.empty() && ctx.fileList.Count() == want &&
               static_cast<std::size_t>(pane.model.RowCount()) == want &&
               static_cast<std::size_t>(explorer::SelectedFileCount()) == src.size();
      },
      60000, 50, true,
      [&](const MSG& msg, double ms) {
        if (msg.message != commands::kResultMessage || msg.hwnd != pane.frameWindow) return;
        out.toResult = Ms(Clock::now() - t0) - ms;
        out.completion = ms;
        resultHandled = true;
      });
  out.toSelection = Ms(Clock::now() - t0);
  std::system("sync");
  out.total = Ms(Clock::now() - t0);
  if (!reached) {
    std::printf("paste not reselected: result=%d busy=%d loading=%d listed=%zu rows=%d selected=%d pending=%zu\n",
                resultHandled ? 1 : 0, pane.fileOpBusy ? 1 : 0, pane.loading ? 1 : 0, ctx.fileList.Count(),
                pane.model.RowCount(), explorer::SelectedFileCount(), pane.pendingSelPaths.size());
    out.total = -1;
    return out;
  }
  std::vector<std::wstring> selected = explorer::SelectedPaths();
  std::sort(selected.begin(), selected.end());
  out.selectedExactly = selected == expected;
  if (ctx.settings.values.WatchFolder) {
    // The folder watch hears of the arrivals as well and lists the folder again (timer 136,
    // 500 ms after the first change), and the selection sync follows that list: the selection
    // must outlast both.
    bool sawPending = false;
    out.watchRelisted = benchsupport::PumpUntil(
        [&] {
          sawPending = sawPending || ctx.deferred.folderChangePending;
          return sawPending && !ctx.deferred.folderChangePending && !ctx.fileList.IsEnumerating() && !pane.selSyncArmed;
        },
        10000, 1000);
    selected = explorer::SelectedPaths();
    std::sort(selected.begin(), selected.end());
    out.keptAfterWatch = out.watchRelisted && selected == expected;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int nDelete = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int nPaste = argc > 2 ? std::atoi(argv[2]) : 2000;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  plat::InitializeUi(argc, argv);
  const std::string root = benchsupport::IsolateUserFolders("explorer-fileops");
  if (root.empty()) return 1;
  bool logOn = false;
  perf::ReadPerfLogEnv(&logOn);
  perf::BeginSessionWith(logOn);
  const std::string work = root + "/work";
  mkdir(work.c_str(), 0700);

  double oursDel = 1e300, peerDel = 1e300;
  DeleteRounds(work, nDelete, &oursDel, &peerDel);
  std::printf("delete n=%d pane ms=%.1f   worker+remove ms=%.1f   ratio=%.2f (goal <= 1.2)\n", nDelete, oursDel,
              peerDel, peerDel > 0 ? oursDel / peerDel : 0);

  // The paste, into the folder the real pane shows: the main window with its engine, framed by
  // the explorer in the list state.
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  ctx.settings.values.WatchFolder = argc > 3 && std::string(argv[3]) == "watch";
  HWND hwnd = benchsupport::OpenMainWindowWithEngine(ctx, 1280, 800);
  if (!hwnd || !explorer::Attach(ctx, 0, true, UiState::List)) return 1;
  explorer::PaneState& pane = explorer::Pane();
  if (!benchsupport::PumpUntil([&] { return pane.created; }, 5000, 50)) return 1;
  const std::string jpeg = benchsupport::GradientJpeg(160, 120);
  constexpr int kAlreadyShown = 20;
  PasteRound best;
  double peerPaste = 1e300, completion = 0;
  bool allExact = true;
  for (int round = 0; round < 3; ++round) {
    const std::string r = work + "/p" + std::to_string(round);
    mkdir(r.c_str(), 0700);
    mkdir((r + "/src").c_str(), 0700);
    mkdir((r + "/shown").c_str(), 0700);
    mkdir((r + "/cp").c_str(), 0700);
    std::vector<std::wstring> src;
    for (const std::string& p : benchsupport::WriteNumberedCopies(r + "/src", nPaste, jpeg))
      src.push_back(plat::PathFromOs(p));
    // The shown folder has pictures of its own, named apart from the pasted ones.
    for (const std::string& p : benchsupport::WriteNumberedCopies(r + "/shown", kAlreadyShown, jpeg))
      std::rename(p.c_str(), (r + "/shown/old" + p.substr(p.size() - 9)).c_str());
    const std::wstring shown = plat::PathFromOs(r + "/shown");
    if (!ShowFolder(ctx, shown, kAlreadyShown)) {
      std::printf("paste round %d: the pane did not show the folder (loc=%ls listed=%zu)\n", round, pane.loc.c_str(),
                  ctx.fileList.Count());
      return 1;
    }
    const PasteRound p = PasteIntoPane(ctx, src, shown, kAlreadyShown);
    if (p.total < 0) return 1;
    allExact = allExact && p.selectedExactly && p.keptAfterWatch;
    completion = std::max(completion, p.completion);
    if (best.total < 0 || p.total < best.total) best = p;
    std::printf("  paste round %d: to the result %.1f ms, to the reselected list %.1f ms, with the sync %.1f ms, "
                "completion %.1f ms, selection %s%s\n",
                round, p.toResult, p.toSelection, p.total, p.completion, p.selectedExactly ? "exact" : "WRONG",
                !ctx.settings.values.WatchFolder ? ""
                : !p.watchRelisted                 ? ", NO re-list of the folder watch seen"
                : p.keptAfterWatch                 ? ", kept after the folder watch's re-list"
                                                   : ", LOST after the folder watch's re-list");
    peerPaste = std::min(peerPaste, Shell("cp '" + r + "/src/'* '" + r + "/cp/' && sync"));
  }
  std::printf("paste n=%d pane to the reselected list ms=%.1f   cp ms=%.1f   ratio=%.2f (goal <= 1.3)%s\n", nPaste,
              best.total, peerPaste, peerPaste > 0 ? best.total / peerPaste : 0,
              allExact ? "" : "   SELECTION WRONG");
  std::printf("  of which: the command (the worker starts within it) %.1f ms, then up to the worker's result %.1f ms, "
              "the result's handling %.1f ms, "
              "the re-list %.1f ms, the reselection %.1f ms, the sync after %.1f ms\n",
              best.command, best.toResult - best.command, best.completion,
              best.toListed - best.toResult - best.completion, best.toSelection - best.toListed,
              best.total - best.toSelection);
  std::printf("completion on the UI thread max ms=%.1f (delete %.1f, paste %.1f) (goal <= 50)\n",
              std::max(g_completionMs, completion), g_completionMs, completion);
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  commands::Worker::Instance().Stop(3000);
  commands::Reset();
  perf::EndSession();
  if (logOn) std::system(("cat '" + plat::WideToUtf8(perf::LogFolder()) + "/perf.log'").c_str());
  std::system(("rm -rf '" + root + "'").c_str());
  return allExact ? 0 : 2;
}
