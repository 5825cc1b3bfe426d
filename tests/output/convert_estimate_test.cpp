// The batch dialog's information: output sizes, estimates, size texts and the sample name.
#include <gtest/gtest.h>

#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/convert_estimate.h"

using foundation::Lang;
using output::ConvertOptions;
using output::ConvertResize;
using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::kResizeAbsolute;
using output::kResizeCropCanvas;
using output::kResizeFitBoth;
using output::kResizeFitHeight;
using output::kResizeFitWidth;
using output::kResizeNone;
using output::kResizePadCanvas;
using output::OutputFormat;

namespace {

using testfiles::W;

// The unit is chosen from the exact byte count, before any rounding: 1048575 is one byte short of
// a megabyte, so it stays in KB and reads 1024.0 KB. Bytes have no decimals, KB has one, MB and GB
// have two. GB is the largest unit, so the greatest 64-bit value, just under 2^64, divided by 2^30
// reads 17179869184.00 GB.
TEST(ConvertEstimate, SizesAreSpelledInTheirUnit) {
  const struct {
    std::uint64_t bytes;
    const wchar_t* text;
  } cases[] = {{0, L"0 B"},          {1023, L"1023 B"},      {1024, L"1.0 KB"},  {1536, L"1.5 KB"},
               {1048575, L"1024.0 KB"}, {1048576, L"1.00 MB"}, {5242880, L"5.00 MB"},
               {1073741824, L"1.00 GB"}, {~0ull, L"17179869184.00 GB"}};
  for (const auto& c : cases) EXPECT_EQ(output::convertdialog::FormatSize(c.bytes), c.text) << c.bytes;
}

// Fit modes only shrink: 1000 x 500 with a width of 1920 stays as it is. A fit to both sides takes
// the smaller scale, so 4000 x 3000 in 1920 x 1080 uses 0.36 and gives 1440 x 1080. A zero width
// leaves the source size, and a side that would round to nothing, as for 100000 x 1 fitted to 10,
// becomes 1. The canvas and absolute modes return the box itself.
TEST(ConvertEstimate, OutputSizeFollowsTheResizeMode) {
  const struct {
    std::int64_t sw, sh;
    ConvertResize mode;
    int w, h;
    std::int64_t ow, oh;
  } cases[] = {
      {4000, 3000, kResizeFitWidth, 1920, 1080, 1920, 1440}, {4000, 3000, kResizeFitBoth, 1920, 1080, 1440, 1080},
      {1000, 500, kResizeFitWidth, 1920, 1080, 1000, 500},   {4000, 3000, kResizeFitHeight, 1920, 1080, 1440, 1080},
      {4000, 3000, kResizeNone, 1920, 1080, 4000, 3000},     {4000, 3000, kResizeFitWidth, 0, 1080, 4000, 3000},
      {10, 10, kResizePadCanvas, 300, 200, 300, 200},        {10, 10, kResizeCropCanvas, 30, 20, 30, 20},
      {100000, 1, kResizeFitWidth, 10, 10, 10, 1},           {200000, 150000, kResizeAbsolute, 7, 9, 7, 9},
  };
  for (const auto& c : cases) {
    ConvertOptions o;
    o.resizeMode = c.mode;
    o.width = c.w;
    o.height = c.h;
    const auto out = output::convertdialog::ConvertOutputSize(c.sw, c.sh, o);
    EXPECT_EQ(out.width, c.ow) << c.sw << "x" << c.sh << " mode " << int(c.mode);
    EXPECT_EQ(out.height, c.oh) << c.sw << "x" << c.sh << " mode " << int(c.mode);
  }
}

// An out-of-range quality does not run the estimate up: JPEG at 250 expects 1.55, little above the
// 1.4 for 90. JPEG XL at quality 0 still expects a small positive factor, never zero.
TEST(ConvertEstimate, BytesPerPixelByFormatAndQuality) {
  const struct {
    OutputFormat format;
    int quality;
    bool alpha;
    double factor;
  } cases[] = {{kOutJpeg, 90, true, 1.4},  {kOutPng, 5, true, 2.0},   {kOutWebp, 100, true, 1.8},
               {kOutWebp, 80, true, 0.84}, {kOutAvif, 50, true, 0.32}, {kOutJxl, 100, true, 1.5},
               {kOutJxl, 0, true, 0.038},  {kOutBmp, 90, false, 3.0}, {kOutBmp, 90, true, 4.0},
               {kOutTiff, 90, false, 1.5}, {kOutJpeg, 250, true, 1.55}};
  for (const auto& c : cases) {
    ConvertOptions o;
    o.format = c.format;
    o.quality = c.quality;
    o.keepAlpha = c.alpha;
    EXPECT_NEAR(output::convertdialog::EstimatedBytesPerPixel(o), c.factor, 1e-9) << int(c.format) << " q" << c.quality;
  }
  // PNG's factor of 2.0 gives 1920 * 1440 * 2 = 5529600 bytes, an exact whole number, so plain
  // equality works here.
  ConvertOptions o;
  o.format = kOutPng;
  EXPECT_EQ(output::convertdialog::EstimatedOutputBytes({1920, 1440}, o), 1920u * 1440u * 2u);
}

TEST(ConvertEstimate, SampleNameOfTheFirstQueuedFile) {
  ConvertOptions o;
  o.namePrefix = L"x_";
  // An empty queue still gives a name, built from the prefix, a translated placeholder and the
  // default format's extension, with no folder in front.
  EXPECT_EQ(output::convertdialog::SampleOutputName({}, o),
            std::wstring(L"x_") + Lang("Convert.SampleFileName") + L".png");
  const std::string dir = testenv::MakeTempDir("sample");
  o.format = kOutWebp;
  // Only the first path counts, and neither source exists on disk, so the sample comes from the
  // names alone.
  EXPECT_EQ(output::convertdialog::SampleOutputName({W(dir + "/a.jpg"), W(dir + "/b.jpg")}, o), W(dir + "/x_a.webp"));
  testfiles::Write(dir + "/x_a.webp", "taken");
  // With x_a.webp now on disk the sample takes the next free number, as a conversion under the
  // default duplicate mode would.
  EXPECT_EQ(output::convertdialog::SampleOutputName({W(dir + "/a.jpg")}, o), W(dir + "/x_a_2.webp"));
}

}  // namespace
