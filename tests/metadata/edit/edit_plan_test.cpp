// Edit plans and the IFD writer over a hand-laid block (DateBlock: IFD0 at 8 with DateTime at
// 0x26 and the Exif pointer; the Exif IFD at 0x3A with DateTimeOriginal at 0x58 and
// DateTimeDigitized at 0x6C; 128 bytes).
#include "viewer/metadata/edit/edit_plan.h"

#include <gtest/gtest.h>

#include "tests/metadata/edit/metaedit_fixtures.h"

namespace {

using editfix::Hex;
using editfix::Text;
using editfix::ToHex;
using metadata::Bytes;

// TIFF text counts include the terminating zero, so a 19-character date becomes the 20 bytes its
// entry declares.
Bytes Ascii(const std::string& s) {
  Bytes b = Text(s);
  b.push_back(0);
  return b;
}

// Positions in a plan refer to the loaded file, whatever else is inserted. Insertions at the same
// position keep the order they were added in, so AA comes before BB, and the overwrite at 2 still
// replaces the old byte 02, now at index 4.
TEST(EditPlan, AppliesInsertionsThenShiftedOverwrites) {
  const Bytes file = Hex("00 01 02 03 04 05");
  metadata::EditPlan plan(file.data(), file.size());
  // A position equal to the file size is allowed and appends.
  plan.AddInsertion(6, Hex("CC"));
  plan.AddInsertion(2, Hex("AA"));
  plan.AddInsertion(2, Hex("BB"));
  plan.AddOverwrite(2, Hex("EE"));  // lands on the loaded byte behind the inserted ones
  plan.AddOverwrite(0, Hex("90"));
  plan.AddOverwrite(0, Hex("91"));  // the later one wins
  plan.AddInsertion(3, {});         // ignored
  EXPECT_EQ(plan.insertions.size(), 3u);
  Bytes image;
  const char* why = "";
  ASSERT_EQ(metadata::ApplyPlan(plan, image, &why), 0);
  EXPECT_EQ(ToHex(image), "91 01 AA BB EE 03 04 05 CC");
}

TEST(EditPlan, OverwritesThatChangeNothingAreNotRecorded) {
  const Bytes file = Hex("00 01 02 03");
  metadata::EditPlan plan(file.data(), file.size());
  plan.AddOverwrite(1, Hex("01 02"));
  plan.AddOverwrite(2, {});
  EXPECT_TRUE(plan.IsEmpty());
  // Its first byte matches the file and its second does not; one differing byte is enough to
  // record the edit.
  plan.AddOverwrite(1, Hex("01 07"));
  EXPECT_FALSE(plan.IsEmpty());
}

TEST(EditPlan, RefusesAnOverwritePastTheNewImage) {
  const Bytes file = Hex("00 01 02 03 04 05");
  // With six loaded bytes, 5 + 3 ends at 8, 7 starts beyond the end, and 9 is no place to insert.
  // An insertAt of 0 means the case has no insertion.
  struct Case {
    std::uint64_t at;
    Bytes bytes;
    std::uint64_t insertAt;
  } cases[] = {{5, Hex("01 02 03"), 0}, {7, Hex("01"), 0}, {0, Hex("01"), 9}};
  for (const Case& c : cases) {
    metadata::EditPlan plan(file.data(), file.size());
    plan.AddOverwrite(c.at, c.bytes);
    if (c.insertAt) plan.AddInsertion(c.insertAt, Hex("AA"));
    // Preset so that the check below shows a refusal clears the image rather than leaving old
    // bytes in it.
    Bytes image = Hex("55");
    const char* why = "";
    EXPECT_EQ(metadata::ApplyPlan(plan, image, &why), 3);
    EXPECT_STREQ(why, "plan-range");
    EXPECT_TRUE(image.empty());
  }
}

// Keeps the block together with the structure parsed from it, since the writer needs both. The
// block is declared first and is parsed from its final place in the member, not from the argument
// it was moved out of.
struct Parsed {
  Bytes block;
  metadata::TiffStructure tiff;
  explicit Parsed(Bytes b) : block(std::move(b)) {
    EXPECT_TRUE(metadata::ParseTiff(block.data(), block.size(), tiff, false));
  }
};

TEST(IfdWriter, EmptyChangeListRecordsNothing) {
  Parsed p(editfix::DateBlock());
  metadata::EditPlan plan(p.block.data(), p.block.size());
  metadata::IfdWriter w(p.tiff, p.block.data(), 0, plan);
  // Starts at 7 to prove that the call writes it. Zero means the directory stays where it is;
  // otherwise it is the new offset within the block.
  std::uint32_t moved = 7;
  EXPECT_TRUE(w.RewriteIfd(p.tiff.exif, 1, {}, moved));
  EXPECT_EQ(moved, 0u);
  EXPECT_TRUE(plan.IsEmpty());
  EXPECT_TRUE(w.expected.empty());
  EXPECT_TRUE(w.tail.empty());
}

TEST(IfdWriter, SameSizeValueIsOverwrittenInPlace) {
  Parsed p(editfix::DateBlock());
  metadata::EditPlan plan(p.block.data(), p.block.size());
  // The 1000 is where the block starts in the file. It is added to the positions recorded in the
  // plan, so the date at 0x58 is overwritten at 1000 + 0x58.
  metadata::IfdWriter w(p.tiff, p.block.data(), 1000, plan);
  std::uint32_t moved = 7;
  ASSERT_TRUE(w.RewriteIfd(p.tiff.exif, 1, {{0x9003, 2, 20, Ascii("2021:05:06 07:08:09")}}, moved));
  EXPECT_EQ(moved, 0u);
  EXPECT_TRUE(w.tail.empty());
  ASSERT_EQ(plan.overwrites.size(), 1u);
  EXPECT_EQ(plan.overwrites[0].position, 1000u + 0x58);
  ASSERT_EQ(w.expected.size(), 1u);
  EXPECT_EQ(w.expected[0].ifdKind, 1u);
  // The same value again records nothing.
  metadata::EditPlan same(p.block.data(), p.block.size());
  metadata::IfdWriter w2(p.tiff, p.block.data(), 0, same);
  ASSERT_TRUE(w2.RewriteIfd(p.tiff.exif, 1, {{0x9003, 2, 20, Ascii("2020:01:02 03:04:05")}}, moved));
  EXPECT_TRUE(same.IsEmpty());
}

TEST(IfdWriter, LongerValueRebuildsTheIfdInTheTail) {
  Parsed p(editfix::DateBlock());
  metadata::EditPlan plan(p.block.data(), p.block.size());
  metadata::IfdWriter w(p.tiff, p.block.data(), 0, plan);
  std::uint32_t moved = 0;
  ASSERT_TRUE(w.RewriteIfd(p.tiff.exif, 1, {{0x9003, 2, 21, Ascii("2021:05:06 07:08:09Z")}}, moved));
  // The tail starts at 128. The 21-byte value ends at 149 and one pad byte brings the new table to
  // the even offset 150.
  EXPECT_EQ(moved, 150u);
  EXPECT_TRUE(plan.IsEmpty());  // the old table and value stay as dead bytes
  Bytes want = Ascii("2021:05:06 07:08:09Z");
  // The rebuilt table points DateTimeOriginal at 0x80, the start of the tail, while
  // DateTimeDigitized keeps its old value at 0x6C.
  editfix::Append(want, Hex("00  02 00  03 90 02 00 15 00 00 00 80 00 00 00  04 90 02 00 14 00 00 00 6C 00 00 00"
                            "  00 00 00 00"));
  EXPECT_EQ(ToHex(w.tail), ToHex(want));
}

TEST(IfdWriter, FiveByteValueGoesToAnEvenOffset) {
  Bytes odd = editfix::DateBlock();
  odd.push_back(0x77);  // 129 bytes: the tail starts at an odd offset
  Parsed p(odd);
  metadata::EditPlan plan(p.block.data(), p.block.size());
  metadata::IfdWriter w(p.tiff, p.block.data(), 0, plan);
  const Bytes entry = w.EncodeEntry({0x0132, 2, 5, Ascii("abcd")});
  // The tail would start at 129, so a zero byte goes in first and the value lands at 130, which is
  // 0x82.
  EXPECT_EQ(ToHex(entry), "32 01 02 00 05 00 00 00 82 00 00 00");
  EXPECT_EQ(ToHex(w.tail), "00 61 62 63 64 00");
  // Four bytes fit the entry's own value field, so the text is stored there and needs no offset.
  EXPECT_EQ(ToHex(w.EncodeEntry({0x0131, 2, 4, Ascii("abc")})), "31 01 02 00 04 00 00 00 61 62 63 00");
}

TEST(IfdWriter, RebuildBeyond512EntriesFails) {
  // The header points to IFD0 at 8, whose entry count 00 02 is 512 in little-endian.
  Bytes b = Hex("49 49 2A 00 08 00 00 00 00 02");
  for (unsigned i = 0; i < 512; ++i) {
    Bytes e = Hex("00 00 01 00 01 00 00 00 07 00 00 00");
    // Tags run from 1 to 512 in ascending order, split over two bytes.
    e[0] = static_cast<std::uint8_t>(i + 1);
    e[1] = static_cast<std::uint8_t>((i + 1) >> 8);
    editfix::Append(b, e);
  }
  editfix::Append(b, Hex("00 00 00 00"));
  Parsed p(b);
  ASSERT_EQ(p.tiff.ifd0.entries.size(), 512u);
  metadata::EditPlan plan(p.block.data(), p.block.size());
  metadata::IfdWriter w(p.tiff, p.block.data(), 0, plan);
  std::uint32_t moved = 0;
  // Tag F000 is new, so the rebuilt table would need 513 entries.
  EXPECT_FALSE(w.RewriteIfd(p.tiff.ifd0, 0, {{0xF000, 1, 1, Hex("01")}}, moved));
  // A change of an existing entry keeps 512 and succeeds.
  EXPECT_TRUE(w.RewriteIfd(p.tiff.ifd0, 0, {{0x0005, 3, 1, Hex("05 00")}}, moved));
}

TEST(IfdWriter, ValueCoveringAnIfdTableIsNeverOverwrittenInPlace) {
  // DateTime's value offset points at the Exif IFD table (0x3A): inside the block, so valid,
  // but writing there would destroy the table.
  Bytes crafted = editfix::DateBlock();
  // IFD0 is at 8, its entry count takes two bytes and the value offset sits 8 bytes into the
  // entry, so this changes the offset's low byte from 26 to 3A.
  crafted[8 + 2 + 8] = 0x3A;
  Parsed p(crafted);
  ASSERT_TRUE(p.tiff.ifd0.entries[0].valid);
  metadata::EditPlan plan(p.block.data(), p.block.size());
  metadata::IfdWriter w(p.tiff, p.block.data(), 0, plan);
  EXPECT_FALSE(w.WritableInPlace(p.tiff.ifd0.entries[0]));
  std::uint32_t moved = 0;
  // The new date has the same 20 bytes as the old one and would normally be written in place; here
  // the directory has to move to the tail instead.
  ASSERT_TRUE(w.RewriteIfd(p.tiff.ifd0, 0, {{0x0132, 2, 20, Ascii("2021:05:06 07:08:09")}}, moved));
  EXPECT_NE(moved, 0u);
  for (const metadata::PlanEdit& o : plan.overwrites)
    EXPECT_FALSE(o.position < 0x3A + 30 && o.position + o.bytes.size() > 0x3A);
  // The same entry with its ordinary offset 0x26 touches no table, so the same writer accepts it.
  EXPECT_TRUE(w.WritableInPlace(Parsed(editfix::DateBlock()).tiff.ifd0.entries[0]));
}

TEST(IfdWriter, AppendIfdSortsAndPointsIntoTheTail) {
  Parsed p(editfix::DateBlock());
  metadata::EditPlan plan(p.block.data(), p.block.size());
  metadata::IfdWriter w(p.tiff, p.block.data(), 0, plan);
  // Given out of order to show the sorting by tag. The 8-byte rational goes to the tail first, at
  // 128, so the table starts at 136; the two bytes of "N" fit inside their entry.
  const std::uint32_t at = w.AppendIfd(2, {{0x0002, 5, 1, Hex("25 00 00 00 01 00 00 00")}, {0x0001, 2, 2, Ascii("N")}});
  EXPECT_EQ(at, 136u);
  EXPECT_EQ(ToHex(w.tail), "25 00 00 00 01 00 00 00 02 00 01 00 02 00 02 00 00 00 4E 00 00 00"
                           " 02 00 05 00 01 00 00 00 80 00 00 00 00 00 00 00");
  EXPECT_EQ(w.expected.size(), 2u);
}

}  // namespace
