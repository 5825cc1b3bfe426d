// save_clip_bench [FOLDER]: best of 3 for each pair, the same inputs for both sides.
// - save as of a 200 MB file (source read, temporary sibling, 16 MiB writes, fsync, rename,
//   folder fsync) against cp + sync;
// - the lossless crop of a 24 MP 4:2:0 JPEG against jpegtran -crop ... -copy all;
// - DownscaleLanczos of the decoded 24 MP picture to 1920 px wide against vipsthumbnail -s 1920.
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/peer_run.h"
#include "core/decode/dispatch.h"
#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "viewer/commands/crop_save.h"
#include "viewer/commands/save_as.h"

namespace {

using benchsupport::Shell;

bool SaveAsCopy(const std::wstring& src, const std::wstring& dst) {
  return commands::SaveSourceCopy(src, -1, dst).ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/pellavo-save-clip-bench";
  Shell("mkdir -p '" + dir + "'");
  // 1. Save as.
  const std::string big = dir + "/big.bin";
  {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
    std::ofstream f(big, std::ios::binary);
    for (int i = 0; i < 200; ++i) f.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  Shell("sync");
  const double oursSave = benchsupport::BestOfThree([&] { return SaveAsCopy(plat::Utf8ToWide(big), plat::Utf8ToWide(dir + "/ours.bin")); });
  const double peerSave = benchsupport::BestOfThree([&] { return Shell("cp '" + big + "' '" + dir + "/peer.bin' && sync"); });
  benchsupport::ReportRatio("save-as", oursSave, peerSave, 1.2);

  // 2. Lossless crop of a 24 MP JPEG.
  const int w = 6000, h = 4000;
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<unsigned char>(x / 23 + y / 7);
      p[1] = static_cast<unsigned char>((x * y) >> 9);
      p[2] = static_cast<unsigned char>(y / 15);
    }
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &jpegSize, TJSAMP_420, 90, 0);
  tjDestroy(tj);
  const std::string src = dir + "/photo.jpg";
  std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(jpegSize));
  const std::wstring cropOut = plat::Utf8ToWide(dir + "/crop-ours.jpg");
  const double oursCrop = benchsupport::BestOfThree([&] {
    std::ifstream in(src, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return commands::CropJpegLossless(bytes.data(), bytes.size(), 1000, 800, 5000, 3600, cropOut).ok;
  });
  const double peerCrop = benchsupport::BestOfThree([&] {
    return Shell("jpegtran -crop 4000x2800+992+800 -copy all -outfile '" + dir + "/crop-peer.jpg' '" + src + "'");
  });
  benchsupport::ReportRatio("crop", oursCrop, peerCrop, 1.1);

  // 3. Lanczos 24 MP -> 1920 px wide (the decode happens once, outside the timing).
  vrellcore::ImageData decoded;
  if (!vrellcore::LoadImageFromMemory(jpeg, jpegSize, 0, 0, vrellcore::ScaleMode::Cover, decoded, nullptr, nullptr, L"jpg"))
    return 1;
  tjFree(jpeg);
  const double oursLanczos = benchsupport::BestOfThree([&] {
    vrellcore::ImageData copy = decoded;
    return copy.DownscaleLanczos(1920, 1280);
  });
  const double peerLanczos =
      benchsupport::BestOfThree([&] { return Shell("vipsthumbnail -s 1920 -o '" + dir + "/thumb-peer.jpg' '" + src + "'"); });
  benchsupport::ReportRatio("lanczos", oursLanczos, peerLanczos, 1.0);
  Shell("rm -rf '" + dir + "'");
  return 0;
}
