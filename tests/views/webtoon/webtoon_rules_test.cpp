// The strip's residency rules: budgets from physical memory and the environment, the upload
// cap, decode and draw widths, the layout size of reduced decodes and the tile bands.
#include <gtest/gtest.h>

#include "viewer/views/webtoon_residency.h"

namespace {

using views::kMiB;

// Below the environment override, the ordinary budget is a sixteenth of physical memory held
// between 384 MiB and 1536 MiB, and the solid one a quarter held between 512 MiB and 4 GiB. With 4
// GiB the sixteenth is 256 MiB, so the row expects 384 MiB.
TEST(WebtoonResidencyRules, BudgetsFollowPhysicalMemoryAndTheEnvironment) {
  constexpr uint64_t GiB = 1024 * kMiB;
  struct Row {
    uint64_t phys;
    // Whole MiB from 16 to 65536, applied to both budgets; other text is ignored rather than
    // clamped, so 15 and 65537 fall back to the memory rule.
    const char* env;
    uint64_t ordinary, solid;
    const char* label;
  } rows[] = {
      {0, nullptr, 512 * kMiB, 2 * GiB, "default"},
      {16 * GiB, nullptr, 1 * GiB, 4 * GiB, "phys/16"},
      {4 * GiB, nullptr, 384 * kMiB, 1 * GiB, "phys/16"},
      {64 * GiB, nullptr, 1536 * kMiB, 4 * GiB, "phys/16"},
      {1 * GiB, nullptr, 384 * kMiB, 512 * kMiB, "phys/16"},
      {16 * GiB, "16", 16 * kMiB, 16 * kMiB, "env"},
      {16 * GiB, "65536", 65536 * kMiB, 65536 * kMiB, "env"},
      {16 * GiB, "15", 1 * GiB, 4 * GiB, "phys/16"},
      {16 * GiB, "65537", 1 * GiB, 4 * GiB, "phys/16"},
      {16 * GiB, "64mb", 1 * GiB, 4 * GiB, "phys/16"},
      {16 * GiB, "", 1 * GiB, 4 * GiB, "phys/16"},
      {16 * GiB, "0000000000000064", 1 * GiB, 4 * GiB, "phys/16"},  // 16 characters
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.phys / kMiB) + " " + (r.env ? r.env : "(unset)"));
    views::Budget ordinary, solid;
    views::ComputeBudgets(r.phys, r.env, ordinary, solid);
    EXPECT_EQ(ordinary.bytes, r.ordinary);
    EXPECT_EQ(solid.bytes, r.solid);
    EXPECT_STREQ(ordinary.label, r.label);
    // The solid label names its own divisor only in the memory case; the others append a suffix.
    EXPECT_EQ(std::string(solid.label), std::string(r.label) == "phys/16" ? "phys/4 solid" : std::string(r.label) + " solid");
  }
}

TEST(WebtoonResidencyRules, UploadCapAndWidths) {
  EXPECT_EQ(views::ParseUploadCap(nullptr), 8.0);
  // Past the 1000 limit the default returns, not the limit itself.
  EXPECT_EQ(views::ParseUploadCap("1001"), 8.0);
  EXPECT_EQ(views::ParseUploadCap("1000"), 1000.0);
  EXPECT_EQ(views::ParseUploadCap("0"), 0.0);
  EXPECT_EQ(views::ParseUploadCap("5ms"), 8.0);
  struct Row {
    float w;
    // Decode widths go up in steps with a floor of 1024, while draw widths only round up to a
    // whole pixel: 300.5 decodes at 1024 and draws at 301.
    uint32_t decode, draw;
  } rows[] = {{1000, 1024, 1000}, {1030, 1280, 1030}, {70000, 65536, 65536}, {0, 1024, 0}, {300.5f, 1024, 301},
              {1280, 1280, 1280}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.w);
    EXPECT_EQ(views::DecodeWidthFor(r.w), r.decode);
    EXPECT_EQ(views::DrawWidthFor(r.w), r.draw);
  }
}

TEST(WebtoonResidencyRules, ReducedDecodesLayOutAtTheSourceSizeAndTallPagesComeInBands) {
  float w = 0, h = 0;
  // 4000 / 1024 = 3.90625, and 15360 times that is exactly 60000, so the aspects match.
  views::LayoutSize(1024, 15360, 4000, 60000, w, h);
  EXPECT_EQ(w, 4000.0f);
  EXPECT_EQ(h, 60000.0f);
  // An aspect off by more than 1 % + 2 pixels keeps the decoded size.
  views::LayoutSize(1024, 15000, 4000, 60000, w, h);
  // The source aspect calls for 15360 rows at this width; 15000 is 360 short, about 2.3 %.
  EXPECT_EQ(w, 1024.0f);
  EXPECT_EQ(h, 15000.0f);
  // A decode at the full size is its own layout.
  views::LayoutSize(800, 1200, 800, 1200, w, h);
  EXPECT_EQ(w, 800.0f);
  EXPECT_EQ(h, 1200.0f);
  EXPECT_EQ(views::Bands(30000, 16384), (std::vector<uint32_t>{16384, 13616}));
  // An exact fit gives one band, with no empty band after it.
  EXPECT_EQ(views::Bands(16384, 16384), (std::vector<uint32_t>{16384}));
  EXPECT_EQ(views::Bands(40000, 16384), (std::vector<uint32_t>{16384, 16384, 7232}));
}

}  // namespace
