// The EGG reader: records parsed into the listing, volume sets joined into one stream
// from any volume, damaged and hostile records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/readers/egg_decoder.h"
#include "archive/readers/unified_decoder.h"
#include "tests/archive/reader_fixtures.h"
#include "tests/archive/shell.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace readertest;
using VrellZip::EggDecoder;
using VrellZip::ExtractResult;

namespace {

// Wraps PathFromOs because the tests build paths as std::string while the decoders and
// FirstVolumePath take wide ones.
std::wstring W(const std::string& s) { return VrellZip::PathFromOs(s); }

// Returns the full path of the file it wrote, so a test can write and open an archive in one
// expression.
std::string Written(const std::string& dir, const Bytes& bytes, const std::string& name) {
  ziptest::WriteFile(dir + "/" + name, bytes);
  return dir + "/" + name;
}

// The bytes repeat with a period of 29, which divides neither 600 nor 1000, so data joined a few
// bytes off no longer matches. With seed 'b' (98) the highest value is 98 + 28 = 126, still ASCII.
std::string Pattern(size_t n, char seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(seed + i % 29));
  return s;
}

// Four entries: stored, two blocks of another method, a folder, an encrypted one.
Bytes Stream() {
  // The payload is one method byte, 16 salt bytes and the start of the verifier;
  // ListsFieldsBlocksAndEncryptionRecords reads those three parts back.
  const Bytes aes = Bytes(1, '\x02') + Bytes(16, 's') + "vv";
  // The second file header gives a size of 1 while its blocks hold 3000 and 2000 bytes. The
  // listing must show 5000, so the size comes from the blocks and not from the header. The last
  // argument of its second block leaves out the end marker.
  return EggHeader() + EggEndOfGroup() + EggStoredEntry(1, "a.txt", "alpha") +
         EggFileHeader(2, 1) + EggName("\xED\x95\x9C/b.bin") + EggEndOfGroup() +
         EggBlock(1, 3000, Pattern(1000, 'b'), 0x11111111) + EggBlock(1, 2000, Pattern(700, 'c'), 0x22222222, false) +
         EggFileHeader(3, 0) + EggName("dir") + EggWindowsInfo(133000000000000000ull, 0x80) + EggEndOfGroup() +
         EggFileHeader(4, 6) + EggName("secret.jpg") + EggRecord(kEggEncryption, aes) + EggEndOfGroup() +
         EggBlock(3, 6, "xxxxxx", 0x33333333) + EggRecord(kEggComment, "a comment");
}

// Used as a printf format with one argument, the CRC of "alpha". An entry of several blocks shows
// the CRC of its last one, here 22222222, and a folder leaves the CRC column empty.
const char* kListing =
    "a.txt\t5\t%08X\tF\n\xED\x95\x9C/b.bin\t5000\t22222222\tF\ndir\t0\t\tD\nsecret.jpg\t6\t33333333\tFE\n";

std::string Expected() {
  char buf[256];
  std::snprintf(buf, sizeof buf, kListing, Crc("alpha"));
  return buf;
}

}  // namespace

TEST(EggReader, ProbeListsSingleFilesAndVolumeSetsFromAnyVolume) {
  const std::string dir = testenv::MakeTempDir("eggprobe");
  const std::string probe = ziptest::Quote(testtool::Program("vzl-probe"));
  const std::string single = Written(dir, Stream(), "one.egg");
  // Starts at -1 so that a run which never sets an exit code cannot pass for a success.
  int rc = -1;
  EXPECT_EQ(ziptest::Capture(probe + " ls " + ziptest::Quote(single), &rc), Expected());
  EXPECT_EQ(rc, 0);
  // Volumes of 600 bytes: the second entry's first block crosses from one into the next.
  const std::vector<Bytes> volumes = EggVolumes(Stream(), 600);
  // The 1700 bytes of block data alone need three volumes of 600. With fewer, the loop below would
  // not open a first, a middle and a last volume.
  ASSERT_GE(volumes.size(), 3u);
  // The whole set is on disk before the first probe runs, since opening one volume needs its
  // siblings.
  for (size_t i = 0; i < volumes.size(); ++i) Written(dir, volumes[i], "set.vol" + std::to_string(i + 1) + ".egg");
  for (size_t i = 0; i < volumes.size(); ++i) {
    const std::string path = dir + "/set.vol" + std::to_string(i + 1) + ".egg";
    EXPECT_EQ(ziptest::Capture(probe + " ls " + ziptest::Quote(path), &rc), Expected()) << i;
    EXPECT_EQ(rc, 0);
  }
  // The stored entry reads back; the second entry's blocks are no deflate data.
  EXPECT_EQ(ziptest::Capture(probe + " x " + ziptest::Quote(single) + " a.txt", &rc), "alpha");
  EXPECT_EQ(rc, 0);
  // A full extraction has to reach b.bin, whose pattern bytes do not inflate, so the run must not
  // print the success line and must exit with 1.
  EXPECT_NE(ziptest::Capture(probe + " xall " + ziptest::Quote(single) + " " + ziptest::Quote(dir + "/out"), &rc),
            "result 0x00000000\n");
  EXPECT_EQ(rc, 1);
}

TEST(EggReader, ListsFieldsBlocksAndEncryptionRecords) {
  const std::string dir = testenv::MakeTempDir("egglist");
  EggDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, Stream(), "a.egg"))), ExtractResult::Ok);
  ASSERT_EQ(d.ItemCount(), 4u);
  EXPECT_TRUE(d.IsOpen());
  EXPECT_TRUE(d.IsEncrypted());
  EXPECT_FALSE(d.IsSolid());
  const auto& a = d.Items()[0];
  EXPECT_EQ(a.method, L"Store");
  EXPECT_EQ(a.modificationTime, 133000000000000000ull);
  EXPECT_EQ(a.creationTime, 133000000000000000ull);
  EXPECT_EQ(a.attributes, 0x20u);
  const auto& b = d.Items()[1];
  EXPECT_EQ(b.path, L"\uD55C/b.bin");
  EXPECT_EQ(b.method, L"Deflate");
  // The sum over both blocks: 1000 + 700.
  EXPECT_EQ(b.packedSize, 1700u);
  // The block list exists for the entry with two blocks and is null for the stored entry with one.
  // FirstBlock answers for both, and for a folder with a block of zero sizes, so check Blocks()
  // for null before using it.
  ASSERT_NE(d.Blocks(1), nullptr);
  ASSERT_EQ(d.Blocks(1)->size(), 2u);
  EXPECT_EQ(d.Blocks(0), nullptr);
  EXPECT_EQ(d.FirstBlock(1).uncompressedSize, 3000u);
  // Without an end marker, the data follows the CRC directly.
  const auto& second = (*d.Blocks(1))[1];
  // Between the two data areas lie the 1000 bytes of the first block and the 18 header bytes of
  // the second. A reader that insisted on an end marker would place the second offset too far on.
  EXPECT_EQ(second.offset, (*d.Blocks(1))[0].offset + 1000 + 18);
  EXPECT_TRUE(d.Items()[2].isDirectory);
  EXPECT_EQ(d.Items()[2].method, L"");
  EXPECT_EQ(d.FirstBlock(2).compressedSize, 0u);
  EXPECT_EQ(d.Items()[3].method, L"AZO");
  EXPECT_TRUE(d.Items()[3].isEncrypted);
  const auto* rec = d.Encryption(3);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->method, 2);
  EXPECT_EQ(rec->salt, std::vector<uint8_t>(16, 's'));
  EXPECT_EQ(rec->verifier[0], 'v');
  EXPECT_EQ(d.Encryption(0), nullptr);
  // The block bytes read back through the stream.
  d.Volumes().position = d.FirstBlock(0).offset;
  char five[5];
  uint32_t got = 0;
  ASSERT_TRUE(d.Volumes().Read(five, 5, got));
  EXPECT_EQ(std::string(five, 5), "alpha");
  std::vector<uint8_t> out;
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::Ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), "alpha");
  // Only indices 0 to 3 exist; a larger one is answered with NotFound.
  EXPECT_EQ(d.ExtractToBuffer(9, out), ExtractResult::NotFound);
  d.Close();
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.ItemCount(), 0u);
}

TEST(EggReader, VolumeSetsJoinTheirDataAcrossVolumes) {
  const std::string dir = testenv::MakeTempDir("eggvol");
  const Bytes stream = Stream();
  const std::vector<Bytes> volumes = EggVolumes(stream, 600);
  // Upper-case names: on a case-sensitive file system the siblings of S.VOL2.EGG are found only if
  // the case of the given name is kept.
  for (size_t i = 0; i < volumes.size(); ++i) Written(dir, volumes[i], "S.VOL" + std::to_string(i + 1) + ".EGG");
  EggDecoder d;
  ASSERT_EQ(d.Open(W(dir + "/S.VOL2.EGG")), ExtractResult::Ok);
  EXPECT_EQ(d.Volumes().VolumeCount(), volumes.size());
  // The headers that later volumes carry are not part of the total, so it equals the length of the
  // stream before it was cut.
  EXPECT_EQ(d.Volumes().Total(), stream.size());
  // Volume(1) is the second volume, counted from zero. Its first 33 bytes are skipped; otherwise
  // they would sit in the middle of b.bin's data.
  EXPECT_EQ(d.Volumes().Volume(1).headerSkip, 14u + 15u + 4u);
  // The first block of b.bin starts in volume 1 and ends in volume 2: one read joins it.
  const auto& block = d.FirstBlock(1);
  // These two checks guard the premise of the read below: if the fixture changed and the block
  // fitted into one volume, the test would pass without joining anything.
  ASSERT_LT(block.offset, 600u);
  ASSERT_GT(block.offset + block.compressedSize, 600u);
  std::string data(block.compressedSize, '\0');
  d.Volumes().position = block.offset;
  uint32_t got = 0;
  ASSERT_TRUE(d.Volumes().Read(data.data(), static_cast<uint32_t>(data.size()), got));
  EXPECT_TRUE(data == Pattern(1000, 'b'));
  // Past the end: the read fails and the position moves by what was read.
  d.Volumes().position = stream.size() - 3;
  char four[4];
  EXPECT_FALSE(d.Volumes().Read(four, 4, got));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(d.Volumes().position, stream.size());

  // Without volume 1 the given file is read alone; a name with no digits is a single file.
  Written(dir, volumes[0], "lone.vol2.egg");
  // The copied 600 bytes end inside b.bin's first block, yet Open still answers Ok.
  EggDecoder lone;
  ASSERT_EQ(lone.Open(W(dir + "/lone.vol2.egg")), ExtractResult::Ok);
  EXPECT_EQ(lone.Volumes().VolumeCount(), 1u);
  // Digits must fill the whole space between ".vol" and ".egg": none or "2a" is refused, "12" is
  // accepted, in either case of letters.
  EXPECT_FALSE(VrellZip::EggVolumeSet::IsVolumePath(L"x.vol.egg"));
  EXPECT_FALSE(VrellZip::EggVolumeSet::IsVolumePath(L"x.vol2a.egg"));
  EXPECT_TRUE(VrellZip::EggVolumeSet::IsVolumePath(L"x.VOL12.EGG"));
  // The unified decoder opens a later volume through its first.
  VrellZip::UnifiedDecoder u;
  ASSERT_EQ(u.Open(VrellZip::FirstVolumePath(W(dir + "/S.VOL3.EGG"))), ExtractResult::Ok);
  EXPECT_EQ(u.Kind(), VrellZip::FormatKind::Egg);
  EXPECT_EQ(u.CurrentReader()->ItemCount(), 4u);
  // Only index 0 is taken, because b.bin would fail to decode.
  EXPECT_EQ(u.ExtractIndices({0}, W(dir + "/out"), L""), ExtractResult::Ok);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/out/a.txt"));
}

TEST(EggReader, DamagedAndHostileRecords) {
  const std::string dir = testenv::MakeTempDir("eggbad");
  const Bytes first = EggStoredEntry(1, "first.txt", "one");
  struct Case {
    const char* what;
    Bytes bytes;
    size_t listed;  // 0: BadArchive
  };
  // Parsing keeps what it read before the damage: after "JUNK" the entry "x" is not listed, so one
  // remains. An entry without a usable name is dropped, but a later valid name record saves it.
  // The empty encryption record must stay last, since the end of this test takes it through
  // cases.back().
  const std::vector<Case> cases = {
      {"bare header", EggHeader(), 0},
      {"short header", EggHeader().substr(0, 10), 0},
      {"wrong magic", "EGGB" + EggHeader().substr(4) + first, 0},
      {"unknown signature after an entry", EggHeader() + first + "JUNK" + EggStoredEntry(2, "x", "y"), 1},
      {"skip past the end", EggHeader() + first + EggFileHeader(2, 1) + EggName("x") + EggRecord(kEggComment, "") +
                                Bytes("\x13\x0C\xB5\x02\0\0\1\0\0\0\xFF\xFF\0\0\0\0\0\0", 18), 2},
      {"name of 0x8000 bytes", EggHeader() + first + EggFileHeader(2, 1) + EggName(Bytes(0x8000, 'n')), 1},
      {"a later name record", EggHeader() + first + EggFileHeader(2, 1) + EggName(Bytes(0x8000, 'n')) + EggName("ok"), 2},
      {"entry without a name", EggHeader() + EggFileHeader(1, 1) + EggEndOfGroup() + first, 1},
      {"empty encryption record", EggHeader() + first + EggFileHeader(2, 1) + EggName("e") + EggRecord(kEggEncryption, ""), 2},
  };
  for (const auto& c : cases) {
    EggDecoder d;
    const ExtractResult r = d.Open(W(Written(dir, c.bytes, "c.egg")));
    if (c.listed == 0) {
      EXPECT_EQ(r, ExtractResult::BadArchive) << c.what;
      EXPECT_FALSE(d.IsOpen()) << c.what;
      // Nothing is listed after BadArchive, so the Items()[0] checks below must not run.
      continue;
    }
    ASSERT_EQ(r, ExtractResult::Ok) << c.what;
    EXPECT_EQ(d.ItemCount(), c.listed) << c.what;
    EXPECT_EQ(d.Items()[0].path, L"first.txt") << c.what;
    // Indices are given to listed entries only: where a nameless entry comes first, first.txt
    // still gets index 0.
    EXPECT_EQ(d.Items()[0].index, 0u);
  }
  EggDecoder e;
  ASSERT_EQ(e.Open(W(Written(dir, cases.back().bytes, "e.egg"))), ExtractResult::Ok);
  // The entry counts as encrypted although its record is empty and Encryption() returns null, so
  // one answer does not imply the other.
  EXPECT_TRUE(e.Items()[1].isEncrypted);
  EXPECT_EQ(e.Encryption(1), nullptr);
  EXPECT_EQ(e.Open(W(dir + "/missing.egg")), ExtractResult::NotFound);
}

TEST(EggReader, SolidArchivesListTheFileLengths) {
  const std::string dir = testenv::MakeTempDir("eggsolid");
  // Both file headers come before a single block of 7 bytes, the 3 of "a" followed by the 4 of
  // "b". Sizes therefore come from the headers here, unlike in Stream().
  const Bytes bytes = EggHeader() + EggRecord(kEggSolid, "") + EggEndOfGroup() + EggFileHeader(1, 3) + EggName("a") +
                      EggEndOfGroup() + EggFileHeader(2, 4) + EggName("b") + EggEndOfGroup() +
                      EggBlock(1, 7, "packed!", 0x44444444);
  EggDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, bytes, "s.egg"))), ExtractResult::Ok);
  EXPECT_FALSE(d.IsSolid());
  EXPECT_TRUE(d.Solid());
  ASSERT_EQ(d.ItemCount(), 2u);
  EXPECT_EQ(d.Items()[0].size, 3u);
  EXPECT_EQ(d.Items()[1].size, 4u);
  // The block's CRC covers both files together, so none is reported for the single entry.
  EXPECT_EQ(d.Items()[1].crc32, 0u);
  EXPECT_EQ(d.Items()[1].packedSize, 7u);
  EXPECT_EQ(d.SolidBlock().uncompressedSize, 7u);
}
