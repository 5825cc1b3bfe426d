/*
 * Draws small SVG files into square coverage masks, blends such masks into tinted pixels and
 * checks the button measures at two DPI values. The fixture writes its pictures to a temporary
 * folder, and the tests ask for them by folder, file name and size. Masks come back as references
 * that must stay valid while more are requested, so addresses are compared as well as contents.
 * Files that are missing or broken must still give a mask of the requested size, with nothing
 * covered.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/frame_icons.h"

namespace {

using explorer::GetIconMask;

// The viewBox equals the width and height, so the shapes in the body are given in the picture's
// own pixels.
void WriteSvg(const std::string& path, int w, int h, const std::string& body) {
  std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
                      << "\" viewBox=\"0 0 " << w << " " << h << "\">" << body << "</svg>";
}

// Partly covered pixels count too, so 0 means that nothing at all was drawn.
int Covered(const explorer::IconMask& m) {
  int n = 0;
  for (auto c : m.mask) n += c != 0;
  return n;
}

class FrameIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testenv::MakeTempDir("chromeicons");
    folder = plat::Utf8ToWide(dir);
    WriteSvg(dir + "/square.svg", 24, 24, "<rect width=\"24\" height=\"24\" fill=\"#fff\"/>");
    WriteSvg(dir + "/wide.svg", 24, 12, "<rect width=\"24\" height=\"12\" fill=\"#fff\"/>");
    WriteSvg(dir + "/half.svg", 24, 24, "<rect width=\"24\" height=\"24\" fill=\"#fff\" fill-opacity=\"0.5\"/>");
    // The text breaks off inside the opening tag, so there is no complete element to draw.
    std::ofstream(dir + "/truncated.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" heig";
  }
  std::string dir;
  std::wstring folder;
};

TEST_F(FrameIcons, MasksFitTheSizeAndCentreASmallerPicture) {
  for (int size : {16, 32}) {
    const auto& m = GetIconMask(folder, L"square.svg", size);
    EXPECT_EQ(m.size, size);
    EXPECT_EQ(m.mask.size(), static_cast<size_t>(size * size));
    EXPECT_EQ(m.width, size);
    EXPECT_EQ(m.height, size);
    // This is the centre pixel: for size 16 the index is 128 + 8 = 136, which is row 8, column 8.
    EXPECT_EQ(m.mask[size * size / 2 + size / 2], 255) << size;
  }
  // The 24 by 12 picture grows to 32 by 16, which leaves (32 - 16) / 2 = 8 empty rows above and
  // below. Rows 8 to 23 are covered, and the checks probe both sides of each edge.
  const auto& wide = GetIconMask(folder, L"wide.svg", 32);
  EXPECT_EQ(wide.width, 32);
  EXPECT_EQ(wide.height, 16);
  EXPECT_EQ(wide.y, 8);
  EXPECT_EQ(wide.mask[7 * 32 + 16], 0);
  EXPECT_EQ(wide.mask[8 * 32 + 16], 255);
  EXPECT_EQ(wide.mask[23 * 32 + 16], 255);
  EXPECT_EQ(wide.mask[24 * 32 + 16], 0);
}

TEST_F(FrameIcons, EachFileAndSizeIsDecodedOnceAndKeptInPlace) {
  const explorer::IconMask* first = &GetIconMask(folder, L"square.svg", 20);
  ASSERT_GT(Covered(*first), 0);
  // With the file gone, a second decode could draw nothing, so a full mask later on proves that
  // the kept one was used.
  ASSERT_EQ(::unlink((dir + "/square.svg").c_str()), 0);
  // Many more entries: the first keeps its address and its mask, and is not decoded again.
  for (int size = 1; size <= 200; ++size) GetIconMask(folder, L"gone.svg", size);
  // Storage that moved its entries while growing would change this address and leave earlier
  // references dangling.
  EXPECT_EQ(&GetIconMask(folder, L"square.svg", 20), first);
  EXPECT_EQ(Covered(*first), 20 * 20);
  EXPECT_EQ(Covered(GetIconMask(folder, L"square.svg", 21)), 0);  // a new size needs the file
}

TEST_F(FrameIcons, MissingOrBrokenFilesGiveEmptyMasks) {
  for (const wchar_t* file : {L"missing.svg", L"truncated.svg"}) {
    const auto& m = GetIconMask(folder, file, 16);
    EXPECT_EQ(m.mask.size(), 256u);
    EXPECT_EQ(Covered(m), 0) << plat::WideToUtf8(file);
    // A failed decode is kept like a good one: the second request returns the same entry.
    EXPECT_EQ(&GetIconMask(folder, file, 16), &m);
  }
  // A null name still gives 16 * 16 = 256 bytes, while a negative size gives no pixels at all.
  EXPECT_EQ(GetIconMask(folder, nullptr, 16).mask.size(), 256u);
  EXPECT_TRUE(GetIconMask(folder, L"square.svg", -5).mask.empty());
}

TEST_F(FrameIcons, AFiftyMegabyteFileKeepsTheMaskAtItsSize) {
  {
    std::ofstream out(dir + "/huge.svg");
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\"><!--";
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 50; ++i) out << block;
    out << "--><rect width=\"24\" height=\"24\" fill=\"#fff\"/></svg>";
  }
  const auto& m = GetIconMask(folder, L"huge.svg", 16);
  // Only the size is checked, so the test passes whether or not so large a file is drawn.
  EXPECT_EQ(m.mask.size(), 256u);
  ::unlink((dir + "/huge.svg").c_str());
}

TEST_F(FrameIcons, ComposingTintsCoverageIntoPremultipliedPixels) {
  const COLORREF colour = RGB(58, 90, 200);
  // Each layer is a file, a size and an x and y offset. The second spans columns 12 to 19 and rows
  // 4 to 11, so columns from 16 on are cut; the third leaves only rows and columns 0 to 3. The
  // null file draws nothing.
  const explorer::IconLayer layers[] = {
      {L"half.svg", 16, 0, 0},
      {L"square.svg", 8, 12, 4},   // overwrites the half-covered pixels it covers; runs off the right edge
      {L"square.svg", 8, -4, -4},  // runs off the top left
      {nullptr, 16, 0, 0},
  };
  std::vector<std::uint8_t> px(16 * 16 * 4, 0);
  explorer::ComposeIconPixels(folder, 16, 16, layers, 4, colour, px.data());
  // Row 8, column 8 lies under the half-covered layer alone.
  const unsigned c = GetIconMask(folder, L"half.svg", 16).mask[8 * 16 + 8];
  ASSERT_GT(c, 100u);
  ASSERT_LT(c, 160u);
  const std::uint8_t* half = &px[(8 * 16 + 8) * 4];
  // Bytes run blue, green, red, alpha, with each colour scaled by coverage and rounded. With c =
  // 128, blue is (200 * 128 + 127) / 255 = 100.
  EXPECT_EQ(half[0], (200 * c + 127) / 255);
  EXPECT_EQ(half[1], (90 * c + 127) / 255);
  EXPECT_EQ(half[2], (58 * c + 127) / 255);
  EXPECT_EQ(half[3], c);
  // Row 8, column 13 is in the second layer and pixel 0 in the third. Both must show the plain
  // colour, with nothing left of the half coverage below.
  for (int at : {8 * 16 + 13, 0}) {  // under the two opaque layers
    const std::uint8_t* full = &px[at * 4];
    EXPECT_EQ(full[0], 200);
    EXPECT_EQ(full[1], 90);
    EXPECT_EQ(full[2], 58);
    EXPECT_EQ(full[3], 255);
  }
  const HBITMAP bitmap = explorer::ComposeIconBitmap(folder, 16, 16, layers, 4, colour);
  ASSERT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
  EXPECT_EQ(explorer::ComposeIconBitmap(folder, 0, 16, layers, 4, colour), nullptr);
}

// With labels, a 24 pixel icon centred in a 52 pixel cell starts at 14, and the 10 pixel arrow
// ends at the right edge from 42. At 192 DPI every measure is twice its value at 96.
TEST(FrameButtonMetrics, CellsWithAndWithoutLabels) {
  const struct {
    bool labels;
    int dpi;
    explorer::ButtonCellMetrics m;
  } cases[] = {
      {true, 96, {52, 28, 24, 10, 14, 14, 2, 42, 9}},
      {false, 96, {36, 24, 24, 10, 6, 0, 0, 26, 7}},
      {false, 192, {72, 48, 48, 20, 12, 0, 0, 52, 14}},
  };
  for (const auto& c : cases) {
    const auto m = explorer::ButtonMetrics(c.labels, c.dpi);
    EXPECT_EQ(m.cellWidth, c.m.cellWidth);
    EXPECT_EQ(m.cellHeight, c.m.cellHeight);
    EXPECT_EQ(m.iconSize, c.m.iconSize);
    EXPECT_EQ(m.arrowSize, c.m.arrowSize);
    EXPECT_EQ(m.iconX, c.m.iconX);
    EXPECT_EQ(m.iconXWide, c.m.iconXWide);
    EXPECT_EQ(m.iconY, c.m.iconY);
    EXPECT_EQ(m.arrowX, c.m.arrowX);
    EXPECT_EQ(m.arrowY, c.m.arrowY) << c.labels << c.dpi;
  }
}

}  // namespace
