// The EXIF capture for the editor: the source's block found in each container (plain scans when
// a walk fails), reduced to the descriptive tags in the source's byte order, large values
// dropped, raw files' own ISO tag taken over, CR3 blocks merged; hostile blocks refused or
// reduced without a crash and without an allocation beyond the source's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/metadata/edit/metaedit_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/tiff_structure.h"
#include "viewer/metadata/exif_transplant.h"
#include "viewer/metadata/transplant/transplant_internal.h"

namespace {

using metafix::kExifIfd;
using metafix::kGpsIfd;
using metafix::kIfd0;
using metafix::kIfd1;
using metafix::TiffBuilder;
using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); }
void Put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void Be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

Bytes Box(const std::string& type, const Bytes& payload) {
  Bytes b;
  Be32(b, static_cast<std::uint32_t>(payload.size() + 8));
  Put(b, type);
  Put(b, payload);
  return b;
}

// A CR3 file: Canon's metadata box with CMT1 (IFD0), CMT2 (the Exif IFD) and CMT4 (GPS).
Bytes Cr3(const Bytes& cmt1, const Bytes& cmt2, const Bytes& cmt4) {
  Bytes ftyp;
  Put(ftyp, std::string("crx "));
  Be32(ftyp, 0);
  Put(ftyp, std::string("crx "));
  Bytes uuid = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0, 0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
  Put(uuid, Box("CMT1", cmt1));
  Put(uuid, Box("CMT2", cmt2));
  Put(uuid, Box("CMT4", cmt4));
  Bytes moov = Box("mvhd", Bytes(100, 0));
  Put(moov, Box("uuid", uuid));
  Bytes file = Box("ftyp", ftyp);
  Put(file, Box("moov", moov));
  Put(file, Box("mdat", Bytes(32, 0)));
  return file;
}

struct Captured {
  bool ok = false;
  std::string word;
  Bytes block;
  metadata::TiffStructure tiff;
};

Captured Capture(const Bytes& file) {
  Captured c;
  const char* why = "";
  c.block.assign(3, 0xEE);  // emptied on refusal
  c.ok = metadata::CaptureSourceExif(file.data(), file.size(), c.block, &why);
  c.word = why;
  if (c.ok)
    EXPECT_TRUE(metadata::ParseTiff(c.block.data(), c.block.size(), c.tiff, false));
  else EXPECT_TRUE(c.block.empty());
  return c;
}

const metadata::IfdEntry* Entry(const metadata::IfdRecord& ifd, std::uint16_t tag) {
  return metadata::FindEntry(ifd, tag);
}

std::string Value(const Captured& c, const metadata::IfdRecord& ifd, std::uint16_t tag) {
  const metadata::IfdEntry* e = Entry(ifd, tag);
  if (!e) return "<none>";
  return std::string(c.block.begin() + static_cast<long>(e->valuePos),
                     c.block.begin() + static_cast<long>(e->valuePos + e->valueLength));
}

std::vector<std::uint16_t> Tags(const metadata::IfdRecord& ifd) {
  std::vector<std::uint16_t> tags;
  for (const metadata::IfdEntry& e : ifd.entries) tags.push_back(e.tag);
  return tags;
}

Bytes PngWith(const Bytes& tiff) { return editfix::Png({editfix::PngChunk("eXIf", tiff)}); }

Bytes WebpWith(const Bytes& tiff) {
  Bytes data = editfix::Text(std::string("Exif\0\0", 6));
  Put(data, tiff);
  return editfix::Webp({editfix::WebpChunk("VP8X", Bytes{0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0}), editfix::WebpChunk("EXIF", data),
                        editfix::Vp8Frame(4, 4)});
}

Bytes RafWith(const Bytes& jpeg) {
  Bytes f = editfix::Text("FUJIFILMCCD-RAW 0201FF383501");
  f.resize(84, 0);
  Be32(f, 100);
  Be32(f, static_cast<std::uint32_t>(jpeg.size()));
  f.resize(100, 0);
  Put(f, jpeg);
  return f;
}

Bytes MrwWith(const Bytes& tiff) {
  Bytes list;
  Put(list, std::string("\0TTW", 4));
  Be32(list, static_cast<std::uint32_t>(tiff.size()));
  Put(list, tiff);
  Bytes file = {0, 'M', 'R', 'M'};
  Be32(file, static_cast<std::uint32_t>(list.size()));
  Put(file, list);
  return file;
}

// Every container form carries the camera block's descriptive tags, in its byte order, without
// the maker note, the thumbnail IFD, the Interop IFD, the orientation or the pixel sizes.
TEST(ExifCapture, EachContainerGivesTheDescriptiveTags) {
  for (const bool le : {true, false}) {
    const Bytes camera = metafix::CameraBlock(le);
    const struct {
      const char* name;
      Bytes file;
    } kCases[] = {
        {"JPEG", editfix::Jpeg(&camera)},
        {"PNG eXIf", PngWith(camera)},
        {"WebP EXIF", WebpWith(camera)},
        {"TIFF file", camera},
        {"HEIF Exif item", editfix::Heif({{1, "Exif", "", editfix::HeifExifPayload(camera)}})},
        {"RAF", RafWith(editfix::Jpeg(&camera))},
        {"MRW", MrwWith(camera)},
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (le ? " II" : " MM"));
      const Captured r = Capture(c.file);
      ASSERT_TRUE(r.ok) << r.word;
      EXPECT_EQ(r.word, "ok");
      EXPECT_EQ(r.tiff.littleEndian, le);
      EXPECT_LE(r.block.size(), 65527u);
      EXPECT_EQ(Value(r, r.tiff.ifd0, 271), std::string("Canon\0", 6));
      EXPECT_EQ(Value(r, r.tiff.exif, 36867), std::string("2024:05:06 07:08:09\0", 20));
      EXPECT_EQ(r.tiff.ifd0.nextOffset, 0u);
      EXPECT_TRUE(r.tiff.gps.present);
      EXPECT_EQ(Entry(r.tiff.ifd0, 274), nullptr);      // Orientation
      EXPECT_EQ(Entry(r.tiff.exif, 37500), nullptr);    // MakerNote
      EXPECT_EQ(Entry(r.tiff.exif, 0xA005), nullptr);   // Interop pointer
      EXPECT_EQ(Entry(r.tiff.exif, 40962), nullptr);    // PixelXDimension
      EXPECT_EQ(Entry(r.tiff.exif, 40961), nullptr);    // ColorSpace
      EXPECT_NE(Entry(r.tiff.exif, 40960), nullptr);    // FlashpixVersion is descriptive here
      EXPECT_EQ(Tags(r.tiff.ifd0).size(), 12u);         // 10 whitelisted + the two pointers
    }
  }
}

TEST(ExifCapture, LargeValuesAndTheBlockLimit) {
  const auto withComment = [](std::size_t commentBytes, std::size_t extra) {
    TiffBuilder b(true);
    b.Ascii(kIfd0, 271, "Make");
    b.Bytes(kExifIfd, 37510, 7, std::string(commentBytes, 'c'));
    if (extra) {
      b.Bytes(kIfd0, 0x9C9C, 1, std::string(extra, 'x'));  // XPComment
      b.Bytes(kExifIfd, 41995, 7, std::string(extra, 'd'));
    }
    b.Bytes(kExifIfd, 37520, 2, std::string("12\0", 3));
    return b.Build();
  };
  const struct {
    const char* name;
    Bytes file;
    bool comment;  // the UserComment is captured
    bool extra;
  } kCases[] = {
      {"a 40 KB comment is dropped", withComment(40000, 0), false, false},
      {"a 10 KB comment stays", withComment(10000, 0), true, false},
      {"the 32,768-byte limit is inclusive", withComment(32768, 0), true, false},
      {"over 65,527 bytes every value above 4096 goes", withComment(10000, 30000), false, false},
      {"values of 4096 bytes stay after the drop", withComment(4096, 31000), true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Captured r = Capture(c.file);
    ASSERT_TRUE(r.ok) << r.word;
    EXPECT_EQ(Entry(r.tiff.exif, 37510) != nullptr, c.comment);
    EXPECT_EQ(Entry(r.tiff.ifd0, 0x9C9C) != nullptr, c.extra);
    EXPECT_NE(Entry(r.tiff.exif, 37520), nullptr);
    EXPECT_NE(Entry(r.tiff.ifd0, 271), nullptr);
  }
  // Even without values above 4096 bytes the block would not fit one APP1.
  TiffBuilder big(false);
  for (std::uint16_t tag : {33434, 33437, 34850, 34852, 34855, 34856, 34864, 34865, 34866, 34867, 34868, 34869, 36864,
                            36867, 36868, 36880, 36881, 36882})
    big.Bytes(kExifIfd, tag, 7, std::string(4000, 'v'));
  const Captured tooLarge = Capture(big.Build());
  EXPECT_FALSE(tooLarge.ok);
  EXPECT_EQ(tooLarge.word, "source-too-large");
}

TEST(ExifCapture, RawFilesAndCr3Blocks) {
  // Panasonic RW2 (magic 85): the ISO lives in IFD0 tag 0x0017 and becomes ISOSpeedRatings.
  TiffBuilder rw2(true, 85);
  rw2.Ascii(kIfd0, 271, "Panasonic");
  rw2.Shorts(kIfd0, 0x0017, {800});
  rw2.Ascii(kExifIfd, 36867, "2022:01:01 00:00:00");
  Captured r = Capture(rw2.Build());
  ASSERT_TRUE(r.ok) << r.word;
  ASSERT_NE(Entry(r.tiff.exif, 0x8827), nullptr);
  EXPECT_EQ(metadata::LoadU16(r.block.data() + Entry(r.tiff.exif, 0x8827)->valuePos, true), 800);
  EXPECT_EQ(Entry(r.tiff.ifd0, 0x0017), nullptr);
  // One that has its own ISOSpeedRatings keeps that one.
  TiffBuilder rw2Iso(true, 85);
  rw2Iso.Shorts(kIfd0, 0x0017, {800});
  rw2Iso.Shorts(kExifIfd, 0x8827, {200});
  r = Capture(rw2Iso.Build());
  ASSERT_TRUE(r.ok) << r.word;
  EXPECT_EQ(metadata::LoadU16(r.block.data() + Entry(r.tiff.exif, 0x8827)->valuePos, true), 200);
  // Another magic (ORF's 20306) is read too, but gets no ISO from 0x0017.
  TiffBuilder orf(false, 20306);
  orf.Ascii(kIfd0, 271, "OLYMPUS");
  orf.Shorts(kIfd0, 0x0017, {800});
  r = Capture(orf.Build());
  ASSERT_TRUE(r.ok) << r.word;
  EXPECT_FALSE(r.tiff.exif.present);
  // An unknown magic is refused.
  TiffBuilder odd(true, 43);
  odd.Ascii(kIfd0, 271, "X");
  EXPECT_EQ(Capture(odd.Build()).word, "source-unsupported");

  TiffBuilder cmt1(true), cmt2(true), cmt2Other(false), cmt4(false), cmt4Same(true);
  cmt1.Ascii(kIfd0, 272, "Canon EOS R6");
  cmt2.Ascii(kIfd0, 36867, "2021:02:03 04:05:06");
  cmt2Other.Ascii(kIfd0, 36867, "2021:02:03 04:05:06");
  cmt4.Ascii(kIfd0, 1, "S");
  cmt4Same.Ascii(kIfd0, 1, "S");
  r = Capture(Cr3(cmt1.Build(), cmt2.Build(), cmt4Same.Build()));
  ASSERT_TRUE(r.ok) << r.word;
  EXPECT_EQ(Value(r, r.tiff.ifd0, 272), std::string("Canon EOS R6\0", 13));
  EXPECT_EQ(Value(r, r.tiff.exif, 36867), std::string("2021:02:03 04:05:06\0", 20));
  EXPECT_EQ(Value(r, r.tiff.gps, 1), std::string("S\0", 2));
  // Blocks in the other byte order than the first contribute nothing.
  r = Capture(Cr3(cmt1.Build(), cmt2Other.Build(), cmt4.Build()));
  ASSERT_TRUE(r.ok) << r.word;
  EXPECT_TRUE(r.tiff.littleEndian);
  EXPECT_NE(Entry(r.tiff.ifd0, 272), nullptr);
  EXPECT_FALSE(r.tiff.exif.present);
  EXPECT_FALSE(r.tiff.gps.present);
  // A block that does not parse fails the merge, whatever the others hold.
  std::vector<metadata::TagValue> ifd0, exif, gps;
  std::uint8_t le = 1;
  EXPECT_FALSE(metadata::MergeCr3Tags(cmt1.Build(), editfix::Text("IIxxxxxxxxxx"), {}, le, ifd0, exif, gps));
  EXPECT_FALSE(metadata::MergeCr3Tags({}, {}, {}, le, ifd0, exif, gps));
  EXPECT_TRUE(metadata::MergeCr3Tags({}, cmt2Other.Build(), cmt4.Build(), le, ifd0, exif, gps));
  EXPECT_EQ(le, 0);
  EXPECT_EQ(exif.size(), 1u);
  EXPECT_EQ(gps.size(), 1u);
}

TEST(ExifCapture, WalksThatFailFallBackToScans) {
  const Bytes camera = metafix::CameraBlock(true);
  // A JPEG whose segment behind the Exif APP1 runs past the end.
  Bytes jpeg = editfix::Jpeg(&camera);
  jpeg.resize(camera.size() + 12 + 18);
  Put(jpeg, Bytes{0xFF, 0xE2, 0x40, 0x00, 1, 2});
  Captured r = Capture(jpeg);
  ASSERT_TRUE(r.ok) << r.word;
  EXPECT_NE(Entry(r.tiff.ifd0, 272), nullptr);
  // A PNG with a broken chunk behind eXIf (its walk checks every length).
  Bytes png = PngWith(camera);
  png.resize(png.size() - 12);
  Put(png, Bytes{0x7F, 0, 0, 0, 'z', 'z', 'z', 'z'});
  r = Capture(png);
  ASSERT_TRUE(r.ok) << r.word;
  EXPECT_NE(Entry(r.tiff.ifd0, 272), nullptr);
  // A walk that fails before any EXIF block: the scan finds none either.
  EXPECT_EQ(Capture(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).word,
            "source-locator");
}

TEST(ExifCapture, RefusalsLeaveTheVectorEmpty) {
  TiffBuilder none(true);
  none.Shorts(kIfd0, 274, {6});         // Orientation: not descriptive
  none.Bytes(kExifIfd, 37500, 7, "mn");  // MakerNote
  none.Longs(kIfd1, 0x0201, {0});
  const Bytes noneBlock = none.Build();
  TiffBuilder badEntries(true);
  badEntries.Add(kIfd0, 271, 2, 0, {});                  // count 0
  badEntries.Add(kIfd0, 272, 99, 4, {0});                // unknown type
  badEntries.Add(kExifIfd, 37510, 7, 0xFFFFFFFFu, {0});  // a count beyond the block
  const Bytes badBlock = badEntries.Build();
  const struct {
    const char* name;
    Bytes file;
    const char* word;
  } kCases[] = {
      {"nothing", {}, "no-source-exif"},
      {"15 bytes", Bytes(15, 0xFF), "no-source-exif"},
      {"an unknown magic", editfix::Text("GIF89a is not a source we read"), "no-source-exif"},
      {"a JPEG without EXIF", editfix::Jpeg(nullptr), "no-source-exif"},
      {"no whitelisted tag", editfix::Jpeg(&noneBlock), "no-source-exif"},
      {"only unreadable entries", editfix::Jpeg(&badBlock), "no-source-exif"},
      {"a TIFF header with nothing behind", editfix::Hex("49 49 2A 00 08 00 00 00 FF FF 00 00 00 00 00 00"), "source-tiff"},
      {"an IFD offset past the end", editfix::Hex("4D 4D 00 2A 7F FF FF F0 00 00 00 00 00 00 00 00"), "source-tiff"},
      {"a RAF whose JPEG holds no EXIF", RafWith(editfix::Jpeg(nullptr)), "source-locator"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Captured r = Capture(c.file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.word, c.word);
  }
  Bytes out{1, 2, 3};
  EXPECT_FALSE(metadata::CaptureSourceExif(nullptr, 100, out, nullptr));
  EXPECT_TRUE(out.empty());
}

// Every cut of a camera JPEG and every single-byte change of its TIFF header and first IFD:
// a capture or a refusal, never a read outside the bytes (the sanitizer builds see that).
TEST(ExifCapture, HostileCutsAndBytes) {
  const Bytes camera = metafix::CameraBlock(false);
  const Bytes jpeg = editfix::Jpeg(&camera);
  int captured = 0;
  for (std::size_t n = 0; n <= jpeg.size(); n += (n < 400 ? 1 : 97)) {
    const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<long>(n));
    Bytes out;
    const char* why = "";
    if (metadata::CaptureSourceExif(cut.data(), cut.size(), out, &why)) {
      ++captured;
      EXPECT_LE(out.size(), 65527u);
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
  EXPECT_GT(captured, 0);
  for (std::size_t at = 12; at < 12 + 8 + 2 + 12 * 12; ++at) {
    for (const std::uint8_t v : {0x00, 0x7F, 0xFF}) {
      Bytes file = jpeg;
      file[at] = v;
      Bytes out;
      if (metadata::CaptureSourceExif(file.data(), file.size(), out, nullptr)) {
        metadata::TiffStructure t;
        EXPECT_TRUE(metadata::ParseTiff(out.data(), out.size(), t, false));
      }
    }
  }
}

}  // namespace
