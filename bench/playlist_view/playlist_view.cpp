// playlist_view [FILES=2000] [CHECKS=10000]
// A playlist of FILES generated 1-megapixel JPEGs (one picture, each copy made unique by a
// trailing comment), played in the real main window (offscreen, 1920 x 1080) with an empty
// freedesktop thumbnail cache, then the browser window in its playlist view:
//  1. the time from BrowserWindow::Open until every visible tile has its probe, against
//     `vipsthumbnail -s 256` of those files in the same run (goal <= 1.5x);
//  2. scrolled through a screen at a time, each screen drawn: the peak of uploaded probe
//     bitmaps and of decoded probes waiting for their upload (goal about 500 at most);
//  3. clean broken over a playlist of CHECKS items (all but ten of them small existing files):
//     from the command until its result is taken and the removal shown (the message that
//     carries it handled; the repaints queued behind it are not the clean's), against a stat
//     loop over the same paths (goal <= 1.2x). The command comes right after the view was
//     entered, so the view's first paint runs beside the worker's checks; the same clean is
//     timed again once the view has been painted and its probes are in;
//  4. the state dump (median of 21).
// PLAYLIST_VIEW_TRACE=1 prints what the UI thread did during the first clean: each message
// and each round of the toolkit's events over 0.2 ms, and when the worker's announcements
// were posted and taken (a thread spinning on the announcement flag, which takes a core: the
// traced figure is then not one to compare).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/gradient_jpeg.h"
#include "bench/support/main_window.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_commands.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using browser::BrowserWindow;
using shellitems::kTreeWorkerResultsMessage;
using browser::TileLayout;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;

bool PumpUntil(const std::function<bool()>& done, double limitMs) { return benchsupport::PumpUntil(done, limitMs, 100); }

bool Probed(const BrowserWindow& b, const std::wstring& path) {
  return b.probeImages.count(path) || b.probeBitmaps.count(path) || b.probeIcons.count(path) ||
         b.missingItems.count(path);
}

// As PumpUntil, with the condition looked at after every message (the clock stops when the
// result's message has been handled).
bool PumpUntilHandled(const std::function<bool()>& done, double limitMs) {
  return benchsupport::PumpUntil(done, limitMs, 100, true);
}

// PumpUntilHandled, printing the UI thread's work of more than 0.2 ms and the worker's
// announcements, all in ms from the start.
bool PumpUntilHandledTraced(const BrowserWindow& b, const std::function<bool()>& done, double limitMs) {
  struct Span {
    double at, ms;
    UINT message;
    const char* where;
    bool painted;    // the playlist view was painted during it
    long queued = -1;  // a message's whole milliseconds in the queue before it was taken
  };
  const auto t0 = Clock::now();
  std::vector<Span> spans;
  std::vector<double> flips;  // posted at +t, taken at -t
  std::atomic<bool> stop{false};
  std::thread watch([&] {
    bool was = b.treeWorker.AnnouncementPending();
    while (!stop.load(std::memory_order_relaxed)) {
      const bool now = b.treeWorker.AnnouncementPending();
      if (now != was) flips.push_back(now ? Ms(Clock::now() - t0) : -Ms(Clock::now() - t0));
      was = now;
    }
  });
  const auto where = [&](HWND h) { return h == b.frameWnd ? "browser frame" : h == b.viewWnd ? "browser view" : "other"; };
  bool ok = true, handled = false;
  MSG msg{};
  while (!handled && !done()) {
    for (;;) {
      const auto p0 = Clock::now();
      std::uint64_t paints = b.playlistPaintSerial;
      // Nothing posted: the toolkit's events (a widget's paint among them) run inside the look.
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        spans.push_back({Ms(p0 - t0), Ms(Clock::now() - p0), 0, "look for a message, none posted", b.playlistPaintSerial != paints});
        break;
      }
      const auto d0 = Clock::now();
      spans.push_back({Ms(p0 - t0), Ms(d0 - p0), 0, "look for a message", b.playlistPaintSerial != paints});
      paints = b.playlistPaintSerial;
      TranslateMessage(&msg);
      const long queued = static_cast<long>(GetTickCount() - msg.time);
      DispatchMessageW(&msg);
      spans.push_back({Ms(d0 - t0), Ms(Clock::now() - d0), msg.message, where(msg.hwnd), b.playlistPaintSerial != paints,
                       queued});
      if (done()) {
        handled = true;
        break;
      }
    }
    if (handled) break;
    const auto e0 = Clock::now();
    const std::uint64_t paints = b.playlistPaintSerial;
    QApplication::processEvents();
    spans.push_back({Ms(e0 - t0), Ms(Clock::now() - e0), 0, "toolkit events", b.playlistPaintSerial != paints});
    if (Ms(Clock::now() - t0) > limitMs) {
      ok = false;
      break;
    }
    usleep(100);
  }
  const double endMs = Ms(Clock::now() - t0);
  stop = true;
  watch.join();
  for (double f : flips) std::printf("    %8.3f ms  worker announcement %s\n", f < 0 ? -f : f, f < 0 ? "taken" : "posted");
  for (const Span& s : spans)
    if (s.ms > 0.2 || s.message == kTreeWorkerResultsMessage)
      std::printf("    %8.3f ms  %6.3f ms  %s%s%s%s%s\n", s.at, s.ms, s.message ? "message " : "", s.where,
                  s.message == kTreeWorkerResultsMessage ? " (worker results)"
                  : s.message == WM_TIMER                 ? " (timer)"
                  : s.message == WM_PAINT                 ? " (paint)"
                                                          : "",
                  s.painted ? ", the playlist view painted" : "",
                  s.queued >= 0 ? (", queued " + std::to_string(s.queued) + " ms").c_str() : "");
  std::printf("    %8.3f ms  handled\n", endMs);
  return ok;
}

// Pumps until the shown view has its visible probes, then paints it and lets the queue drain.
void Settle(AppContext& ctx) {
  BrowserWindow& b = ctx.browser;
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(ctx, l, first, last);
  benchsupport::PumpUntil([&] {
    for (int p = first; p <= last; ++p)
      if (!Probed(b, b.playlistItems[static_cast<std::size_t>(p)])) return false;
    return true;
  }, 60000, 100);
  RedrawWindow(b.viewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  benchsupport::PumpUntil([] { return false; }, 100, 100);
}

// One vipsthumbnail process over the files, named relative to their folder.
double VipsMs(const std::string& folder, const std::string& out, const std::vector<std::string>& files, bool* ok) {
  std::string cmd = "cd '" + folder + "' && vipsthumbnail -s 256 -o '" + out + "/vt_%s.jpg'";
  for (const std::string& f : files) cmd += " " + f.substr(f.rfind('/') + 1);
  const auto t0 = Clock::now();
  *ok = std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int checks = argc > 2 ? std::atoi(argv[2]) : 10000;
  char tmpl[] = "/tmp/playlist_view.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);  // the thumbnail cache starts empty
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);  // the clean confirmation is answered OK
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  const std::string jpeg = benchsupport::GradientJpeg(1155, 866);
  const std::string pics = dir + "/pics", out = dir + "/vips", small = dir + "/small";
  mkdir(pics.c_str(), 0755);
  mkdir(out.c_str(), 0755);
  mkdir(small.c_str(), 0755);
  std::vector<std::string> names;
  std::vector<std::wstring> items;
  for (int i = 1; i <= files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.jpg", i);
    names.push_back(pics + "/" + name);
    items.push_back(plat::Utf8ToWide(names.back()));
    std::ofstream(names.back(), std::ios::binary) << jpeg << "\xFF\xFE" << std::to_string(i);
  }
  std::printf("playlist of %d files of 1155x866 (%.2f MB each)\n", files, jpeg.size() / 1e6);

  int qargc = 1;
  QApplication app(qargc, argv);
  if (foundation::playlistdb::Create(L"bench") != L"bench" ||
      foundation::playlistdb::AddItems(L"bench", items) != files) {
    std::printf("the playlist store refused the playlist\n");
    return 1;
  }
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  ctx.settings.values.BrowserTreeVisible = false;
  ctx.settings.values.BrowserWindowW = -1;
  ctx.settings.values.BrowserWindowH = -1;
  ctx.settings.savedValid = true;
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return 1;
  SetWindowPos(hwnd, nullptr, 0, 0, 1920, 1080, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  PumpUntil([&] {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.right == 1920 && rc.bottom == 1080;
  }, 5000);
  benchsupport::StartEngineAtClientSize(ctx, hwnd);
  ctx.dispatch.playlistToOpen = L"bench";
  window::PlaySelectedPlaylist(ctx, 0);
  if (!PumpUntil([&] { return static_cast<int>(ctx.fileList.Count()) == files && ctx.nav.currentIndex == 0; }, 120000)) {
    std::printf("the playlist never listed\n");
    return 1;
  }

  // 1. The visible tiles' probes.
  BrowserWindow& b = ctx.browser;
  const auto t0 = Clock::now();
  BrowserWindow::Open(ctx);
  if (!b.frameWnd || !b.playlistView) {
    std::printf("the browser did not open on the playlist\n");
    return 1;
  }
  TileLayout layout;
  BrowserWindow::ComputeTileLayout(layout, ctx);
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(ctx, layout, first, last);
  std::vector<std::wstring> visible(b.playlistItems.begin() + first, b.playlistItems.begin() + last + 1);
  const bool visibleDone = PumpUntil([&] {
    return std::all_of(visible.begin(), visible.end(), [&](const std::wstring& p) { return Probed(b, p); });
  }, 120000);
  const double visibleMs = Ms(Clock::now() - t0);
  std::vector<std::string> visibleFiles(names.begin() + first, names.begin() + last + 1);
  bool okVisible = false;
  const double vipsVisible = VipsMs(pics, out, visibleFiles, &okVisible);
  std::printf("visible %zu tiles %s in %.0f ms; vipsthumbnail -s 256 of those %.0f ms%s: %.2fx (goal <= 1.5x)\n",
              visible.size(), visibleDone ? "probed" : "NOT probed", visibleMs, vipsVisible,
              okVisible ? "" : " (failed)", visibleMs / vipsVisible);

  // 2. Scrolled through a screen at a time.
  std::size_t peakBitmaps = 0, peakImages = 0;
  const auto s0 = Clock::now();
  const float maxScroll = std::max(0.0f, layout.contentHeight - layout.viewHeight);
  for (float y = 0;; y = std::min(maxScroll, y + layout.viewHeight)) {
    b.scrollY = y;
    BrowserWindow::ComputeTileLayout(layout, ctx);
    BrowserWindow::RequestVisibleProbes(ctx, layout);
    BrowserWindow::VisibleTileRange(ctx, layout, first, last);
    PumpUntil([&] {
      for (int p = first; p <= last; ++p)
        if (!Probed(b, b.playlistItems[static_cast<std::size_t>(p)])) return false;
      return true;
    }, 60000);
    RedrawWindow(b.viewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    peakBitmaps = std::max(peakBitmaps, b.probeBitmaps.size());
    peakImages = std::max(peakImages, b.probeImages.size());
    if (y >= maxScroll) break;
  }
  std::printf("scrolled through %d items in %.0f ms: peak %zu uploaded probe bitmaps, %zu decoded probes waiting "
              "(goal about 500)\n",
              files, Ms(Clock::now() - s0), peakBitmaps, peakImages);

  // 3. Clean broken over `checks` items: ten missing, the rest small existing files.
  std::vector<std::wstring> checked;
  std::vector<std::string> checkedOs;
  for (int i = 0; i < checks; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/s%05d.txt", i);
    checkedOs.push_back(small + name);
    if (i % (checks / 10 > 0 ? checks / 10 : 1) != 0) close(open(checkedOs.back().c_str(), O_CREAT | O_WRONLY, 0644));
    checked.push_back(plat::Utf8ToWide(checkedOs.back()));
  }
  foundation::playlistdb::Create(L"clean");
  foundation::playlistdb::AddItems(L"clean", checked);
  BrowserWindow::EnterPlaylistView(ctx, L"clean");
  const auto c0 = Clock::now();
  BrowserWindow::OnCommand(ctx, browser::kCleanBroken);
  const auto cleanDone = [&] { return b.cleanToken == 0 && b.playlistItems.size() < checked.size(); };
  const bool cleaned = std::getenv("PLAYLIST_VIEW_TRACE") ? PumpUntilHandledTraced(b, cleanDone, 120000)
                                                          : PumpUntilHandled(cleanDone, 120000);
  const double cleanMs = Ms(Clock::now() - c0);
  const int left = static_cast<int>(b.playlistItems.size());
  const auto st0 = Clock::now();
  int missing = 0;
  for (const std::string& p : checkedOs) {
    struct stat st {};
    missing += stat(p.c_str(), &st) != 0;
  }
  const double statMs = Ms(Clock::now() - st0);
  std::printf("clean broken over %d items %s in %.1f ms (%d left, %d missing); stat loop %.1f ms: %.2fx (goal <= 1.2x)\n",
              checks, cleaned ? "done" : "NOT done", cleanMs, left, missing, statMs, cleanMs / statMs);
  // The same clean on a view already painted, its probes in.
  std::vector<std::wstring> gone;
  for (int i = 0; i < checks; i += checks / 10 > 0 ? checks / 10 : 1) gone.push_back(checked[static_cast<std::size_t>(i)]);
  foundation::playlistdb::AddItems(L"clean", gone);
  BrowserWindow::RefreshPlaylistView(ctx);
  Settle(ctx);
  const auto q0 = Clock::now();
  BrowserWindow::OnCommand(ctx, browser::kCleanBroken);
  const bool settledDone = PumpUntilHandled(cleanDone, 120000);
  const double settledMs = Ms(Clock::now() - q0);
  std::printf("  on the view already painted: %s in %.1f ms: %.2fx\n", settledDone ? "done" : "NOT done", settledMs,
              settledMs / statMs);
  // Its parts: the worker's checks alone (a result without a playlist name removes nothing),
  // and the removals with the view's re-read from the store.
  const auto w0 = Clock::now();
  b.cleanToken = ++b.requestSerial;
  b.treeWorker.PostPathCheck(b.cleanToken, L"", checked);
  PumpUntilHandled([&] { return b.cleanToken == 0; }, 120000);
  const double workerMs = Ms(Clock::now() - w0);
  foundation::playlistdb::AddItems(L"clean", gone);
  BrowserWindow::RefreshPlaylistView(ctx);
  const auto r0 = Clock::now();
  BrowserWindow::OnCleanBrokenResult(ctx, L"clean", gone);
  const double removalMs = Ms(Clock::now() - r0);
  const auto l0 = Clock::now();
  const std::size_t lists = foundation::playlistdb::LoadAll().size();
  std::printf("  worker checks %.1f ms (%.2fx the stat loop); removals and re-read %.1f ms, of which one read of "
              "the %zu playlists %.1f ms\n",
              workerMs, workerMs / statMs, removalMs, lists, Ms(Clock::now() - l0));

  // 4. The state dump.
  std::vector<double> dumps;
  for (int i = 0; i < 21; ++i) {
    const auto d0 = Clock::now();
    BrowserWindow::WriteStateDump(ctx);
    dumps.push_back(Ms(Clock::now() - d0));
  }
  std::printf("state dump: median %.3f ms\n", benchsupport::Median(dumps));

  DestroyWindow(b.frameWnd);
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
