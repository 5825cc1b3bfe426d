// wallpaper_compose [FOLDER]: medians of 3 runs. Ours: the 6000 x 4000 JPEG decoded, composed
// onto two 3840 x 2160 monitors and each written as PNG; the peer: `convert in.jpg -resize
// 3840x2160 -background black -gravity center -extent 3840x2160 out.png` twice. The goal is a
// ratio of at most 1.0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/decode/source.h"
#include "platform/imaging/imaging.h"
#include "platform/text/text.h"
#include "viewer/output/wallpaper.h"

namespace {

double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Takes a copy, so sorting leaves the caller's list in run order. The list must not be empty;
// three values give the middle one, and an even count would give the upper of the two middle ones.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One full run: the picture is decoded once and used for both monitors. Any failing step makes it
// return false, and the benchmark then stops without a result.
bool Ours(const std::string& jpeg, const std::string& folder) {
  vrellcore::ImageData picture;
  vrellcore::DecodeStats stats;
  if (!vrellcore::LoadImageFromPath(plat::Utf8ToWide(jpeg), 0, 0, vrellcore::ScaleMode::Cover, picture, &stats, nullptr,
                                    -1, nullptr))
    return false;
  plat::imaging::Factory* factory = plat::imaging::CreateFactory();
  bool ok = factory != nullptr;
  for (int m = 0; ok && m < 2; ++m) {
    vrellcore::ImageData out;
    // The PNG is written only when composing succeeded, and a failure also ends the loop through
    // ok.
    ok = output::wallpaper::ComposeMonitorImage(factory, picture, 3840, 2160, 0, 1.0, 0, 0, out) &&
         output::wallpaper::WritePng(out, plat::Utf8ToWide(folder + "/wall_" + std::to_string(m) + ".png"));
  }
  // Reached after success and failure alike, so a factory that was created is released either way.
  if (factory) factory->Release();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp/pellavo-wallpaper-bench";
  std::system(("mkdir -p '" + folder + "'").c_str());
  const std::string jpeg = folder + "/in.jpg";
  // Makes the input outside the timed part, and also shows early whether convert can be run.
  if (std::system(("convert -size 6000x4000 gradient:red-blue -quality 90 '" + jpeg + "'").c_str()) != 0) {
    std::fprintf(stderr, "convert (imagemagick) is needed\n");
    return 2;
  }
  std::vector<double> ours, peer;
  for (int run = 0; run < 3; ++run) {
    double t0 = Now();
    if (!Ours(jpeg, folder)) {
      std::fprintf(stderr, "our wallpaper run failed\n");
      return 1;
    }
    // Covers decoding, composing and writing both files. The two sides take turns within each run,
    // so a slow spell on the machine is less likely to hit only one of them.
    ours.push_back(Now() - t0);
    t0 = Now();
    // Each command starts a new process and decodes the JPEG again, and that cost is part of the
    // peer's time.
    for (int m = 0; m < 2; ++m) {
      const std::string cmd = "convert '" + jpeg + "' -resize 3840x2160 -background black -gravity center -extent "
                              "3840x2160 '" + folder + "/im_" + std::to_string(m) + ".png'";
      if (std::system(cmd.c_str()) != 0) return 2;
    }
    peer.push_back(Now() - t0);
  }
  const double a = Median(ours), b = Median(peer);
  // A ratio below 1 means our side was faster: 300 ms against 400 ms prints 0.75. The goal is only
  // printed; missing it does not change the exit status.
  std::printf("wallpaper 24MP -> 2 x 3840x2160 PNG: ours %.0f ms, convert %.0f ms, ratio %.2f (goal <= 1.0)\n", a, b,
              a / b);
  return 0;
}
