// ocr_bench [FOLDER]: best of 3 for each pair, the same picture, language and page segmentation
// for both sides, one engine thread each (OMP_THREAD_LIMIT=1).
// - a 3000 x 2000 page of printed text (ImageMagick label:): RecognitionWorker on the decoded
//   picture (compositing, orientation, the recogniser and the mapping to image space) against
//   `tesseract page.png - -l eng --psm 3` on the grey PNG as ImageMagick wrote it, and on the
//   same pixels as RGB (page-rgb), the form the worker hands the engine;
// - an 800 x 25000 strip, three tiles of the default 10000: the worker against the program run
//   on the three tile crops (grey, and RGB for strip-rgb), their times added;
// - the kor+eng engine start, paid by every request: Recognize of a blank 40 x 40 bitmap against
//   the program on the same bitmap, and its share of the page's time (limit 15 %).
// Needs the Debian packages tesseract-ocr, tesseract-ocr-eng, tesseract-ocr-kor and imagemagick.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/peer_run.h"
#include "core/decode/dispatch.h"
#include "platform/ocr/ocr.h"
#include "viewer/region/ocr_text.h"
#include "viewer/region/text_layer.h"

namespace {

using benchsupport::Shell;

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Lines of plain words, each about `chars` long.
std::vector<std::string> Prose(int lines, int chars) {
  static const char* kWords[] = {"river", "stone", "harbour", "lantern", "quiet", "market", "window", "copper",
                                 "morning", "garden", "letter", "bridge", "yellow", "winter", "station", "paper",
                                 "seven", "orchard", "silver", "number", "island", "candle", "forty", "meadow"};
  std::vector<std::string> out;
  unsigned seed = 12345;
  for (int l = 0; l < lines; ++l) {
    std::string line;
    while (static_cast<int>(line.size()) < chars) {
      seed = seed * 1103515245u + 12345u;
      if (!line.empty()) line += ' ';
      line += kWords[(seed >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
    }
    out.push_back(line);
  }
  return out;
}

// Each line its own label (one label of many lines trips ImageMagick's size limit), every one
// `lineHeight` tall, stacked on a white w x h page.
bool MakeText(const std::vector<std::string>& lines, int pointSize, int lineHeight, int w, int h,
              const std::string& path) {
  std::string cmd = "convert -background white -fill black -font DejaVu-Sans -pointsize " + std::to_string(pointSize);
  for (const std::string& line : lines) cmd += " label:'" + line + "'";
  cmd += " -gravity northwest -extent " + std::to_string(w) + "x" + std::to_string(lineHeight) + " -append -extent " +
         std::to_string(w) + "x" + std::to_string(h) + " +repage -alpha off '" + path + "' 2>/dev/null";
  return Shell(cmd);
}

bool Decode(const std::string& path, vrellcore::ImageData& out) {
  const std::vector<unsigned char> bytes = ReadAll(path);
  return !bytes.empty() &&
         vrellcore::LoadImageFromMemory(bytes.data(), bytes.size(), 0, 0, vrellcore::ScaleMode::Cover, out, nullptr,
                                        nullptr, L"png") &&
         out.IsValid();
}

// b below a, both of one width.
vrellcore::ImageData Stack(const vrellcore::ImageData& a, const vrellcore::ImageData& b) {
  vrellcore::ImageData out;
  out.width = a.width;
  out.height = a.height + b.height;
  out.stride = a.width * 4;
  out.pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(out.stride) * out.height]);
  std::uint32_t row = 0;
  for (const vrellcore::ImageData* part : {&a, &b}) {
    const std::size_t stride = part->stride ? part->stride : part->width * 4ull;
    for (std::uint32_t y = 0; y < part->height; ++y, ++row)
      std::memcpy(out.pixels.get() + static_cast<std::size_t>(row) * out.stride, part->pixels.get() + y * stride,
                  out.stride);
  }
  return out;
}

// Rows first..first+count of the BGRA picture as a PGM (its green channel: the pictures are
// grey) or an RGB PPM.
bool WriteRows(const vrellcore::ImageData& image, std::uint32_t first, std::uint32_t count, bool grey,
               const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  const unsigned channels = grey ? 1 : 3;
  f << (grey ? "P5\n" : "P6\n") << image.width << ' ' << count << "\n255\n";
  std::vector<char> row(image.width * static_cast<std::size_t>(channels));
  for (std::uint32_t y = first; y < first + count; ++y) {
    const std::uint8_t* src = image.pixels.get() + static_cast<std::size_t>(y) * image.stride;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (grey) {
        row[x] = static_cast<char>(src[x * 4 + 1]);
        continue;
      }
      row[x * 3] = static_cast<char>(src[x * 4 + 2]);
      row[x * 3 + 1] = static_cast<char>(src[x * 4 + 1]);
      row[x * 3 + 2] = static_cast<char>(src[x * 4]);
    }
    f.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(f);
}

// One request on this thread as the window hands it to the worker: the whole picture, upright.
// The result has no window to go to and is freed.
double RunWorker(const vrellcore::ImageData& image) {
  region::ocr::RecognitionRequest req;
  req.image = image;
  req.logicalW = static_cast<float>(image.width);
  req.logicalH = static_cast<float>(image.height);
  region::ocr::Worker().busy.store(true);
  const double t0 = benchsupport::NowMs();
  region::ocr::RecognitionWorker(std::move(req));
  return benchsupport::NowMs() - t0;
}

double Tool(const std::string& picture, const std::string& lang, int psm) {
  const double t0 = benchsupport::NowMs();
  if (!Shell("tesseract '" + picture + "' - -l " + lang + " --psm " + std::to_string(psm) + " >/dev/null 2>&1"))
    return -1;
  return benchsupport::NowMs() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/pellavo-ocr-bench";
  Shell("mkdir -p '" + dir + "'");
  // The worker picks its language from the locale; English for the page and the strip.
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("PELLAVO_TEST_HOOKS");
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
  if (!Shell("command -v tesseract >/dev/null")) {
    std::fprintf(stderr, "tesseract is missing: install the Debian package tesseract-ocr\n");
    return 2;
  }
  const plat::ocr::Languages english = plat::ocr::ChooseLanguages();
  if (!english.found || english.codes != "eng") {
    std::fprintf(stderr, "English trained data is missing: install the Debian package tesseract-ocr-eng\n");
    return 2;
  }
  // ImageMagick's policy caps a side at 16K, so the strip is drawn in two halves and stacked here.
  const std::string page = dir + "/page.png", top = dir + "/strip0.png", bottom = dir + "/strip1.png";
  const std::vector<std::string> stripLines = Prose(250, 30);
  if (!MakeText(Prose(38, 100), 40, 52, 3000, 2000, page) ||
      !MakeText({stripLines.begin(), stripLines.begin() + 125}, 28, 100, 800, 12500, top) ||
      !MakeText({stripLines.begin() + 125, stripLines.end()}, 28, 100, 800, 12500, bottom)) {
    std::fprintf(stderr, "convert is missing: install the Debian package imagemagick\n");
    return 2;
  }
  vrellcore::ImageData pageImage, topImage, bottomImage;
  if (!Decode(page, pageImage) || !Decode(top, topImage) || !Decode(bottom, bottomImage)) {
    std::fprintf(stderr, "the pictures could not be decoded\n");
    return 1;
  }
  const vrellcore::ImageData stripImage = Stack(topImage, bottomImage);
  std::printf("page %ux%u strip %ux%u\n", pageImage.width, pageImage.height, stripImage.width, stripImage.height);

  // 1. The page.
  const double pageOurs = benchsupport::BestOfThree([&] { return RunWorker(pageImage) > 0; });
  const double pagePeer = benchsupport::BestOfThree([&] { return Tool(page, "eng", 3) > 0; });
  benchsupport::ReportRatio("page", pageOurs, pagePeer, 1.1);
  // The worker hands the engine colour pixels, which it thresholds per channel: the program on
  // the same pixels as RGB leaves only the worker's own work in the ratio.
  const std::string pageRgb = dir + "/page-rgb.ppm";
  if (!WriteRows(pageImage, 0, pageImage.height, false, pageRgb)) return 1;
  const double pageRgbPeer = benchsupport::BestOfThree([&] { return Tool(pageRgb, "eng", 3) > 0; });
  benchsupport::ReportRatio("page-rgb", pageOurs, pageRgbPeer, 1.1);

  // 2. The strip in the worker's tiles, and the program on the same crops.
  const std::uint32_t edge = static_cast<std::uint32_t>(plat::ocr::MaxImageDimension());
  const region::ocr::TileAxis rows =
      region::ocr::SplitAxis(stripImage.height, edge, std::min<std::uint32_t>(edge / 4, 384));
  std::vector<std::string> crops, rgbCrops;
  for (std::size_t i = 0; i < rows.start.size(); ++i) {
    const std::string crop = dir + "/tile" + std::to_string(i);
    if (!WriteRows(stripImage, rows.start[i], rows.length[i], true, crop + ".pgm") ||
        !WriteRows(stripImage, rows.start[i], rows.length[i], false, crop + ".ppm"))
      return 1;
    crops.push_back(crop + ".pgm");
    rgbCrops.push_back(crop + ".ppm");
  }
  std::printf("strip tiles=%zu\n", crops.size());
  const double stripOurs = benchsupport::BestOfThree([&] { return RunWorker(stripImage) > 0; });
  const double stripPeer = benchsupport::BestOfThree([&] {
    for (const std::string& crop : crops)
      if (Tool(crop, "eng", 3) < 0) return false;
    return true;
  });
  benchsupport::ReportRatio("strip", stripOurs, stripPeer, 1.1);
  const double stripRgbPeer = benchsupport::BestOfThree([&] {
    for (const std::string& crop : rgbCrops)
      if (Tool(crop, "eng", 3) < 0) return false;
    return true;
  });
  benchsupport::ReportRatio("strip-rgb", stripOurs, stripRgbPeer, 1.1);

  // 3. The kor+eng engine start.
  plat::ocr::Languages korean;
  korean.found = true;
  korean.codes = "kor+eng";
  korean.tag = L"ko-KR";
  korean.pageSegmentation = 4;
  const std::vector<unsigned char> blank(40 * 40 * 4, 0xFF);
  const std::string blankPath = dir + "/blank.png";
  Shell("convert -size 40x40 xc:white '" + blankPath + "'");
  const double initOurs = benchsupport::BestOfThree([&] {
    std::vector<plat::ocr::Line> lines;
    return plat::ocr::Recognize(blank.data(), 40, 40, korean, nullptr, lines) == plat::ocr::Status::Ok;
  });
  const double initPeer = benchsupport::BestOfThree([&] { return Tool(blankPath, "kor+eng", 4) > 0; });
  if (initOurs < 0) std::fprintf(stderr, "Korean trained data is missing: install the Debian package tesseract-ocr-kor\n");
  benchsupport::ReportRatio("init", initOurs, initPeer, 1.1);
  const double share = pageOurs > 0 ? 100.0 * initOurs / pageOurs : -1;
  std::printf("%-10s init=%.1fms page=%.1fms share=%.1f%% limit=15%% %s\n", "initshare", initOurs, pageOurs, share,
              initOurs > 0 && share >= 0 && share <= 15.0 ? "ok" : "SLOW");
  return 0;
}
