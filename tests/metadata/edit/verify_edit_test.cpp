// Read-back verification: each word from one damaged new image.
#include "viewer/metadata/edit/verify_edit.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/metadata/edit/metaedit_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/container_patch.h"

namespace {

using editfix::Bytes;
using editfix::Hex;

// A bare TIFF file with IFD0, Exif, GPS, Interop and IFD1.
Bytes FullBlock() {
  // Each of the five directories gets an entry so that its chain exists and can be broken on its
  // own. The byte order chosen here has to match the fixed `true` in the read and store calls
  // below.
  metafix::TiffBuilder b(true);
  b.Ascii(metafix::kIfd0, 0x010F, "Maker");
  b.Ascii(metafix::kExifIfd, 0x9003, "2020:01:02 03:04:05");
  b.Ascii(metafix::kGpsIfd, 0x0001, "N");
  b.Ascii(metafix::kInteropIfd, 0x0001, "R98");
  b.Longs(metafix::kIfd1, 0x0201, {0});
  return b.Build();
}

metadata::EditSource Load(const Bytes& file) {
  metadata::EditSource src;
  src.bytes = file;
  const char* why = "ok";
  EXPECT_EQ(metadata::LocateLoaded(src, &why), 0) << why;
  return src;
}

// The u32 value field of the first entry with the tag in the IFD at `ifdOffset`.
std::uint64_t ValueField(const Bytes& b, std::uint64_t ifdOffset, std::uint16_t tag) {
  // The IFD is read afresh from the bytes passed in, so the lookup follows earlier changes such as
  // a renamed tag. The result is a position, not a value: entry start + 8, so subtracting 8 gives
  // the tag field. A missing entry is reported and yields 0.
  metadata::IfdRecord r;
  EXPECT_TRUE(metadata::ReadIfd(b.data(), b.size(), true, ifdOffset, r));
  const metadata::IfdEntry* e = metadata::FindEntry(r, tag);
  EXPECT_NE(e, nullptr);
  return e ? e->entryPos + 8 : 0;
}

TEST(VerifyEdit, EachCheckHasItsWord) {
  const Bytes file = FullBlock();
  const metadata::EditSource src = Load(file);
  const metadata::TiffStructure& t = src.tiff;
  ASSERT_TRUE(t.exif.present && t.gps.present);
  // IFD1 has to be linked in the old file, since a chain that was already broken there is not
  // refused and its case would then pass verification.
  ASSERT_NE(t.ifd0.nextOffset, 0u);
  // The next-IFD offset follows the 2-byte count and the 12-byte entries: with three entries it
  // lies 38 bytes into IFD0.
  const std::uint64_t nextField = t.ifd0.offset + 2 + 12 * t.ifd0.entries.size();
  // The leading number picks the directory: 1 goes with the Exif tag here, 2 with the GPS tag and
  // 0 with the IFD0 tag further down. The NUL is appended by hand because it belongs to the count
  // of 20.
  const metadata::ExpectedTag date{1, 0x9003, 2, 20, editfix::Text(std::string("2020:01:02 03:04:05") + '\0')};
  // `damage` gets the plan as well as the image, since a mismatch can come from either side; a
  // null word marks the undamaged control.
  struct Case {
    const char* word;
    std::function<void(Bytes&, metadata::EditPlan&)> damage;
  } cases[] = {
      {nullptr, [](Bytes&, metadata::EditPlan&) {}},
      {"verify-container", [](Bytes& b, metadata::EditPlan&) { b.resize(15); }},
      {"verify-container", [](Bytes& b, metadata::EditPlan&) { b[0] = 'X'; }},
      {"verify-tiff", [](Bytes& b, metadata::EditPlan&) { b[4] = 0xF0; }},
      {"verify-exif-chain",
       [&](Bytes& b, metadata::EditPlan&) {
         // 65535 lies far outside this small block, so the pointer entry is still there but leads
         // nowhere.
         metadata::StoreU32(b.data() + ValueField(b, t.ifd0.offset, 0x8769), true, 0xFFFF);
       }},
      {"verify-gps-chain",
       [&](Bytes& b, metadata::EditPlan&) {
         metadata::StoreU32(b.data() + ValueField(b, t.ifd0.offset, 0x8825), true, 0xFFFF);
       }},
      {"verify-ifd1-chain",
       [&](Bytes& b, metadata::EditPlan&) { metadata::StoreU32(b.data() + nextField, true, 0xFFFF); }},
      {"verify-interop-chain",
       [&](Bytes& b, metadata::EditPlan&) {
         // The Interop pointer is an entry of the Exif IFD, not of IFD0, hence the lookup there.
         metadata::StoreU32(b.data() + ValueField(b, t.exif.offset, 0xA005), true, 0xFFFF);
       }},
      {"verify-gps-left", [](Bytes&, metadata::EditPlan& p) { p.gpsRemoved = true; }},
      {"verify-ifd-lost",
       [&](Bytes& b, metadata::EditPlan& p) {
         // GPS removed as the edit does (the pointer tag renamed), yet a GPS tag expected.
         metadata::StoreU16(b.data() + ValueField(b, t.ifd0.offset, 0x8825) - 8, true, 0xEA1C);
         // The flag makes the missing GPS chain acceptable, so what remains to refuse is the
         // expected tag, whose directory is gone.
         p.gpsRemoved = true;
         p.expected.push_back({2, 0x0001, 2, 2, Hex("4E 00")});
       }},
      {"verify-tag-mismatch",
       [&](Bytes& b, metadata::EditPlan&) {
         // The value offset moves onto other bytes.
         metadata::StoreU32(b.data() + ValueField(b, t.exif.offset, 0x9003), true, 8);
       }},
      {"verify-tag-mismatch", [](Bytes&, metadata::EditPlan& p) { p.expected[0].count = 21; }},
      {"verify-tag-mismatch", [](Bytes&, metadata::EditPlan& p) { p.expected[0].value[3] = '1'; }},
      {"verify-tag-mismatch", [](Bytes&, metadata::EditPlan& p) { p.expected[0].tag = 0x9004; }},
  };
  for (const Case& c : cases) {
    Bytes image = file;
    metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
    // The date has to go in before damage() runs, because three cases alter expected[0].
    plan.expected.push_back(date);
    c.damage(image, plan);
    const char* why = "";
    const int code = metadata::VerifyEditedImage(src, plan, image, &why);
    if (!c.word) {
      EXPECT_EQ(code, 0) << why;
      continue;
    }
    EXPECT_EQ(code, 3) << c.word;
    EXPECT_STREQ(why, c.word);
  }
}

TEST(VerifyEdit, GpsRemovedNeedsTheTagGoneAndNoGpsChain) {
  const Bytes file = FullBlock();
  const metadata::EditSource src = Load(file);
  Bytes image = file;
  metadata::StoreU16(image.data() + ValueField(image, src.tiff.ifd0.offset, 0x8825) - 8, true, 0xEA1C);
  // The entry is now found under its new tag, so the rename has to come first.
  metadata::StoreU32(image.data() + ValueField(image, src.tiff.ifd0.offset, 0xEA1C), true, 0);
  metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
  plan.gpsRemoved = true;
  const char* why = "";
  EXPECT_EQ(metadata::VerifyEditedImage(src, plan, image, &why), 0) << why;
  // Same image, but the plan no longer says GPS was removed, so losing a chain the old file had is
  // refused.
  plan.gpsRemoved = false;
  EXPECT_EQ(metadata::VerifyEditedImage(src, plan, image, &why), 3);
  EXPECT_STREQ(why, "verify-gps-chain");
}

TEST(VerifyEdit, BrokenBeforeIsNotRefused) {
  // IFD1 and Interop pointers already broken in the old file: the new one may keep them so.
  Bytes file = FullBlock();
  metadata::TiffStructure t;
  ASSERT_TRUE(metadata::ParseTiff(file.data(), file.size(), t, false));
  // Offsets in `t` stay good while the file is being damaged, because both writes overwrite 4-byte
  // fields in place and move nothing.
  metadata::StoreU32(file.data() + t.ifd0.offset + 2 + 12 * t.ifd0.entries.size(), true, 0xFFF0);
  metadata::StoreU32(file.data() + ValueField(file, t.exif.offset, 0xA005), true, 0xFFF0);
  const metadata::EditSource src = Load(file);
  metadata::EditPlan plan(src.bytes.data(), src.bytes.size());
  const char* why = "";
  EXPECT_EQ(metadata::VerifyEditedImage(src, plan, file, &why), 0) << why;
  // No EXIF before, nothing expected, GPS not removed: success without looking at the image.
  metadata::EditSource none;
  EXPECT_EQ(metadata::VerifyEditedImage(none, plan, Hex("00"), &why), 0);
  plan.expected.push_back({0, 0x0132, 2, 1, Hex("00")});
  const metadata::EditSource jpeg = Load(editfix::Jpeg(nullptr));
  // One expected tag is enough to make the image matter: neither JPEG carries EXIF, so there is
  // nowhere to find the tag.
  EXPECT_EQ(metadata::VerifyEditedImage(jpeg, plan, editfix::Jpeg(nullptr), &why), 3);
  EXPECT_STREQ(why, "verify-exif-missing");
}

TEST(VerifyTransplant, Words) {
  metafix::TiffBuilder plain(true);
  plain.Ascii(metafix::kIfd0, 0x010F, "Maker");
  plain.Ascii(metafix::kExifIfd, 0x9003, "2020:01:02 03:04:05");
  const Bytes good = plain.Build();
  // This and the next two variants copy the plain builder and add one thing, so a refusal can be
  // tied to that addition.
  metafix::TiffBuilder withGps = plain;
  withGps.Ascii(metafix::kGpsIfd, 0x0001, "N");
  metafix::TiffBuilder withIfd1 = plain;
  withIfd1.Longs(metafix::kIfd1, 0x0201, {0});
  metafix::TiffBuilder withMaker = plain;
  withMaker.Bytes(metafix::kExifIfd, 0x927C, 7, "makernote");
  metafix::TiffBuilder noExif(true);
  noExif.Ascii(metafix::kIfd0, 0x010F, "Maker");
  metadata::TransplantTiff built;
  built.bytes = good;
  built.expected.push_back({1, 0x9003, 2, 20, editfix::Text(std::string("2020:01:02 03:04:05") + '\0')});
  metadata::TransplantTiff builtGps = built;
  builtGps.bytes = withGps.Build();
  const Bytes gpsBlock = withGps.Build(), ifd1Block = withIfd1.Build(), makerBlock = withMaker.Build(),
              noExifBlock = noExif.Build();
  // The length 6 is given because the literal would otherwise end at its first NUL and lose both
  // zero bytes.
  Bytes app1 = editfix::Text(std::string("Exif\0\0", 6));
  editfix::Append(app1, good);
  struct Case {
    Bytes jpeg;
    const metadata::TransplantTiff* built;
    bool keepGps;
    const char* word;
  } cases[] = {
      {editfix::Jpeg(&good), &built, false, nullptr},
      {editfix::Jpeg(nullptr), &built, false, "verify-container"},
      {editfix::Jpeg(&good, {editfix::Segment(0xE1, app1)}), &built, false, "verify-app1-count"},
      {editfix::Jpeg(&ifd1Block), &built, false, "verify-ifd1-left"},
      {editfix::Jpeg(&noExifBlock), &built, false, "verify-exif-chain"},
      {editfix::Jpeg(&makerBlock), &built, false, "verify-makernote-left"},
      {editfix::Jpeg(&gpsBlock), &built, false, "verify-gps-left"},
      {editfix::Jpeg(&gpsBlock), &builtGps, true, nullptr},
      {editfix::Jpeg(&good), &builtGps, true, "verify-gps-chain"},
  };
  for (const Case& c : cases) {
    const char* why = "";
    // keepGps turns the GPS rule round: without it a GPS IFD in the result is refused, with it a
    // result lacking the GPS IFD that was built is refused.
    const bool ok = metadata::VerifyTransplant(c.jpeg, *c.built, c.keepGps, &why);
    EXPECT_EQ(ok, c.word == nullptr) << (c.word ? c.word : "ok") << " got " << why;
    if (c.word) {
      EXPECT_STREQ(why, c.word);
    }
  }
}

}  // namespace
