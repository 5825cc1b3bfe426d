// The opening road's pure rules: lexical full paths, the tiled picture's preview (never
// enlarged), and entry comparisons that tell "A.jpg" from "a.jpg".
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/text/text.h"
#include "tests/engine/engine_fixtures.h"
#include "viewer/app/app_context.h"
#include "viewer/window/opening/opening.h"

using app::AppContext;

namespace {

// The working directory depends on where the test is run, so the expected result for a relative
// path is built at run time.
std::wstring Cwd() {
  char buf[4096];
  return plat::Utf8ToWide(getcwd(buf, sizeof buf));
}

// Both functions resolve dots and doubled slashes from the text alone, so none of these paths has
// to exist. They differ on a trailing slash: FullPath keeps it, NormalizeDirPath drops it except
// for the root.
TEST(OpenPaths, FullPathsAreMadeLexically) {
  struct Case {
    std::wstring in, full, dir;
  };
  // A ".." at the root stays at the root, and an empty path stays empty instead of becoming the
  // working directory.
  const Case cases[] = {
      {L"/a/./b/../c.jpg", L"/a/c.jpg", L"/a/c.jpg"},
      {L"/a//b/", L"/a/b/", L"/a/b"},
      {L"/", L"/", L"/"},
      {L"/..", L"/", L"/"},
      {L"x/y.jpg", Cwd() + L"/x/y.jpg", Cwd() + L"/x/y.jpg"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window::FullPath(c.in), c.full) << plat::WideToUtf8(c.in);
    EXPECT_EQ(window::NormalizeDirPath(c.in), c.dir) << plat::WideToUtf8(c.in);
  }
  // Linux names have one form: an 8.3-shaped leaf and an archive entry stay as given.
  for (const std::wstring p : {L"/pics/IMG~1.JPG", L"/pics/a.zip::ch1\\p01.jpg", L"/pics/a.b.c", L"/pics/"})
    EXPECT_EQ(window::NormalizeOpenPath(p), p);
}

TEST(TiledPreview, LongerSideIsAtMost4096AndNeverEnlarged) {
  struct Case {
    std::uint32_t w, h, pw, ph;
  };
  // For 20000x3000 the short side is 3000 * 4096 / 20000 = 614.4, so 614. For 8192x1 half a row
  // still gives height 1, never 0.
  const Case cases[] = {{20000, 3000, 4096, 614}, {3000, 20000, 614, 4096}, {1000, 500, 1000, 500}, {8192, 1, 4096, 1}};
  for (const Case& c : cases) {
    vrellcore::ImageData out;
    ASSERT_TRUE(window::MakeTiledPreview(enginetest::Picture(c.w, c.h, 0, 0), out)) << c.w << "x" << c.h;
    EXPECT_EQ(out.width, c.pw);
    EXPECT_EQ(out.height, c.ph);
    EXPECT_EQ(out.stride, c.pw * 4);
    EXPECT_EQ(out.srcWidth, c.w);  // the source size of a picture without one is its pixel size
  }
}

TEST(TiledPreview, EachPixelAveragesFourSourcePixels) {
  // 8192x2 is exactly twice 4096x1, so each preview pixel covers one 2x2 block.
  vrellcore::ImageData src = enginetest::Picture(8192, 2, 8192, 2);
  // A value set here must reach the preview unchanged.
  src.orientation = 6;
  for (std::uint32_t x = 0; x < 8192; ++x) {
    for (int row = 0; row < 2; ++row) {
      std::uint8_t* p = src.pixels.get() + row * 8192 * 4 + x * 4;
      p[0] = static_cast<std::uint8_t>(x % 2 ? 200 : 100);  // columns alternate
      p[1] = static_cast<std::uint8_t>(row ? 40 : 20);      // rows differ
      p[2] = 7;
      p[3] = 255;
    }
  }
  vrellcore::ImageData out;
  ASSERT_TRUE(window::MakeTiledPreview(src, out));
  ASSERT_EQ(out.width, 4096u);
  ASSERT_EQ(out.height, 1u);
  // Preview pixel 100 covers source columns 200 and 201 in both rows: (100 + 200 + 100 + 200) / 4
  // = 150 and (20 + 20 + 40 + 40) / 4 = 30.
  const std::uint8_t* p = out.pixels.get() + 100 * 4;
  EXPECT_EQ(p[0], 150);
  EXPECT_EQ(p[1], 30);
  EXPECT_EQ(p[2], 7);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(out.orientation, 6u);
  EXPECT_FALSE(out.animated);
}

TEST(EntryComparisons, NamesDifferingOnlyInCaseAreDifferentFiles) {
  AppContext ctx;
  enginetest::FillList(ctx.fileList, {"/pics/A.jpg", "/pics/a.jpg"});
  ctx.nav.currentIndex = 1;
  EXPECT_TRUE(window::EntryMatches(ctx, 1, L"/pics/a.jpg", 1));
  EXPECT_FALSE(window::EntryMatches(ctx, 1, L"/pics/A.jpg", 1));
  // An empty path leaves only the indexes to decide: 0 against 1 fails, and 5 fails in a list of
  // two although both numbers agree.
  EXPECT_TRUE(window::EntryMatches(ctx, 1, L"", 1));
  EXPECT_FALSE(window::EntryMatches(ctx, 0, L"", 1));
  EXPECT_FALSE(window::EntryMatches(ctx, 5, L"", 5));
  // The page counts as current only while the entry at currentIndex has exactly this path, so
  // index 1 fails and index 0 matches.
  ctx.opening.errorPagePath = L"/pics/A.jpg";
  EXPECT_FALSE(window::IsErrorPageCurrent(&ctx));
  ctx.nav.currentIndex = 0;
  EXPECT_TRUE(window::IsErrorPageCurrent(&ctx));
  EXPECT_EQ(ctx.fileList.IndexOf(L"/pics/a.jpg"), 1);
  // Without a current index the page names the opened document.
  ctx.nav.currentIndex = -1;
  ctx.nav.docPath = L"/pics/a.jpg";
  EXPECT_FALSE(window::IsErrorPageCurrent(&ctx));
  ctx.nav.docPath = L"/pics/A.jpg";
  EXPECT_TRUE(window::IsErrorPageCurrent(&ctx));
}

}  // namespace
