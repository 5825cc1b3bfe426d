// explorer_details [ROWS=200000] [FRAMES=300]
// The explorer's details list (the real owner-data control, offscreen, 1200 x 800) over ROWS
// file rows of a generated folder: one page scrolled and painted per frame, FRAMES frames from
// the top, each frame's paint timed; alternated run by run with the same scrolling of a
// QTableView over a QStandardItemModel holding the same five texts per row, built before the
// run. Prints p50 and p95 of both (goal: p95 <= 1.3x the plain view's), and how many Modified
// texts were built against the rows shown (goal: once per row per reload).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/stats.h"
#include "platform/text/text.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/list_view.h"
#include "platform/window/window.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"

namespace {

using benchsupport::Clock;
using benchsupport::Ms;
using benchsupport::Percentile;

explorer::ExpDetailsView* g_view = nullptr;

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && g_view) {
    LRESULT result = 0;
    if (g_view->OnNotify(reinterpret_cast<const NMHDR*>(lParam), &result)) return result;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Runs the window messages and the toolkit's events for a moment.
void Settle() {
  for (int i = 0; i < 20; ++i) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    QApplication::processEvents();
    usleep(5000);
  }
}

// Scrolls the view a page at a time and times each frame's paint.
std::vector<double> Scroll(QAbstractItemView* view, int frames) {
  std::vector<double> out;
  QScrollBar* bar = view->verticalScrollBar();
  bar->setValue(0);
  view->viewport()->repaint();
  for (int f = 0; f < frames; ++f) {
    const auto t0 = Clock::now();
    bar->setValue(bar->value() + bar->pageStep());
    view->viewport()->repaint();
    out.push_back(Ms(Clock::now() - t0));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  char folderTemplate[] = "/tmp/explorer-details-XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (!folder) return 1;
  // A few real files so the Modified column reads real times; the other rows name files of the
  // same folder that do not exist and show "-".
  std::vector<std::wstring> paths;
  std::vector<std::uint64_t> sizes;
  const char* exts[4] = {".jpg", ".png", ".gif", ".webp"};
  for (int i = 0; i < rows; ++i) {
    const std::string name = std::string(folder) + "/img" + std::to_string(i) + exts[i % 4];
    if (i < 2000) std::ofstream(name) << "x";
    paths.push_back(plat::Utf8ToWide(name));
    sizes.push_back(static_cast<std::uint64_t>(i) * 1531);
  }
  filelist::FileList list;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.paths = paths;
    list.sizes = sizes;
  }
  explorer::ListModel model;
  model.list = &list;
  model.Rebuild();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = L"PellavoDetailsBenchHost";
  RegisterClassExW(&wc);
  HWND host = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 1240, 840, nullptr, nullptr,
                              nullptr, nullptr);
  explorer::ExpDetailsView view;
  g_view = &view;
  if (!view.Create(host, 96, &model, nullptr)) return 1;
  MoveWindow(view.window, 0, 0, 1200, 800, TRUE);
  ShowWindow(view.window, SW_SHOW);
  view.Reload(false);
  Settle();
  auto* ours = qobject_cast<QAbstractItemView*>(plat::detail::WidgetOf(view.window));
  if (!ours || !ours->isVisible()) {
    std::fprintf(stderr, "the details control is not shown\n");
    return 1;
  }

  // The peer: the same texts in a plain model.
  QStandardItemModel plain(rows, 5);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 5; ++c) {
      wchar_t buffer[256] = {};
      LVITEMW it{};
      it.iSubItem = c;
      it.pszText = buffer;
      it.cchTextMax = 256;
      SendMessageW(view.window, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&it));
      plain.setItem(r, c, new QStandardItem(QString::fromStdString(plat::WideToUtf8(buffer))));
    }
  const size_t builtWhileCopying = view.modifiedCache.size();
  QTableView peer;
  peer.setModel(&plain);
  peer.verticalHeader()->hide();
  peer.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  peer.verticalHeader()->setDefaultSectionSize(ours->fontMetrics().height() + 4);
  peer.setShowGrid(false);
  for (int c = 0; c < 5; ++c) peer.setColumnWidth(c, static_cast<int>(SendMessageW(view.window, LVM_GETCOLUMNWIDTH, c, 0)));
  peer.resize(1200, 800);
  peer.show();
  Settle();

  std::vector<double> oursAll, peerAll;
  for (int run = 0; run < 4; ++run) {
    view.Reload(false);
    const std::vector<double> a = Scroll(ours, frames);
    const std::vector<double> b = Scroll(&peer, frames);
    oursAll.insert(oursAll.end(), a.begin(), a.end());
    peerAll.insert(peerAll.end(), b.begin(), b.end());
  }
  // One reload, then the same pages twice: the second pass builds no Modified text.
  view.Reload(false);
  Scroll(ours, frames);
  const size_t firstPass = view.modifiedCache.size();
  Scroll(ours, frames);
  const size_t secondPass = view.modifiedCache.size();

  const double p50 = Percentile(oursAll, 0.5), p95 = Percentile(oursAll, 0.95);
  const double q50 = Percentile(peerAll, 0.5), q95 = Percentile(peerAll, 0.95);
  std::printf("rows=%d frames=%d x4 alternated\n", rows, frames);
  std::printf("details frame ms p50=%.3f p95=%.3f\n", p50, p95);
  std::printf("plain   frame ms p50=%.3f p95=%.3f\n", q50, q95);
  std::printf("p95 ratio=%.2f (goal <= 1.30) %s\n", q95 > 0 ? p95 / q95 : 0.0, q95 > 0 && p95 <= 1.3 * q95 ? "met" : "missed");
  std::printf("modified texts: copy of all rows built %zu; one reload and %d pages: %zu, the same pages again: %zu (%s)\n",
              builtWhileCopying, frames, firstPass, secondPass, firstPass == secondPass ? "once per row" : "rebuilt");
  view.Destroy();
  DestroyWindow(host);
  for (int i = 0; i < std::min(rows, 2000); ++i) unlink(plat::WideToUtf8(paths[static_cast<size_t>(i)]).c_str());
  rmdir(folder);
  return 0;
}
