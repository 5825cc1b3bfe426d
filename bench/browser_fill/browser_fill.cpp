// browser_fill [FILES=5000] [MEGAPIXELS=1]
// A folder of FILES generated JPEGs of MEGAPIXELS each (one picture, each copy made unique by
// a trailing comment) opened in the real main window (offscreen, 1920 x 1080) with an empty
// thumbnail cache, then the browser window:
//  1. the time from BrowserWindow::Open until the visible tiles' thumbnails are in the
//     engine's cache, against the listing floor (getdents64 and a natural sort of the names)
//     plus `vipsthumbnail -s 256` of the visible files (goal <= 1.5x);
//  2. the time until all FILES are made (each one in the thumbnail disk cache; the engine's
//     memory keeps the last 500), against `vipsthumbnail -s 256` of all of them in one process
//     (goal <= 1.0x);
//  3. BrowserWindow::OnListChanged on the FILES entries (median of 9).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/main_window.h"
#include "bench/support/gradient_jpeg.h"
#include "bench/support/numbered_files.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using browser::BrowserWindow;
using browser::TileLayout;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;

bool PumpUntil(const std::function<bool()>& done, double limitMs) {
  return benchsupport::PumpUntil(done, limitMs, 100);
}

// The listing floor: the folder's names by getdents64, naturally sorted.
double ListingFloorMs(const std::string& dir) {
  const auto t0 = Clock::now();
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<std::wstring> names;
  char buf[1 << 16];
  while (fd >= 0) {
    const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      const auto* rec = reinterpret_cast<const unsigned char*>(buf + off);
      const unsigned short len = *reinterpret_cast<const unsigned short*>(rec + 16);
      const char* name = reinterpret_cast<const char*>(rec + 19);
      if (name[0] != '.') names.push_back(plat::Utf8ToWide(name));
      off += len;
    }
  }
  if (fd >= 0) close(fd);
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return StrCmpLogicalW(a.c_str(), b.c_str()) < 0; });
  return Ms(Clock::now() - t0);
}

// Files below the thumbnail disk cache.
int CachedThumbs(const std::string& folder) {
  int n = 0;
  DIR* top = opendir(folder.c_str());
  if (!top) return 0;
  while (dirent* e = readdir(top)) {
    if (e->d_name[0] == '.') continue;
    DIR* sub = opendir((folder + "/" + e->d_name).c_str());
    if (!sub) continue;
    while (dirent* f = readdir(sub)) n += f->d_name[0] != '.';
    closedir(sub);
  }
  closedir(top);
  return n;
}

// One vipsthumbnail process over the files, named relative to their folder so that a long
// list stays within one argument string's limit.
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
  const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
  const double mp = argc > 2 ? std::atof(argv[2]) : 1;
  char tmpl[] = "/tmp/browser_fill.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);  // the thumbnail cache starts empty
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int w = static_cast<int>(std::sqrt(mp * 1e6 * 4 / 3)), h = w * 3 / 4;
  const std::string jpeg = benchsupport::GradientJpeg(w, h);
  const std::string pics = dir + "/pics", out = dir + "/vips";
  mkdir(pics.c_str(), 0755);
  mkdir(out.c_str(), 0755);
  const std::vector<std::string> names = benchsupport::WriteNumberedCopies(pics, files, jpeg);
  std::printf("folder %d files of %dx%d (%.2f MB each)\n", files, w, h, jpeg.size() / 1e6);

  int qargc = 1;
  QApplication app(qargc, argv);
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  ctx.settings.values.BrowserTreeVisible = false;
  ctx.settings.values.BrowserWindowW = -1;
  ctx.settings.values.BrowserWindowH = -1;
  ctx.settings.savedValid = true;
  HWND hwnd = benchsupport::OpenMainWindowOnFolder(ctx, 1920, 1080, names[0], files);
  if (!hwnd) {
    std::printf("the folder never listed\n");
    return 1;
  }

  // 1 and 2: the browser's fill.
  const auto t0 = Clock::now();
  BrowserWindow::Open(ctx);
  if (!ctx.browser.frameWnd) return 1;
  const double openMs = Ms(Clock::now() - t0);
  TileLayout layout;
  BrowserWindow::ComputeTileLayout(layout, ctx);
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(ctx, layout, first, last);
  std::vector<int> visible;
  for (int p = first; p <= last; ++p)
    if (BrowserWindow::FileIndexOfTile(ctx, p) >= 0) visible.push_back(BrowserWindow::FileIndexOfTile(ctx, p));
  auto have = [&](int i) {
    vrellcore::ImageData t;
    return ctx.engine->TryGetThumb(static_cast<std::uint32_t>(i), t);
  };
  // Each visible thumbnail counts once it was there or the view drew it from there: the
  // engine's memory keeps the newest 500, so the prefetch of the rest pushes the first ones
  // out again.
  std::vector<bool> seen(visible.size(), false);
  const bool visibleDone = PumpUntil([&] {
    bool all = true;
    for (std::size_t k = 0; k < visible.size(); ++k) {
      if (!seen[k]) seen[k] = have(visible[k]) || ctx.browser.thumbBitmaps.count(visible[k]) != 0;
      all = all && seen[k];
    }
    return all;
  }, 120000);
  const double visibleMs = Ms(Clock::now() - t0);
  const std::string cache = dir + "/cache/Pellavo/Thumbs";
  auto lastLook = Clock::now();
  const bool allDone = PumpUntil([&] {
    if (Ms(Clock::now() - lastLook) < 20) return false;
    lastLook = Clock::now();
    return CachedThumbs(cache) >= files;
  }, 600000);
  const double allMs = Ms(Clock::now() - t0);

  const double listing = ListingFloorMs(pics);
  std::vector<std::string> visibleFiles;
  for (int i : visible) visibleFiles.push_back(names[static_cast<std::size_t>(i)]);
  bool okVisible = false, okAll = false;
  const double vipsVisible = VipsMs(pics, out, visibleFiles, &okVisible);
  const double vipsAll = VipsMs(pics, out, names, &okAll);
  std::printf("open    BrowserWindow::Open returned after %.0f ms\n", openMs);
  std::printf("visible %zu tiles %s in %.0f ms; floor: listing %.1f ms + vipsthumbnail -s 256 of those %.0f ms%s: "
              "%.2fx (goal <= 1.5x)\n",
              visible.size(), visibleDone ? "done" : "NOT done", visibleMs, listing, vipsVisible,
              okVisible ? "" : " (failed)", visibleMs / (listing + vipsVisible));
  std::printf("all     %d thumbnails %s in %.0f ms; vipsthumbnail -s 256 of all %.0f ms%s: %.2fx (goal <= 1.0x)\n",
              files, allDone ? "done" : "NOT done", allMs, vipsAll, okAll ? "" : " (failed)", allMs / vipsAll);

  // 3. A list change on every entry.
  std::vector<double> changes;
  for (int i = 0; i < 9; ++i) {
    const auto c0 = Clock::now();
    BrowserWindow::OnListChanged(ctx);
    changes.push_back(Ms(Clock::now() - c0));
  }
  std::printf("list-changed on %d entries: median %.2f ms\n", files, benchsupport::Median(changes));

  DestroyWindow(ctx.browser.frameWnd);
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
