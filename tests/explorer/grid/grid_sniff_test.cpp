// Animated-file detection of the explorer grid over byte fixtures built here: GIF blocks,
// PNG chunks, WebP headers and ISO brands, cut and malformed files, files read from disk
// (a 300 KiB GIF, a FIFO), and the extensions worth opening at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/grid/grid_view.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Add(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Appends most significant byte first, the order PNG chunk lengths and ISO box sizes use. RIFF
// sizes are little-endian, so WebP may share this helper just because it writes 0.
void Be32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A GIF header with a 2-entry global colour table.
Bytes GifHead() {
  Bytes b;
  Add(b, "GIF89a");
  // A 1 x 1 screen; flag 0x80 announces the global colour table and its zero size bits mean 2
  // entries, hence the 6 bytes added next. The head is 6 + 7 + 6 = 19 bytes.
  b.insert(b.end(), {1, 0, 1, 0, 0x80, 0, 0});
  b.insert(b.end(), 6, 0);
  return b;
}
// One image: descriptor, LZW size, `dataBytes` of sub-blocks, terminator.
void GifImage(Bytes& b, std::size_t dataBytes) {
  b.push_back(0x2C);
  // The last byte, the flags, is 0: no local colour table, so the LZW size follows directly.
  b.insert(b.end(), {0, 0, 0, 0, 1, 0, 1, 0, 0});
  b.push_back(2);
  // A sub-block's length is one byte, so data is split at 255: 40 bytes make one sub-block, 300
  // KiB makes 1204 full ones and one of 180.
  while (dataBytes > 0) {
    const std::size_t n = std::min<std::size_t>(255, dataBytes);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), n, 0x11);
    dataBytes -= n;
  }
  b.push_back(0);
}
void Netscape(Bytes& b) {
  b.insert(b.end(), {0x21, 0xFF, 11});
  Add(b, "NETSCAPE2.0");
  b.insert(b.end(), {3, 1, 0, 0, 0});
}

Bytes Png(const std::vector<std::string>& chunks) {
  Bytes b{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  for (const std::string& type : chunks) {
    const std::uint32_t len = type == "IHDR" ? 13 : 4;
    Be32(b, len);
    Add(b, type);
    // Payload and CRC are all zeros, so these files suit a reader that walks the chunk headers
    // without verifying checksums.
    b.insert(b.end(), len + 4, 0);
  }
  return b;
}

// `chunk` must be four characters, as in "VP8 " with its space, so that the flags byte lands at
// offset 20, just after the chunk's size field.
Bytes WebP(const std::string& chunk, std::uint8_t flags, std::size_t total) {
  Bytes b;
  Add(b, "RIFF");
  Be32(b, 0);
  Add(b, "WEBP");
  Add(b, chunk);
  while (b.size() < 20) b.push_back(0);
  b.push_back(flags);
  while (b.size() < total) b.push_back(0);
  // Matters for a total of 20: the flags byte made the buffer 21 long, and this cuts it off again.
  b.resize(total);
  return b;
}

// `boxSize` is written as given, independent of the bytes that follow. Size 8 therefore declares a
// bare header, and the "avis" brands after it lie outside the box. The second entry of `brands`
// fills the minor version.
Bytes Ftyp(std::uint32_t boxSize, const std::vector<std::string>& brands) {
  Bytes b;
  Be32(b, boxSize);
  Add(b, "ftyp");
  for (const std::string& s : brands) Add(b, s);
  while (b.size() < 32) b.push_back(0);
  return b;
}

TEST(GridSniff, ByteFixtures) {
  Bytes still = GifHead();
  GifImage(still, 40);
  still.push_back(0x3B);
  Bytes netscape = GifHead();
  Netscape(netscape);
  GifImage(netscape, 40);
  netscape.push_back(0x3B);
  Bytes twoFrames = GifHead();
  GifImage(twoFrames, 40);
  GifImage(twoFrames, 40);
  twoFrames.push_back(0x3B);
  Bytes runsPast = GifHead();
  GifImage(runsPast, 40);
  // Drops the terminator and 19 data bytes: the sub-block claims 40 bytes and 21 remain.
  runsPast.resize(runsPast.size() - 20);  // a sub-block running past the bytes
  Bytes badBlock = GifHead();
  badBlock.push_back(0x99);
  Bytes cutHeader = Png({});
  // Lengthens the 8-byte signature by 6 zeros, two short of a chunk's length and type.
  cutHeader.resize(14);
  Bytes hugeChunk = Png({"IHDR"});
  // Adding the 12 bytes of length, type and CRC wraps to 0 in 32 bits, so a walk computing that
  // way would never advance.
  Be32(hugeChunk, 0xFFFFFFF4u);
  Add(hugeChunk, "tEXt");
  hugeChunk.insert(hugeChunk.end(), 16, 0);
  Bytes eleven(11, 'G');

  struct Case {
    const char* what;
    Bytes bytes;
    std::uint8_t code;
  };
  // Code 0 means undecided, 1 still, 2 animated. An acTL chunk counts only ahead of the first
  // IDAT.
  const Case cases[] = {
      {"still GIF", still, 1},
      {"NETSCAPE 2.0 GIF", netscape, 2},
      {"two-frame GIF", twoFrames, 2},
      {"GIF sub-block past the buffer", runsPast, 0},
      {"GIF unknown block", badBlock, 0},
      {"PNG acTL before IDAT", Png({"IHDR", "acTL", "IDAT", "IEND"}), 2},
      {"PNG acTL after IDAT", Png({"IHDR", "IDAT", "acTL", "IEND"}), 1},
      {"PNG cut in the first chunk header", cutHeader, 0},
      {"PNG chunk length 0xFFFFFFF4", hugeChunk, 0},
      {"WebP of 20 bytes", WebP("VP8X", 2, 20), 0},
      {"simple WebP", WebP("VP8 ", 0, 30), 1},
      {"VP8X animation flag", WebP("VP8X", 0x02, 30), 2},
      {"VP8X alpha only", WebP("VP8X", 0x10, 30), 1},
      {"AVIF sequence", Ftyp(32, {"avis", "0000", "avif", "msf1"}), 2},
      {"still AVIF", Ftyp(24, {"avif", "0000", "mif1", "miaf"}), 1},
      {"HEIF sequence", Ftyp(20, {"heic", "0000", "hevs"}), 2},
      {"ftyp size 8", Ftyp(8, {"avis", "0000", "avis"}), 1},
      {"11 bytes", eleven, 0},
      {"other file", Bytes(64, 'x'), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(explorer::SniffAnimationBytes(c.bytes.data(), c.bytes.size()), c.code) << c.what;
  }
  // Twelve bytes end inside the 13 of signature and screen descriptor.
  EXPECT_EQ(explorer::SniffGifAnimation(still.data(), 12), 0);
}

TEST(GridSniff, FilesOnDisk) {
  const std::string dir = testenv::MakeTempDir("grid-sniff");
  // A single-frame GIF whose trailer lies beyond the 256 KiB read: unknown, not still.
  Bytes big = GifHead();
  // With its length bytes the image data takes 308,405 bytes, so the read ends inside the first
  // frame.
  GifImage(big, 300 * 1024);
  big.push_back(0x3B);
  Bytes small = GifHead();
  GifImage(small, 100);
  small.push_back(0x3B);
  Bytes anim = GifHead();
  Netscape(anim);
  GifImage(anim, 100);
  const auto write = [&](const char* name, const Bytes& b) {
    return enginetest::Wide(enginetest::WriteFile(dir, name, enginetest::Bytes(b.begin(), b.end())));
  };
  EXPECT_EQ(explorer::SniffAnimation(write("big.gif", big)), 0);
  EXPECT_EQ(explorer::SniffAnimation(write("small.gif", small)), 1);
  EXPECT_EQ(explorer::SniffAnimation(write("anim.gif", anim)), 2);
  EXPECT_EQ(explorer::SniffAnimation(write("eleven.gif", Bytes(11, 'G'))), 0);
  EXPECT_EQ(explorer::SniffAnimation(enginetest::Wide(dir + "/missing.gif")), 0);
  // A FIFO is refused before any read: no writer is waited for.
  const std::string fifo = dir + "/x.gif";
  // Opening a FIFO for reading normally blocks until a writer comes, so a regression here may hang
  // the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(explorer::SniffAnimation(enginetest::Wide(fifo)), 0);
  EXPECT_EQ(explorer::SniffAnimation(enginetest::Wide(dir)), 0);
}

TEST(GridSniff, TypesAndExtensions) {
  for (const wchar_t* t : {L"GIF", L"PNG", L"APNG", L"WEBP", L"AVIF", L"AVIFS", L"HEIC", L"HEICS", L"HEIF", L"HEIFS",
                           L"HIF"})
    EXPECT_TRUE(explorer::MayBeAnimatedType(t)) << t;
  // Lower-case "gif" is refused: the match is exact, so callers pass an extension already
  // upper-cased.
  for (const wchar_t* t : {L"BMP", L"JPG", L"gif", L"", L"GIFS", L"TIFF"})
    EXPECT_FALSE(explorer::MayBeAnimatedType(t)) << t;
  EXPECT_EQ(explorer::UpperExtension(L"C:\\a\\photo.jpeg"), L"JPEG");
  // For an archive entry the name after "::" counts, not the archive's.
  EXPECT_EQ(explorer::UpperExtension(L"C:\\x.zip::img.png"), L"PNG");
  EXPECT_EQ(explorer::UpperExtension(L"C:\\dir.d\\file"), L"");
  EXPECT_EQ(explorer::UpperExtension(L"/p/dir.d/file"), L"");
  EXPECT_EQ(explorer::UpperExtension(L"/p/noext"), L"");
  // The result is the index of the last dot, 11 in "archive.tar.gz". Without a dot, or with just a
  // leading one, it is -1.
  EXPECT_EQ(explorer::RenameSelectionEnd(L"photo.jpeg"), 5);
  EXPECT_EQ(explorer::RenameSelectionEnd(L"archive.tar.gz"), 11);
  EXPECT_EQ(explorer::RenameSelectionEnd(L".hidden"), -1);
  EXPECT_EQ(explorer::RenameSelectionEnd(L"README"), -1);
}

}  // namespace
