// explorer_tree [FOLDERS=5000] [RUNS=5]
// The explorer's folder tree (the real control, offscreen) expanding a generated folder of
// FOLDERS subfolders: from the request (TVM_EXPAND) to the last inserted item, and the part of
// it spent on the UI thread merging the worker's answers (the insertion). Alternated run by run
// with the tree worker listing the same folder on its own (post to the last chunk taken). Prints
// the medians; the goal is an insertion of at most 0.5x the worker's listing time.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fstream>

#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "core/base/perf_log.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/shellitems/tree_worker.h"

using shellitems::BrowserTreeWorker;
using shellitems::kTreeWorkerResultsMessage;
using shellitems::ShellTreeItem;
using shellitems::TreeWorkerResult;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

explorer::ExpFolderTree* g_tree = nullptr;
double g_mergeMs = 0;  // time spent in the tree's result handler

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_tree && msg == WM_NOTIFY) {
    LRESULT result = 0;
    if (g_tree->OnNotify(reinterpret_cast<const NMHDR*>(lParam), &result)) return result;
  }
  if (g_tree && msg == kTreeWorkerResultsMessage) {
    const auto t0 = Clock::now();
    g_tree->OnTreeResults();
    g_mergeMs += Ms(Clock::now() - t0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeHost(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
  return CreateWindowExW(0, name, L"explorer_tree", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 800, nullptr, nullptr,
                         nullptr, nullptr);
}

// The worker alone: post the children job and take results until its last chunk.
double ListingMs(BrowserTreeWorker& worker, PIDLIST_ABSOLUTE folder, std::uint64_t token, std::size_t& count) {
  const auto t0 = Clock::now();
  worker.Post(token, shellitems::TreeJobKind::Children, ILClone(folder), std::wstring());
  bool done = false;
  count = 0;
  benchsupport::PumpUntil(
      [&] {
        for (TreeWorkerResult& r : worker.TakeResults()) {
          count += r.items.size();
          done = done || (r.token == token && r.done);
        }
        return done;
      },
      120000, 50);
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  char folderTemplate[] = "/tmp/explorer-tree-XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (!folder) return 1;
  for (int i = 0; i < folders; ++i) mkdir((std::string(folder) + "/sub" + std::to_string(i)).c_str(), 0755);
  const std::wstring path = plat::Utf8ToWide(folder);
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr)) || !pidl) return 1;

  HWND host = MakeHost(L"ExplorerTreeBenchHost", HostProc);
  HWND quiet = MakeHost(L"ExplorerTreeBenchQuiet", DefWindowProcW);
  explorer::ExpFolderTree tree;
  g_tree = &tree;
  if (!tree.Create(host, 96)) return 1;
  MoveWindow(tree.window, 0, 0, 250, 780, TRUE);
  BrowserTreeWorker alone;
  alone.Start(quiet, true);

  // The tree's own batch log of the last run is printed with the figures.
  perf::BeginSession();
  const std::string logPath = plat::WideToUtf8(perf::LogFolder()) + "/perf.log";
  std::vector<double> listing, endToEnd, insertion;
  std::size_t listed = 0, inserted = 0;
  for (int run = 0; run < runs; ++run) {
    if (run == runs - 1) {
      std::remove(logPath.c_str());
      perf::SetDiagLogEnabled(true, false);
    }
    listing.push_back(ListingMs(alone, pidl, 1000000 + static_cast<std::uint64_t>(run), listed));

    ShellTreeItem item;
    item.pidl = ILClone(pidl);
    item.path = path;
    item.name = L"bench";
    item.hasChildren = true;
    HTREEITEM node = tree.InsertNode(TVI_ROOT, item, 0, TVI_LAST);
    g_mergeMs = 0;
    const auto t0 = Clock::now();
    SendMessageW(tree.window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
    benchsupport::PumpUntil([&] { return tree.NodeOf(node) && tree.NodeOf(node)->loaded; }, 120000, 50);
    endToEnd.push_back(Ms(Clock::now() - t0));
    insertion.push_back(g_mergeMs);
    inserted = 0;
    for (HTREEITEM c = reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CHILD,
                                                                reinterpret_cast<LPARAM>(node)));
         c; c = reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
      ++inserted;
    SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node));
  }
  perf::SetDiagLogEnabled(false, false);
  std::ifstream log(logPath);
  for (std::string line; std::getline(log, line);)
    if (line.find("tree insert-batch") != std::string::npos) std::printf("%s\n", line.c_str());
  const double list = Median(listing), total = Median(endToEnd), ins = Median(insertion);
  std::printf("folders=%d runs=%d listed=%zu inserted=%zu\n", folders, runs, listed, inserted);
  std::printf("worker listing ms median=%.1f\n", list);
  std::printf("tree request to last item ms median=%.1f\n", total);
  std::printf("tree insertion (UI thread) ms median=%.1f\n", ins);
  std::printf("insertion ratio=%.2f (goal <= 0.50) %s\n", list > 0 ? ins / list : 0.0,
              list > 0 && ins <= 0.5 * list && inserted == static_cast<std::size_t>(folders) ? "met" : "missed");
  g_tree = nullptr;
  alone.Stop();
  tree.Destroy();
  ILFree(pidl);
  DestroyWindow(host);
  DestroyWindow(quiet);
  for (int i = 0; i < folders; ++i) rmdir((std::string(folder) + "/sub" + std::to_string(i)).c_str());
  rmdir(folder);
  return 0;
}
