// Container patches: size fields, PNG checksums, the HEIF item move and first EXIF blocks.
#include "viewer/metadata/edit/container_patch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/metadata/edit/metaedit_fixtures.h"
#include "viewer/metadata/edit/byte_order.h"

namespace {

using editfix::Bytes;
using editfix::Hex;
using editfix::Text;
using editfix::ToHex;

// The plans in these tests are built on src.bytes, so the returned source has to stay alive as
// long as its plan. A failed locate is reported with its reason word but does not stop the caller.
metadata::EditSource Load(const Bytes& file) {
  metadata::EditSource src;
  src.bytes = file;
  const char* why = "ok";
  EXPECT_EQ(metadata::LocateLoaded(src, &why), 0) << why;
  return src;
}

// Checksums are repaired last because they cover the finished bytes. The repair takes the
// location, whose offsets are those of the loaded file, together with the plan, which tells how
// far each chunk has moved. It is called for the other containers too, and their exact byte checks
// show that it leaves them alone.
Bytes Apply(const metadata::EditSource& src, const metadata::EditPlan& plan) {
  Bytes image;
  const char* why = "";
  EXPECT_EQ(metadata::ApplyPlan(plan, image, &why), 0);
  metadata::RepairPngChecksums(src.location, plan, image);
  return image;
}

// Takes the position of a chunk's length field. A PNG checksum covers the type and the data but
// not the length, hence n + 4 bytes starting at the type. The false flag reads big-endian; RIFF
// sizes below are read with true.
bool CrcRight(const Bytes& png, std::uint64_t at) {
  const std::uint32_t n = metadata::LoadU32(png.data() + at, false);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), png.data() + at + 4, n + 4);
  return metadata::LoadU32(png.data() + at + 8 + n, false) == static_cast<std::uint32_t>(crc);
}

// The APP1 length is 2 for itself, 6 for the Exif prefix and then the block, so block plus tail
// may reach 65527. 65526 + 1 gives 65535 and passes; 65526 + 2 gives 65536, which no longer fits
// the 16-bit field and returns 4.
TEST(ContainerPatch, App1GrowsUpTo65535) {
  struct Case {
    std::size_t blockSize, tail;
    int code;
  } cases[] = {{65526, 1, 0}, {65526, 2, 4}, {65527, 1, 4}, {65527, 0, 0}};
  for (const Case& c : cases) {
    Bytes block = editfix::DateBlock();
    // Zeros behind the 128-byte date block change its length but none of its directories, so it
    // still parses.
    block.resize(c.blockSize, 0);
    const metadata::EditSource src = Load(editfix::Jpeg(&block));
    ASSERT_EQ(src.location.jpegApp1Length, c.blockSize + 8);
    metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
    const char* why = "";
    EXPECT_EQ(metadata::CommitTail(src, plan, Bytes(c.tail, 0xAB), &why), c.code) << c.blockSize << "+" << c.tail;
    if (c.code == 4) {
      EXPECT_STREQ(why, "app1-overflow");
    } else if (c.tail) {
      ASSERT_EQ(plan.overwrites.size(), 1u);
      // The length field sits behind the two-byte SOI and the two-byte marker. The tail goes in
      // right after the block, whose start is at 2 + 4 + 6 = 12.
      EXPECT_EQ(plan.overwrites[0].position, 4u);
      EXPECT_EQ(ToHex(plan.overwrites[0].bytes), "FF FF");
      ASSERT_EQ(plan.insertions.size(), 1u);
      EXPECT_EQ(plan.insertions[0].position, 2 + 4 + 6 + c.blockSize);
    }
  }
}

// The pad byte is counted as part of the chunk here: a tail of three bytes grows the 128-byte
// payload to 132, and the chunk size and the RIFF size both rise by 4.
TEST(ContainerPatch, WebpOddTailGetsOnePadByteInBothSizes) {
  Bytes payload = editfix::DateBlock();
  const metadata::EditSource src = Load(editfix::Webp({editfix::Vp8Frame(4, 4), editfix::WebpChunk("EXIF", payload)}));
  const std::uint32_t riff = metadata::LoadU32(src.bytes.data() + 4, true);
  metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
  const char* why = "";
  ASSERT_EQ(metadata::CommitTail(src, plan, Hex("01 02 03"), &why), 0);
  const Bytes image = Apply(src, plan);
  // The offset from the loaded file still holds in the new image, because the insertion lies
  // behind the chunk's start.
  const std::uint64_t at = src.location.webpExifChunkOffset;
  EXPECT_EQ(metadata::LoadU32(image.data() + at + 4, true), 128u + 4);
  EXPECT_EQ(metadata::LoadU32(image.data() + 4, true), riff + 4);
  EXPECT_EQ(image.size(), src.bytes.size() + 4);
  EXPECT_EQ(ToHex(Bytes(image.begin() + static_cast<long>(at + 8 + 128), image.begin() + static_cast<long>(at + 8 + 132))),
            "01 02 03 00");
}

TEST(ContainerPatch, PngChecksumsOfTouchedChunksOnly) {
  const std::string packet = "<x:xmpmeta lat='37'/>";
  Bytes file = editfix::Png({editfix::PngChunk("eXIf", editfix::DateBlock()), editfix::PngXmp(packet, false)});
  // Counted from the end: 12 bytes of IEND, then the 22-byte IDAT chunk, whose byte 21 is the last
  // of its checksum.
  file[file.size() - 12 - 22 + 21] ^= 0x55;  // IDAT's CRC is wrong and must stay so
  const metadata::EditSource src = Load(file);
  ASSERT_EQ(src.location.pngXmpChunks.size(), 1u);
  const std::uint64_t xmpChunk = src.location.pngXmpChunks[0];
  metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
  // Character 16 of the packet is the 3 of '37', so two spaces blank the number without changing
  // the packet's length.
  plan.AddOverwrite(src.location.xmpPieces[0].offset + 16, Text("  "));
  const char* why = "";
  ASSERT_EQ(metadata::CommitTail(src, plan, Hex("AA BB"), &why), 0);
  const Bytes image = Apply(src, plan);
  EXPECT_TRUE(CrcRight(image, src.location.pngExifChunkOffset));
  // The two tail bytes go into the eXIf chunk in front, which moves the XMP chunk by 2. Its
  // checksum has to be recomputed at the new place, not at the loaded offset.
  EXPECT_TRUE(CrcRight(image, xmpChunk + 2));  // behind the insertion
  const std::uint64_t idat = image.size() - 12 - 22;
  EXPECT_FALSE(CrcRight(image, idat));
  // Untouched chunks keep their bytes: an edit of nothing recomputes nothing.
  metadata::EditPlan none(src.bytes.data(), src.bytes.size());
  // The copy still holds the broken IDAT checksum, so equality also shows that an empty plan does
  // not mend it.
  Bytes same = src.bytes;
  metadata::RepairPngChecksums(src.location, none, same);
  EXPECT_EQ(same, src.bytes);
}

// The Exif item is not grown where it lies. Its bytes are copied with the tail into a new mdat box
// at the end of the file, and the extent's offset and length fields are pointed at the copy, so
// the other item's data does not move.
TEST(ContainerPatch, HeifGainsASecondMdat) {
  const Bytes payload = editfix::HeifExifPayload(editfix::DateBlock());
  const metadata::EditSource src = Load(editfix::Heif({{1, "hvc1", "", Hex("00 11 22 33")}, {2, "Exif", "", payload}}));
  const metadata::MetadataLocation& loc = src.location;
  metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
  plan.AddOverwrite(loc.tiffOffset + 0x58, Text("2021"));
  const char* why = "";
  ASSERT_EQ(metadata::CommitTail(src, plan, Hex("AA BB CC DD"), &why), 0);
  const Bytes image = Apply(src, plan);
  const std::uint64_t n = src.bytes.size();
  ASSERT_EQ(image.size(), n + 8 + payload.size() + 4);
  // A box size includes its own 8-byte header: 8 + payload + 4 bytes of tail.
  EXPECT_EQ(metadata::LoadU32(image.data() + n, false), payload.size() + 12);
  EXPECT_EQ(std::string(image.begin() + static_cast<long>(n) + 4, image.begin() + static_cast<long>(n) + 8), "mdat");
  EXPECT_EQ(metadata::LoadU32(image.data() + loc.heifExtentOffsetField, false), n + 8);
  EXPECT_EQ(metadata::LoadU32(image.data() + loc.heifExtentLengthField, false), payload.size() + 4);
  // The copy carries the overwrite and the tail; the old item bytes carry the overwrite too.
  EXPECT_EQ(std::string(image.begin() + static_cast<long>(n + 8 + 10 + 0x58), image.begin() + static_cast<long>(n + 8 + 10 + 0x5C)),
            "2021");
  EXPECT_EQ(ToHex(Bytes(image.end() - 4, image.end())), "AA BB CC DD");
  const auto oldItem = image.begin() + static_cast<long>(loc.heifItemOffset);
  EXPECT_EQ(Bytes(oldItem, oldItem + 10 + 0x58), Bytes(payload.begin(), payload.begin() + 10 + 0x58));
  EXPECT_EQ(std::string(oldItem + 10 + 0x58, oldItem + 10 + 0x5C), "2021");
  // Locating the written image again proves that the patched extent fields lead to the copy and
  // not to the old item.
  metadata::EditSource again;
  again.bytes = image;
  ASSERT_EQ(metadata::LocateLoaded(again, &why), 0);
  EXPECT_EQ(again.location.tiffOffset, n + 8 + 10);
}

TEST(ContainerPatch, HeifRefusals) {
  const Bytes payload = editfix::HeifExifPayload(editfix::DateBlock());
  const metadata::EditSource good = Load(editfix::Heif({{2, "Exif", "", payload}}));
  struct Case {
    const char* word;
    int code;
  } cases[] = {{"heif-extent-range", 3}, {"heif-patch-straddle", 3}, {"heif-base-underflow", 3}};
  for (const Case& c : cases) {
    // A fresh copy for each case, so a location spoiled for one refusal does not carry over into
    // the next.
    metadata::EditSource src = good;
    metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
    // An item as long as the whole file, but not starting at its first byte, runs past the end.
    if (std::string(c.word) == "heif-extent-range") src.location.heifItemLength = src.bytes.size();
    // Starts two bytes before the end of the block and writes four, so it belongs neither wholly
    // to the item being copied nor wholly to the bytes around it.
    if (std::string(c.word) == "heif-patch-straddle")
      plan.AddOverwrite(src.location.tiffOffset + src.location.tiffLength - 2, Hex("01 02 03 04"));
    // The copy would start at size + 8, behind the new box header. A base of size + 9 would need
    // an extent offset of -1, which the unsigned field cannot hold.
    if (std::string(c.word) == "heif-base-underflow") src.location.heifBaseOffset = src.bytes.size() + 9;
    const char* why = "";
    EXPECT_EQ(metadata::CommitTail(src, plan, Hex("01 02"), &why), c.code);
    EXPECT_STREQ(why, c.word);
    EXPECT_TRUE(plan.insertions.empty());
  }
  // A first block is not added to a HEIF file without an Exif item; the refusal is code 2, unlike
  // the 3 of the damaged cases above.
  const metadata::EditSource none = Load(editfix::Heif({{1, "hvc1", "", Hex("00 11 22 33")}}));
  metadata::EditPlan plan(none.bytes.data(), none.bytes.size());
  const char* why = "";
  EXPECT_EQ(metadata::InsertNewExif(none, plan, editfix::DateBlock(), &why), 2);
  EXPECT_STREQ(why, "heif-no-exif-item");
}

TEST(ContainerPatch, FirstBlocks) {
  // The smallest complete TIFF: an 8-byte header pointing at 8, an entry count of zero and a zero
  // next pointer, 14 bytes in all.
  const Bytes tiny = Hex("49 49 2A 00 08 00 00 00 00 00 00 00 00 00");
  const char* why = "";
  {  // JPEG: APP1 right behind SOI, before JFIF.
    const metadata::EditSource src = Load(editfix::Jpeg(nullptr));
    metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
    ASSERT_EQ(metadata::InsertNewExif(src, plan, tiny, &why), 0);
    const Bytes image = Apply(src, plan);
    // The length 00 16 is 22 = 2 + 6 + 14, and the FF E0 of the JFIF segment follows directly
    // behind the block.
    EXPECT_EQ(ToHex(Bytes(image.begin(), image.begin() + 28)),
              "FF D8 FF E1 00 16 45 78 69 66 00 00 49 49 2A 00 08 00 00 00 00 00 00 00 00 00 FF E0");
    // 65528 + 8 = 65536, one more than the length field can hold.
    Bytes big(65528, 0);
    EXPECT_EQ(metadata::InsertNewExif(src, plan, big, &why), 4);
    EXPECT_STREQ(why, "app1-overflow");
  }
  {  // PNG: eXIf right behind IHDR.
    const metadata::EditSource src = Load(editfix::Png({}));
    metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
    ASSERT_EQ(metadata::InsertNewExif(src, plan, tiny, &why), 0);
    const Bytes image = Apply(src, plan);
    // Byte 33 is where the 8-byte signature and the 25-byte IHDR chunk end. The chunk length is
    // 0E, the 14 bytes of the block.
    EXPECT_EQ(ToHex(Bytes(image.begin() + 33, image.begin() + 33 + 8)), "00 00 00 0E 65 58 49 66");
    EXPECT_TRUE(CrcRight(image, 33));
  }
  {  // WebP without VP8X: one is made from the VP8L canvas, alpha and XMP.
    const metadata::EditSource src =
        Load(editfix::Webp({editfix::Vp8lFrame(16, 8, true), editfix::WebpChunk("XMP ", Text("<x/>"))}));
    metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
    ASSERT_EQ(metadata::InsertNewExif(src, plan, tiny, &why), 0);
    const Bytes image = Apply(src, plan);
    // The flags byte 1C joins alpha (10), EXIF (08) and XMP (04). The canvas is stored as size
    // minus one in three little-endian bytes each: 16 x 8 becomes 0F 00 00 and 07 00 00.
    EXPECT_EQ(ToHex(Bytes(image.begin() + 12, image.begin() + 30)),
              "56 50 38 58 0A 00 00 00 1C 00 00 00 0F 00 00 07 00 00");
    EXPECT_EQ(metadata::LoadU32(image.data() + 4, true), image.size() - 8);
    // EXIF goes before the XMP chunk.
    const std::uint64_t exifAt = 30 + 8 + 6;
    EXPECT_EQ(std::string(image.begin() + static_cast<long>(exifAt), image.begin() + static_cast<long>(exifAt) + 4), "EXIF");
  }
  {  // WebP with VP8X: only the flag is set.
    const metadata::EditSource src = Load(
        editfix::Webp({editfix::WebpChunk("VP8X", Hex("10 00 00 00 03 00 00 03 00 00")), editfix::Vp8Frame(4, 4)}));
    metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
    ASSERT_EQ(metadata::InsertNewExif(src, plan, tiny, &why), 0);
    const Bytes image = Apply(src, plan);
    // The flags are the first payload byte of VP8X, at 12 + 8. The alpha bit 10 is kept and 08 is
    // added; the size check below shows that no second VP8X was written.
    EXPECT_EQ(image[20], 0x18);
    EXPECT_EQ(image.size(), src.bytes.size() + 8 + 14);
  }
  {  // WebP whose canvas is unknown (an inter frame, no VP8X).
    Bytes frame = editfix::Vp8Frame(4, 4);
    // Byte 8 is the first of the frame data. Its lowest bit marks an inter frame, which carries no
    // width or height to build a VP8X from.
    frame[8] |= 1;
    const metadata::EditSource src = Load(editfix::Webp({frame}));
    metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
    EXPECT_EQ(metadata::InsertNewExif(src, plan, tiny, &why), 3);
    EXPECT_STREQ(why, "webp-canvas-unparsable");
  }
  {  // A TIFF file is its own block.
    metadata::EditSource src = Load(tiny);
    metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
    EXPECT_EQ(metadata::InsertNewExif(src, plan, tiny, &why), 3);
    EXPECT_STREQ(why, "tiff-header-broken");
    // Overriding the kind after a good load reaches the refusal for an unknown container, which
    // has its own code and word.
    src.location.kind = metadata::ContainerKind::None;
    EXPECT_EQ(metadata::InsertNewExif(src, plan, tiny, &why), 2);
    EXPECT_STREQ(why, "bad-format");
  }
}

}  // namespace
