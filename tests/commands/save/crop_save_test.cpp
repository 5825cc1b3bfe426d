// Crop and save: the lossless JPEG crop against jpegtran, its refusals, and the temporary file.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/commands/save/save_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/commands/crop_save.h"

using output::kOutPng;

using namespace savetest;

namespace {

// Builds a JPEG in memory from a computed RGB pattern, with the chroma subsampling the test asks
// for. The subsampling decides the MCU size, and with it the grid that a lossless crop snaps to.
// TurboJPEG writes no EXIF here, so a test that needs size tags has to add them itself.
std::string MakeJpeg(int w, int h, int subsamp) {
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // Each channel follows a different formula and wraps at 256: at x = 40, y = 0 red is 280,
      // stored as 24. Blocks therefore differ from their neighbours, and a cut taken from the
      // wrong place would not compare equal.
      p[0] = static_cast<unsigned char>(x * 7 + y);
      p[1] = static_cast<unsigned char>(y * 5);
      p[2] = static_cast<unsigned char>((x ^ y) * 3);
    }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A null buffer and size 0 make the library allocate the output, which is why it is released
  // with tjFree. The pitch of 0 means rows of w * 3 bytes without padding, as the vector holds
  // them.
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, subsamp, 90, 0);
  std::string s(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return s;
}

// A view of the string's own bytes, without a copy: it is valid only while the string lives and is
// not changed.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

// A 4:2:0 MCU covers 16x16 pixels. The left and top edges at 5 move down to 0, and the right and
// bottom edges at 100 move up to 112 (7 x 16), so the result is larger than the request on every
// side. The result record must report the snapped rectangle, not the requested one.
TEST(CropSave, LosslessCropSnapsToTheMcuAndMatchesJpegtran) {
  const std::string dir = testenv::MakeTempDir("lossless");
  const std::string src = MakeJpeg(200, 150, TJSAMP_420);
  Write(dir + "/src.jpg", src);
  const std::string out = dir + "/crop.jpg";
  const commands::CropSaveResult r = commands::CropJpegLossless(U(src), src.size(), 5, 5, 100, 100, W(out));
  ASSERT_TRUE(r.ok) << r.detail;
  EXPECT_EQ(std::string(r.detail), "jpeg-lossless");
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.width, 112);
  EXPECT_EQ(r.height, 112);
  EXPECT_TRUE(r.lossless);
  EXPECT_FALSE(r.exifDimsUpdated);  // the source has no EXIF: no size tag to set
  // jpegtran gets the already aligned rectangle, so both cut the same blocks and no rounding rule
  // of its own enters the comparison. With -copy all it keeps the source's markers too, which
  // makes a byte for byte comparison possible.
  const std::string cmd = "jpegtran -crop 112x112+0+0 -copy all -outfile '" + dir + "/oracle.jpg' '" + dir + "/src.jpg'";
  ASSERT_EQ(testtool::Shell(cmd.c_str()), 0);
  EXPECT_TRUE(Read(out) == Read(dir + "/oracle.jpg"));
  EXPECT_FALSE(Exists(out + ".xqtmp"));
}

// The cut is written into one buffer sized for the worst case plus the source's markers: a
// small cut of a CMYK file carrying a 187 KB profile (markers far larger than the picture's
// coding), a grey one and a 4:4:4 one each equal jpegtran's output byte for byte.
TEST(CropSave, SmallCutsWithLargeMarkersMatchJpegtran) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  ASSERT_TRUE(Exists(cmyk)) << "install the Debian package libgs-common";
  const std::string dir = testenv::MakeTempDir("lossless-markers");
  const struct {
    const char* name;
    std::string make;
  } cases[] = {
      {"cmyk", "convert -size 96x64 gradient:red-blue -colorspace CMYK -quality 90 '" + dir +
                   "/cmyk.jpg' && exiftool -q -overwrite_original '-icc_profile<=" + cmyk + "' '" + dir + "/cmyk.jpg'"},
      {"grey", "convert -size 96x64 gradient:white-black -colorspace Gray -quality 90 '" + dir + "/grey.jpg'"},
      {"444", "convert -size 96x64 gradient:red-blue -sampling-factor 1x1 -quality 90 '" + dir + "/444.jpg'"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(testtool::Shell(c.make.c_str()), 0) << c.make;
    const std::string src = dir + "/" + c.name + ".jpg", out = dir + "/" + c.name + "-crop.jpg";
    const std::string bytes = Read(src);
    // The edges 16 and 32 are multiples of both 8 and 16, so the request already lies on the grid
    // for MCUs of either size.
    const commands::CropSaveResult r = commands::CropJpegLossless(U(bytes), bytes.size(), 16, 16, 32, 32, W(out));
    ASSERT_TRUE(r.ok) << c.name << " " << r.detail;
    // The reference cut uses the rectangle the crop reports, so the test need not know which MCU
    // size the encoder chose for each file.
    const std::string rect = std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
                             "+" + std::to_string(r.y);
    const std::string oracle = dir + "/" + c.name + "-oracle.jpg";
    const std::string cmd = "jpegtran -crop " + rect + " -copy all -outfile '" + oracle + "' '" + src + "'";
    ASSERT_EQ(testtool::Shell(cmd.c_str()), 0) << cmd;
    EXPECT_TRUE(Read(out) == Read(oracle)) << c.name;
    // Proves that the profile really is in the output. If both tools had dropped it, the files
    // would still be equal and the large marker case would have tested nothing.
    if (std::string(c.name) == "cmyk") EXPECT_GT(Read(out).size(), 187000u);
  }
}

// The source's EXIF sizes follow the crop into the output, in either byte order: they are set
// in the cut's bytes before the one write, so the new file gets no metadata edit (and no backup
// copy in the user's data folder); the rest of the output is jpegtran's.
TEST(CropSave, TheCropCarriesItsSizeInTheExifSizeTags) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  ASSERT_TRUE(testtool::RequireTool("jpegtran"));
  // EXIF stores its numbers in the byte order that its header declares, so a size patched in the
  // wrong order would read back as another number. Each order gets a folder of its own.
  for (const char* order : {"Big-endian", "Little-endian"}) {
    const std::string dir = testenv::MakeTempDir("lossless-exif");
    Write(dir + "/src.jpg", MakeJpeg(200, 150, TJSAMP_420));
    // Plants the uncropped sizes 200 and 150 for the crop to replace. Make is an unrelated tag
    // that has to come through unchanged.
    ASSERT_EQ(testtool::Shell(("exiftool -q -overwrite_original -ExifByteOrder=" + std::string(order) +
                               " -ExifImageWidth=200 -ExifImageHeight=150 -Make=Test '" + dir + "/src.jpg'")
                                  .c_str()),
              0);
    // The data folder is redirected into the test's folder, so a metadata backup would land where
    // the check below looks for it and not in the real user's data.
    const std::string cmd = "XDG_DATA_HOME='" + dir + "/data' " + testenv::BinDir() + "/pellavo-cropsave '" + dir +
                            "/src.jpg' 5 5 100 100 '" + dir + "/o.jpg' > /dev/null 2>&1";
    ASSERT_EQ(testtool::Shell(cmd.c_str()), 0);
    int status = 0;
    // With -s3 exiftool prints bare values, one to a line in the order asked for. The expected
    // text therefore pins the byte order, both sizes and the untouched Make tag at once.
    EXPECT_EQ(testtool::Run("exiftool -s3 -ExifByteOrder -ExifImageWidth -ExifImageHeight -Make '" + dir + "/o.jpg'",
                            &status),
              std::string(order) == "Big-endian" ? "Big-endian (Motorola, MM)\n112\n112\nTest\n"
                                                 : "Little-endian (Intel, II)\n112\n112\nTest\n");
    EXPECT_FALSE(Exists(dir + "/o.jpg.xqtmp"));
    EXPECT_FALSE(Exists(dir + "/data/Pellavo/MetaBackup")) << "a new file needs no backup";
    // Only the two size values differ from jpegtran's cut of the same blocks.
    const std::string ref = dir + "/ref.jpg";
    ASSERT_EQ(testtool::Shell(("jpegtran -crop 112x112+0+0 -copy all -outfile '" + ref + "' '" + dir + "/src.jpg'").c_str()),
              0);
    const std::string got = Read(dir + "/o.jpg"), want = Read(ref);
    // Equal length is required before the byte loop, which indexes both strings with one counter.
    ASSERT_EQ(got.size(), want.size());
    int differing = 0;
    for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
    // Going from 200 (00C8) to 112 (0070) and from 150 (0096) to 112 changes only the low byte of
    // each value, so two differing bytes are the least if both tags were set. Four allows two
    // bytes for each value; more would mean that something besides the sizes changed.
    EXPECT_LE(differing, 4) << order;
    EXPECT_GE(differing, 2) << order;
  }
}

// Pins the exact line the command line tool prints, for a lossless success and for a failure. In a
// failed record every number is zero.
TEST(CropSave, TheToolPrintsTheResultRecord) {
  const std::string dir = testenv::MakeTempDir("tool");
  Write(dir + "/src.jpg", MakeJpeg(200, 150, TJSAMP_420));
  // A PNG signature followed by plain text: the name and the first bytes look like a PNG, but
  // there is no picture to decode.
  Write(dir + "/src.png", "\x89PNG\r\n\x1a\n-not-really");
  const struct {
    std::string args;
    const char* line;
  } cases[] = {
      {"'" + dir + "/src.jpg' 5 5 100 100 '" + dir + "/o.jpg'", "ok=1 rect=0,0,112,112 out=112x112 lossless=1 detail=jpeg-lossless"},
      {"'" + dir + "/src.png' 0 0 50 50 '" + dir + "/o.png'", "ok=0 rect=0,0,0,0 out=0x0 lossless=0 detail=decode-failed"},
  };
  for (const auto& c : cases) {
    // Error output is dropped so that only the record reaches the pipe.
    const std::string cmd = testenv::BinDir() + "/pellavo-cropsave " + c.args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    pclose(p);
    // fgets keeps the line's newline, so it is added to the expected text; a record cut short
    // before its end would not match.
    EXPECT_EQ(std::string(line), std::string(c.line) + "\n");
  }
}

// Each refusal must give its own reason, report a width of zero and create no file. In the 120x64
// picture a rectangle at 300 lies wholly outside, hence empty-rect. One from 112 to 120 already
// starts on the 16 pixel grid and ends at the picture's edge, so 8 pixels remain, hence too-small.
TEST(CropSave, RefusalsNameTheirReason) {
  const std::string dir = testenv::MakeTempDir("refuse");
  const std::string jpeg = MakeJpeg(120, 64, TJSAMP_420);
  // The two broken inputs are built with explicit lengths: 22 bytes that start like a JPEG and
  // then turn to text, and a bare two-byte start marker, which is refused as bad-args and not as a
  // header that failed to parse.
  const struct {
    std::string bytes;
    int l, t, r, b;
    const char* detail;
  } cases[] = {
      {jpeg, 300, 300, 400, 400, "empty-rect"},
      {jpeg, 112, 0, 120, 50, "too-small"},  // the last MCU column is 8 pixels wide
      {std::string("\xFF\xD8\xFF\xE0garbage-not-a-jpeg", 22), 0, 0, 50, 50, "header-parse-failed"},
      {std::string("\xFF\xD8", 2), 0, 0, 50, 50, "bad-args"},
  };
  for (const auto& c : cases) {
    const std::string out = dir + "/o.jpg";
    const commands::CropSaveResult r =
        commands::CropJpegLossless(U(c.bytes), c.bytes.size(), c.l, c.t, c.r, c.b, W(out));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(std::string(r.detail), c.detail);
    EXPECT_EQ(r.width, 0);
    EXPECT_FALSE(Exists(out));
  }
}

// Half of the file is gone, so the coded picture data ends early. The test accepts either outcome,
// but ties each to the state of the target: success must have replaced it, failure must have left
// it alone.
TEST(CropSave, ATruncatedJpegFailsOrSavesWithAWarning) {
  const std::string dir = testenv::MakeTempDir("trunc");
  std::string jpeg = MakeJpeg(256, 256, TJSAMP_444);
  jpeg.resize(jpeg.size() / 2);
  const std::string out = dir + "/o.jpg";
  // The known old content shows afterwards whether the target was touched.
  Write(out, "previous");
  const commands::CropSaveResult r = commands::CropJpegLossless(U(jpeg), jpeg.size(), 0, 0, 128, 128, W(out));
  if (r.ok) EXPECT_NE(Read(out), "previous");
  else {
    EXPECT_EQ(std::string(r.detail), "transform-failed");
    EXPECT_EQ(Read(out), "previous");
  }
  // The temporary file must be gone after either outcome.
  EXPECT_FALSE(Exists(out + ".xqtmp"));
}

TEST(CropSave, ATakenTempNameIsSkippedAndNeverWrittenOver) {
  const std::string dir = testenv::MakeTempDir("taken");
  const std::string jpeg = MakeJpeg(64, 64, TJSAMP_420);
  const std::string out = dir + "/o.jpg";
  Write(out + ".xqtmp", "mine");
  // The plain suffix is taken, so the numbering goes on with 2; there is no name ending in 1.
  EXPECT_EQ(commands::TempSiblingPath(W(out)), W(out + ".xqtmp2"));
  ASSERT_TRUE(commands::CropJpegLossless(U(jpeg), jpeg.size(), 0, 0, 64, 64, W(out)).ok);
  // The crop worked through another name, so the file that held the first one keeps its content,
  // and the crop's own temporary file is gone.
  EXPECT_EQ(Read(out + ".xqtmp"), "mine");
  EXPECT_FALSE(Exists(out + ".xqtmp2"));
}

// Every numbered name up to 9999 taken: the last candidate is not checked by the naming, and
// the crop must not truncate the file that holds it.
TEST(CropSave, TheUncheckedLastTempNameIsNotTruncated) {
  const std::string dir = testenv::MakeTempDir("last");
  const std::string jpeg = MakeJpeg(64, 64, TJSAMP_420);
  const std::string out = dir + "/o.jpg";
  Write(out + ".xqtmp", "x");
  // Together with the plain suffix this takes 9999 names. Only the last file has content of its
  // own, so truncating or replacing it would show.
  for (int n = 2; n <= 9999; ++n) Write(out + ".xqtmp" + std::to_string(n), n == 9999 ? "precious" : "x");
  const commands::CropSaveResult r = commands::CropJpegLossless(U(jpeg), jpeg.size(), 0, 0, 64, 64, W(out));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(std::string(r.detail), "write-failed");
  EXPECT_EQ(Read(out + ".xqtmp9999"), "precious");
  EXPECT_FALSE(Exists(out));
  // The re-encoding route must fail on the same full set of names and spare the last file as well.
  const commands::CropSaveResult p =
      commands::CropReencode(U(jpeg), jpeg.size(), L"jpg", 0, 0, 64, 64, kOutPng, W(out));
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(Read(out + ".xqtmp9999"), "precious");
}

// A rectangle outside the 64x48 picture is reported as too-small here, while the lossless route
// calls such a rectangle empty-rect. Callers that compare the detail text must know which route
// ran.
TEST(CropSave, ReencodeDecodesCutsAndReportsTheEncoder) {
  const std::string dir = testenv::MakeTempDir("reencode");
  const std::string jpeg = MakeJpeg(64, 48, TJSAMP_444);
  const std::string out = dir + "/o.png";
  // The cases share one output path, and the two failures expect no file there. The case that
  // writes must therefore stay last.
  const struct {
    std::string bytes;
    int l, t, r, b;
    const char* detail;
  } cases[] = {
      {std::string("not an image at all"), 0, 0, 20, 20, "decode-failed"},
      {jpeg, 100, 100, 200, 200, "too-small"},
      {jpeg, 0, 0, 32, 32, "pixel"},  // written by the image writer as a PNG of the cut
  };
  for (const auto& c : cases) {
    const commands::CropSaveResult r =
        commands::CropReencode(U(c.bytes), c.bytes.size(), L"jpg", c.l, c.t, c.r, c.b, kOutPng, W(out));
    const bool written = std::string(c.detail) == "pixel";
    EXPECT_EQ(r.ok, written) << c.detail;
    EXPECT_EQ(std::string(r.detail), c.detail);
    EXPECT_EQ(Exists(out), written) << c.detail;
    if (written) {
      // A PNG starts with the byte 0x89, so its letters are at offsets 1 to 3. They show that the
      // requested format was written, although the source was a JPEG.
      EXPECT_EQ(Read(out).substr(1, 3), "PNG");
      EXPECT_EQ(r.outWidth, 32);
      EXPECT_EQ(r.outHeight, 32);
    }
    EXPECT_FALSE(Exists(out + ".xqtmp"));
  }
}
