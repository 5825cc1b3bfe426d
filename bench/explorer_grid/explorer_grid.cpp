// explorer_grid [FILES=5000]
// A folder of FILES generated JPEGs opened in the real main window (offscreen), the explorer
// grid laid over it at 1600 x 1000 with every thumbnail warm in the engine's cache:
//  1. at 160 and at 256 DIP, one wheel notch every 16 ms from the top to the end: the grid's
//     Paint per frame, p50 and p95, against the same run's floor of one QPainter drawImage per
//     visible thumbnail into a buffer of the grid's size with the same sampling (goal p95 <=
//     1.5x);
//  2. SniffAnimation over 1,000 mixed files (GIF, PNG, WebP, AVIF) against one bare 256 KiB
//     pread of each, alternated (goal <= 1.2x);
//  3. Ctrl+A over a list of 100,000 files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/gradient_jpeg.h"
#include "bench/support/numbered_files.h"
#include "bench/support/main_window.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "bench/support/user_folders.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/window/app_window.h"
#include "viewer/render/gfx_device.h"

using app::AppContext;
using render::GfxDevice;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;
using benchsupport::Percentile;

bool PumpUntil(const std::function<bool()>& done, double limitMs) {
  return benchsupport::PumpUntil(done, limitMs, 200);
}

void PumpFor(double ms) {
  const auto due = Clock::now() + std::chrono::microseconds(static_cast<long long>(ms * 1000));
  PumpUntil([&] { return Clock::now() >= due; }, ms + 50);
}

double PaintOnce(explorer::ExpGridView& grid) {
  GfxDevice& gfx = *grid.gfx;
  plat::gfx::DeviceContext* dc = gfx.context.get();
  dc->SetTarget(gfx.targetBitmap);
  dc->BeginDraw();
  const auto t0 = Clock::now();
  grid.Paint(dc);
  const double ms = Ms(Clock::now() - t0);
  dc->EndDraw();
  return ms;
}

double FloorOnce(explorer::ExpGridView& grid, QImage& buffer, const QImage& img) {
  explorer::GridLayout l;
  grid.ComputeLayout(l);
  int first = 0, last = -1;
  grid.VisibleRange(l, first, last);
  const float inner = l.cellWidth - grid.Dip(6);
  const auto t0 = Clock::now();
  QPainter p(&buffer);
  for (int c = first; c <= last; ++c) {
    if (grid.IndexOfCell(c) < 0) continue;
    const plat::gfx::RectF sq = grid.CellSquare(l, c);
    const float s = std::min(inner / img.height(), inner / img.width());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const float w = img.width() * s, h = img.height() * s;
    p.drawImage(QRectF(sq.left + (l.cellWidth - w) / 2, sq.top + (l.cellWidth - h) / 2, w, h), img);
  }
  p.end();
  return Ms(Clock::now() - t0);
}

std::string Be32(std::uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// One of four kinds of file, each about 300 KiB, the detection reading at most 256 KiB of it.
std::string MixedFile(int i) {
  std::string body;
  switch (i % 4) {
    case 0:  // a still GIF whose image runs past the read
      body = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) + std::string("\x2C\0\0\0\0\x01\0\x01\0\0\x02", 11);
      while (body.size() < 300 * 1024) body += '\xFF' + std::string(255, '\x11');
      break;
    case 1:  // a PNG with many text chunks before its image data
      body = "\x89PNG\r\n\x1a\n";
      while (body.size() < 200 * 1024) body += Be32(1000) + "tEXt" + std::string(1004, 'a');
      body += Be32(4) + "IDAT" + std::string(8, 0);
      break;
    case 2:
      body = std::string("RIFF\0\0\0\0WEBPVP8X", 16) + Be32(10) + std::string(1, '\x02') + std::string(300 * 1024, 0);
      break;
    default:
      body = Be32(32) + "ftypavif" + Be32(0) + "mif1miafavis" + std::string(300 * 1024, 0);
      break;
  }
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
  const std::string dir = benchsupport::IsolateUserFolders("explorer-grid");
  if (dir.empty()) return 1;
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
  ctx.settings.savedValid = true;
  HWND hwnd = benchsupport::OpenMainWindowOnFolder(ctx, 1600, 1000, names[0], files);
  if (!hwnd) return 1;
  explorer::ListModel model;
  model.list = &ctx.fileList;
  model.Rebuild();
  explorer::ExpGridView grid;
  grid.Create(hwnd, 96, &model, ctx.engine.get());
  if (!grid.window || !grid.gfx) return 1;
  SetWindowPos(grid.window, nullptr, 0, 0, 1600, 1000, SWP_NOZORDER | SWP_NOACTIVATE);
  PumpFor(100);
  // Warm: the engine keeps a few hundred thumbnails in memory; one picture stands for all in
  // the floor.
  QImage thumb;
  PumpUntil([&] {
    vrellcore::ImageData t;
    if (!ctx.engine->TryGetThumb(0, t)) {
      ctx.engine->RequestThumb(0, 0);
      return false;
    }
    thumb = QImage(t.pixels.get(), static_cast<int>(t.width), static_cast<int>(t.height), static_cast<int>(t.stride),
                   QImage::Format_ARGB32_Premultiplied).copy();
    return true;
  }, 60000);
  std::printf("%d files, thumbnail %dx%d\n", files, thumb.width(), thumb.height());
  QImage buffer(1600, 1000, QImage::Format_ARGB32_Premultiplied);

  for (float dip : {160.0f, 256.0f}) {
    grid.cellSize = dip;
    grid.scrollY = 0;
    RedrawWindow(grid.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    std::vector<double> ours, floor;
    while (ours.size() < 20000) {
      const float before = grid.scrollY;
      SendMessageW(grid.window, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16, 0);
      PumpFor(16);
      ours.push_back(PaintOnce(grid));
      floor.push_back(FloorOnce(grid, buffer, thumb));
      if (grid.scrollY <= before) break;
    }
    const double p95 = Percentile(ours, 0.95), f95 = Percentile(floor, 0.95);
    std::printf("paint %3.0f DIP  %zu frames 1600x1000: Paint p50 %.2f ms p95 %.2f ms; floor p50 %.2f ms p95 %.2f ms: "
                "%.2fx (goal p95 <= 1.5x); uploads %d\n",
                dip, ours.size(), Percentile(ours, 0.5), p95, Percentile(floor, 0.5), f95, f95 > 0 ? p95 / f95 : 0.0,
                grid.thumbUploads);
  }

  // 2. Detection against a bare read, alternated file by file.
  const std::string mixed = dir + "/mixed";
  mkdir(mixed.c_str(), 0755);
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) {
    paths.push_back(mixed + "/m" + std::to_string(i) + (i % 4 == 0 ? ".gif" : i % 4 == 1 ? ".png" : i % 4 == 2 ? ".webp" : ".avif"));
    std::ofstream(paths.back(), std::ios::binary) << MixedFile(i);
  }
  std::vector<char> raw(256 * 1024);
  const auto bare = [&](const std::string& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::pread(fd, raw.data(), raw.size(), 0) < 0) std::printf("read failed %s\n", p.c_str());
    ::close(fd);
  };
  std::vector<std::wstring> wide;
  for (const std::string& p : paths) wide.push_back(plat::Utf8ToWide(p));
  // A first pass of both brings every file into the page cache; then each file is read by
  // both, the order alternating from file to file.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    explorer::SniffAnimation(wide[i]);
    bare(paths[i]);
  }
  double sniffMs = 0, readMs = 0;
  int animated = 0;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const bool sniffFirst = (i + static_cast<std::size_t>(round)) % 2 == 0;
      for (int k = 0; k < 2; ++k) {
        const auto t0 = Clock::now();
        if ((k == 0) == sniffFirst) {
          animated += explorer::SniffAnimation(wide[i]) == explorer::kSniffAnimated;
          sniffMs += Ms(Clock::now() - t0);
        } else {
          bare(paths[i]);
          readMs += Ms(Clock::now() - t0);
        }
      }
    }
  }
  std::printf("SniffAnimation 3 x 1000 files: %.1f ms (%d animated); bare pread %.1f ms: %.2fx (goal <= 1.2x)\n", sniffMs,
              animated, readMs, readMs > 0 ? sniffMs / readMs : 0.0);

  // 3. Select-all of 100,000 files.
  filelist::FileList big;
  {
    std::lock_guard<std::mutex> lock(big.Mutex());
    for (int i = 0; i < 100000; ++i) big.paths.push_back(L"/p/f" + std::to_wstring(i) + L".jpg");
    big.sizes.assign(big.paths.size(), 0);
  }
  explorer::ListModel bigModel;
  bigModel.list = &big;
  bigModel.Rebuild();
  grid.model = &bigModel;
  grid.engine = nullptr;
  std::vector<double> selectAll;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    grid.SelectAll();
    selectAll.push_back(Ms(Clock::now() - t0));
  }
  std::printf("Ctrl+A over 100000 files: %zu selected, median %.1f ms\n", grid.selection.size(), Percentile(selectAll, 0.5));
  grid.model = &model;
  grid.Destroy();
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
