// What the editor's saves and copy cost on a 24-megapixel picture: JPEG at 90 within 1.1×
// `cjpeg -quality 90 -sample 1x1` (libjpeg-turbo-progs), WebP within 1.1× `cwebp -q 90`
// (webp), saving over a file within 1.1× its floor (the same encode into a fresh file, fsync
// and rename), and the clipboard copy within 0.25× a PNG encode. Each pair runs in turns,
// ours then the peer, three rounds, and the best of each counts, so a loaded machine weighs
// on both alike.
//   build/bin/bench_editor_codec        (exit 1 when over a bound or a tool is missing)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/document/clipboard_writer.h"
#include "editor/document/image_writer.h"
#include "platform/imaging/image_encode.h"
#include "platform/text/text.h"

namespace {

double Ms(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A photo-like picture: smooth gradients with a little noise.
std::shared_ptr<SBgraImage> Picture(int w, int h) {
  auto img = std::make_shared<SBgraImage>();
  img->width = w;
  img->height = h;
  img->stride = 4 * w;
  img->pixels.resize(static_cast<std::size_t>(img->stride) * h);
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = img->pixels.data() + static_cast<std::size_t>(y) * img->stride;
    for (int x = 0; x < w; ++x, p += 4) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>(seed >> 28) - 8;
      p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / w + n, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / h + n, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp((x + y) * 255 / (w + h) + n, 0, 255));
      p[3] = 255;
    }
  }
  return img;
}

bool WritePpm(const std::string& path, const SBgraImage& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(img.width));
  for (int y = 0; y < img.height; ++y) {
    const std::uint8_t* p = img.pixels.data() + static_cast<std::size_t>(y) * img.stride;
    for (int x = 0; x < img.width; ++x) {
      row[3 * x] = p[4 * x + 2];
      row[3 * x + 1] = p[4 * x + 1];
      row[3 * x + 2] = p[4 * x];
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

bool Have(const char* tool, const char* package) {
  const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
  if (std::system(probe.c_str()) == 0) return true;
  std::fprintf(stderr, "%s is missing: install the Debian package %s\n", tool, package);
  return false;
}

int g_failures = 0;

// Three rounds of ours then the peer, each preceded by its untimed preparation; the best
// time of each in *ours and *peer.
void InTurns(const std::function<void()>& prepare, const std::function<void()>& oursRun,
             const std::function<void()>& peerRun, double* ours, double* peer) {
  *ours = *peer = 1e300;
  for (int round = 0; round < 3; ++round) {
    prepare();
    *ours = std::min(*ours, Ms(oursRun));
    *peer = std::min(*peer, Ms(peerRun));
  }
}

void Report(const char* what, double ms, double floorMs, double bound) {
  const double ratio = ms / floorMs;
  const bool ok = ratio <= bound;
  if (!ok) ++g_failures;
  std::printf("%-28s %9.1f ms  floor %9.1f ms  %.2fx (bound %.2fx) %s\n", what, ms, floorMs, ratio, bound,
              ok ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (!Have("cjpeg", "libjpeg-turbo-progs") || !Have("cwebp", "webp")) return 1;
  char dirTemplate[] = "/tmp/editor-codec-XXXXXX";
  if (!mkdtemp(dirTemplate)) return 1;
  const std::string dir = dirTemplate;
  const std::shared_ptr<SBgraImage> img = Picture(6000, 4000);
  const std::string ppm = dir + "/in.ppm";
  if (!WritePpm(ppm, *img)) return 1;
  auto removeFile = [&](const char* name) { return [path = dir + "/" + name] { unlink(path.c_str()); }; };

  double jpeg = 0, cjpeg = 0;
  InTurns(removeFile("a.jpg"),
          [&] { ImageWriter::SaveImage(*img, ImageWriter::kJpeg, 90, plat::Utf8ToWide(dir + "/a.jpg"), true, 0, 0); },
          [&] { std::system(("cjpeg -quality 90 -sample 1x1 -outfile " + dir + "/c.jpg " + ppm).c_str()); }, &jpeg, &cjpeg);
  Report("JPEG 90 / cjpeg", jpeg, cjpeg, 1.1);
  {
    // Where the JPEG save's time goes: the flattening, the encode alone, the sync.
    std::vector<std::uint8_t> bgr;
    const double flatten = Ms([&] { ImageWriter::ToBgr24(*img, bgr); });
    const plat::imaging::EncodePixels rgb{bgr.data(), 6000, 4000, 18000, 3, {}};
    const int fd = open((dir + "/parts.jpg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    plat::imaging::EncodeExtras extras;
    extras.quality = 90;
    extras.fullChroma = true;
    const double encode = Ms([&] { plat::imaging::EncodeJpeg(fd, rgb, extras); });
    const double sync = Ms([&] { fsync(fd); });
    close(fd);
    std::printf("  JPEG parts: flatten %.1f ms, encode %.1f ms, fsync %.1f ms\n", flatten, encode, sync);
  }

  double webp = 0, cwebp = 0;
  InTurns(removeFile("a.webp"),
          [&] { ImageWriter::SaveImage(*img, ImageWriter::kWebp, 90, plat::Utf8ToWide(dir + "/a.webp"), true, 0, 0); },
          [&] { std::system(("cwebp -quiet -q 90 " + ppm + " -o " + dir + "/c.webp").c_str()); }, &webp, &cwebp);
  Report("WebP 90 / cwebp", webp, cwebp, 1.1);

  // The floor of a replacement: the same encode into a fresh file, fsync and rename. The picture
  // is opaque, so the save writes it as 24-bit rows and so does the floor.
  double over = 0, floorSave = 0;
  // The file replaced holds something already.
  if (FILE* f = std::fopen((dir + "/over.png").c_str(), "wb")) std::fclose(f);
  InTurns([] {},
          [&] { ImageWriter::SaveImage(*img, ImageWriter::kPng, 90, plat::Utf8ToWide(dir + "/over.png"), false, 0, 0); },
          [&] {
            const std::string tmp = dir + "/floor.tmp";
            std::vector<std::uint8_t> bgr;
            ImageWriter::ToBgr24(*img, bgr);
            const plat::imaging::EncodePixels px{bgr.data(), 6000, 4000, 18000, 3, {}};
            const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            plat::imaging::EncodeExtras extras;
            extras.dpi = 96;
            plat::imaging::EncodePng(fd, px, extras);
            fsync(fd);
            close(fd);
            rename(tmp.c_str(), (dir + "/floor.png").c_str());
          },
          &over, &floorSave);
  Report("save over / floor", over, floorSave, 1.1);

  CEditorHostApp host;
  double copy = 0, pngMs = 0;
  if (host.Create(nullptr, EditorArgs{})) {
    // Between rounds the worker's PNG of the last copy is let finish, so it loads neither side.
    auto settle = [&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (ClipboardWriter::HasHeldImage() && std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    std::vector<std::uint8_t> png;
    InTurns(settle, [&] { ClipboardWriter::CopyImage(img, host.HostWindow(), nullptr); },
            [&] { ImageWriter::EncodePngToStream(*img, &png); }, &copy, &pngMs);
    settle();
    host.Shutdown();
  } else {
    ++g_failures;
  }
  Report("CopyImage / PNG encode", copy, pngMs, 0.25);
  std::system(("rm -rf " + dir).c_str());
  return g_failures ? 1 : 0;
}
