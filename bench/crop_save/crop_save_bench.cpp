// crop_save_bench [FOLDER [ROUNDS]]: each pair in turns, ROUNDS times (9 unless given), judged on
// the medians, with the same inputs for both sides; the peers are started without a shell (needs
// convert, jpegtran and cjpeg: imagemagick, libjpeg-turbo-progs).
// - the crop-save of a 6000 x 4000 JPEG (read, lossless cut, temporary sibling, replacement)
//   against jpegtran -crop ... -copy all -outfile of the same file; the crop-save runs on the UI
//   thread, so its time is the window's block;
// - the page of a 1600 x 1200 region (flatten on white, JPEG quality 85, Base64, write) against
//   cjpeg -quality 85 and base64 -w0 of the same pixels;
// - the purge of a page folder that also holds 10,000 unrelated files against ls -f of it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/peer_run.h"
#include "core/decode/source.h"
#include "platform/text/text.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "viewer/region/lens_page.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_host.h"

namespace {

using benchsupport::Shell;
using benchsupport::Spawn;

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  if (dir.empty()) {
    char tmpl[] = "/tmp/crop-save-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    dir = tmpl;
  }
  const std::string src = dir + "/big.jpg";
  if (!Shell("convert -size 6000x4000 -seed 5 plasma: -quality 90 -sampling-factor 2x2 " + src)) {
    std::fprintf(stderr, "convert failed: install imagemagick\n");
    return 2;
  }
  // 1. The lossless cut.
  const std::wstring out = plat::Utf8ToWide(dir + "/ours.jpg");
  const std::string peerOut = dir + "/peer.jpg";
  const benchsupport::TurnTimes cut = benchsupport::InTurns(
      rounds,
      [&] {
        std::vector<std::uint8_t> bytes;
        if (!vrellcore::ReadWholeFile(plat::Utf8ToWide(src), bytes, nullptr, nullptr)) return false;
        return region::host::CropJpegLossless(bytes.data(), bytes.size(), 1000, 800, 5000, 3200, out).ok;
      },
      [&] {
        return Spawn({"jpegtran", "-crop", "4000x2400+1000+800", "-copy", "all", "-outfile", peerOut, src}) == 0;
      });
  benchsupport::ReportTurns("lossless", cut, 1.1);
  std::printf("lossless  ui-block=%.1fms (median), %.1fms (best)\n", cut.oursMedian, cut.oursBest);

  // 2. The page of a 1600 x 1200 region.
  const int w = 1600, h = 1200;
  std::vector<std::uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const size_t p = i / 4;
    pixels[i] = static_cast<std::uint8_t>(p % w * 255 / w), pixels[i + 1] = static_cast<std::uint8_t>(p / w * 255 / h);
    pixels[i + 2] = static_cast<std::uint8_t>((p * 7) & 255), pixels[i + 3] = 255;
  }
  {
    std::ofstream ppm(dir + "/region.ppm", std::ios::binary);
    ppm << "P6\n" << w << " " << h << "\n255\n";
    for (size_t i = 0; i < pixels.size(); i += 4) ppm.put(pixels[i + 2]).put(pixels[i + 1]).put(pixels[i]);
  }
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  const std::string peerJpeg = dir + "/peer-region.jpg";
  const benchsupport::TurnTimes page = benchsupport::InTurns(
      rounds,
      [&] {
        std::vector<std::uint8_t> copy = pixels, jpeg;
        region::search::FlattenOnWhite(copy);
        if (!engine::EncodeJpegBgra(copy.data(), w, h, w * 4, jpeg, 85)) return false;
        std::wstring path;
        return region::search::WriteLensPage(jpeg, L"en", path);
      },
      [&] {
        return Spawn({"cjpeg", "-quality", "85", dir + "/region.ppm"}, peerJpeg.c_str()) == 0 &&
               Spawn({"base64", "-w0", peerJpeg}, (dir + "/peer.b64").c_str()) == 0;
      });
  benchsupport::ReportTurns("page", page, 1.0);

  // 3. The purge beside 10,000 unrelated files.
  const std::wstring lens = region::search::LensFolder();
  const std::string lensOs = plat::WideToUtf8(lens);
  region::search::PurgeLensPages();  // the pages of step 2
  for (int i = 0; i < 10000; ++i) {
    std::ofstream(lensOs + "/other-" + std::to_string(i) + ".dat") << "x";
  }
  const benchsupport::TurnTimes purge = benchsupport::InTurns(
      rounds,
      [&] {
        std::ofstream(lensOs + "/xqlens-0000000000000001.html") << "page";
        return region::search::PurgePagesIn(lens, 0, std::time(nullptr)) == 1;
      },
      [&] {
        return Spawn({"ls", "-f", lensOs}) == 0;
      });
  benchsupport::ReportTurns("purge", purge, 1.1);
  if (argc <= 1) Shell("rm -rf " + dir);
  return 0;
}
