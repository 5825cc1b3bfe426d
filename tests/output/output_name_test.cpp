// Output names of a conversion: folder, stem, prefix, extension and the free name of auto-rename.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "viewer/output/convert_file.h"

using output::ConvertDupMode;
using output::ConvertOptions;
using output::kDupAutoRename;
using output::kDupBackupOverwrite;
using output::kDupOverwrite;
using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::OutputFormat;

namespace {

using testfiles::W;
using testfiles::Write;

// Location 0 writes beside the source, 1 into otherFolder and 2 into subFolderName below the
// source's folder. An empty folder falls back to the source's own folder for 1 and to "Pellavo"
// for 2. For an archive entry the archive's folder counts, and "sub/" is dropped. Only the last
// extension is replaced, and a leading dot belongs to the stem, so ".hidden" becomes
// ".hidden.png".
TEST(OutputName, FolderStemAndExtension) {
  const std::string dir = testenv::MakeTempDir("out-name");
  const struct {
    std::string source;
    OutputFormat format;
    int location;
    std::string folder, prefix;
    std::string expected;
  } cases[] = {
      {dir + "/a.b.c.jpg", kOutPng, 0, "", "", dir + "/a.b.c.png"},
      {dir + "/.hidden", kOutPng, 0, "", "", dir + "/.hidden.png"},
      {"name.jpg", kOutWebp, 0, "", "", "./name.webp"},
      {dir + "/x.jpg", kOutTiff, 0, "", "p_", dir + "/p_x.tif"},
      {dir + "/x.jpg", kOutJxl, 1, "/other/place", "", "/other/place/x.jxl"},
      {dir + "/x.jpg", kOutAvif, 1, "", "", dir + "/x.avif"},
      {dir + "/x.jpg", kOutBmp, 2, "", "", dir + "/Pellavo/x.bmp"},
      {dir + "/x.jpg", kOutJpeg, 2, "out", "", dir + "/out/x.jpg"},
      {dir + "/book.zip::sub/x.jpg", kOutPng, 0, "", "", dir + "/x.png"},
      {dir + "/book.zip::sub/x.jpg", kOutPng, 2, "", "", dir + "/Pellavo/x.png"},
  };
  for (const auto& c : cases) {
    // Fresh options for each case keep one case's folder or prefix out of the next.
    ConvertOptions o;
    o.format = c.format;
    o.outputLocation = c.location;
    if (c.location == 1) o.otherFolder = W(c.folder);
    if (c.location == 2) o.subFolderName = W(c.folder);
    o.namePrefix = W(c.prefix);
    std::wstring out;
    ASSERT_TRUE(output::BuildOutputPath(W(c.source), o, out, nullptr)) << c.source;
    EXPECT_EQ(out, W(c.expected)) << c.source;
  }
}

// The steps build on each other, since each file written takes one more name. Numbering starts at
// _2, after the plain name.
TEST(OutputName, AutoRenameTakesTheFirstFreeName) {
  const std::string dir = testenv::MakeTempDir("out-rename");
  ConvertOptions o;
  std::wstring out;
  const std::wstring source = W(dir + "/x.jpg");
  Write(dir + "/x.png", "1");
  ASSERT_TRUE(output::BuildOutputPath(source, o, out, nullptr));
  EXPECT_EQ(out, W(dir + "/x_2.png"));
  Write(dir + "/x_2.png", "2");
  ASSERT_TRUE(output::BuildOutputPath(source, o, out, nullptr));
  EXPECT_EQ(out, W(dir + "/x_3.png"));
  // Planned names count as they are spelt: a name differing only in case is another file.
  std::vector<std::wstring> planned = {W(dir + "/X_3.PNG")};
  ASSERT_TRUE(output::BuildOutputPath(source, o, out, &planned));
  EXPECT_EQ(out, W(dir + "/x_3.png"));
  // x_3.png is still free on disk here; being planned is enough to move the result on to x_4.png.
  planned.push_back(W(dir + "/x_3.png"));
  ASSERT_TRUE(output::BuildOutputPath(source, o, out, &planned));
  EXPECT_EQ(out, W(dir + "/x_4.png"));
  // Both overwriting modes return the plain name although x.png exists.
  for (ConvertDupMode mode : {kDupOverwrite, kDupBackupOverwrite}) {
    o.duplicateMode = mode;
    ASSERT_TRUE(output::BuildOutputPath(source, o, out, nullptr));
    EXPECT_EQ(out, W(dir + "/x.png"));
  }
  // The loop above left an overwriting mode set, under which the last call would succeed with
  // x.png.
  o.duplicateMode = kDupAutoRename;
  // With x.png and x_2.png already there, this takes each suffix up to 9999. No higher number is
  // tried, so the call fails.
  for (int n = 3; n <= 9999; ++n) Write(dir + "/x_" + std::to_string(n) + ".png", "");
  EXPECT_FALSE(output::BuildOutputPath(source, o, out, nullptr));
}

}  // namespace
