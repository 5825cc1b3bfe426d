// The frame of a large PNG decoded while it is read (the reduced picture of its rows) is the
// frame the single view shows of its whole decode, within the high-quality filter's rounding.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/decode/decode_context.h"
#include "core/decode/png_decoder.h"
#include "core/decode/png_stream.h"
#include "core/decode/source.h"
#include "platform/imaging/image_encode.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/picture_scene.h"
#include "tests/window/device/test_pictures.h"

using render::GfxDevice;

namespace {

const std::string& Dir() {
  static const std::string dir = testenv::MakeTempDir("png-rows-frame");
  return dir;
}

// A photograph's content: smooth shading with a faint grain, no hard edges.
std::string WritePhotoPng(uint32_t w, uint32_t h) {
  std::vector<uint8_t> bgr;
  bgr.reserve(static_cast<size_t>(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        bgr.push_back(static_cast<uint8_t>(128 + 90 * std::sin(x / (74.0 + 18 * c)) * std::cos(y / (58.0 + 10 * c)) +
                                           static_cast<int>((x * 7 + y * 13 + c * 31) % 5) - 2));
  const std::string path = Dir() + "/photo.png";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  plat::imaging::EncodePixels px;
  px.data = bgr.data();
  px.width = w, px.height = h, px.stride = static_cast<size_t>(w) * 3, px.channels = 3;
  const std::string failed = fd >= 0 ? plat::imaging::EncodePng(fd, px, {}) : "open";
  if (fd >= 0) ::close(fd);
  return failed.empty() ? path : std::string();
}

testpic::Frame Show(GfxDevice& gfx, const vrellcore::ImageData& img, const std::string& name) {
  PictureScene scene;
  scene.gfx = &gfx;
  scene.canvasW = 300, scene.canvasH = 250;
  scene.interpolation = 3;
  scene.shown.shownImage = img;
  const std::wstring out = plat::Utf8ToWide(Dir() + "/" + name);
  gfx.capturePath = out;
  gfx.RenderFrame(&PictureScene::Draw, &scene);
  return testpic::Read(out);
}

}  // namespace

TEST(PngRowsFrame, TheReducedDecodesFrameIsTheWholeDecodesFrame) {
  testenv::EnsureQtApp();
  fakewin::Scope fake;
  fakewin::S().width = 300;
  fakewin::S().height = 250;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  vrellcore::SetColorManagement(0);
  // The largest factor that still covers the 400 x 300 box is 5 for both: it divides both sides
  // of the first, and leaves a partial row of blocks at the bottom of the second, whose
  // reduced rows are then placed a fifth of a percent short of five source rows each: one
  // more level of difference where the grain meets that drift.
  const struct {
    uint32_t w, h, reducedW, reducedH;
    int worst;
  } cases[] = {{2400, 1600, 480, 320, 2}, {2400, 1598, 480, 320, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::string path = WritePhotoPng(c.w, c.h);
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vrellcore::ReadWholeFile(plat::Utf8ToWide(path), bytes, nullptr, nullptr));
    vrellcore::WuffsPngDecoder whole;
    vrellcore::ImageData full, reduced;
    ASSERT_TRUE(whole.DecodeMemory(bytes.data(), bytes.size(), 0, 0, vrellcore::ScaleMode::Cover, full, nullptr));
    ASSERT_EQ(vrellcore::DecodePngFileStreamed(plat::Utf8ToWide(path), L"png", 400, 300, reduced, nullptr, nullptr),
              vrellcore::StreamedPng::Decoded);
    ASSERT_EQ(reduced.width, c.reducedW);
    ASSERT_EQ(reduced.height, c.reducedH);
    gfx.context->ClearPrescaleCache();
    const testpic::Frame a = Show(gfx, full, "full.png");
    gfx.context->ClearPrescaleCache();
    const testpic::Frame b = Show(gfx, reduced, "reduced.png");
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    // The picture fills the canvas's width, 300 x 200, centred; its outermost rows and
    // columns are left out: the whole decode's box step keeps only whole blocks there.
    int worst = 0, compared = 0, lowest = 255, highest = 0;
    for (uint32_t y = 25 + 2; y < 225 - 2; ++y)
      for (uint32_t x = 2; x < 300 - 2; ++x, ++compared)
        for (int ch = 0; ch < 3; ++ch) {
          worst = std::max(worst, std::abs(int(a.At(x, y)[ch]) - int(b.At(x, y)[ch])));
          lowest = std::min(lowest, int(a.At(x, y)[ch]));
          highest = std::max(highest, int(a.At(x, y)[ch]));
        }
    EXPECT_GT(compared, 50000);
    EXPECT_GT(highest - lowest, 120);  // the picture's shading, not the canvas
    EXPECT_LE(worst, c.worst);
  }
  vrellcore::SetColorManagement(1);
}
