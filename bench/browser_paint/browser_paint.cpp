// browser_paint [FILES=5000] [DIP...]
// A folder of FILES generated JPEGs opened in the real main window (offscreen) and the browser
// with its tile view at 1600 x 1000, every thumbnail warm in the engine's cache:
//  1. at 128 and at 256 DIP, one wheel step every 16 ms from the top to the bottom:
//     BrowserWindow::PaintTiles per frame, p50 and p95, against the same run's floor of one
//     QPainter drawImage per visible thumbnail into a back buffer of the view's size with the
//     same sampling (goal p95 <= 1.5x);
//  2. the Right arrow held across 500 tiles at 30 Hz: show-requests per second (goal <= 10)
//     and how long the viewer takes to show the last selected file after the key is let go.
// Sizes given after FILES are the only ones scrolled, and the held key is left out (for a
// profile of one size's frames). BROWSER_PAINT_DIGESTS=FILE writes a digest of every timed
// frame's pixels, to compare the frames of two builds.
#include <dirent.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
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
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/render/gfx_device.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using browser::BrowserWindow;
using browser::TileLayout;
using render::GfxDevice;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;
using benchsupport::Percentile;

bool PumpUntil(const std::function<bool()>& done, double limitMs) {
  return benchsupport::PumpUntil(done, limitMs, 200);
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

void PumpFor(double ms) {
  const auto due = Clock::now() + std::chrono::microseconds(static_cast<long long>(ms * 1000));
  PumpUntil([&] { return Clock::now() >= due; }, ms + 50);
}

// A digest of the frame's pixels (FNV-1a over the rows), for comparing two builds' frames.
std::uint64_t FrameDigest(const plat::gfx::Bitmap& target) {
  const std::uint8_t* data = nullptr;
  std::uint32_t pitch = 0;
  if (!target.Map(data, pitch)) return 0;
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint32_t y = 0; y < target.Height(); ++y) {
    const std::uint8_t* row = data + static_cast<std::size_t>(y) * pitch;
    for (std::uint32_t i = 0; i < target.Width() * 4; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

// One frame of the view: the painter alone is timed. With a digest file, each frame's digest
// is written to it after its scroll position.
double PaintOnce(AppContext& ctx, std::FILE* digests) {
  GfxDevice& gfx = *ctx.browser.gfx;
  plat::gfx::DeviceContext* dc = gfx.context.get();
  dc->SetTarget(gfx.targetBitmap);
  dc->BeginDraw();
  const auto t0 = Clock::now();
  BrowserWindow::PaintTiles(ctx, dc);
  const double ms = Ms(Clock::now() - t0);
  dc->EndDraw();
  if (digests)
    std::fprintf(digests, "%d %.3f %016llx\n", ctx.browser.thumbSizeDip, static_cast<double>(ctx.browser.scrollY),
                 static_cast<unsigned long long>(FrameDigest(*gfx.targetBitmap)));
  return ms;
}

// The floor: the visible thumbnails drawn with QPainter, fitted and centred in their cells.
double FloorOnce(AppContext& ctx, QImage& buffer, const QImage& img) {
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(ctx, l, first, last);
  const float d = ctx.browser.dpi / 96.0f;
  const auto t0 = Clock::now();
  QPainter p(&buffer);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (int t = first; t <= last; ++t) {
    if (BrowserWindow::FileIndexOfTile(ctx, t) < 0) continue;
    const float s = std::min(l.cell / img.height(), l.cell / img.width());
    const float x = l.leftX + (t % l.columns) * (l.cell + l.gap), y = 64 * d + (t / l.columns) * l.rowPitch - ctx.browser.scrollY;
    const float w = img.width() * s, h = img.height() * s;
    p.drawImage(QRectF(x + (l.cell - w) / 2, y + (l.cell - h) / 2, w, h), img);
  }
  p.end();
  return Ms(Clock::now() - t0);
}

// 2. The held arrow key.
void HeldRight(AppContext& ctx) {
  BrowserWindow& b = ctx.browser;
  b.thumbSizeDip = 128;
  b.scrollY = 0;
  b.selectedIndex = 0;
  PumpUntil([&] { return !b.showPending; }, 2000);
  int requests = 0, lastSeen = b.lastShowIndex;
  auto watch = [&] {
    if (b.lastShowIndex != lastSeen) {
      ++requests;
      lastSeen = b.lastShowIndex;
    }
  };
  const auto h0 = Clock::now();
  for (int step = 0; step < 500; ++step) {
    SendMessageW(b.frameWnd, WM_APP + 22, 6, (1 << 24) | static_cast<int>(VK_RIGHT));
    const auto due = h0 + std::chrono::microseconds(static_cast<long long>((step + 1) * 33333));
    PumpUntil([&] {
      watch();
      return Clock::now() >= due;
    }, 1000);
  }
  const double heldMs = Ms(Clock::now() - h0);
  const auto r0 = Clock::now();
  const int target = b.selectedIndex;
  const bool followed = PumpUntil([&] {
    watch();
    return ctx.nav.currentIndex == target && ctx.shownPath == ctx.fileList.PathAt(static_cast<std::uint64_t>(target));
  }, 10000);
  const double lag = Ms(Clock::now() - r0);
  std::printf("held Right 500 steps in %.0f ms: %d show-requests, %.1f per second (goal <= 10); the viewer %s idx=%d "
              "%.0f ms after the last key\n",
              heldMs, requests, requests / (heldMs / 1000.0), followed ? "showed" : "did NOT show", target, lag);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  const bool held = sizes.empty();
  if (sizes.empty()) sizes = {128, 256};
  char tmpl[] = "/tmp/browser_paint.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string jpeg = benchsupport::GradientJpeg(640, 480);
  const std::string pics = dir + "/pics";
  mkdir(pics.c_str(), 0755);
  const std::vector<std::string> names = benchsupport::WriteNumberedCopies(pics, files, jpeg);

  int qargc = 1;
  QApplication app(qargc, argv);
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  ctx.settings.values.BrowserTreeVisible = false;
  ctx.settings.savedValid = true;
  HWND hwnd = benchsupport::OpenMainWindowOnFolder(ctx, 1600, 1000, names[0], files);
  if (!hwnd) return 1;
  BrowserWindow::Open(ctx);
  BrowserWindow& b = ctx.browser;
  if (!b.frameWnd) return 1;
  SetWindowPos(b.viewWnd, nullptr, 0, 0, 1600, 1000, SWP_NOZORDER | SWP_NOACTIVATE);
  PumpFor(100);
  // Warm: every thumbnail made once (in the disk cache; the engine's memory keeps 500). The
  // files are one picture, so one thumbnail stands for each in the floor.
  QImage thumb;
  const bool warm = PumpUntil([&] {
    vrellcore::ImageData t;
    if (thumb.isNull() && !ctx.engine->TryGetThumb(0, t)) ctx.engine->RequestThumb(0, 0);  // let go meanwhile
    else if (thumb.isNull())
      thumb = QImage(t.pixels.get(), static_cast<int>(t.width), static_cast<int>(t.height), static_cast<int>(t.stride),
                     QImage::Format_ARGB32_Premultiplied).copy();
    return !thumb.isNull() && CachedThumbs(dir + "/cache/Pellavo/Thumbs") >= files;
  }, 600000);
  std::printf("%d files, thumbnails %s (%dx%d)\n", files, warm ? "warm" : "NOT all made", thumb.width(), thumb.height());
  // BROWSER_PAINT_DIGESTS names a file for the frames' digests (two builds' frames compared).
  const char* digestPath = std::getenv("BROWSER_PAINT_DIGESTS");
  std::FILE* digests = digestPath ? std::fopen(digestPath, "w") : nullptr;
  RECT view{};
  GetClientRect(b.viewWnd, &view);
  QImage buffer(view.right, view.bottom, QImage::Format_ARGB32_Premultiplied);

  for (int dip : sizes) {
    b.thumbSizeDip = dip;
    b.scrollY = 0;
    TileLayout l;
    BrowserWindow::ComputeTileLayout(l, ctx);
    RedrawWindow(b.viewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    std::vector<double> ours, floor;
    // Down to the bottom: until a step no longer moves the tiles.
    while (ours.size() < 20000) {
      const float before = b.scrollY;
      SendMessageW(b.viewWnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16, 0);
      PumpFor(16);
      ours.push_back(PaintOnce(ctx, digests));
      floor.push_back(FloorOnce(ctx, buffer, thumb));
      if (b.scrollY <= before) break;
    }
    const double p95 = Percentile(ours, 0.95), f95 = Percentile(floor, 0.95);
    std::printf("paint %3d DIP  %zu frames %dx%d: PaintTiles p50 %.2f ms p95 %.2f ms; floor p50 %.2f ms p95 %.2f ms: "
                "%.2fx (goal p95 <= 1.5x)\n",
                dip, ours.size(), static_cast<int>(view.right), static_cast<int>(view.bottom), Percentile(ours, 0.5),
                p95, Percentile(floor, 0.5), f95, f95 > 0 ? p95 / f95 : 0.0);
  }

  if (digests) std::fclose(digests);
  if (held) HeldRight(ctx);

  DestroyWindow(b.frameWnd);
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
