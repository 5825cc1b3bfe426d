// The parts behind the provider: which bytes count as an archive, the extension of a name,
// the tar scan in place, and the routes of the thumbnail build of the core.
#include <cstring>
#include <gtest/gtest.h>

#include <string>

#include "core/decode/dispatch.h"
#include "core/decode/image_data.h"
#include "shell/thumbnail/cover.h"
#include "tests/shell/fixtures.h"

namespace {

using vrellshell::ExtensionOf;
using vrellshell::IsArchiveData;

std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

TEST(ShellCover, ArchiveSignaturesAndExtensions) {
  std::string ustar(300, '\0');
  ustar.replace(257, 5, "ustar");
  const struct {
    std::string data;
    std::wstring ext;
    bool archive;
  } cases[] = {
      {Bytes("PK\x03\x04zzzz", 8), L"jpg", true},  // a ZIP named .jpg is an archive
      {Bytes("PK\x05\x06", 4), L"", true},
      {Bytes("PK\x07\x08", 4), L"", true},
      {Bytes("PK\x01\x02", 4), L"", false},
      {Bytes("PK\x03", 3), L"", false},
      {Bytes("Rar!\x1a\x07\x00", 7), L"png", true},
      {Bytes("Rar!\x1a", 5), L"", false},
      {Bytes("7z\xbc\xaf\x27\x1c", 6), L"", true},
      {ustar, L"", true},
      {ustar.substr(0, 261), L"", false},
      {Bytes("plain", 5), L"cbt", true},
      {Bytes("plain", 5), L"tar", true},
      {Bytes("plain", 5), L"cbz", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.size());
    EXPECT_EQ(IsArchiveData(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), c.ext), c.archive);
  }
}

TEST(ShellCover, ExtensionOfName) {
  EXPECT_EQ(ExtensionOf(L"dir\\Page.JPG"), L"jpg");
  EXPECT_EQ(ExtensionOf(L"a.b/c"), L"");
  EXPECT_EQ(ExtensionOf(L"a.b\\c"), L"");
  EXPECT_EQ(ExtensionOf(L"noext"), L"");
  EXPECT_EQ(ExtensionOf(L""), L"");
  EXPECT_EQ(ExtensionOf(L"x."), L"");
  EXPECT_EQ(ExtensionOf(L"/tmp/a.tar.GZ"), L"gz");
}

// The tar scan reads in place: the naturally first image, its prefix, and the failures that
// hand the file on (or fail it).
TEST(ShellCover, TarScanFindsTheNaturalFirstImage) {
  const std::string dir = shellfix::Folder("tar");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 30x90 xc:blue 9.png && convert -size 64x48 xc:red 10.png"));
  const std::string nine = shellfix::ReadBytes(dir + "/9.png"), ten = shellfix::ReadBytes(dir + "/10.png");
  using shellfix::TarBody;
  using shellfix::TarHeader;
  const std::string plain = TarHeader("10.png", ten.size()) + TarBody(ten) + TarHeader("9.png", nine.size()) +
                            TarBody(nine) + TarHeader("notes.txt", 3) + TarBody("abc") + shellfix::TarEnd();
  vrellcore::ImageData out;
  ASSERT_TRUE(vrellshell::TarCover(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), 256, out));
  EXPECT_EQ(out.width, 30u);
  EXPECT_EQ(out.height, 90u);

  const std::string deep(120, 'd');
  const std::string prefixed = TarHeader("x.png", nine.size(), deep) + TarBody(nine) + shellfix::TarEnd();
  vrellcore::ImageData p;
  EXPECT_TRUE(vrellshell::TarCover(reinterpret_cast<const uint8_t*>(prefixed.data()), prefixed.size(), 256, p));

  const std::string base256 = TarHeader("9.png", nine.size(), {}, true) + TarBody(nine) + shellfix::TarEnd();
  vrellcore::ImageData b;
  EXPECT_FALSE(vrellshell::TarCover(reinterpret_cast<const uint8_t*>(base256.data()), base256.size(), 256, b));

  const std::string past = TarHeader("9.png", nine.size() + 100000) + TarBody(nine) + shellfix::TarEnd();
  vrellcore::ImageData q;
  EXPECT_FALSE(vrellshell::TarCover(reinterpret_cast<const uint8_t*>(past.data()), past.size(), 256, q));

  // Header bytes that are not UTF-8 are one character each and still order.
  const std::string odd = TarHeader("b\xff.png", ten.size()) + TarBody(ten) + TarHeader("a\xfe.png", nine.size()) +
                          TarBody(nine) + shellfix::TarEnd();
  vrellcore::ImageData o;
  ASSERT_TRUE(vrellshell::TarCover(reinterpret_cast<const uint8_t*>(odd.data()), odd.size(), 256, o));
  EXPECT_EQ(o.width, 30u);
}

struct RouteCase {
  const char* make;       // shell command in a fresh folder, writing `file`
  const char* file;
  const wchar_t* ext;     // the name hint
  uint32_t box;
  bool ok;
  const char* route;      // the decoder tag (nullptr: not checked)
};

TEST(ShellCover, ThumbnailBuildRoutes) {
  const RouteCase cases[] = {
      // No HEIF, BPG, RAW or CLIP route: the imaging fallback takes them.
      {"convert -size 32x32 xc:red a.png && heif-enc -o a.heic a.png >/dev/null", "a.heic", L"heic", 96, false, "wic"},
      {"convert -size 32x32 xc:red a.tif", "a.tif", L"cr2", 96, true, "wic"},
      {"convert -size 32x32 xc:red a.png", "a.png", L"clip", 96, true, "wic"},
      {"", "big.png", L"png", 96, true, "wic"},
      {"", "big.png", L"png", 0, true, "wuffs"},
      {"printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"40\" "
       "height=\"20\" fill=\"red\"/></svg>' | gzip -c > a.svgz",
       "a.svgz", L"svgz", 96, true, "svg"},
      {"printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"/>' | gzip -c > a.gz", "a.gz",
       L"gz", 96, false, "wic"},
      {"convert -size 24x12 xc:red a.tga", "a.tga", L"tga", 96, true, "freeimage"},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.make);
    const std::string dir = shellfix::Folder("route");
    if (*c.make) ASSERT_TRUE(shellfix::In(dir, c.make));
    else shellfix::WriteBytes(dir + "/" + c.file, shellfix::Png(20000, 100, 100));  // over the 16384 side
    const std::string data = shellfix::ReadBytes(dir + "/" + c.file);
    vrellcore::ImageData out;
    vrellcore::DecodeStats stats;
    const bool ok = vrellcore::LoadImageFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size(), c.box,
                                                   c.box, vrellcore::ScaleMode::Thumb, out, &stats, nullptr, c.ext);
    EXPECT_EQ(ok, c.ok);
    ASSERT_NE(stats.decoder, nullptr);
    if (c.route) {
      EXPECT_STREQ(stats.decoder, c.route);
    }
  }
}

// A PNG at least twice the box on both sides is decoded reduced by a whole factor (the
// largest dividing both sides) to a picture that still covers the box; an interlaced one,
// a request without a box and a small picture decode at full size.
TEST(ShellCover, ALargePngIsReducedWhileItIsDecoded) {
  const struct {
    const char* make;
    uint32_t box;
    uint32_t width, height;
    uint32_t pixel;  // BGRA at (0, 0), little-endian word
  } cases[] = {
      {"convert -size 1000x800 xc:red a.png", 96, 125, 100, 0xFFFF0000},
      {"convert -size 1000x800 xc:red -interlace PNG a.png", 96, 1000, 800, 0xFFFF0000},
      {"convert -size 1000x800 xc:red a.png", 0, 1000, 800, 0xFFFF0000},
      {"convert -size 300x200 xc:red a.png", 96, 150, 100, 0xFFFF0000},
      {"convert -size 150x100 xc:red a.png", 96, 150, 100, 0xFFFF0000},
      {"convert -size 1001x800 xc:blue a.png", 96, 126, 100, 0xFF0000FF},  // no common factor: the largest
      {"convert -size 800x800 'xc:rgba(0,0,255,0.5)' a.png", 96, 100, 100, 0x80000080},  // premultiplied
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.make) + " box " + std::to_string(c.box));
    const std::string dir = shellfix::Folder("reduce");
    ASSERT_TRUE(shellfix::In(dir, c.make));
    const std::string data = shellfix::ReadBytes(dir + "/a.png");
    vrellcore::ImageData out;
    vrellcore::DecodeStats stats;
    ASSERT_TRUE(vrellcore::LoadImageFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size(), c.box,
                                               c.box, vrellcore::ScaleMode::Thumb, out, &stats, nullptr, L"png"));
    EXPECT_STREQ(stats.decoder, "wuffs");
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    uint32_t first = 0;
    std::memcpy(&first, out.pixels.get(), 4);
    EXPECT_NEAR(static_cast<double>(first >> 24), static_cast<double>(c.pixel >> 24), 1);
    EXPECT_NEAR(static_cast<double>(first & 0xFF), static_cast<double>(c.pixel & 0xFF), 1);
    EXPECT_NEAR(static_cast<double>((first >> 16) & 0xFF), static_cast<double>((c.pixel >> 16) & 0xFF), 1);
  }
}

}  // namespace
