// The preview painted into a memory context the size of the dialog's preview control.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/qt_app.h"
#include "viewer/output/print_preview.h"
#include "viewer/output/print_state.h"

namespace {

vrellcore::ImageData RedOverBlue(std::uint32_t w, std::uint32_t h) {
  vrellcore::ImageData img;
  img.width = w;
  img.height = h;
  img.stride = w * 4;
  img.pixels.reset(new std::uint8_t[static_cast<std::size_t>(w) * h * 4]);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.pixels.get() + (static_cast<std::size_t>(y) * w + x) * 4;
      p[0] = y < h / 2 ? 0 : 255;
      p[1] = 0;
      p[2] = y < h / 2 ? 255 : 0;
      p[3] = 255;
    }
  return img;
}

class PreviewPaint : public ::testing::Test {
 protected:
  static constexpr int kW = 303, kH = 235;
  void SetUp() override {
    testenv::EnsureQtApp();
    output::printmgr::State() = output::printmgr::PrintState{};
    output::printmgr::PrintState& s = output::printmgr::State();
    s.printSource = RedOverBlue(3000, 2000);
    s.previewLayoutWidth = 3000;
    s.previewLayoutHeight = 2000;
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<const std::uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
    output::printmgr::DeletePreviewBitmap();
    output::printmgr::State() = output::printmgr::PrintState{};
  }
  void Paint() {
    DRAWITEMSTRUCT item{};
    item.CtlType = 5;
    item.CtlID = 2516;
    item.hDC = dc_;
    item.rcItem = RECT{0, 0, kW, kH};
    output::printmgr::PaintPreview(item);
  }
  std::uint32_t At(int x, int y) const { return bits_[y * kW + x] & 0xFFFFFF; }
  std::vector<std::uint32_t> Pixels() const {
    std::vector<std::uint32_t> out(bits_, bits_ + kW * kH);
    for (std::uint32_t& p : out) p &= 0xFFFFFF;
    return out;
  }
  // The largest difference of one colour channel between two paints.
  static int LargestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
      for (int shift : {0, 8, 16}) {
        const int u = static_cast<int>((a[i] >> shift) & 0xFF), v = static_cast<int>((b[i] >> shift) & 0xFF);
        most = std::max(most, std::abs(u - v));
      }
    return most;
  }
  void Blank() { std::memset(const_cast<std::uint32_t*>(bits_), 0, sizeof(std::uint32_t) * kW * kH); }
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  const std::uint32_t* bits_ = nullptr;
};

// Page 149 × 211 px at (77, 12): 0.7095 px a millimetre. Guides at x 88 and 215, y 23 and 212;
// the picture (180 × 120 mm at (15, 88.5)) covers x 88..215, y 75..160.
TEST_F(PreviewPaint, GreyFieldWhitePageGuidesAndThePictureFromASmallBitmap) {
  Paint();
  EXPECT_EQ(output::printmgr::State().previewWidth, 1024);
  EXPECT_EQ(output::printmgr::State().previewHeight, 683);
  EXPECT_FALSE(output::printmgr::State().previewImage.IsValid());
  EXPECT_EQ(At(5, 5), 0x505050u);
  EXPECT_EQ(At(76, 100), 0x505050u);
  EXPECT_EQ(At(80, 100), 0xFFFFFFu);
  EXPECT_EQ(At(150, 50), 0xFFFFFFu);
  EXPECT_EQ(At(88, 50), 0xC0C0C0u);
  EXPECT_EQ(At(215, 50), 0xC0C0C0u);
  EXPECT_EQ(At(150, 23), 0xC0C0C0u);
  EXPECT_EQ(At(150, 212), 0xC0C0C0u);
  EXPECT_EQ(At(80, 23), 0xC0C0C0u);  // the guides cross the whole page
  EXPECT_EQ(At(150, 90), 0xFF0000u);
  EXPECT_EQ(At(150, 150), 0x0000FFu);
  EXPECT_EQ(At(150, 70), 0xFFFFFFu);
  EXPECT_EQ(At(150, 165), 0xFFFFFFu);
}

TEST_F(PreviewPaint, TheFitPictureIsClippedToTheGuidesAndTheRotatedOneTurned) {
  output::printmgr::State().current.fit = true;
  Paint();
  EXPECT_EQ(At(84, 100), 0xFFFFFFu);   // outside the left guide
  EXPECT_EQ(At(100, 30), 0xFF0000u);   // covers the area up to the top guide
  EXPECT_EQ(At(100, 200), 0x0000FFu);
  EXPECT_EQ(At(220, 100), 0xFFFFFFu);  // outside the right guide
  output::printmgr::State().current.fit = false;
  output::printmgr::State().current.rotate = true;
  Paint();
  // 178 × 267 mm at (16, 15): the red upper half on the right.
  EXPECT_EQ(At(190, 120), 0xFF0000u);
  EXPECT_EQ(At(110, 120), 0x0000FFu);
}

TEST_F(PreviewPaint, MarginsPastThePaperDrawOnlyThePage) {
  output::printmgr::State().paperWidthMm = 105;  // A6 from the driver settings
  output::printmgr::State().paperHeightMm = 148;
  output::printmgr::State().current.marginLeft = output::printmgr::State().current.marginRight = 60;
  Paint();
  for (int y = 15; y < 220; y += 5)
    for (int x = 80; x < 220; x += 5) {
      const std::uint32_t c = At(x, y);
      ASSERT_TRUE(c == 0xFFFFFFu || c == 0x505050u) << x << "," << y << " " << std::hex << c;
    }
}

// The preview drawn ahead is what the next paint shows (drawn into a bitmap of the screen's kind,
// the smoothly scaled rows of the picture may round one level apart from this context's); once
// an option, the paper or the size differs from what it was drawn for, the paint draws anew.
TEST_F(PreviewPaint, APreviewDrawnAheadIsShownOnlyWhileWhatItWasDrawnForHolds) {
  Paint();
  const std::vector<std::uint32_t> straight = Pixels();
  output::printmgr::PreparePreview(kW, kH);
  Blank();
  Paint();
  EXPECT_LE(LargestDifference(Pixels(), straight), 1);
  // Drawn ahead for a narrower control: this one is drawn anew.
  output::printmgr::PreparePreview(kW - 40, kH);
  Blank();
  Paint();
  EXPECT_EQ(Pixels(), straight);
  struct Change {
    const char* name;
    void (*apply)(output::printmgr::PrintState&);
  } changes[] = {
      {"a margin", [](output::printmgr::PrintState& s) { s.current.marginLeft = 40; }},
      {"fit", [](output::printmgr::PrintState& s) { s.current.fit = true; }},
      {"the scale", [](output::printmgr::PrintState& s) { s.current.scalePercent = 50; }},
      {"the paper", [](output::printmgr::PrintState& s) { s.paperWidthMm = 148, s.paperHeightMm = 210; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const output::printmgr::PrintOptions kept = output::printmgr::State().current;
    const double paperW = output::printmgr::State().paperWidthMm, paperH = output::printmgr::State().paperHeightMm;
    output::printmgr::PreparePreview(kW, kH);
    c.apply(output::printmgr::State());
    Blank();
    Paint();
    const std::vector<std::uint32_t> changed = Pixels();
    EXPECT_NE(changed, straight);
    // The same options drawn with nothing prepared.
    output::printmgr::DeletePreviewBitmap();
    Blank();
    Paint();
    EXPECT_EQ(changed, Pixels());
    output::printmgr::State().current = kept;
    output::printmgr::State().paperWidthMm = paperW, output::printmgr::State().paperHeightMm = paperH;
  }
}

}  // namespace
