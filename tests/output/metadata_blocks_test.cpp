// The metadata reader on hostile input and the blocks' limits: each directory is read once,
// offsets and counts stay inside the block, and what does not fit a container is left out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/imaging/exif_tree.h"
#include "platform/imaging/image_encode.h"
#include "platform/imaging/metadata_blocks.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"

namespace {

namespace img = plat::imaging;

// A little-endian TIFF block: header, then IFD0 at 8 with the given entries and next link.
struct Block {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  void U16(uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
  void U32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
  void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { U16(tag), U16(type), U32(count), U32(value); }
};

TEST(MetadataBlocks, HostileDirectoriesAreBounded) {
  const struct {
    const char* what;
    std::vector<std::vector<uint32_t>> entries;  // tag, type, count, value
    uint32_t next;
    bool parses;
    size_t ifd0Entries;
  } cases[] = {
      {"IFD0 links to itself", {{271, 2, 4, 0x414141}}, 8, true, 1},
      {"EXIF pointer back to IFD0", {{34665, 4, 1, 8}}, 0, true, 1},
      {"value offset outside", {{271, 2, 100, 0x7FFFFFF0}}, 0, true, 0},
      {"count times size overflows", {{273, 4, 0x40000001, 8}}, 0, true, 0},
      {"rational count overflows", {{282, 5, 0x20000001, 8}}, 0, true, 0},
      {"unknown type", {{271, 99, 1, 0}}, 0, true, 0},
      {"GPS pointer outside", {{34853, 4, 1, 0xFFFFFF00}}, 0, true, 1},
      {"entry of count 0 is written back empty", {{271, 2, 0, 0}}, 0, true, 1},
  };
  for (const auto& c : cases) {
    Block blk;
    blk.U16(uint16_t(c.entries.size()));
    for (const auto& e : c.entries) blk.Entry(uint16_t(e[0]), uint16_t(e[1]), e[2], e[3]);
    blk.U32(c.next);
    img::ExifTree tree;
    EXPECT_EQ(img::ParseExif(blk.b.data(), blk.b.size(), tree), c.parses) << c.what;
    EXPECT_EQ(tree.ifd0.entries.size(), c.ifd0Entries) << c.what;
    EXPECT_TRUE(tree.exif.entries.empty()) << c.what;
    EXPECT_TRUE(tree.ifd1.entries.empty()) << c.what;
    const std::vector<uint8_t> again = img::SerializeExif(tree, true);
    EXPECT_LT(again.size(), 256u) << c.what;
  }
  // An entry count beyond the block, and a header that points outside.
  Block many;
  many.U16(5000);
  img::ExifTree tree;
  EXPECT_FALSE(img::ParseExif(many.b.data(), many.b.size(), tree));
  std::vector<uint8_t> outside = {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0};
  EXPECT_FALSE(img::ParseExif(outside.data(), outside.size(), tree));
}

// A JPEG whose APP1 length runs past the file and a PNG chunk longer than the file yield
// nothing from the broken part, without reading beyond the bytes.
TEST(MetadataBlocks, TruncatedContainersGiveWhatIsWhole) {
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x07, 'h', 'e', 'l', 'l', 'o',
                               0xFF, 0xE1, 0xFF, 0xF0, 'E', 'x', 'i', 'f', 0, 0};
  img::MetadataBlocks m = img::ReadMetadataBlocks(jpeg.data(), jpeg.size());
  ASSERT_EQ(m.comments.size(), 1u);
  EXPECT_EQ(m.comments[0], "hello");
  EXPECT_TRUE(m.exif.empty());
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x7F, 0xFF, 0xFF, 0xFF, 'e', 'X', 'I', 'f', 1, 2};
  m = img::ReadMetadataBlocks(png.data(), png.size());
  EXPECT_TRUE(m.Empty());
}

// Blocks that describe the old coding (JFIF, the Adobe colour transform, the profile's and the
// multi-picture index's APP2 segments) are never taken as metadata.
TEST(MetadataBlocks, CodingBlocksAreNotMetadata) {
  std::vector<uint8_t> jpeg = {0xFF, 0xD8};
  const auto segment = [&](uint8_t marker, const std::string& body) {
    const size_t len = body.size() + 2;
    jpeg.insert(jpeg.end(), {0xFF, marker, uint8_t(len >> 8), uint8_t(len)});
    jpeg.insert(jpeg.end(), body.begin(), body.end());
  };
  segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
  segment(0xEE, std::string("Adobe\0\144\0\0\0\0\0", 12));
  segment(0xE2, std::string("ICC_PROFILE\0\1\1abcd", 18));
  segment(0xE2, std::string("MPF\0II*\0", 8));
  segment(0xFE, "note");
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  const img::MetadataBlocks m = img::ReadMetadataBlocks(jpeg.data(), jpeg.size());
  EXPECT_TRUE(m.exif.empty());
  EXPECT_TRUE(m.xmp.empty());
  EXPECT_TRUE(m.iptc.empty());
  ASSERT_EQ(m.comments.size(), 1u);
  EXPECT_EQ(m.comments[0], "note");
}

TEST(MetadataBlocks, XmpLocationPropertiesGo) {
  const std::string xmp =
      "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:GPSLatitude='37,30.0N'\n"
      " exif:GPSLongitudeRef=\"E\" exif:ExposureTime='1/60'>\n"
      " <exif:GPSAltitude>10/1</exif:GPSAltitude><exif:GPSTimeStamp/><dc:title>Hello</dc:title>\n"
      " <exif:GPSProcessingMethod>x</exif:GPSProcessingMethod></rdf:Description>";
  const std::string out = img::XmpWithoutLocation(xmp);
  for (const char* gone : {"GPSLatitude", "GPSLongitudeRef", "GPSAltitude", "GPSTimeStamp", "GPSProcessingMethod", "37,30"})
    EXPECT_EQ(out.find(gone), std::string::npos) << gone << "\n" << out;
  for (const char* kept : {"exif:ExposureTime='1/60'", "<dc:title>Hello</dc:title>", "</rdf:Description>"})
    EXPECT_NE(out.find(kept), std::string::npos) << kept << "\n" << out;
}

// EXIF that does not fit one APP1 segment is left out of a JPEG and said so.
TEST(MetadataBlocks, OversizedExifIsLeftOutOfJpeg) {
  Block blk;
  blk.U16(1);
  blk.Entry(37500, 7, 70000, 26);  // a maker note of 70,000 bytes
  blk.U32(0);
  blk.b.resize(26 + 70000, 'M');
  img::MetadataBlocks m;
  m.exif = blk.b;
  m.comments.push_back("kept");
  const std::string path = testenv::MakeTempDir("meta-big") + "/big.jpg";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> pixels(8 * 8 * 3, 128);
  img::EncodePixels px;
  px.data = pixels.data();
  px.width = px.height = 8;
  px.stride = 24;
  std::string note;
  img::EncodeExtras extras;
  extras.metadata = &m;
  extras.note = &note;
  EXPECT_EQ(img::EncodeJpeg(fd, px, extras), "");
  ::close(fd);
  EXPECT_NE(note.find("exif-too-large"), std::string::npos);
  const std::string bytes = testfiles::Read(path);
  EXPECT_EQ(bytes.find("Exif"), std::string::npos);
  EXPECT_NE(bytes.find("kept"), std::string::npos);
}

}  // namespace
