// tree_pane
// The browser's folder tree pane over the real main window (offscreen), in generated folders:
//  1. expanding a folder of 5,000 subfolders: from the request to the last inserted node (13
//     worker results), the frame's handling of the results (the insertion) against the
//     worker's own listing of the same folder in the same run (goal insertion <= 0.5x);
//  2. a sync to a folder 20 levels deep, 50 folders a level, five times: from the request to
//     the selected node, against the same folders listed one after another by a worker of its
//     own (goal <= 1.3x), with the tree's paint after the selection apart;
//  3. PaintHeader's share of a 1600 x 1000 frame of the tile view.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/gradient_jpeg.h"
#include "bench/support/main_window.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/render/gfx_device.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using shellitems::BrowserTreeWorker;
using browser::BrowserWindow;
using shellitems::kTreeWorkerResultsMessage;
using browser::TileLayout;
using browser::TreeItemNode;
using browser::TreeNode;
using shellitems::TreeWorkerResult;
using render::GfxDevice;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;

constexpr int kSyncRuns = 5;

// Pumps until `done`, timing the frame's handling of the worker's announcements; `done` is
// looked at after each of them, so the clock stops when the announcement that met it has been
// handled, not after the repaints queued behind it.
bool PumpTimed(AppContext& ctx, const std::function<bool()>& done, double limitMs, double& resultsMs, int& results) {
  const auto t0 = Clock::now();
  MSG msg{};
  while (!done()) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      const bool timed = msg.hwnd == ctx.browser.frameWnd && msg.message == kTreeWorkerResultsMessage;
      const auto s = Clock::now();
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (timed) {
        resultsMs += Ms(Clock::now() - s);
        ++results;
        if (done()) return true;
      }
    }
    QApplication::processEvents();
    if (Ms(Clock::now() - t0) > limitMs) return false;
    usleep(100);
  }
  return true;
}

HTREEITEM Next(HWND tree, WPARAM what, HTREEITEM item = nullptr) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM FindShown(HWND tree, const std::wstring& path) {
  for (HTREEITEM it = Next(tree, TVGN_ROOT); it; it = Next(tree, TVGN_NEXTVISIBLE, it)) {
    const TreeNode* n = TreeItemNode(tree, it);
    if (n && n->path == path) return it;
  }
  return nullptr;
}

std::wstring CaretPath(HWND tree) {
  const TreeNode* n = TreeItemNode(tree, Next(tree, TVGN_CARET));
  return n ? n->path : L"";
}

// The worker alone: each list's children, one listing after another; the total in ms.
double WorkerListings(const std::vector<PIDLIST_ABSOLUTE>& folders, int& chunks) {
  BrowserTreeWorker worker;
  worker.Start(nullptr, false);
  const auto t0 = Clock::now();
  chunks = 0;
  std::uint64_t token = 0;
  for (PIDLIST_ABSOLUTE f : folders) {
    worker.Post(++token, shellitems::TreeJobKind::Children, ILClone(f), L"");
    bool done = false;
    while (!done) {
      for (TreeWorkerResult& r : worker.TakeResults()) {
        ++chunks;
        done = done || (r.token == token && r.done);
      }
      if (!done) usleep(50);
    }
  }
  const double ms = Ms(Clock::now() - t0);
  worker.Stop();
  return ms;
}

void MakeFolders(const std::string& parent, int n, const char* prefix) {
  for (int i = 0; i < n; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d", prefix, i);
    mkdir((parent + "/" + name).c_str(), 0755);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  char tmpl[] = "/tmp/tree_pane.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string pics = dir + "/pics";
  mkdir(pics.c_str(), 0755);
  std::ofstream(pics + "/p.jpg", std::ios::binary) << benchsupport::GradientJpeg(64, 48);
  const std::string big = pics + "/big";
  mkdir(big.c_str(), 0755);
  MakeFolders(big, 5000, "sub");
  std::string deep = pics + "/chain";
  mkdir(deep.c_str(), 0755);
  for (int level = 0; level < 20; ++level) {
    MakeFolders(deep, 50, "n");
    deep += "/n0025";
  }

  int qargc = 1;
  QApplication app(qargc, argv);
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  ctx.settings.values.BrowserTreeVisible = true;
  ctx.settings.savedValid = true;
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return 1;
  SetWindowPos(hwnd, nullptr, 0, 0, 1600, 1000, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  benchsupport::StartEngineAtClientSize(ctx, hwnd);
  window::OpenFile(ctx, plat::Utf8ToWide(pics + "/p.jpg"), window::OpenIntent::User);
  if (!benchsupport::PumpUntil([&] { return ctx.fileList.Count() == 1 && ctx.nav.currentIndex == 0; }, 60000, 200)) return 1;
  BrowserWindow::Open(ctx);
  BrowserWindow& b = ctx.browser;
  if (!b.frameWnd || !b.treeWnd) return 1;
  SetWindowPos(b.frameWnd, nullptr, 0, 0, 1600, 1000, SWP_NOZORDER | SWP_NOACTIVATE);
  const std::wstring wpics = plat::Utf8ToWide(pics);
  if (!benchsupport::PumpUntil([&] { return CaretPath(b.treeWnd) == wpics; }, 60000, 200)) {
    std::printf("the tree did not reach %s\n", pics.c_str());
    return 1;
  }

  // 1. The big folder.
  SendMessageW(b.treeWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FindShown(b.treeWnd, wpics)));
  benchsupport::PumpUntil([&] { return FindShown(b.treeWnd, plat::Utf8ToWide(big)) != nullptr; }, 60000, 200);
  HTREEITEM bigItem = FindShown(b.treeWnd, plat::Utf8ToWide(big));
  TreeNode* bigNode = TreeItemNode(b.treeWnd, bigItem);
  if (!bigNode) return 1;
  PIDLIST_ABSOLUTE bigPidl = ILClone(bigNode->pidl);
  double handled = 0;
  int results = 0;
  const auto e0 = Clock::now();
  SendMessageW(b.treeWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(bigItem));
  const bool listed = PumpTimed(ctx, [&] {
    const TreeNode* n = TreeItemNode(b.treeWnd, bigItem);
    return n && n->loaded;
  }, 120000, handled, results);
  const double expandMs = Ms(Clock::now() - e0);
  int children = 0;
  for (HTREEITEM c = Next(b.treeWnd, TVGN_CHILD, bigItem); c; c = Next(b.treeWnd, TVGN_NEXT, c)) ++children;
  int chunks = 0;
  const double workerMs = WorkerListings({bigPidl}, chunks);
  std::printf("expand 5000 subfolders: %s %d nodes in %.1f ms, %d announcements handled in %.1f ms (the insertion); "
              "the worker alone %.1f ms in %d results: insertion %.2fx (goal <= 0.5x)\n",
              listed ? "listed" : "NOT listed", children, expandMs, results, handled, workerMs, chunks,
              workerMs > 0 ? handled / workerMs : 0.0);
  ILFree(bigPidl);
  SendMessageW(b.treeWnd, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(bigItem));
  // The collapse's own layout and repaint are done before the sync is timed.
  benchsupport::PumpUntil([] { return false; }, 200, 200);

  // 2. The deep sync, several times: each run starts back at the shown folder with the chain
  // folded and forgotten, so its walk lists all twenty levels again.
  const std::wstring wdeep = plat::Utf8ToWide(deep);
  const std::wstring wchain = plat::Utf8ToWide(pics + "/chain");
  std::vector<double> ratios;
  for (int run = 0; run < kSyncRuns; ++run) {
    if (run > 0) {
      HTREEITEM chainItem = FindShown(b.treeWnd, wchain);
      if (!chainItem) return 1;
      SendMessageW(b.treeWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FindShown(b.treeWnd, wpics)));
      SendMessageW(b.treeWnd, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(chainItem));
      BrowserWindow::RefreshTreeNode(ctx, chainItem);
      benchsupport::PumpUntil([] { return false; }, 200, 200);
    }
    double syncHandled = 0;
    int syncResults = 0;
    const auto s0 = Clock::now();
    BrowserWindow::SyncTreeToPath(ctx, wdeep);
    const bool synced = PumpTimed(ctx, [&] { return CaretPath(b.treeWnd) == wdeep; }, 120000, syncHandled, syncResults);
    const double syncMs = Ms(Clock::now() - s0);
    // The tree's layout and paint of the walk's levels, which follow the selection.
    const auto p0 = Clock::now();
    QApplication::processEvents();
    const double paintMs = Ms(Clock::now() - p0);
    // The folders the walk listed: the ancestors of the target below the shown folder.
    std::vector<PIDLIST_ABSOLUTE> chain;
    for (HTREEITEM it = Next(b.treeWnd, TVGN_PARENT, Next(b.treeWnd, TVGN_CARET)); it; it = Next(b.treeWnd, TVGN_PARENT, it)) {
      const TreeNode* n = TreeItemNode(b.treeWnd, it);
      if (!n || n->path == wpics) break;
      chain.push_back(ILClone(n->pidl));
    }
    int syncChunks = 0;
    const double chainMs = WorkerListings(chain, syncChunks);
    const double ratio = chainMs > 0 ? syncMs / chainMs : 0.0;
    ratios.push_back(ratio);
    std::printf("sync 20 levels of 50 folders: %s in %.1f ms (%d announcements, %.1f ms handled; then laid out and "
                "painted in %.1f ms); %zu sequential worker listings %.1f ms: %.2fx (goal <= 1.3x)\n",
                synced ? "selected" : "NOT selected", syncMs, syncResults, syncHandled, paintMs, chain.size(), chainMs,
                ratio);
    for (PIDLIST_ABSOLUTE p : chain) ILFree(p);
    if (!synced) break;
  }
  std::printf("sync over %zu runs: median %.2fx, %.2fx to %.2fx (goal <= 1.3x)\n", ratios.size(),
              benchsupport::Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));

  // 3. The header's share of a frame.
  SetWindowPos(b.viewWnd, nullptr, 0, 0, 1600, 1000, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  benchsupport::PumpUntil([] { return false; }, 200, 200);
  GfxDevice& gfx = *b.gfx;
  plat::gfx::DeviceContext* dc = gfx.context.get();
  std::vector<double> frame, header;
  TileLayout layout;
  for (int i = 0; i < 200; ++i) {
    BrowserWindow::ComputeTileLayout(layout, ctx);
    dc->SetTarget(gfx.targetBitmap);
    dc->BeginDraw();
    const auto f0 = Clock::now();
    BrowserWindow::PaintTiles(ctx, dc);
    frame.push_back(Ms(Clock::now() - f0));
    const auto h0 = Clock::now();
    BrowserWindow::PaintHeader(ctx, dc, layout);
    header.push_back(Ms(Clock::now() - h0));
    dc->EndDraw();
  }
  const double f50 = benchsupport::Percentile(frame, 0.5), h50 = benchsupport::Percentile(header, 0.5);
  std::printf("frame %dx%d: PaintTiles p50 %.3f ms, PaintHeader p50 %.3f ms: %.0f%% of the frame\n", layout.clientWidth,
              static_cast<int>(layout.viewHeight), f50, h50, f50 > 0 ? 100.0 * h50 / f50 : 0.0);

  DestroyWindow(b.frameWnd);
  DestroyWindow(hwnd);
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) return 0;
  return 0;
}
