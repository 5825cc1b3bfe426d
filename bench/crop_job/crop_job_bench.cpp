// crop_job_bench [FOLDER]: best of 3 for each pair, the same inputs for both sides.
// - copy-all of a 6000 x 4000 JPEG shown reduced (2250 x 1500): the worker's job up to its
//   straight-alpha pixels (RunCropJob; the PNG comes after it) against tjDecompress2 of the
//   same bytes;
// - the worker's clipboard PNG of those pixels against convert PPM -> PNG at
//   png:compression-level=1;
// - BakeOrientation 6 of the 24 MP pixels against a memcpy of the buffer;
// - the UI thread's longest stall while xclip reads the copy's image/png: the lateness of a
//   10 ms timer, at most 50 ms. It needs an X display; without one the bench runs that step
//   again under xvfb-run (packages xvfb and xclip).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/peer_run.h"
#include "core/decode/dispatch.h"
#include "platform/text/text.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/crop_png.h"
#include "viewer/region/crop_rules.h"

using region::BakeOrientation;

namespace {

using benchsupport::Shell;

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The copy of `pixels` on the clipboard as the viewer offers it, read by xclip while a 10 ms
// timer on this thread notes how late it fires.
int MeasureClipboardStall(int argc, char** argv, const std::vector<std::uint8_t>& pixels, int width, int height,
                          const std::string& dir) {
  QGuiApplication app(argc, argv);
  std::vector<std::uint8_t> png;
  if (!region::search::EncodeClipboardPng(pixels.data(), static_cast<std::uint32_t>(width),
                                          static_cast<std::uint32_t>(height), png) ||
      !region::search::OfferImage(nullptr, pixels, width, height, png)) {
    std::fprintf(stderr, "the copy could not be put on the clipboard\n");
    return 1;
  }
  const std::string outPath = dir + "/xclip.png";
  QElapsedTimer clock;
  qint64 last = 0, worst = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    worst = std::max(worst, now - last - 10);
    last = now;
  });
  QProcess xclip;
  xclip.setStandardOutputFile(QString::fromStdString(outPath));
  QEventLoop loop;
  QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&xclip, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  clock.start();
  tick.start();
  xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                        QStringLiteral("image/png"), QStringLiteral("-o")});
  loop.exec();
  tick.stop();
  if (xclip.error() == QProcess::FailedToStart) {
    std::fprintf(stderr, "xclip is missing: install the Debian package xclip\n");
    return 2;
  }
  const std::vector<unsigned char> got = ReadAll(outPath);
  const bool same = xclip.state() == QProcess::NotRunning && xclip.exitCode() == 0 &&
                    got.size() == png.size() && std::equal(got.begin(), got.end(), png.begin());
  std::printf("%-10s worst=%lldms of %.1fms png=%zu bytes read=%s limit=50 %s\n", "clipstall",
              static_cast<long long>(worst), static_cast<double>(clock.elapsed()), png.size(), same ? "whole" : "WRONG",
              same && worst <= 50 ? "ok" : "SLOW");
  return same ? 0 : 1;
}

// The stall step in a process of its own: on this display, or under xvfb-run without one.
int RunStallStep(const char* self, const std::string& dir) {
  const char* display = std::getenv("DISPLAY");
  const std::string cmd = std::string(display && *display ? "" : "xvfb-run -a ") + "'" + self + "' '" + dir +
                          "' --clipboard-stall";
  std::fflush(stdout);
  const int rc = std::system(cmd.c_str());
  if (rc != 0 && !(display && *display) && !Shell("command -v xvfb-run >/dev/null"))
    std::fprintf(stderr, "xvfb-run is missing: install the Debian package xvfb\n");
  return rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/pellavo-crop-job-bench";
  const bool stallOnly = argc > 2 && std::string(argv[2]) == "--clipboard-stall";
  Shell("mkdir -p '" + dir + "'");
  const std::string jpg = dir + "/photo.jpg";
  // The stall step runs in a second process on the picture the first one made.
  if (!(stallOnly && Shell("test -s '" + jpg + "'")) && !Shell("convert -size 6000x4000 plasma:fractal -quality 90 '" + jpg + "' 2>/dev/null")) {
    std::fprintf(stderr, "convert is missing: install the Debian package imagemagick\n");
    return 2;
  }
  const std::vector<unsigned char> bytes = ReadAll(jpg);
  if (stallOnly) {
    std::vector<std::uint8_t> bgra(6000ull * 4000 * 4);
    tjhandle dec = tjInitDecompress();
    const bool decoded = tjDecompress2(dec, bytes.data(), static_cast<unsigned long>(bytes.size()), bgra.data(), 6000,
                                       0, 4000, TJPF_BGRA, 0) == 0;
    tjDestroy(dec);
    if (!decoded) return 1;
    return MeasureClipboardStall(argc, argv, bgra, 6000, 4000, dir);
  }
  // The display: the same picture reduced, as the window shows it.
  vrellcore::ImageData shown;
  if (!vrellcore::LoadImageFromMemory(bytes.data(), bytes.size(), 2250, 1500, vrellcore::ScaleMode::Within, shown,
                                      nullptr, nullptr, L"jpg")) {
    std::fprintf(stderr, "the reduced decode failed\n");
    return 1;
  }
  std::printf("display %ux%u of %ux%u\n", shown.width, shown.height, shown.srcWidth, shown.srcHeight);

  // 1. The copy-all job up to its pixels.
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
  double jobPixels = 1e300;
  benchsupport::BestOfThree([&] {
    region::search::CropJob j;
    j.id = 1;
    j.copyAll = true;
    j.right = j.logicalWidth = 6000;
    j.bottom = j.logicalHeight = 4000;
    j.source = shown;
    j.decodeFromPath = true;
    j.sourcePath = plat::Utf8ToWide(jpg);
    j.sourceExtension = L"jpg";
    j.cancelSnapshot = region::search::CropSlot().cancelCounter.load();
    region::search::CropResult r;
    const double t0 = benchsupport::NowMs();
    region::search::RunCropJob(j, r);
    const double total = benchsupport::NowMs() - t0;
    jobPixels = std::min(jobPixels, total);
    std::printf("job %.1fms (decode %.1fms)\n", total, r.decodeMs);
    pixels = std::move(r.pixels);
    width = r.width, height = r.height;
    return r.ok && std::string(r.sourceTag) == "full";
  });
  tjhandle tj = tjInitDecompress();
  std::vector<unsigned char> out(6000ull * 4000 * 4);
  const double tjMs = benchsupport::BestOfThree([&] {
    return tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), out.data(), 6000, 0, 4000,
                         TJPF_BGRX, TJFLAG_FASTDCT) == 0;
  });
  tjDestroy(tj);
  benchsupport::ReportRatio("copyall", jobPixels, tjMs, 1.3);

  // 2. The clipboard PNG.
  std::vector<std::uint8_t> png;
  const double ours = benchsupport::BestOfThree([&] {
    return region::search::EncodeClipboardPng(pixels.data(), static_cast<std::uint32_t>(width),
                                              static_cast<std::uint32_t>(height), png);
  });
  Shell("convert '" + jpg + "' '" + dir + "/photo.ppm'");
  const double peer = benchsupport::BestOfThree([&] {
    return Shell("convert '" + dir + "/photo.ppm' -define png:compression-level=1 '" + dir + "/peer.png'");
  });
  benchsupport::ReportRatio("png", ours, peer, 1.0);

  // 3. The orientation bake.
  std::vector<std::uint8_t> copy(pixels.size());
  // Each turn gets its own copy of the input, made outside the timed part.
  double bake = 1e300;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> px = pixels;
    int w = width, h = height;
    const double t0 = benchsupport::NowMs();
    if (!BakeOrientation(px, w, h, 6)) {
      bake = -1;
      break;
    }
    bake = std::min(bake, benchsupport::NowMs() - t0);
  }
  const double memcpyMs = benchsupport::BestOfThree([&] {
    std::memcpy(copy.data(), pixels.data(), pixels.size());
    return true;
  });
  benchsupport::ReportRatio("bake6", bake, memcpyMs, 3.0);

  // 4. The UI thread while another program reads the copy.
  return RunStallStep(argv[0], dir);
}
