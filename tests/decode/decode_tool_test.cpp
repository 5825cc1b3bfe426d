/*
 * Runs the pellavo-decode program as a child process and judges it from outside, by its exit
 * status, the text it prints and the files it leaves behind. A test makes a temporary folder,
 * writes its input there from the fixtures and passes a command line to testtool::Run, which
 * returns the output and stores the wait status in rc. The loading test also turns on the dynamic
 * loader's log and searches it with the two helpers defined just before it.
 */
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/decode/anim_files.h"
#include "tests/decode/fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

std::string ToolPath() { return testtool::Program("pellavo-decode"); }

}  // namespace

TEST(PellavoDecodeTool, ReportsTheDecodeAndWritesTheOrientedPicture) {
  const std::string dir = testenv::MakeTempDir("tool");
  // Orientation 6 means the stored 400 x 200 picture is shown turned, as 200 x 400. The box 100 x
  // 200 is meant for the shown picture, so it becomes 200 x 100 for the stored one; fitting gives
  // half size, 200 x 100, and turning that for the file gives 100 x 200.
  const auto jpeg =
      fixtures::InsertSegment(fixtures::MakeJpeg(400, 200), 0xE1, fixtures::ExifPayload(false, 6));
  const std::string in = fixtures::WriteFile(dir, "in.jpg", jpeg);
  const std::string png = dir + "/out.png";
  int rc = -1;
  const std::string out =
      testtool::Run(ToolPath() + " " + in + " --box 100x200 --mode fit -o " + png, &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("route turbojpeg"), std::string::npos) << out;
  EXPECT_NE(out.find("decoded 200x100"), std::string::npos) << out;  // box swapped for orientation 6
  EXPECT_NE(out.find("source 400x200"), std::string::npos);
  EXPECT_NE(out.find("orientation 6"), std::string::npos);
  EXPECT_NE(out.find("hdr none"), std::string::npos);
  std::ifstream f(png, std::ios::binary);
  // A PNG starts with its signature (8 bytes), a chunk length (4) and the type IHDR (4), then
  // width at 16 and height at 20. If the file is missing, the buffer keeps its zeros and the IHDR
  // check ends the test.
  std::string head(24, '\0');
  f.read(&head[0], 24);
  ASSERT_EQ(head.substr(12, 4), "IHDR");
  // PNG numbers are big-endian. The cast to uint8_t comes first because char may be signed: a byte
  // of 200 would otherwise widen as -56 and set the higher bits.
  auto be = [&](int at) {
    return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
           (uint32_t(uint8_t(head[at + 2])) << 8) | uint8_t(head[at + 3]);
  };
  EXPECT_EQ(be(16), 100u);  // shown upright: 100 wide, 200 tall
  EXPECT_EQ(be(20), 200u);

  const std::string junk = fixtures::WriteFile(dir, "junk.bin", fixtures::Bytes(5, 1));
  const std::string bad = testtool::Run(ToolPath() + " " + junk, &rc);
  EXPECT_NE(rc, 0);
  EXPECT_NE(bad.find("ok 0"), std::string::npos);
}

TEST(PellavoDecodeTool, FifoIsRefusedAsNotARegularFile) {
  const std::string dir = testenv::MakeTempDir("tool");
  // Opening a FIFO for reading blocks until a writer appears, and none does here, so the tool has
  // to look at the file type first.
  const std::string fifo = dir + "/pipe.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int rc = -1;
  // timeout(1) ends a tool that would wait for a writer forever.
  const std::string out = testtool::Run("timeout -s KILL 20 " + ToolPath() + " " + fifo + " 2>&1", &rc);
  // rc is a wait status and has to be unpacked before it is compared with 1. A run that timeout
  // had to kill does not end with 1, so a hang fails here too.
  ASSERT_TRUE(WIFEXITED(rc)) << out;
  EXPECT_EQ(WEXITSTATUS(rc), 1) << out;
  EXPECT_NE(out.find("cannot read " + fifo + " (not a regular file)"), std::string::npos) << out;
}

TEST(PellavoDecodeTool, AnimWritesTheComposedFramesAlikeResidentAndStreamed) {
  const std::string dir = testenv::MakeTempDir("toolanim");
  // 600 x 600: red, then a green square that restores what it covered, then one blue pixel.
  animfiles::GifFrame red{0, 0, 600, 600, 1};
  red.delayCs = 7;
  animfiles::GifFrame green{100, 100, 300, 300, 2};
  green.disposal = 3;
  animfiles::GifFrame blue{0, 0, 1, 1, 3};
  blue.delayCs = 12;
  const std::string in = fixtures::WriteFile(dir, "anim.gif", animfiles::MakeGif(600, 600, {red, green, blue}));
  int rc = -1;
  const std::string resident = testtool::Run(ToolPath() + " " + in + " --anim --frames-out " + dir + "/r", &rc);
  EXPECT_EQ(rc, 0) << resident;
  EXPECT_NE(resident.find("anim frames=3 mode=resident canvas=600x600"), std::string::npos) << resident;
  EXPECT_NE(resident.find("delays=70,50,120"), std::string::npos) << resident;
  // One composed 600 x 600 RGBA frame takes 1,440,000 bytes, more than a budget of 1 MB, so the
  // same file now has to be streamed. The prefix s keeps the first set of frames for the
  // comparison.
  const std::string streamed =
      testtool::Run("PELLAVO_ANIM_BUDGET_MB=1 " + ToolPath() + " " + in + " --anim --frames-out " + dir + "/s", &rc);
  EXPECT_EQ(rc, 0) << streamed;
  EXPECT_NE(streamed.find("anim frames=3 mode=stream canvas=600x600"), std::string::npos) << streamed;
  auto slurp = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  for (const char* n : {"-0000.png", "-0001.png", "-0002.png"}) {
    const std::string r = slurp(dir + "/r" + n), s = slurp(dir + "/s" + n);
    // A missing file reads as an empty string, and two missing files would compare equal, so this
    // check has to stand beside the comparison.
    EXPECT_FALSE(r.empty()) << n;
    EXPECT_EQ(r, s) << n;
  }
  // The green square was restored away: frame 2 is frame 0 with one blue pixel.
  auto rgbaAt = [&](const std::string& png, uint32_t x, uint32_t y) {
    const std::string bytes = slurp(png);
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    std::vector<uint8_t> px(size);
    spng_decode_image(ctx, px.data(), size, SPNG_FMT_RGBA8, 0);
    spng_ctx_free(ctx);
    // The row length of 600 is fixed to this canvas: (200, 200) is at byte (200 * 600 + 200) * 4 =
    // 480800. A position beyond the decoded data gives 0, which none of the expected colours
    // equals.
    const size_t at = (size_t(y) * 600 + x) * 4;
    return at + 4 <= px.size() ? (uint32_t(px[at]) << 24) | (uint32_t(px[at + 1]) << 16) | (uint32_t(px[at + 2]) << 8) | px[at + 3] : 0u;
  };
  EXPECT_EQ(rgbaAt(dir + "/r-0001.png", 200, 200), 0x00FF00FFu);
  EXPECT_EQ(rgbaAt(dir + "/r-0002.png", 200, 200), 0xFF0000FFu);
  EXPECT_EQ(rgbaAt(dir + "/r-0002.png", 0, 0), 0x0000FFFFu);
  const std::string none = testtool::Run(ToolPath() + " " + fixtures::WriteFile(dir, "still.bin", fixtures::Bytes(8, 1)) + " --anim", &rc);
  EXPECT_NE(rc, 0);
  EXPECT_NE(none.find("anim frames=0 mode=none"), std::string::npos) << none;
}

TEST(PellavoDecodeTool, SplitDefersTheHdrPlaneToThePendingJobAndRunsItAfter) {
  const std::string dir = testenv::MakeTempDir("tool");
  const std::string jpg = dir + "/u.jpg";
  int rc = -1;
  // The tool writes the input picture itself, so the later runs depend on this one and a failure
  // ends the test here.
  testtool::Run(ToolPath() + " --write-uhdr-test " + jpg, &rc);
  ASSERT_EQ(rc, 0);
  const std::string split = testtool::Run(ToolPath() + " " + jpg + " --hdr 4 --split", &rc);
  EXPECT_EQ(rc, 0) << split;
  EXPECT_NE(split.find("split jpeg-gainmap "), std::string::npos) << split;
  EXPECT_NE(split.find("ok=1"), std::string::npos) << split;
  EXPECT_NE(split.find("hdr 512x512"), std::string::npos) << split;
  // Without HDR planes no hook is taken and the split has nothing to run.
  const std::string off = testtool::Run(ToolPath() + " " + jpg + " --split", &rc);
  EXPECT_NE(off.find("split none "), std::string::npos) << off;
  EXPECT_NE(off.find("hdr none"), std::string::npos) << off;
}

namespace {

// The objects the dynamic loader maps for one run of the tool, as LD_DEBUG=files names them
// ("file=libx.so.1 [0];  needed by …" or "…  dynamically loaded by …").
std::string LoadedObjects(const std::string& file, int* rc) {
  return testtool::Run("LD_DEBUG=files " + ToolPath() + " " + file + " 2>&1", rc);
}

bool Loaded(const std::string& log, const std::string& soname) {
  // The prefix and the space after the name make this a match of the whole name: libtiff.so.6 is
  // not found in a line with file=libtiff.so.6.0.1.
  return log.find("file=" + soname + " ") != std::string::npos;
}

}  // namespace

// A JPEG is decoded without mapping any of the codec libraries that most pictures never
// need, nor the toolkit, the settings store's SQLite or the keyring's libsecret; a WebP maps
// its library at its first use.
TEST(PellavoDecodeTool, RarelyUsedCodecLibrariesAreLoadedOnlyByTheirRoutes) {
  const std::string dir = testenv::MakeTempDir("toollazy");
  const std::string jpeg = fixtures::WriteFile(dir, "tiny.jpg", fixtures::MakeJpeg(16, 16));
  int rc = -1;
  const std::string jpegLog = LoadedObjects(jpeg, &rc);
  EXPECT_EQ(rc, 0) << jpegLog;
  ASSERT_NE(jpegLog.find("route turbojpeg"), std::string::npos) << jpegLog;
  // Finding a library that must be there comes first. With an empty log, or one in another format,
  // the checks for absent libraries below would pass without proving a thing.
  ASSERT_TRUE(Loaded(jpegLog, "libturbojpeg.so.0")) << jpegLog;
  for (const char* soname :
       {"libheif.so.1", "libde265.so.0", "libavif.so.15", "libjxl.so.0.7", "libwebp.so.7", "libwebpdemux.so.2",
        "libopenjp2.so.7", "libtinyexr.so.1d", "libraw_r.so.20", "libfreeimage.so.3", "libyuv.so.0", "libtiff.so.6",
        "libgif.so.7", "libjpegxr.so.0", "libjxrglue.so.0", "libVrellZipLib.so", "libcurl.so.4", "libtesseract.so.5",
        "libmpg123.so.0", "libhwy.so.1", "libQt6Core.so.6", "libQt6Gui.so.6", "libsqlite3.so.0", "libsecret-1.so.0",
        "libglib-2.0.so.0", "libcrypto.so.3"})
    EXPECT_FALSE(Loaded(jpegLog, soname)) << soname;

  const std::string webp =
      fixtures::WriteFile(dir, "one.webp", animfiles::MakeAnimatedWebp(8, 8, {{0xFF2040C0u, 40}}));
  const std::string webpLog = LoadedObjects(webp, &rc);
  EXPECT_EQ(rc, 0) << webpLog;
  EXPECT_NE(webpLog.find("ok 1"), std::string::npos) << webpLog;
  EXPECT_NE(webpLog.find("decoded 8x8"), std::string::npos) << webpLog;
  EXPECT_TRUE(Loaded(webpLog, "libwebpdemux.so.2") || Loaded(webpLog, "libwebp.so.7")) << webpLog;
  EXPECT_NE(webpLog.find("dynamically loaded by"), std::string::npos) << webpLog;
}

// A decode reads no setting: it neither opens nor makes the settings store.
TEST(PellavoDecodeTool, ADecodeMakesNoSettingsStore) {
  const std::string dir = testenv::MakeTempDir("toolstore");
  const std::string jpeg = fixtures::WriteFile(dir, "tiny.jpg", fixtures::MakeJpeg(16, 16));
  int rc = -1;
  const std::string out = testtool::Run("XDG_CONFIG_HOME='" + dir + "/config' " + ToolPath() + " " + jpeg, &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("decoded 16x16"), std::string::npos) << out;
  struct stat st {};
  EXPECT_NE(stat((dir + "/config/Pellavo/registry.db").c_str(), &st), 0);
  // The folder is checked as well as the file, because a tool that made the folder and no database
  // would pass the line above.
  EXPECT_NE(stat((dir + "/config/Pellavo").c_str(), &st), 0);
}
