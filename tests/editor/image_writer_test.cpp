// The editor's image writer: formats by extension, the white compositing of formats without
// alpha, saves read back, JPEG chroma sampling by quality, EXIF orientation and the side
// limit on opening, and the safe write (side information kept, no leftovers, taken names,
// the recovery of a half-done replacement, the cleanup of dead processes' files).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/base/editor_crash.h"
#include "editor/base/editor_log.h"
#include "editor/document/image_writer.h"
#include "platform/imaging/image_encode.h"
#include "platform/imaging/metadata_blocks.h"
#include "platform/imaging/webp_codec.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/editor/raster_image.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using ImageWriter::LoadFile;
using ImageWriter::SaveImage;

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("~xq", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

// A half transparent picture: left half fully transparent red, right half opaque blue.
SBgraImage HalfClear() {
  SBgraImage img = editortest::Solid(8, 4, 0xFF0000FFu, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) std::memcpy(&img.pixels[y * img.stride + 4 * x], "\x00\x00\xFF\x00", 4);
  return img;
}

TEST(ImageWriterFormat, FromExtension) {
  const struct {
    const wchar_t* path;
    int want;
  } cases[] = {{L"a.png", 0}, {L"A.PNG", 0}, {L"png", 0}, {L"x/b.JPG", 1}, {L"c.jpeg", 1}, {L"d.jpe", 1},
               {L"e.jfif", 1}, {L"f.bmp", 2}, {L"g.webp", 3}, {L"h.gif", 4}, {L"noext", 4}, {L"", 4}};
  for (const auto& c : cases) EXPECT_EQ(ImageWriter::FormatFromExtension(c.path), c.want) << plat::WideToUtf8(c.path);
}

TEST(ImageWriterFormat, Bgr24CompositesOverWhite) {
  SBgraImage img = editortest::Solid(3, 1, 0, true);
  const std::uint8_t px[12] = {0, 0, 0, 0, 10, 20, 30, 128, 40, 50, 60, 255};
  std::memcpy(img.pixels.data(), px, 12);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(ImageWriter::ToBgr24(img, out));
  const std::vector<std::uint8_t> want = {255, 255, 255, static_cast<std::uint8_t>((128 * (10 - 255) + 65152) / 255),
                                          static_cast<std::uint8_t>((128 * (20 - 255) + 65152) / 255),
                                          static_cast<std::uint8_t>((128 * (30 - 255) + 65152) / 255), 40, 50, 60};
  EXPECT_EQ(out, want);
}

TEST(ImageWriterSave, FormatsReadBack) {
  const std::string dir = testenv::MakeTempDir("iw-formats");
  const SBgraImage img = HalfClear();
  struct Case {
    const char* name;
    bool alpha;                 // the file keeps alpha
    std::uint32_t clearPixel;   // what the transparent half reads back as
    int tolerance;
  };
  const Case cases[] = {{"a.png", true, 0x00000000u, 0},
                        {"a.bmp", false, 0xFFFFFFFFu, 0},
                        {"a.jpg", false, 0xFFFFFFFFu, 12},
                        {"a.webp", true, 0x00000000u, 255}};
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(SaveImage(img, ImageWriter::FormatFromExtension(W(path)), 95, W(path), false)) << c.name;
    EXPECT_EQ(ImageWriter::LastError(), 0u);
    const auto back = LoadFile(W(path));
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->width, 8);
    EXPECT_EQ(back->height, 4);
    EXPECT_EQ(back->hasAlpha, c.alpha) << c.name;
    const std::uint32_t p = editortest::PixelAt(*back, 1, 1);
    if (c.alpha) {
      EXPECT_EQ(p >> 24, 0u) << c.name;
    } else {
      for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(int((p >> shift) & 0xFF), int((c.clearPixel >> shift) & 0xFF), c.tolerance) << c.name;
    }
    EXPECT_TRUE(Leftovers(dir).empty());
  }
  // BMP is 24 bits per pixel.
  const std::string bmp = editortest::ReadFile(dir + "/a.bmp");
  ASSERT_GT(bmp.size(), 30u);
  EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);
}

// The sampling factor of the first component in the frame header.
int LumaSampling(const std::string& jpeg) {
  for (std::size_t i = 2; i + 12 < jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF) return -1;
    const unsigned marker = static_cast<unsigned char>(jpeg[i + 1]);
    const std::size_t len = (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) return static_cast<unsigned char>(jpeg[i + 11]);
    i += 2 + len;
  }
  return -1;
}

TEST(ImageWriterSave, JpegFullChromaFromQuality90) {
  const std::string dir = testenv::MakeTempDir("iw-jpeg");
  const SBgraImage img = editortest::Random(32, 32, 7, 255);
  const struct {
    int quality;
    int sampling;
  } cases[] = {{90, 0x11}, {100, 0x11}, {89, 0x22}, {10, 0x22}};
  for (const auto& c : cases) {
    const std::string path = dir + "/q" + std::to_string(c.quality) + ".jpg";
    ASSERT_TRUE(SaveImage(img, ImageWriter::kJpeg, c.quality, W(path), true));
    EXPECT_EQ(LumaSampling(editortest::ReadFile(path)), c.sampling) << c.quality;
  }
  // An opaque picture reads back as its colours.
  const SBgraImage flat = editortest::Solid(16, 16, 0xFF2080C0u, false);
  ASSERT_TRUE(SaveImage(flat, ImageWriter::kJpeg, 95, W(dir + "/flat.jpg"), true));
  const auto back = LoadFile(W(dir + "/flat.jpg"));
  ASSERT_TRUE(back);
  const std::uint32_t p = editortest::PixelAt(*back, 8, 8);
  for (int shift = 0; shift < 32; shift += 8)
    EXPECT_NEAR(int((p >> shift) & 0xFF), int((0xFF2080C0u >> shift) & 0xFF), 3) << shift;
}

TEST(ImageWriterLoad, ExifOrientationSixOpensTurned) {
  const std::string dir = testenv::MakeTempDir("iw-exif");
  SBgraImage img = editortest::Solid(6, 2, 0xFF000000u, false);
  std::memcpy(&img.pixels[0], "\xFF\xFF\xFF\xFF", 4);  // the top left pixel white
  std::vector<std::uint8_t> bgr;
  ASSERT_TRUE(ImageWriter::ToBgr24(img, bgr));
  // A little-endian TIFF structure with one IFD0 entry: orientation (274) 6 as a SHORT, and
  // the same as a LONG, a BYTE and an SLONG.
  std::uint8_t exif[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  plat::imaging::MetadataBlocks blocks;
  plat::imaging::EncodePixels px;
  px.data = bgr.data();
  px.width = 6;
  px.height = 2;
  px.stride = 18;
  px.channels = 3;
  const struct {
    const char* name;
    std::uint8_t type;
  } files[] = {{"turned.jpg", 3}, {"turned.png", 3}, {"long.jpg", 4}, {"byte.png", 1}, {"slong.jpg", 9}};
  for (const auto& f : files) {
    const char* name = f.name;
    exif[12] = f.type;
    blocks.exif.assign(exif, exif + sizeof exif);
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    plat::imaging::EncodeExtras extras;
    extras.metadata = &blocks;
    extras.quality = 100;
    extras.fullChroma = true;
    const std::string failed = std::string(name).find("jpg") != std::string::npos
                                   ? plat::imaging::EncodeJpeg(fd, px, extras)
                                   : plat::imaging::EncodePng(fd, px, extras);
    close(fd);
    ASSERT_EQ(failed, "");
    const auto back = LoadFile(W(path));
    ASSERT_TRUE(back) << name;
    EXPECT_EQ(back->width, 2) << name;
    EXPECT_EQ(back->height, 6) << name;
    // A quarter turn clockwise takes the top left pixel to the top right.
    EXPECT_GT(editortest::PixelAt(*back, 1, 0) & 0xFF, 200u) << name;
    EXPECT_LT(editortest::PixelAt(*back, 0, 0) & 0xFF, 60u) << name;
  }
  // A WebP carries it in an EXIF chunk of the extended layout: the simple file's VP8 chunk
  // behind a VP8X header that flags it.
  exif[12] = 3;
  const std::string simple = dir + "/simple.webp";
  const int fd = open(simple.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(plat::imaging::EncodeWebp(fd, px, 100), "");
  close(fd);
  const std::string vp8 = editortest::ReadFile(simple).substr(12);
  auto le32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  std::string vp8x = "VP8X" + le32(10) + std::string("\x08\0\0\0", 4) + std::string("\x05\0\0\x01\0\0", 6);
  std::string exifChunk = "EXIF" + le32(sizeof exif) + std::string(reinterpret_cast<const char*>(exif), sizeof exif);
  const std::string body = "WEBP" + vp8x + vp8 + exifChunk;
  editortest::WriteFile(dir + "/turned.webp", "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body);
  const auto back = LoadFile(W(dir + "/turned.webp"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 2);
  EXPECT_EQ(back->height, 6);
}

class ImageWriterLog : public ::testing::Test {
 protected:
  void SetUp() override {
    editorlog::Close();
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    ASSERT_TRUE(editorlog::IsOn());
  }
  void TearDown() override {
    editorcrash::Uninstall();
    editorlog::Close();
    unsetenv("PELLAVO_EDITOR_LOG");
  }
};

TEST_F(ImageWriterLog, SideAboveTheLimitIsRefusedBeforeDecoding) {
  const std::string dir = testenv::MakeTempDir("iw-wide");
  const SBgraImage img = editortest::Solid(16384, 10, 0xFF808080u, false);
  const std::string path = dir + "/wide.png";
  // Saving is not held to the limit: the PNG is written as it is.
  ASSERT_TRUE(SaveImage(img, ImageWriter::kPng, 90, W(path), true));
  EXPECT_FALSE(LoadFile(W(path)));
  EXPECT_TRUE(editortest::HasMessage("ImageWriter: 디코드 거절 16384x10 — 한 변 상한 16383 (" + path + ")"));
}

// HEIF and JPEG XL, which the imaging component has no codec for, open through the viewer's
// decoding core: the files of Debian's encoders, from a PNG whose left half is orange and right
// half blue (half transparent in the files with alpha), come back at their size with their
// colours and straight alpha; one side above the limit is refused as every other format's.
TEST_F(ImageWriterLog, HeifAndJpegXlOpenThroughTheDecodingCore) {
  const std::string dir = testenv::MakeTempDir("iw-core");
  const struct {
    const char* command;  // the encoder, given the PNG and the output's name
    const char* name;
    bool alpha;
    int tolerance;  // of each sample (the HEIF encoder is lossy; alpha goes through the core premultiplied)
  } cases[] = {{"heif-enc -q 90 %s -o %s", "pic.heic", false, 12},
               {"heif-enc -q 90 %s -o %s", "clear.heif", true, 12},
               {"cjxl -d 0 %s %s", "pic.jxl", false, 0},
               {"cjxl -d 0 %s %s", "clear.jxl", true, 1}};
  for (const auto& c : cases) {
    SBgraImage img = editortest::Solid(64, 48, c.alpha ? 0x802060F0u : 0xFF2060F0u, c.alpha);
    for (int y = 0; y < 48; ++y)
      for (int x = 32; x < 64; ++x) std::memcpy(&img.pixels[y * img.stride + 4 * x], "\xC0\x40\x10\xFF", 4);
    const std::string png = dir + "/" + c.name + ".png", path = dir + "/" + c.name;
    ASSERT_TRUE(SaveImage(img, ImageWriter::kPng, 90, W(png), false)) << c.name;
    char line[512];
    std::snprintf(line, sizeof line, c.command, png.c_str(), path.c_str());
    ASSERT_EQ(testtool::Shell(std::string(line) + " >/dev/null 2>&1"), 0) << line;
    const auto back = LoadFile(W(path));
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->width, 64) << c.name;
    EXPECT_EQ(back->height, 48) << c.name;
    EXPECT_EQ(back->hasAlpha, c.alpha) << c.name;
    const std::uint32_t left = editortest::PixelAt(*back, 8, 24), right = editortest::PixelAt(*back, 56, 24);
    const std::uint32_t wantLeft = c.alpha ? 0x802060F0u : 0xFF2060F0u, wantRight = 0xFF1040C0u;
    for (int shift = 0; shift < 32; shift += 8) {
      EXPECT_NEAR(int((left >> shift) & 0xFF), int((wantLeft >> shift) & 0xFF), c.tolerance) << c.name << " " << shift;
      EXPECT_NEAR(int((right >> shift) & 0xFF), int((wantRight >> shift) & 0xFF), c.tolerance) << c.name << " " << shift;
    }
  }
  const SBgraImage wide = editortest::Solid(16384, 64, 0xFF808080u, false);
  ASSERT_TRUE(SaveImage(wide, ImageWriter::kPng, 90, W(dir + "/wide.png"), true));
  for (const char* name : {"wide.heic", "wide.jxl"}) {
    const std::string path = dir + "/" + name;
    const std::string line = std::string(name[5] == 'h' ? "heif-enc " : "cjxl ") + dir + "/wide.png " +
                             (name[5] == 'h' ? "-o " : "") + path + " >/dev/null 2>&1";
    ASSERT_EQ(testtool::Shell(line), 0) << line;
    EXPECT_FALSE(LoadFile(W(path))) << name;
    EXPECT_TRUE(editortest::HasMessage("ImageWriter: 디코드 거절 16384x64 — 한 변 상한 16383 (" + path + ")")) << name;
  }
}

// A failed PNG, JPEG or BMP encode is logged with its HRESULT and the image's size: a disk that
// takes no more bytes (a file size limit above the log's present size) fails the write.
TEST_F(ImageWriterLog, AFailedEncodeIsLoggedWithItsHresult) {
  const std::string dir = testenv::MakeTempDir("iw-encode-log");
  const SBgraImage img = editortest::Random(256, 256, 9, 255);
  struct stat logInfo {};
  ASSERT_EQ(stat(editortest::LogFile().c_str(), &logInfo), 0);
  for (const char* name : {"a.png", "a.jpg", "a.bmp"}) {
    const std::string path = dir + "/" + name;
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlim_t limit = static_cast<rlim_t>(logInfo.st_size) + 8192;
      const struct rlimit r = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &r);
      const bool saved = SaveImage(img, ImageWriter::FormatFromExtension(W(path)), 100, W(path), true);
      _exit(saved ? 0 : static_cast<int>(ImageWriter::LastError() & 0xFF));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 112) << name;
    EXPECT_FALSE(fs::exists(path)) << name;
  }
  int lines = 0;
  for (const std::string& m : editortest::LogMessages())
    if (m == "ImageWriter: WIC 인코딩 실패 hr=0x80070070 (256x256)") ++lines;
  EXPECT_EQ(lines, 3);
  EXPECT_TRUE(Leftovers(dir).empty());
}

// libwebp that gives no data (its memory refused) fails the save with LastError 0 and leaves
// the target and the folder as they were.
TEST(ImageWriterSafe, AWebpEncodeWithoutDataFailsWithoutACode) {
  const std::string dir = testenv::MakeTempDir("iw-webp-none");
  const SBgraImage img = editortest::Random(3000, 3000, 4, 200);  // with alpha: straight to the encoder
  const std::string path = dir + "/a.webp";
  editortest::WriteFile(path, "old bytes");
  const pid_t child = fork();
  if (child == 0) {
    // Room for the temporary file and the listing, not for the encoder's planes.
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1) _exit(90);
    std::fclose(statm);
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (8u << 20);
    const struct rlimit r = {limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) _exit(91);
    ImageWriter::SetLastError(77);
    const bool saved = SaveImage(img, ImageWriter::kWebp, 90, W(path), false);
    _exit(saved ? 1 : ImageWriter::LastError() == 0 ? 0 : 100 + static_cast<int>(ImageWriter::LastError() & 0x7F));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(editortest::ReadFile(path), "old bytes");
  EXPECT_TRUE(Leftovers(dir).empty());
}

TEST_F(ImageWriterLog, BadInputOpensNothing) {
  const std::string dir = testenv::MakeTempDir("iw-bad");
  const SBgraImage img = editortest::Random(64, 64, 3, 255);
  const std::string png = dir + "/good.png";
  ASSERT_TRUE(SaveImage(img, ImageWriter::kPng, 90, W(png), true));
  const std::string whole = editortest::ReadFile(png);
  editortest::WriteFile(dir + "/cut.png", whole.substr(0, whole.size() / 2));
  editortest::WriteFile(dir + "/empty.png", "");
  editortest::WriteFile(dir + "/cut.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16));
  ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
  for (const char* name : {"cut.png", "empty.png", "cut.webp", "fifo.png", "missing.png"})
    EXPECT_FALSE(LoadFile(W(dir + "/" + name))) << name;
  EXPECT_FALSE(editortest::MessageStartingWith("ImageWriter: 파일 디코드 실패 hr=0x").empty());
}

TEST(ImageWriterSafe, OverwriteKeepsModeAndAttributesAndLeavesNothing) {
  const std::string dir = testenv::MakeTempDir("iw-over");
  const std::string path = dir + "/photo.png";
  editortest::WriteFile(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const bool xattrs = setxattr(path.c_str(), "user.pellavo.note", "kept", 4, 0) == 0;
  const SBgraImage img = editortest::Random(16, 16, 1, 255);
  ASSERT_TRUE(SaveImage(img, ImageWriter::kPng, 90, W(path), false));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (xattrs) {
    char value[16] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.pellavo.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  EXPECT_TRUE(LoadFile(W(path)));
  EXPECT_TRUE(Leftovers(dir).empty());
}

// The owner and group (a root test may give any) and an access ACL granting one more user,
// written as the kernel's xattr record: both survive the replacement.
TEST(ImageWriterSafe, OverwriteKeepsOwnerAndAcl) {
  const std::string dir = testenv::MakeTempDir("iw-acl");
  const std::string path = dir + "/photo.jpg";
  editortest::WriteFile(path, "old");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 1234, 2345), 0);
  }
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, 0xFFFFFFFFu}, {0x02, 4, 4321}, {0x04, 4, 0xFFFFFFFFu}, {0x10, 4, 0xFFFFFFFFu},
                           {0x20, 0, 0xFFFFFFFFu}};
  std::string acl(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(acl.data(), &version, 4);
  for (const Entry& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0) << std::strerror(errno);
  ASSERT_TRUE(SaveImage(editortest::Random(8, 8, 3, 255), ImageWriter::kJpeg, 90, W(path), false));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
  }
  std::string kept(64, '\0');
  const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", kept.data(), kept.size());
  ASSERT_GT(n, 0);
  kept.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(kept, acl);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the group bits show the ACL's mask";
  EXPECT_TRUE(Leftovers(dir).empty());
}

// A sticky shared folder refuses another user's rename over a file it may still write: the
// save writes into the file itself (its owner, mode and inode stay) and leaves nothing beside.
TEST(ImageWriterSafe, ARefusedRenameSavesIntoTheFileItself) {
  if (geteuid() != 0) GTEST_SKIP() << "the test gives files to other users (root only)";
  const std::string dir = testenv::MakeTempDir("iw-sticky");
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  // The other user reaches the folder through the test's private root.
  struct stat root {};
  ASSERT_EQ(stat(testenv::Root().c_str(), &root), 0);
  ASSERT_EQ(chmod(testenv::Root().c_str(), (root.st_mode & 07777) | 0711), 0);
  const std::string path = dir + "/shared.png";
  editortest::WriteFile(path, std::string(100000, 'o'));
  ASSERT_EQ(chown(path.c_str(), 1234, 1234), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const SBgraImage img = editortest::Random(8, 8, 4, 255);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    const bool saved = SaveImage(img, ImageWriter::kPng, 90, W(path), false);
    _exit(saved ? 0 : static_cast<int>(ImageWriter::LastError() & 0xFF));
  }
  int status = 0;
  const pid_t waited = waitpid(child, &status, 0);
  chmod(testenv::Root().c_str(), root.st_mode & 07777);
  ASSERT_EQ(waited, child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_LT(after.st_size, 100000) << "cut to the new size";
  const auto back = LoadFile(W(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 8);
  EXPECT_TRUE(Leftovers(dir).empty());
}

TEST(ImageWriterSafe, NewNameTakenFailsWith183AndKeepsTheFile) {
  const std::string dir = testenv::MakeTempDir("iw-new");
  const std::string path = dir + "/taken.png";
  editortest::WriteFile(path, "someone else's");
  const SBgraImage img = editortest::Random(4, 4, 2, 255);
  EXPECT_FALSE(SaveImage(img, ImageWriter::kPng, 90, W(path), true));
  EXPECT_EQ(ImageWriter::LastError(), 183u);
  EXPECT_EQ(editortest::ReadFile(path), "someone else's");
  EXPECT_TRUE(Leftovers(dir).empty());
  // A folder that cannot be written: the target stays, nothing is left.
  const std::string locked = testenv::MakeTempDir("iw-locked");
  editortest::WriteFile(locked + "/x.png", "old");
  ASSERT_EQ(chmod(locked.c_str(), 0500), 0);
  if (geteuid() != 0) {
    EXPECT_FALSE(SaveImage(img, ImageWriter::kPng, 90, W(locked + "/x.png"), false));
    EXPECT_EQ(ImageWriter::LastError(), 5u);
    EXPECT_EQ(editortest::ReadFile(locked + "/x.png"), "old");
  }
  chmod(locked.c_str(), 0700);
  // The image and the path are checked first: LastError is left as it was.
  EXPECT_FALSE(SaveImage(SBgraImage{}, ImageWriter::kPng, 90, W(dir + "/y.png"), false));
  EXPECT_EQ(ImageWriter::LastError(), 5u + (geteuid() == 0 ? 178u : 0u));
}

TEST(ImageWriterSafe, LeftoverNames) {
  const struct {
    const char* name;
    bool ok;
    std::uint64_t pid;
    bool backup;
  } cases[] = {{"~xq12-3.xqtmp", true, 12, false},     {"~xq4294967295-1.xqbak", true, 4294967295ull, true},
               {"~xq4294967296-1.xqtmp", false, 0, false}, {"~xq0-1.xqtmp", false, 0, false},
               {"~xq1-.xqtmp", false, 0, false},          {"~XQ12-3.xqtmp", false, 0, false},
               {"~xq12-3.XQTMP", false, 0, false},         {"~xq12345678901-1.xqtmp", false, 0, false},
               {"~xq-1.xqtmp", false, 0, false},          {"~xq12-3.xqtmp.png", false, 0, false}};
  for (const auto& c : cases) {
    std::uint64_t pid = 0;
    bool backup = false;
    EXPECT_EQ(ImageWriter::ParseLeftoverName(c.name, &pid, &backup), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(pid, c.pid) << c.name;
      EXPECT_EQ(backup, c.backup) << c.name;
    }
  }
}

pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

void SetAge(const std::string& path, int minutes) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - minutes * 60;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ImageWriterSafe, DeadProcessesFilesAreCleanedByAge) {
  const std::string dir = testenv::MakeTempDir("iw-clean");
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(getppid());
  const struct {
    std::string name;
    int minutes;
    bool stays;
  } cases[] = {{"~xq" + dead + "-1.xqtmp", 29, true},  {"~xq" + dead + "-2.xqtmp", 31, false},
               {"~xq" + live + "-3.xqtmp", 90, true},  {"~XQ" + dead + "-4.xqtmp", 90, true},
               {"~xq1-.xqtmp", 90, true},              {"~xq99999999999-5.xqtmp", 90, true},
               {"~xq" + dead + "-6.xqtmp", -5, true}};
  for (const auto& c : cases) {
    editortest::WriteFile(dir + "/" + c.name, "x");
    SetAge(dir + "/" + c.name, c.minutes);
  }
  // A lone backup of a dead process goes to the Trash; one beside its temporary file stays.
  editortest::WriteFile(dir + "/~xq" + dead + "-7.xqbak", "old content");
  editortest::WriteFile(dir + "/~xq" + dead + "-1.xqbak", "partnered");
  ImageWriter::CleanLeftovers(W(dir));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir + "/" + c.name), c.stays) << c.name << " " << c.minutes;
  EXPECT_FALSE(fs::exists(dir + "/~xq" + dead + "-7.xqbak"));
  EXPECT_TRUE(fs::exists(dir + "/~xq" + dead + "-1.xqbak"));
  bool trashed = false;
  const std::string trash = testenv::Root() + "/data/Trash/files/~xq" + dead + "-7.xqbak";
  for (const auto& e : fs::recursive_directory_iterator(testenv::Root()))
    if (e.path().filename() == "~xq" + dead + "-7.xqbak" && e.path().string().find("/Trash/files/") != std::string::npos)
      trashed = editortest::ReadFile(e.path().string()) == "old content";
  EXPECT_TRUE(trashed) << trash;
}

// A disk that takes no more bytes (a file size limit stands in for it): every format fails with
// 112, the target keeps its bytes and no temporary file stays.
TEST(ImageWriterSafe, FullDiskLeavesTheTargetAndNoTemporaryFile) {
  const std::string dir = testenv::MakeTempDir("iw-full");
  const SBgraImage img = editortest::Random(256, 256, 9, 200);
  for (const char* name : {"a.png", "a.jpg", "a.bmp", "a.webp"}) {
    const std::string path = dir + "/" + name;
    editortest::WriteFile(path, "old bytes");
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      const bool saved = SaveImage(img, ImageWriter::FormatFromExtension(W(path)), 100, W(path), false);
      _exit(saved ? 0 : static_cast<int>(ImageWriter::LastError() & 0xFF));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 112) << name;
    EXPECT_EQ(editortest::ReadFile(path), "old bytes") << name;
    EXPECT_TRUE(Leftovers(dir).empty()) << name;
  }
}

// A save killed while it writes leaves its temporary file; the next editor's start removes it
// (its owner is gone) and leaves the folder's other files alone.
TEST(ImageWriterSafe, TheNextStartSweepsTheTemporaryFileOfAKilledSave) {
  const std::string dir = testenv::MakeTempDir("iw-killed");
  editortest::WriteFile(dir + "/keep.png", "bytes");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    ImageWriter::WriteEncoded(
        [&](int fd) -> std::uint32_t {
          const char half[] = "half a picture";
          if (write(fd, half, sizeof half) < 0 || write(ready[1], "x", 1) != 1) _exit(3);
          pause();  // killed here, in the middle of the save
          return 0;
        },
        W(dir + "/a.png"), false);
    _exit(4);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(Leftovers(dir).size(), 1u);
  editortest::ClearLogFolder();
  EXPECT_EQ(editortest::RunEditor({"missing.png"}).exitCode, 2);
  EXPECT_TRUE(Leftovers(dir).empty());
  EXPECT_EQ(editortest::ReadFile(dir + "/keep.png"), "bytes");
  bool logged = false;
  for (const std::string& m : editortest::LogMessages())
    if (m.rfind("[Host] 남은 임시 파일 정리 기록=", 0) == 0 && m.find(" 삭제=1") != std::string::npos) logged = true;
  EXPECT_TRUE(logged);
}

// pellavo-editdoc saving over OUT with the fault hook: what is left on disk.
TEST(ImageWriterSafe, HalfDoneReplacementRecoveredByTheFaultHook) {
  const struct {
    const char* fault;
    int exitCode;
    const char* output;
    bool targetNew;   // the target holds the new picture
    bool targetOld;   // the target holds the old bytes
    std::size_t leftovers;
  } cases[] = {{"replace1177", 0, "", true, false, 0},
               {"REPLACE1177-stuck", 1, "save failed err=1176", false, true, 0},
               {"replace1177-stuck2", 1, "save failed err=1177", false, false, 2},
               {"other", 0, "", true, false, 0}};
  for (const auto& c : cases) {
    const std::string dir = testenv::MakeTempDir("iw-fault");
    editortest::WriteFile(dir + "/in.pam", editortest::ToPam(editortest::Random(8, 8, 5, 255)));
    editortest::WriteFile(dir + "/out.png", "old");
    const editortest::Outcome o = editortest::RunProgram(
        "pellavo-editdoc", {dir + "/in.pam", dir + "/out.png"},
        {"QT_QPA_PLATFORM=offscreen", std::string("PELLAVO_EDITOR_FAULT=") + c.fault});
    EXPECT_EQ(o.exitCode, c.exitCode) << c.fault << ": " << o.output;
    if (*c.output) {
      EXPECT_NE(o.output.find(c.output), std::string::npos) << c.fault << ": " << o.output;
    }
    const bool exists = fs::exists(dir + "/out.png");
    EXPECT_EQ(exists && editortest::ReadFile(dir + "/out.png") == "old", c.targetOld) << c.fault;
    EXPECT_EQ(exists && LoadFile(W(dir + "/out.png")) != nullptr, c.targetNew) << c.fault;
    EXPECT_EQ(Leftovers(dir).size(), c.leftovers) << c.fault;
  }
}

TEST(ImageWriterSafe, EditDocSavesByExtensionAndRefusesATakenNewName) {
  const std::string dir = testenv::MakeTempDir("iw-editdoc");
  editortest::WriteFile(dir + "/in.pam", editortest::ToPam(editortest::Random(8, 8, 6, 255)));
  const editortest::Outcome saved = editortest::RunProgram(
      "pellavo-editdoc", {"--times", "--quality", "89", dir + "/in.pam", dir + "/out.jpg"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(saved.exitCode, 0) << saved.output;
  EXPECT_NE(saved.output.find("time save "), std::string::npos) << saved.output;
  EXPECT_EQ(LumaSampling(editortest::ReadFile(dir + "/out.jpg")), 0x22);
  const editortest::Outcome again = editortest::RunProgram("pellavo-editdoc", {"--new", dir + "/out.jpg", dir + "/out.jpg"},
                                                           {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.output.find("save failed err=183"), std::string::npos) << again.output;
  const editortest::Outcome copied = editortest::RunProgram(
      "pellavo-editdoc", {"--copy", "0.2", dir + "/in.pam", dir + "/copy.png"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(copied.exitCode, 0) << copied.output;
  EXPECT_NE(copied.output.find("copy ok=1 ms="), std::string::npos) << copied.output;
}

}  // namespace
