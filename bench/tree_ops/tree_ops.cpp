// tree_ops [RUNS=5] [refresh|archive|probes] — the explorer's folder tree (the real control, offscreen) in three cases,
// each against its floor in the same run, medians of RUNS alternated rounds:
// 1. refresh: a folder of 5,000 subfolders, expanded with three of them expanded below, refreshed
//    until the three are expanded again; floor: getdents64 of the folder, the children sorted
//    with the shell's logical order and 5,000 rows inserted into a bare tree control with its
//    redraw off (goal <= 1.5x);
// 2. archive: a ZIP of 100,000 entries in 5,000 folders expanded until its 4096 listed folders
//    are in the tree; floor: `bsdtar -tf` of it (goal <= 1.2x);
// 3. probes: 1,000 folders without subfolders, each holding an archive, all visible, probed
//    until every one has its expand button, never more than 32 in flight; floor: 1,000
//    getdents64 scans of those folders (goal <= 2x).
// Needs bsdtar (libarchive-tools) and python3 for the archive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/peer_run.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "core/base/perf_log.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "viewer/explorer/tree/archive_tree.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/shellitems/tree_worker.h"

using shellitems::kTreeWorkerResultsMessage;
using shellitems::ShellTreeItem;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

explorer::ExpFolderTree* g_tree = nullptr;
std::size_t g_peakProbes = 0;

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_tree) {
    if (msg == WM_NOTIFY) {
      LRESULT result = 0;
      const bool handled = g_tree->OnNotify(reinterpret_cast<const NMHDR*>(lParam), &result);
      g_peakProbes = std::max(g_peakProbes, g_tree->probesInFlight);
      if (handled) return result;
    }
    if (msg == kTreeWorkerResultsMessage) {
      g_tree->OnTreeResults();
      return 0;
    }
    if (msg == explorer::kArchiveTreeResultsMessage) {
      g_tree->OnArchiveResults();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeHost(int height) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = L"TreeOpsBenchHost";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"tree_ops", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, height,
                         nullptr, nullptr, nullptr, nullptr);
}

HTREEITEM Next(HWND tree, HTREEITEM item, WPARAM what) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM Child(HWND tree, HTREEITEM item) { return Next(tree, item, TVGN_CHILD); }
HTREEITEM Sibling(HWND tree, HTREEITEM item) { return Next(tree, item, TVGN_NEXT); }
std::size_t CountChildren(HWND tree, HTREEITEM item) {
  std::size_t n = 0;
  for (HTREEITEM c = Child(tree, item); c; c = Sibling(tree, c)) ++n;
  return n;
}
TVITEMW ItemOf(HWND tree, HTREEITEM item, UINT mask) {
  TVITEMW it{};
  it.mask = mask | TVIF_HANDLE;
  it.hItem = item;
  it.stateMask = TVIS_EXPANDED;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return it;
}
bool Expanded(HWND tree, HTREEITEM item) { return (ItemOf(tree, item, TVIF_STATE).state & TVIS_EXPANDED) != 0; }

HTREEITEM Insert(explorer::ExpFolderTree& tree, ShellTreeItem item) {
  return tree.InsertNode(TVI_ROOT, item, 0, TVI_LAST);
}

ShellTreeItem FolderItem(const std::string& path, bool subfolders, bool archive = false) {
  ShellTreeItem item;
  item.path = plat::Utf8ToWide(path);
  item.name = item.path.substr(item.path.find_last_of(L'/') + 1);
  item.hasChildren = subfolders;
  item.isArchive = archive;
  if (!archive) SHParseDisplayName(item.path.c_str(), nullptr, &item.pidl, 0, nullptr);
  return item;
}

bool ExpandAndWait(explorer::ExpFolderTree& tree, HTREEITEM item) {
  SendMessageW(tree.window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  return benchsupport::PumpUntil([&] { return tree.NodeOf(item)->loaded && tree.pendingLoads.empty(); }, 120000, 50);
}

// getdents64 over one folder: the number of entries other than "." and "..".
std::size_t Getdents(const std::string& folder, std::vector<std::wstring>* names) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  alignas(8) char buf[1 << 16];
  std::size_t n = 0;
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (got <= 0) break;
    for (long off = 0; off < got;) {
      const auto* d = reinterpret_cast<const dirent64*>(buf + off);
      off += d->d_reclen;
      if (d->d_name[0] == '.' && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0))) continue;
      ++n;
      if (names) names->push_back(plat::Utf8ToWide(d->d_name));
    }
  }
  close(fd);
  return n;
}

// The refresh's floor: the listing, the logical sort and the rows into a bare control.
double RefreshFloorMs(HWND host, const std::string& folder) {
  HWND bare = CreateWindowExW(0, L"SysTreeView32", L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 0, 0, 250,
                              780, host, nullptr, nullptr, nullptr);
  if (!bare) return -1;
  const auto t0 = Clock::now();
  std::vector<std::wstring> names;
  Getdents(folder, &names);
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return plat::LogicalCompare(a, b) < 0; });
  SendMessageW(bare, WM_SETREDRAW, FALSE, 0);
  for (std::wstring& name : names) {
    TVINSERTSTRUCTW in{};
    in.hParent = TVI_ROOT;
    in.hInsertAfter = TVI_LAST;
    in.item.mask = TVIF_TEXT | TVIF_CHILDREN;
    in.item.pszText = name.data();
    in.item.cChildren = 1;
    SendMessageW(bare, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in));
  }
  SendMessageW(bare, WM_SETREDRAW, TRUE, 0);
  const double ms = Ms(Clock::now() - t0);
  DestroyWindow(bare);
  return ms;
}

void Report(const char* name, double ours, double floor, double limit, const char* extra = "") {
  std::printf("%-8s ours=%.1fms floor=%.1fms ratio=%.2f limit=%.2f %s%s\n", name, ours, floor,
              floor > 0 ? ours / floor : 0.0, limit, ours > 0 && floor > 0 && ours <= limit * floor ? "ok" : "SLOW",
              extra);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // A case named second runs alone (for profiling one of them).
  const std::string only = argc > 2 ? argv[2] : "";
  const auto wanted = [&](const char* name) { return only.empty() || only == name; };
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // TREE_OPS_LOG=1 writes the tree's diagnostic lines to perf.log under $XDG_DATA_HOME/Pellavo.
  if (const char* log = std::getenv("TREE_OPS_LOG"); log && std::string(log) == "1") perf::BeginSessionWith(true);
  for (const char* tool : {"bsdtar", "python3"}) {
    if (benchsupport::Spawn({"sh", "-c", std::string("command -v ") + tool}) != 0) {
      std::printf("missing tool: %s: install the Debian package %s (bash scripts/deps.sh)\n", tool,
                  std::string(tool) == "bsdtar" ? "libarchive-tools" : "python3");
      return 1;
    }
  }
  char folderTemplate[] = "/tmp/tree-ops-XXXXXX";
  const char* top = mkdtemp(folderTemplate);
  if (!top) return 1;
  const std::string dir = top;

  // The refresh's folder: 5,000 subfolders, the first three each holding one folder.
  const std::string big = dir + "/big";
  mkdir(big.c_str(), 0755);
  for (int i = 0; i < 5000; ++i) mkdir((big + "/sub" + std::to_string(i)).c_str(), 0755);
  for (int i = 0; i < 3; ++i) mkdir((big + "/sub" + std::to_string(i) + "/inner").c_str(), 0755);
  // The probes' folders: 1,000 without subfolders, each holding a picture and an archive.
  const std::string probes = dir + "/probes";
  mkdir(probes.c_str(), 0755);
  for (int i = 0; i < 1000; ++i) {
    const std::string f = probes + "/p" + std::to_string(i);
    mkdir(f.c_str(), 0755);
    std::ofstream(f + "/a.jpg") << "x";
    std::ofstream(f + "/b.zip", std::ios::binary) << std::string("PK\x05\x06", 4) + std::string(18, '\0');
  }
  // The archive: 100,000 stored entries in 5,000 folders of 20.
  const std::string zip = dir + "/entries.zip";
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
      "    for i in range(100000):\n"
      "        z.writestr('d%04d/f%02d.jpg' % (i // 20, i % 20), b'')\n";
  if (wanted("archive") && benchsupport::Spawn({"python3", "-c", script, zip}) != 0) return 1;

  HWND host = MakeHost(800);
  explorer::ExpFolderTree tree;
  g_tree = &tree;
  if (!host || !tree.Create(host, 96)) return 1;
  MoveWindow(tree.window, 0, 0, 250, 780, TRUE);

  std::vector<double> refresh, refreshFloor, archive, archiveFloor, probe, probeFloor;
  std::size_t archiveRows = 0, probed = 0;
  int repaints = 0;  // of the last run's probes
  double repaintMs = 0;
  double answerMs = 0;  // of the last run's probes: the tree handling the worker's answers
  int answerWakes = 0;
  for (int run = 0; run < runs; ++run) {
    // 1. Refresh.
    if (wanted("refresh")) {
      HTREEITEM root = Insert(tree, FolderItem(big, true));
      if (!ExpandAndWait(tree, root)) return 1;
      std::vector<HTREEITEM> three;
      for (HTREEITEM c = Child(tree.window, root); c && three.size() < 3; c = Sibling(tree.window, c)) {
        if (!ExpandAndWait(tree, c)) return 1;
        three.push_back(c);
      }
      refreshFloor.push_back(RefreshFloorMs(host, big));
      const auto t0 = Clock::now();
      tree.RefreshItem(root, true);
      const bool done = benchsupport::PumpUntil(
          [&] {
            if (!tree.NodeOf(root)->loaded || !tree.reexpandList.empty() || !tree.pendingLoads.empty()) return false;
            std::size_t open = 0;
            for (HTREEITEM c = Child(tree.window, root); c && open < 3; c = Sibling(tree.window, c)) {
              const explorer::TreeNode* n = tree.NodeOf(c);
              if (!n || !Expanded(tree.window, c) || !n->loaded) break;
              ++open;
            }
            return open == 3;
          },
          120000, 20, true);
      refresh.push_back(Ms(Clock::now() - t0));
      if (!done || CountChildren(tree.window, root) != 5000) {
        std::printf("refresh did not end: %zu children\n", CountChildren(tree.window, root));
        return 1;
      }
      SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(root));
    }
    // 2. Archive.
    if (wanted("archive")) {
      const auto floor0 = Clock::now();
      if (benchsupport::Spawn({"bsdtar", "-tf", zip}) != 0) return 1;
      archiveFloor.push_back(Ms(Clock::now() - floor0));
      HTREEITEM node = Insert(tree, FolderItem(zip, true, true));
      const auto t0 = Clock::now();
      if (!ExpandAndWait(tree, node)) return 1;
      archive.push_back(Ms(Clock::now() - t0));
      archiveRows = 0;
      std::vector<HTREEITEM> stack{node};
      while (!stack.empty()) {
        HTREEITEM at = stack.back();
        stack.pop_back();
        for (HTREEITEM c = Child(tree.window, at); c; c = Sibling(tree.window, c)) {
          ++archiveRows;
          stack.push_back(c);
        }
      }
      SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node));
    }
    // 3. Probes: the rows are "drawn" as the control draws a visible row, by asking the tree for
    // its image; they are drawn again once the messages waiting are handled after the tree let
    // held probes go (it invalidates, and a paint comes after the queued messages).
    if (wanted("probes")) {
      const auto floor0 = Clock::now();
      std::size_t seen = 0;
      for (int i = 0; i < 1000; ++i) seen += Getdents(probes + "/p" + std::to_string(i), nullptr);
      probeFloor.push_back(Ms(Clock::now() - floor0));
      if (seen != 2000) return 1;
      SendMessageW(tree.window, WM_SETREDRAW, FALSE, 0);
      std::vector<HTREEITEM> items;
      for (int i = 0; i < 1000; ++i) items.push_back(Insert(tree, FolderItem(probes + "/p" + std::to_string(i), false)));
      SendMessageW(tree.window, WM_SETREDRAW, TRUE, 0);
      const auto drawRows = [&] {
        ++repaints;
        const auto d0 = Clock::now();
        for (HTREEITEM item : items) {
          NMTVDISPINFOW info{};
          info.hdr.hwndFrom = tree.window;
          info.hdr.code = TVN_GETDISPINFOW;
          info.item.mask = TVIF_IMAGE;
          info.item.hItem = item;
          info.item.lParam = reinterpret_cast<LPARAM>(tree.NodeOf(item));
          SendMessageW(host, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        }
        repaintMs += Ms(Clock::now() - d0);
      };
      g_peakProbes = 0;
      repaints = 0;
      repaintMs = 0;
      answerMs = 0;
      answerWakes = 0;
      const auto t0 = Clock::now();
      drawRows();
      bool held = tree.probeHold;
      const bool done = benchsupport::PumpUntil(
          [&] {
            if (held && !tree.probeHold) drawRows();
            held = tree.probeHold;
            if (tree.probesInFlight != 0 || tree.probeHold) return false;
            for (HTREEITEM item : items)
              if (tree.NodeOf(item)->probeState != 0) return false;
            return true;
          },
          120000, 20, false, [&](const MSG& m, double ms) {
            if (m.message != kTreeWorkerResultsMessage) return;
            answerMs += ms;
            ++answerWakes;
          });
      probe.push_back(Ms(Clock::now() - t0));
      probed = 0;
      for (HTREEITEM item : items)
        if (ItemOf(tree.window, item, TVIF_CHILDREN).cChildren != 0) ++probed;
      if (!done) {
        std::printf("probes did not end: %zu in flight, %zu with buttons\n", tree.probesInFlight, probed);
        return 1;
      }
      for (HTREEITEM item : items) SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    }
  }

  std::printf("runs=%d\n", runs);
  if (wanted("refresh")) Report("refresh", Median(refresh), Median(refreshFloor), 1.5);
  char extra[224];
  std::snprintf(extra, sizeof extra, " (rows %zu, cap %zu)", archiveRows, static_cast<std::size_t>(4096));
  if (wanted("archive")) Report("archive", Median(archive), Median(archiveFloor), 1.2, extra);
  std::snprintf(extra, sizeof extra,
                " (with buttons %zu of 1000, peak in flight %zu of %zu, %d repaints %.1fms, %d answer wakes %.1fms)",
                probed, g_peakProbes, explorer::kTreeProbeCap, repaints, repaintMs, answerWakes, answerMs);
  if (wanted("probes")) Report("probes", Median(probe), Median(probeFloor), 2.0, extra);

  g_tree = nullptr;
  tree.Destroy();
  perf::EndSession();
  DestroyWindow(host);
  benchsupport::Spawn({"rm", "-rf", dir});
  return 0;
}
