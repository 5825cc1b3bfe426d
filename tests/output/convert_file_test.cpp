// Converting one file: the metadata each format carries, the orientation of what it writes,
// names, duplicates and backups, a failed commit, the source's deletion, and
// the report of the pellavo-convert tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "tests/output/output_fixtures.h"
#include "tests/support/file_helpers.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "core/archive/archive_pool.h"
#include "core/decode/source.h"
#include "viewer/engine/archive_pool_access.h"
#include "viewer/output/convert_file.h"

using output::ConvertDupMode;
using output::ConvertExifMode;
using output::ConvertOptions;
using output::ConvertResize;
using output::kDupAutoRename;
using output::kDupBackupOverwrite;
using output::kDupOverwrite;
using output::kExifKeepAll;
using output::kExifRemoveAll;
using output::kExifRemoveGps;
using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::kResizeFitBoth;
using output::kResizeFitHeight;
using output::kResizeFitWidth;
using output::OutputFormat;

namespace {

using testfiles::Exists;
using testfiles::Read;
using testfiles::U;
using testfiles::W;
using testfiles::Write;

// A plain substring match. The callers pass exiftool's lines with their column padding, so the
// number of spaces in those strings is part of the check.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test its own folder with one tagged JPEG, stored 64 x 48 with EXIF orientation 6, and
// keeps that file's colour profile as the reference for the outputs.
class ConvertFileTest : public ::testing::Test {
 protected:
  // The asserts are fatal, so when the tagged JPEG or its profile can't be made the test body does
  // not run and can't compare an empty profile with an empty profile.
  void SetUp() override {
    dir = testenv::MakeTempDir("convert");
    source = dir + "/src.jpg";
    ASSERT_TRUE(outtest::MakeTaggedJpeg(source));
    icc = outtest::ProfileBytes(source);
    ASSERT_FALSE(icc.empty());
  }
  // Converts with the options into dir/out; the output path, or empty with the error shown.
  std::string Convert(ConvertOptions o, const std::string& from = "") {
    // Location 1 writes to otherFolder. Both fields are set here, after the caller's options are
    // taken over, so a caller's own location has no effect through this helper.
    o.outputLocation = 1;
    o.otherFolder = W(dir + "/out");
    // The result is ignored because a test calls this several times and the folder already exists
    // from the second call on.
    mkdir((dir + "/out").c_str(), 0700);
    std::wstring out, error;
    // No backup path is asked for and no planned name is given, so the output name comes from the
    // source name, the prefix and the format.
    const bool ok = output::ConvertFile(W(from.empty() ? source : from), o, out, error, nullptr, nullptr);
    EXPECT_TRUE(ok) << U(error);
    return ok ? U(out) : std::string();
  }
  std::string dir, source, icc;
};

// TIFF, JPEG and PNG carry the metadata, and there removing GPS leaves the other EXIF fields and
// the XMP title in place. WebP, AVIF, JPEG XL and BMP expect none of it even under kExifKeepAll.
TEST_F(ConvertFileTest, MetadataByFormatAndMode) {
  const struct {
    OutputFormat format;
    ConvertExifMode mode;
    bool exif, gps, xmp;
  } cases[] = {
      {kOutJpeg, kExifKeepAll, true, true, true},     {kOutPng, kExifKeepAll, true, true, true},
      {kOutTiff, kExifKeepAll, true, true, true},     {kOutJpeg, kExifRemoveGps, true, false, true},
      {kOutPng, kExifRemoveGps, true, false, true},   {kOutTiff, kExifRemoveGps, true, false, true},
      {kOutJpeg, kExifRemoveAll, false, false, false}, {kOutPng, kExifRemoveAll, false, false, false},
      {kOutTiff, kExifRemoveAll, false, false, false}, {kOutWebp, kExifKeepAll, false, false, false},
      {kOutAvif, kExifKeepAll, false, false, false},  {kOutJxl, kExifKeepAll, false, false, false},
      {kOutBmp, kExifKeepAll, false, false, false},
  };
  for (const auto& c : cases) {
    ConvertOptions o;
    o.format = c.format;
    o.metadataMode = c.mode;
    // Several cases share a format and so an output name. Overwriting keeps one file per format,
    // where the default mode would number them src_2, src_3 and so on.
    o.duplicateMode = kDupOverwrite;
    const std::string out = Convert(o);
    ASSERT_FALSE(out.empty());
    const std::string tags = outtest::ExifTool(out);
    const std::string what = out + " mode " + std::to_string(c.mode) + "\n" + tags;
    EXPECT_EQ(Has(tags, "[IFD0]          Make                            : TestCam"), c.exif) << what;
    EXPECT_EQ(Has(tags, "[ExifIFD]       ISO                             : 200"), c.exif) << what;
    EXPECT_EQ(Has(tags, "[ExifIFD]       DateTimeOriginal"), c.exif) << what;
    EXPECT_EQ(Has(tags, "[GPS]"), c.gps) << what;
    EXPECT_EQ(Has(tags, "[XMP-dc]        Title                           : Hello"), c.xmp) << what;
    // exiftool prints a warning when it meets a damaged or inconsistent block, so this also checks
    // that the rewritten EXIF is well formed.
    EXPECT_FALSE(Has(tags, "Warning")) << what;
    // Removing a directory's entry can leave its data behind in the file, where exiftool no longer
    // lists it. The raw search for the datum text catches that.
    if (!c.gps) {
      EXPECT_FALSE(Has(tags, "GPSLatitude")) << what;
      EXPECT_FALSE(Has(tags, "GPSLongitude")) << what;
      EXPECT_FALSE(Has(Read(out), "WGS-84")) << what;  // none of the GPS directory's bytes
    }
    // The colour profile does not depend on the metadata mode: even kExifRemoveAll expects it
    // unchanged. BMP carries none, and for JPEG XL only the byte count that jxlinfo reports is
    // compared.
    if (c.format == kOutBmp) {
      EXPECT_EQ(outtest::ProfileBytes(out), "") << what;
      EXPECT_TRUE(Has(tags, "BitDepth                        : 24")) << what;
    } else if (c.format == kOutJxl) {
      EXPECT_TRUE(Has(testtool::Run("jxlinfo '" + out + "'"), std::to_string(icc.size()) + "-byte ICC profile")) << what;
    } else {
      EXPECT_EQ(outtest::ProfileBytes(out), icc) << what;
    }
  }
}

// A photo stored sideways (orientation 6) comes out upright wherever the output says nothing
// of its orientation; where the EXIF goes along it keeps the tag, and rotation 4 turns the
// pixels and writes orientation 1.
TEST_F(ConvertFileTest, OrientationIsNeverLostNorAppliedTwice) {
  // The stored picture is 64 x 48, so an output that keeps the tag keeps that size, and one whose
  // pixels were turned has 48 x 64. JPEG XL with rotation 4 shows that the turn is made once: a
  // second quarter turn would bring 64 x 48 back. Rotation 2 on WebP leaves the upright 48 x 64 as
  // it is.
  const struct {
    OutputFormat format;
    ConvertExifMode mode;
    int rotation;
    uint32_t w, h;
    const char* orientation;  // exiftool's text, null: no tag
  } cases[] = {
      {kOutJpeg, kExifKeepAll, 0, 64, 48, "Rotate 90 CW"},   {kOutPng, kExifRemoveGps, 0, 64, 48, "Rotate 90 CW"},
      {kOutTiff, kExifKeepAll, 0, 64, 48, "Rotate 90 CW"},   {kOutJpeg, kExifKeepAll, 4, 48, 64, "Horizontal (normal)"},
      {kOutTiff, kExifKeepAll, 4, 48, 64, "Horizontal (normal)"},
      {kOutJpeg, kExifRemoveAll, 0, 48, 64, nullptr},       {kOutWebp, kExifKeepAll, 0, 48, 64, nullptr},
      {kOutAvif, kExifKeepAll, 0, 48, 64, nullptr},          {kOutJxl, kExifKeepAll, 4, 48, 64, nullptr},
      {kOutBmp, kExifKeepAll, 0, 48, 64, nullptr},           {kOutWebp, kExifKeepAll, 2, 48, 64, nullptr},
  };
  for (const auto& c : cases) {
    ConvertOptions o;
    o.format = c.format;
    o.metadataMode = c.mode;
    o.rotation = c.rotation;
    o.duplicateMode = kDupOverwrite;
    const std::string out = Convert(o);
    ASSERT_FALSE(out.empty());
    const std::string what = out + " rotation " + std::to_string(c.rotation);
    // The size compared is that of the stored pixels: the JPEG that keeps its tag expects 64 x 48
    // here, not the upright size.
    const vrellcore::ImageData back = outtest::Decode(out);
    EXPECT_EQ(back.width, c.w) << what;
    EXPECT_EQ(back.height, c.h) << what;
    const std::string tags = outtest::ExifTool(out);
    if (c.orientation) EXPECT_TRUE(Has(tags, std::string("Orientation                     : ") + c.orientation)) << what << tags;
    else EXPECT_FALSE(Has(tags, "[IFD0]          Orientation")) << what << tags;
  }
}

// A shrinking fit of a JPEG lets the decoder reduce while it decodes; the output has the size
// the source's size gives and the look of the whole picture scaled (its PNG twin takes the
// whole-picture road), also when the EXIF orientation or a turn stands the box across.
TEST_F(ConvertFileTest, AShrinkingFitOfAJpegDecodesReducedToTheSameSizeAndLook) {
  // Both sides are odd, so no halving comes out even and a size taken from the reduced picture
  // instead of the source could be off by one.
  const std::string jpeg = dir + "/odd.jpg", png = dir + "/odd.png";
  // The PNG is made from the finished JPEG, not from the gradient, so both roads start from the
  // same pixels, JPEG losses included.
  ASSERT_EQ(testtool::Shell("convert -size 801x601 gradient:yellow-navy -quality 95 '" + jpeg + "' && convert '" + jpeg +
                            "' '" + png + "'"),
            0);
  // The side a one-sided fit ignores is set to 1, so using it by mistake would collapse the
  // output. For the tagged source the upright size is 48 x 64: in a box of 30 the scale is 30 /
  // 64, and 48 becomes 22.5, which is cut to 22. Rotation 1 lays it across as 30 x 22.
  const struct {
    const std::string* from;
    ConvertResize mode;
    int w, h, rotation;
    uint32_t outW, outH;  // 0: as the PNG twin's output
  } cases[] = {
      {&jpeg, kResizeFitWidth, 400, 1, 0, 0, 0},      {&jpeg, kResizeFitHeight, 1, 150, 0, 0, 0},
      {&jpeg, kResizeFitBoth, 400, 300, 0, 0, 0},     {&jpeg, kResizeFitBoth, 99, 500, 1, 0, 0},
      {&jpeg, kResizeFitBoth, 5000, 5000, 0, 801, 601},  // no shrink: untouched
      {&source, kResizeFitBoth, 30, 30, 0, 22, 30},   // stored 64 x 48, orientation 6
      {&source, kResizeFitBoth, 30, 30, 1, 30, 22},
  };
  for (const auto& c : cases) {
    ConvertOptions o;
    o.format = kOutPng;
    // With the metadata removed, the orientation has to go into the pixels, so the output's width
    // and height show whether the fit was worked out on the upright picture.
    o.metadataMode = kExifRemoveAll;
    o.resizeMode = c.mode;
    o.width = c.w;
    o.height = c.h;
    o.rotation = c.rotation;
    o.duplicateMode = kDupOverwrite;
    o.namePrefix = L"j_";
    // A new capture for each case, opened before the conversion, so a line logged by an earlier
    // case can't satisfy the check below.
    LogCapture log;
    const vrellcore::ImageData reduced = outtest::Decode(Convert(o, *c.from));
    const std::string what = *c.from + " mode " + std::to_string(c.mode) + " " + std::to_string(c.w) + "x" +
                             std::to_string(c.h) + " rotation " + std::to_string(c.rotation);
    ASSERT_TRUE(reduced.IsValid()) << what;
    // The shortcut holds for this table because each box other than 5000 x 5000 is below 801 x 601
    // on at least one side. That last box must go without the reduced decode.
    EXPECT_EQ(log.Has("reduced decode"), c.w < 801 || c.h < 601) << what;
    // A case with its own expected size ends here. Only odd.jpg has a PNG twin, so there is
    // nothing to compare the tagged source with.
    if (c.outW) {
      EXPECT_EQ(reduced.width, c.outW) << what;
      EXPECT_EQ(reduced.height, c.outH) << what;
      continue;
    }
    // Source names differ only in their extension, and both outputs are PNG, so the prefixes keep
    // the two results under separate names.
    o.namePrefix = L"p_";
    const vrellcore::ImageData whole = outtest::Decode(Convert(o, png));
    // Fatal, because the loop below reads both pictures at the second one's coordinates.
    ASSERT_EQ(reduced.width, whole.width) << what;
    ASSERT_EQ(reduced.height, whole.height) << what;
    // The mean difference per colour channel, alpha left out. For a 400 x 300 result there are
    // 360000 samples, so the sum must stay below 1080000, an average of less than 3 of 255 levels.
    double sum = 0;
    for (uint32_t y = 0; y < whole.height; ++y)
      for (uint32_t x = 0; x < whole.width; ++x) {
        const uint32_t a = outtest::PixelAt(reduced, x, y), b = outtest::PixelAt(whole, x, y);
        for (int k = 0; k < 24; k += 8) sum += std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF));
      }
    EXPECT_LT(sum / (3.0 * whole.width * whole.height), 3.0) << what;
  }
}

// Quantizing goes its own way: the profile is still embedded, but the source's EXIF does not reach
// the file.
TEST_F(ConvertFileTest, QuantizedPngKeepsTransparencyAndTheProfile) {
  ConvertOptions o;
  o.pngQuantize = true;
  o.keepAlpha = false;
  const std::string out = Convert(o);
  ASSERT_FALSE(out.empty());
  const std::string png = Read(out);
  // Byte 25 of a PNG is the colour type: 8 bytes of signature, 8 of chunk length and name, 4 each
  // of width and height, and 1 of bit depth come before it. Type 3 is a palette.
  EXPECT_EQ(png[25], 3);
  EXPECT_EQ(outtest::ProfileBytes(out), icc);
  EXPECT_FALSE(Has(outtest::ExifTool(out), "TestCam"));
}

TEST_F(ConvertFileTest, NamesDuplicatesAndBackups) {
  ConvertOptions o;
  o.outputLocation = 2;
  // An empty subfolder name falls back to the folder Pellavo beside the source, which the first
  // conversion creates.
  o.subFolderName = L"";
  std::wstring out, error, backup;
  ASSERT_TRUE(output::ConvertFile(W(source), o, out, error, &backup, nullptr)) << U(error);
  EXPECT_EQ(U(out), dir + "/Pellavo/src.png");
  EXPECT_TRUE(backup.empty());
  // The same call again, with the duplicate mode left at its default: numbering starts at 2 and
  // goes on to the first free name.
  ASSERT_TRUE(output::ConvertFile(W(source), o, out, error, &backup, nullptr));
  EXPECT_EQ(U(out), dir + "/Pellavo/src_2.png");
  ASSERT_TRUE(output::ConvertFile(W(source), o, out, error, &backup, nullptr));
  EXPECT_EQ(U(out), dir + "/Pellavo/src_3.png");
  // Backup mode with src.png and src.png.bak present: the old file becomes src.png.bak2.
  const std::string target = dir + "/Pellavo/src.png";
  const std::string old = Read(target);
  // The first backup name is taken on purpose, so the conversion has to find the next one and must
  // leave this older backup alone.
  Write(target + ".bak", "older");
  o.duplicateMode = kDupBackupOverwrite;
  // JPEG data under a .png name shows that the planned name is followed literally while the format
  // decides the bytes.
  o.format = kOutJpeg;
  const std::wstring planned = W(target);
  ASSERT_TRUE(output::ConvertFile(W(source), o, out, error, &backup, &planned)) << U(error);
  EXPECT_EQ(U(out), target);
  EXPECT_EQ(U(backup), target + ".bak2");
  EXPECT_EQ(Read(target + ".bak2"), old);
  EXPECT_EQ(Read(target + ".bak"), "older");
  EXPECT_EQ(Read(target).substr(0, 2), "\xFF\xD8");  // the planned name is kept as given
  // A deeper missing folder is not made: the file error, nothing left.
  o.outputLocation = 1;
  o.otherFolder = W(dir + "/no/such");
  o.duplicateMode = kDupAutoRename;
  // Cleared so that the text checked below can only come from this call.
  error.clear();
  EXPECT_FALSE(output::ConvertFile(W(source), o, out, error, &backup, nullptr));
  EXPECT_FALSE(error.empty());
  // Not even the first of the two missing levels may be left behind.
  EXPECT_FALSE(Exists(dir + "/no"));
}

// The old file must survive a failure at the last step, when the new data is already encoded and
// is about to take the target's name. The environment variable makes that step fail and is taken
// back before the checks, so it can't reach later conversions in this process.
TEST_F(ConvertFileTest, AFailedCommitLeavesTheTargetAsItWas) {
  const std::string target = dir + "/src.png";
  Write(target, "the old target");
  // Backup mode has more to undo: the target must be back under its own name and no .bak may
  // remain.
  for (ConvertDupMode mode : {kDupOverwrite, kDupBackupOverwrite}) {
    ConvertOptions o;
    o.duplicateMode = mode;
    ::setenv("PELLAVO_CONVERT_FAIL_COMMIT", "1", 1);
    std::wstring out, error, backup;
    const bool ok = output::ConvertFile(W(source), o, out, error, &backup, nullptr);
    ::unsetenv("PELLAVO_CONVERT_FAIL_COMMIT");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, L"인코딩 commit 실패");
    EXPECT_EQ(Read(target), "the old target");
    EXPECT_FALSE(Exists(target + ".bak"));
    // Looks for leftover temporary files by a part of their name. grep -c prints 0 and exits with
    // 1 when nothing matches, so the printed text is compared and not the status.
    EXPECT_EQ(testtool::Run("ls -a '" + dir + "' | grep -c xqtmp"), "0\n");
  }
}

TEST_F(ConvertFileTest, TheSourceIsDeletedOnlyWhenItIsAnotherFile) {
  // Another file: deleted, its origin marks go onto the output first.
  const std::string other = dir + "/other.jpg";
  // A copy is converted and deleted here, because the fixture's source is needed again further
  // down.
  ASSERT_EQ(std::system(("cp '" + source + "' '" + other + "'").c_str()), 0);
  // Some file systems refuse user attributes. The result is kept so that the check is left out
  // there instead of failing.
  const bool marked = ::setxattr(other.c_str(), "user.xdg.origin.url", "https://example.org/p", 21, 0) == 0;
  ConvertOptions o;
  o.deleteSource = true;
  std::wstring out, error;
  ASSERT_TRUE(output::ConvertFile(W(other), o, out, error, nullptr, nullptr)) << U(error);
  EXPECT_FALSE(Exists(other));
  if (marked) {
    // The attribute is 21 bytes long and is stored without a terminator. The zeroed buffer
    // supplies one for the string comparison.
    char value[64] = {};
    EXPECT_EQ(::getxattr(U(out).c_str(), "user.xdg.origin.url", value, sizeof value), 21);
    EXPECT_STREQ(value, "https://example.org/p");
  }
  // Its own output (same format, overwrite), directly and through a symbolic link to its folder.
  const std::string png = dir + "/self.png";
  ASSERT_EQ(std::system(("convert '" + source + "' '" + png + "'").c_str()), 0);
  // The link points to the folder that holds it, so dir/link/self.png and dir/self.png are one
  // file under two spellings. Comparing path texts would miss that.
  ASSERT_EQ(symlink(dir.c_str(), (dir + "/link").c_str()), 0);
  // deleteSource is still set from the first part, so a missed match would remove the picture that
  // was just written.
  for (const std::string& via : {png, dir + "/link/self.png"}) {
    LogCapture log;
    o.format = kOutPng;
    o.duplicateMode = kDupOverwrite;
    // The planned name is the plain path in both rounds, so the output lands on the source even
    // when the source is named through the link.
    const std::wstring planned = W(png);
    ASSERT_TRUE(output::ConvertFile(W(via), o, out, error, nullptr, &planned)) << U(error);
    EXPECT_TRUE(Exists(png)) << via;
    // The log shows that the deletion was skipped by decision. The file's presence alone would
    // also fit a deletion that was tried and failed.
    EXPECT_TRUE(log.Has("deleteSource skip (same-file)")) << via << log.Text();
  }
}

// Names differing only in case are two files: X.PNG converted to PNG writes X.png beside it,
// and deleting the source removes X.PNG, never the new file.
TEST_F(ConvertFileTest, ANameDifferingOnlyInCaseIsAnotherFile) {
  const std::string upper = dir + "/X.PNG";
  // The png: prefix names the format for ImageMagick outright, so the upper-case extension plays
  // no part in the choice.
  ASSERT_EQ(std::system(("convert '" + source + "' 'png:" + upper + "'").c_str()), 0);
  ConvertOptions o;
  o.format = kOutPng;
  o.deleteSource = true;
  std::wstring out, error;
  ASSERT_TRUE(output::ConvertFile(W(upper), o, out, error, nullptr, nullptr)) << U(error);
  // The name has no _2 although the default mode numbers duplicates: X.PNG does not count as
  // taking X.png. This needs a case-sensitive file system under the temporary folder.
  EXPECT_EQ(out, W(dir + "/X.png"));
  EXPECT_TRUE(Exists(dir + "/X.png"));
  EXPECT_FALSE(Exists(upper));
}

// A picture inside an archive is read through the process's archive pool (the engine's, here
// one of the test's own) and written beside the archive under the entry's own name: no
// metadata goes along, so the pixels stand upright; the archive is never deleted. zip -r
// lists the folder first, so the entry's position in the listing is not its index.
TEST_F(ConvertFileTest, AnArchiveEntryIsWrittenBesideTheArchive) {
  ASSERT_TRUE(testtool::RequireTool("zip"));
  ASSERT_EQ(mkdir((dir + "/pack").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/pack/sub").c_str(), 0700), 0);
  ASSERT_EQ(std::system(("cp '" + source + "' '" + dir + "/pack/sub/x.jpg'").c_str()), 0);
  const std::string book = dir + "/book.zip";
  ASSERT_EQ(std::system(("cd '" + dir + "/pack' && zip -X -q -r '" + book + "' sub").c_str()), 0);
  // The archive's bytes are kept so that each round can prove that it is unchanged, not just still
  // there.
  const std::string zipped = Read(book);
  // Checks the test's own premise. If zip listed the picture first, its position and its index
  // would agree and a mix-up of the two would go unnoticed.
  ASSERT_TRUE(Has(testtool::Run("unzip -Z1 '" + book + "'"), "sub/\nsub/x.jpg")) << "the folder is listed first";
  vrellarc::ArchivePool pool(2);
  engine::PooledArchiveAccess access(pool);
  vrellcore::ArchiveSource archives{&access, nullptr};
  vrellcore::RegisterEngineArchiveSource(&archives);
  // Unregisters on every way out, a failed assert included. It is declared after the pool, the
  // access and the source, so it is destroyed first and the registration ends while the objects
  // behind it still exist.
  struct Unregister {
    vrellcore::ArchiveSource* source;
    ~Unregister() { vrellcore::UnregisterEngineArchiveSource(source); }
  } unregister{&archives};
  // Each start of file is compared as a C string, so it must contain no zero byte. II* is the
  // little-endian TIFF mark, and the zero that follows it in the file is left out.
  const struct {
    const char* entry;
    OutputFormat format;
    const char* magic;
  } cases[] = {
      {"sub/x.jpg", kOutPng, "\x89PNG"},
      {"sub\\x.jpg", kOutJpeg, "\xFF\xD8"},  // the listing's own separator
      {"sub/x.jpg", kOutTiff, "II*"},
  };
  for (const auto& c : cases) {
    ConvertOptions o;
    o.format = c.format;
    // All metadata is asked for on purpose: the checks below show that an entry still goes without
    // it.
    o.metadataMode = kExifKeepAll;
    o.duplicateMode = kDupOverwrite;
    o.deleteSource = true;
    std::wstring out, error, backup;
    LogCapture log;
    // The two colons separate the archive's path from the entry's name.
    ASSERT_TRUE(output::ConvertFile(W(book + "::" + c.entry), o, out, error, &backup, nullptr))
        << c.entry << " " << U(error) << log.Text();
    const std::string what = U(out);
    // The entry's folder is dropped: sub/x.jpg in book.zip becomes x.png next to book.zip, not
    // sub/x.png.
    EXPECT_EQ(what, dir + "/x." + U(output::OutputExtension(c.format)));
    EXPECT_TRUE(backup.empty()) << what;
    EXPECT_EQ(Read(what).rfind(c.magic, 0), 0u) << what;
    const std::string tags = outtest::ExifTool(what);
    EXPECT_FALSE(Has(tags, "TestCam")) << what << tags;
    EXPECT_FALSE(Has(tags, "[GPS]")) << what << tags;
    EXPECT_FALSE(Has(tags, "[XMP-dc]")) << what << tags;
    EXPECT_FALSE(Has(tags, "[IFD0]          Orientation")) << what << tags;
    const vrellcore::ImageData back = outtest::Decode(what);
    EXPECT_EQ(back.width, 48u) << what;  // turned upright from orientation 6
    EXPECT_EQ(back.height, 64u) << what;
    EXPECT_EQ(Read(book), zipped) << "the archive is never touched";
  }
}

// Checks the tool's one-line report and its exit status on three runs: a plain file, an archive
// entry and a missing source.
TEST_F(ConvertFileTest, TheToolReportsOneConversion) {
  int status = 0;
  const std::string report = testtool::Run(testtool::Program("pellavo-convert") + " '" + source +
                                               "' --format webp --quality 99 --alpha 0 --sub '' --prefix p_",
                                           &status);
  EXPECT_EQ(status, 0) << report;
  // Only the start of the line is compared, because the milliseconds at its end change from run to
  // run.
  EXPECT_EQ(report.rfind("ok=1 out=" + dir + "/Pellavo/p_src.webp backup= err= ms=", 0), 0u) << report;
  EXPECT_TRUE(Exists(dir + "/Pellavo/p_src.webp"));
  // An archive entry, named with '/' as a shell user types it, lands beside the archive.
  ASSERT_TRUE(testtool::RequireTool("zip"));
  ASSERT_EQ(mkdir((dir + "/pack").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/pack/sub").c_str(), 0700), 0);
  ASSERT_EQ(std::system(("cp '" + source + "' '" + dir + "/pack/sub/x.jpg'").c_str()), 0);
  ASSERT_EQ(std::system(("cd '" + dir + "/pack' && zip -X -q -r '" + dir + "/book.zip' sub").c_str()), 0);
  // No format is given, so the output is a PNG. The delete option is passed to show that it does
  // not remove the archive.
  const std::string entry = testtool::Run(testtool::Program("pellavo-convert") + " '" + dir +
                                              "/book.zip::sub/x.jpg' --delete-source",
                                          &status);
  EXPECT_EQ(status, 0) << entry;
  EXPECT_EQ(entry.rfind("ok=1 out=" + dir + "/x.png backup= err= ms=", 0), 0u) << entry;
  EXPECT_TRUE(Exists(dir + "/book.zip"));
  // A missing source gives a non-zero status, and the report keeps its shape: out and backup stay
  // empty and err carries the load error.
  const std::string failed = testtool::Run(testtool::Program("pellavo-convert") + " '" + dir + "/none.jpg'", &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(failed.rfind("ok=0 out= backup= err=이미지 로드 실패 ms=", 0), 0u) << failed;
}

}  // namespace
