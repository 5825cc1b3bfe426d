// The central-directory reader over archives made by the usual tools, by hand
// (legacy names, extras, comments) and damaged on purpose.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/readers/zip_items.h"
#include "archive/readers/zip_listing_decoder.h"
#include "archive/readers/zip_reader.h"
#include "tests/archive/shell.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"

using namespace VrellZip;
using namespace ziptest;

namespace {

struct Listing {
  bool ok = false;
  ZipReadProblem problem = ZipReadProblem::None;
  std::vector<ZipReaderEntry> entries;
};

// Copies the results out, so they outlive the reader, and keeps the problem and any entries after
// a failed open too. A codePage of -1 leaves the choice of encoding to the reader; a value such as
// 1251 forces it.
Listing List(const std::string& path, int codePage = -1) {
  ZipReader reader;
  reader.codePage = codePage;
  Listing out;
  out.ok = reader.Open(PathFromOs(path));
  out.problem = reader.problem;
  out.entries = reader.entries;
  return out;
}

// Keeps the directory's order, so tests on tool-made archives sort the result before comparing.
std::vector<std::wstring> Names(const Listing& l) {
  std::vector<std::wstring> names;
  for (const auto& e : l.entries) names.push_back(e.name);
  return names;
}

std::string Write(const std::string& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = dir + "/" + name;
  WriteFile(path, bytes);
  return path;
}

// Overwrites four bytes in place, low byte first: 0x7FFFFFF0 becomes F0 FF FF 7F. The string never
// grows, so at + 4 must lie within it.
void Patch32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void Patch64(Bytes& b, size_t at, uint64_t v) {
  Patch32(b, at, uint32_t(v));
  Patch32(b, at + 4, uint32_t(v >> 32));
}

std::vector<Entry> TwoEntries() {
  Entry a;
  a.name = "a.txt";
  Entry b;
  b.name = "dir/b.txt";
  return {a, b};
}

}  // namespace

// Each case damages one part of a small archive and states the result, the problem and the number
// of entries expected. In the end record the total count is at +10, the directory size at +12 and
// its offset at +16; the patches below rely on these positions.
TEST(ZipReader, DamagedArchivesFailCleanly) {
  const std::string dir = testenv::MakeTempDir("damaged");
  const Layout good = Build(TwoEntries());

  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    ZipReadProblem problem;
    size_t entries;
  };
  std::vector<Case> cases;
  // One byte short of the smallest end record, which takes 22 bytes; the next case is exactly that
  // record, with a count of 0.
  cases.push_back({"21.zip", Bytes(21, '\0'), false, ZipReadProblem::TooSmall, 0});
  cases.push_back({"22.zip", EndRecord(0, 0, 0), false, ZipReadProblem::NoEntries, 0});
  cases.push_back({"noend.zip", Bytes(1000, 'z'), false, ZipReadProblem::NoEndRecord, 0});
  {
    Bytes b = good.bytes;
    Patch32(b, good.endOffset + 16, 0x7FFFFFF0);  // directory offset past the end
    cases.push_back({"beyond.zip", b, false, ZipReadProblem::DirectoryBeyondFile, 0});
  }
  {
    // A second end record inside the comment is later in the file and wins.
    Layout l = Build(TwoEntries(), EndRecord(2, uint32_t(good.dirSize), 0x7FFFFFF0));
    cases.push_back({"twoends-bad.zip", l.bytes, false, ZipReadProblem::DirectoryBeyondFile, 0});
    // A comment follows the directory and does not move it, so the offset taken from the archive
    // without a comment still holds here.
    Layout same = Build(TwoEntries(), EndRecord(2, uint32_t(good.dirSize), uint32_t(good.dirOffset)));
    cases.push_back({"twoends-same.zip", same.bytes, true, ZipReadProblem::None, 2});
  }
  {
    // A locator with a wrong signature keeps the escaped 32-bit values.
    Layout l = Build(TwoEntries(), {}, /*zip64=*/true);
    // The 20-byte locator ends where the end record starts, so this is its first byte. Without it
    // the offset stays 0xFFFFFFFF, far past the end of the file.
    l.bytes[l.endOffset - 20] = 'X';
    cases.push_back({"badlocator.zip", l.bytes, false, ZipReadProblem::DirectoryBeyondFile, 0});
  }
  {
    // A ZIP64 end record with a wrong signature leaves usable 32-bit values.
    Layout l = Build(TwoEntries(), {}, /*zip64=*/true);
    const size_t record = l.endOffset - 20 - 56;
    l.bytes[record + 3] = 0x09;
    // Only size and offset are made usable. The count keeps its escape value 0xFFFF, yet two
    // entries are expected, so the listing must not depend on the count.
    Patch32(l.bytes, l.endOffset + 12, uint32_t(l.dirSize));
    Patch32(l.bytes, l.endOffset + 16, uint32_t(l.dirOffset));
    cases.push_back({"badzip64record.zip", l.bytes, true, ZipReadProblem::None, 2});
  }
  {
    // Forged ZIP64 size and count: bounded by the bytes that exist.
    Layout l = Build(TwoEntries(), {}, /*zip64=*/true);
    const size_t record = l.endOffset - 20 - 56;
    // In the ZIP64 record, +32 is the total count and +40 the directory size. The offset at +48
    // stays right, so the walk still starts at the first record.
    Patch64(l.bytes, record + 32, 0x4000000000000000ull);
    Patch64(l.bytes, record + 40, 0x0000FFFFFFFFFFFFull);
    cases.push_back({"forged64.zip", l.bytes, true, ZipReadProblem::None, 2});
  }
  {
    // A directory recorded larger than the file lists what is there.
    Bytes b = good.bytes;
    Patch32(b, good.endOffset + 12, 0xFFFFFFF0);
    // These four bytes cover the total count and the low half of the size patched just before. The
    // count becomes 0xFFF0 and the size 0xFFFF0000, still far larger than the file, so the order
    // of the two patches matters.
    Patch32(b, good.endOffset + 10, 0xFFF0);
    cases.push_back({"longdir.zip", b, true, ZipReadProblem::None, 2});
  }
  {
    // A name running past the directory ends the walk; what came before stays.
    std::vector<Entry> entries = TwoEntries();
    Layout l = Build(entries);
    // The two records take 46 + 5 and 46 + 9 bytes, 106 in all. With 103 recorded, the second name
    // loses its last three bytes, and only a.txt is listed.
    Patch32(l.bytes, l.endOffset + 12, uint32_t(l.dirSize - 3));
    cases.push_back({"namepast.zip", l.bytes, true, ZipReadProblem::None, 1});
  }
  {
    Layout l = Build(TwoEntries());
    Bytes b = l.bytes;
    // The walk stops at the first bad signature, so the intact second record is not listed either.
    b[l.dirOffset] = 'Q';  // the first record is not one
    cases.push_back({"norecord.zip", b, false, ZipReadProblem::NoEntries, 0});
  }
  for (const Case& c : cases) {
    const Listing l = List(Write(dir, c.name, c.bytes));
    EXPECT_EQ(l.ok, c.ok) << c.name;
    EXPECT_EQ(l.problem, c.problem) << c.name;
    EXPECT_EQ(l.entries.size(), c.entries) << c.name;
  }
  EXPECT_FALSE(List(dir + "/missing.zip").ok);
  EXPECT_EQ(List(dir + "/missing.zip").problem, ZipReadProblem::CannotOpen);
  EXPECT_NE(std::wstring(ZipReadProblemText(ZipReadProblem::DirectoryBeyondFile)), L"");
}

TEST(ZipReader, ExtraFields) {
  const std::string dir = testenv::MakeTempDir("extras");
  std::vector<Entry> entries(4);
  entries[0].name = "big.bin";
  entries[0].sizeOverride = 0xFFFFFFFF;
  {
    Bytes z;
    // The order is fixed, uncompressed before compressed. Both directory sizes hold 0xFFFFFFFF,
    // which sends the reader to these values.
    Put64(z, 0x123456789ull);  // uncompressed
    Put64(z, 0x23456789Aull);  // compressed
    entries[0].extra = ExtraField(0x0001, z);
  }
  entries[1].name = "aes.jpg";
  entries[1].method = 99;
  entries[1].flags = 1;
  // The explicit length keeps the zero bytes, at the first of which a plain literal would end. The
  // literal is split because \x00 would otherwise take in the A and E as hex digits. The fifth
  // byte is the strength, 3, and the last two are the real method, 8.
  entries[1].extra = ExtraField(0x9901, Bytes("\x02\x00" "AE\x03\x08\x00", 7));
  entries[2].name = "\xC7\xD1.txt";  // legacy bytes, replaced by the Unicode path
  // The unknown field comes first, so the reader has to step over it by its length to reach the
  // Unicode path.
  entries[2].extra = ExtraField(0xCAFE, "zz") + UnicodePathExtra("\xED\x95\x9C\xEA\xB8\x80.txt");
  entries[3].name = "last.bin";
  entries[3].sizeOverride = 0xFFFFFFFF;
  {
    Bytes z;
    Put64(z, 5);
    entries[3].extra = ExtraField(0x0001, z);
    // The 64-bit size of 5 must then not be used, and the entry keeps 0xFFFFFFFF. It is the last
    // entry, so no other record's position depends on the false length.
    entries[3].extraLengthOverride = 500;  // runs past the directory: extras ignored
  }
  const Listing l = List(Write(dir, "extras.zip", Build(entries).bytes));
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.entries.size(), 4u);
  EXPECT_EQ(l.entries[0].uncompressedSize, 0x123456789ull);
  EXPECT_EQ(l.entries[0].compressedSize, 0x23456789Aull);
  EXPECT_EQ(l.entries[1].method, 99);
  EXPECT_EQ(l.entries[1].aesStrength, 3);
  EXPECT_EQ(l.entries[1].aesMethod, 8);
  EXPECT_TRUE(l.entries[1].encrypted);
  EXPECT_EQ(l.entries[2].name, L"\uD55C\uAE00.txt");
  EXPECT_EQ(l.entries[3].name, L"last.bin");
  EXPECT_EQ(l.entries[3].uncompressedSize, 0xFFFFFFFFull);
}

TEST(ZipReader, LegacyNames) {
  const std::string dir = testenv::MakeTempDir("legacy");
  // The flags stay 0, so no name is marked as UTF-8 and the reader has to work out the encoding.
  auto entriesOf = [](std::vector<Bytes> names, uint8_t host) {
    std::vector<Entry> out;
    for (auto& n : names) {
      Entry e;
      e.name = n;
      e.hostSystem = host;
      out.push_back(e);
    }
    return out;
  };
  // The first name is U+D55C U+AE00 in code page 949.
  const Bytes hangul = "\xC7\xD1\xB1\xDB", photo = "\xBB\xE7\xC1\xF8";
  // Kana names: kanji alone decode as plausibly in GBK, and the score then prefers it.
  const Bytes test = "\x83\x65\x83\x58\x83\x67", data = "\x83\x66\x81\x5B\x83\x5E";
  // The last two cases expect the same bytes read as UTF-8, once for host system 3 (Unix) and once
  // because a __MACOSX entry is present. In C7 D1 B1 DB, C7 lacks its second byte, D1 B1 is U+0471
  // and DB is cut off, which gives U+FFFD U+0471 U+FFFD.
  struct Case {
    const char* file;
    std::vector<Entry> entries;
    int codePage;
    std::vector<std::wstring> names;
  } cases[] = {
      {"cp949.zip", entriesOf({hangul + "\\", hangul + "\\" + photo + ".jpg", "plain.txt"}, 0), -1,
       {L"\uD55C\uAE00\\", L"\uD55C\uAE00\\\uC0AC\uC9C4.jpg", L"plain.txt"}},
      {"sjis.zip", entriesOf({test + "/", test + "/" + data + ".png"}, 0), -1,
       {L"\u30C6\u30B9\u30C8/", L"\u30C6\u30B9\u30C8/\u30C7\u30FC\u30BF.png"}},
      {"forced.zip", entriesOf({"\xCF\xF0\xE8\xE2\xE5\xF2"}, 0), 1251, {L"\u041F\u0440\u0438\u0432\u0435\u0442"}},
      {"unix.zip", entriesOf({hangul}, 3), -1, {L"\uFFFD\u0471\uFFFD"}},
      {"mac.zip", entriesOf({hangul, "__MACOSX/._x"}, 0), -1, {L"\uFFFD\u0471\uFFFD", L"__MACOSX/._x"}},
  };
  for (const Case& c : cases) {
    const Listing l = List(Write(dir, c.file, Build(c.entries).bytes), c.codePage);
    ASSERT_TRUE(l.ok) << c.file;
    EXPECT_EQ(Names(l), c.names) << c.file;
  }
  // Reads the file the loop above left in the folder. The second name has a backslash inside but
  // not at its end, so it is no folder.
  const Listing cp = List(dir + "/cp949.zip");
  EXPECT_TRUE(cp.entries[0].isDirectory);  // a trailing backslash
  EXPECT_FALSE(cp.entries[1].isDirectory);
}

TEST(ZipReader, Comments) {
  const std::string dir = testenv::MakeTempDir("comments");
  // 65535 is the most the 16-bit length can hold, so the end record starts at most 22 + 65535 =
  // 65557 bytes before the end of the file. Two more bytes push it out of that range.
  const Bytes longest(65535, 'c');
  const Layout l = Build(TwoEntries(), longest);
  EXPECT_EQ(List(Write(dir, "long.zip", l.bytes)).entries.size(), 2u);
  // Bytes after the longest possible comment are never searched.
  EXPECT_EQ(List(Write(dir, "garbage.zip", l.bytes + "gg")).problem, ZipReadProblem::NoEndRecord);
  EXPECT_EQ(List(Write(dir, "short.zip", Build(TwoEntries(), "hello").bytes)).entries.size(), 2u);
}

TEST(ZipReader, ToolMadeArchives) {
  const std::string dir = testenv::MakeTempDir("tools");
  const std::string src = dir + "/src";
  std::filesystem::create_directories(src + "/photos/\xED\x95\x9C\xEA\xB8\x80");
  WriteFile(src + "/photos/a.txt", Bytes(5000, 'a'));
  WriteFile(src + "/photos/\xED\x95\x9C\xEA\xB8\x80/b.txt", "bbbb");
  const std::string q = Quote(dir);
  ASSERT_EQ(RunQuiet("cd " + q + "/src && zip -qr " + q + "/plain.zip photos"), 0);
  // -fz forces ZIP64 records, so they are covered without a huge archive.
  ASSERT_EQ(RunQuiet("cd " + q + "/src && zip -qr -fz " + q + "/z64.zip photos"), 0);
  ASSERT_EQ(RunQuiet("cd " + q + "/src && zip -qr -P secret " + q + "/crypt.zip photos"), 0);
  ASSERT_EQ(RunQuiet("cd " + q + "/src && 7z a -tzip -mem=AES256 -psecret " + q + "/aes.zip photos"), 0);

  // In sorted order, as the tool decides the order in the archive.
  const std::vector<std::wstring> expected = {L"photos/", L"photos/a.txt", L"photos/\uD55C\uAE00/",
                                              L"photos/\uD55C\uAE00/b.txt"};
  for (const char* name : {"plain.zip", "z64.zip", "crypt.zip"}) {
    const Listing l = List(dir + "/" + name);
    ASSERT_TRUE(l.ok) << name;
    auto names = Names(l);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << name;
  }
  // Folders have no data to encrypt, so only the files carry the flag.
  for (const auto& e : List(dir + "/crypt.zip").entries) EXPECT_EQ(e.encrypted, !e.isDirectory);

  ZipListingDecoder aes;
  ASSERT_EQ(aes.Open(PathFromOs(dir + "/aes.zip")), ExtractResult::Ok);
  EXPECT_TRUE(aes.IsEncrypted());
  // Without this flag the loop would also pass if the entry were missing.
  bool sawAesText = false;
  for (const auto& item : aes.Items()) {
    EXPECT_EQ(item.path, item.rawPath);
    EXPECT_EQ(item.creationTime, 0u);
    EXPECT_NE(item.modificationTime, 0u);
    if (item.path == L"photos/a.txt") {
      EXPECT_EQ(item.method, L"Deflate AES-256");
      EXPECT_EQ(item.size, 5000u);
      sawAesText = true;
    }
  }
  EXPECT_TRUE(sawAesText);
  std::vector<uint8_t> out;
  EXPECT_EQ(aes.ExtractToBuffer(0, out), ExtractResult::Unsupported);  // extraction is 7-Zip's
  // The item count is the first index out of range, and it must be told apart from a valid entry
  // that cannot be extracted here.
  EXPECT_EQ(aes.ExtractToBuffer(uint32_t(aes.ItemCount()), out), ExtractResult::NotFound);
  aes.Close();
  EXPECT_EQ(aes.ItemCount(), 0u);
  EXPECT_FALSE(aes.IsOpen());
}

TEST(ZipReader, SplitSets) {
  const std::string dir = testenv::MakeTempDir("split");
  const std::string q = Quote(dir);
  // Random data does not shrink, so the number of parts is predictable: 300000 bytes make five
  // parts of 64 KiB, and three of 100 KiB.
  ASSERT_EQ(RunQuiet("mkdir -p " + q + "/src/d && head -c 300000 /dev/urandom > " + q + "/src/d/big.bin && echo hi > " +
                q + "/src/d/small.txt"),
            0);
  // Info-ZIP: x.z01, x.z02, ... then x.zip; 7-Zip: x.zip.001, x.zip.002, ...
  ASSERT_EQ(RunQuiet("cd " + q + "/src && zip -q -s 64k -r -0 " + q + "/zs.zip d"), 0);
  ASSERT_EQ(RunQuiet("cd " + q + "/src && 7z a -tzip -v100k " + q + "/num.zip d"), 0);
  // Makes sure the tools really split the archives; a single file would prove nothing about
  // joining parts.
  ASSERT_TRUE(std::filesystem::exists(dir + "/zs.z03"));
  ASSERT_TRUE(std::filesystem::exists(dir + "/num.zip.003"));

  auto sorted = [](Listing l) {
    auto n = Names(l);
    std::sort(n.begin(), n.end());
    return n;
  };
  const std::vector<std::wstring> expected = {L"d/", L"d/big.bin", L"d/small.txt"};
  const Listing zs = List(dir + "/zs.zip");
  ASSERT_TRUE(zs.ok);
  EXPECT_EQ(sorted(zs), expected);
  // Opening a middle part must list the whole set as well, although the directory lies in the last
  // one.
  for (const char* part : {"num.zip.001", "num.zip.002"}) {
    const Listing l = List(dir + "/" + part);
    ASSERT_TRUE(l.ok) << part;
    EXPECT_EQ(sorted(l), expected) << part;
  }
  // x.zip alone is one file even with a numeric neighbour.
  const Layout single = Build(TwoEntries());
  WriteFile(dir + "/one.zip", single.bytes);
  WriteFile(dir + "/one.001", "unrelated");
  EXPECT_EQ(List(dir + "/one.zip").entries.size(), 2u);
}

TEST(ZipReader, MoreThan65535Entries) {
  const std::string dir = testenv::MakeTempDir("many");
  const std::string path = dir + "/many.zip";
  // 70000 entries exceed the 16-bit count, so Python's zipfile adds a ZIP64 end record. The files
  // are empty to keep the archive small.
  ASSERT_EQ(RunQuiet("python3 -c " + Quote("import zipfile,sys\n"
                                      "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                      "  [z.writestr('e/%06d.txt' % i, '') for i in range(70000)]\n") +
                " " + Quote(path)),
            0);
  const Listing l = List(path);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.entries.size(), 70000u);
  EXPECT_EQ(l.entries[0].name, L"e/000000.txt");
  EXPECT_EQ(l.entries[69999].name, L"e/069999.txt");
}

TEST(ZipItems, DosTimesBecomeUtcFileTimes) {
  // 2025-01-01 12:00:00 local time.
  const uint16_t date = (45 << 9) | (1 << 5) | 1, time = 12 << 11;
  EXPECT_EQ(DosDateTimeToUtcFileTime(date, time, 0), 133802064000000000ull);
  // The last argument is the zone's offset east of UTC in seconds, so noon at +9 hours is 03:00
  // UTC. File times count units of 100 ns, hence the factor 10000000.
  EXPECT_EQ(DosDateTimeToUtcFileTime(date, time, 9 * 3600), 133802064000000000ull - 9ull * 3600 * 10000000);
  // DOS seconds count in twos: 29 means 58, so the time is 23:59:58, which is 11:59:58 after noon.
  EXPECT_EQ(DosDateTimeToUtcFileTime(date, (23 << 11) | (59 << 5) | 29, 0) - 133802064000000000ull,
            (11ull * 3600 + 59 * 60 + 58) * 10000000);
  EXPECT_EQ(DosDateTimeToUtcFileTime(0, 0, 0), 0u);              // day and month 0
  EXPECT_EQ(DosDateTimeToUtcFileTime(date, 24 << 11, 0), 0u);    // hour 24
  EXPECT_EQ(DosDateTimeToUtcFileTime((45 << 9) | (13 << 5) | 1, 0, 0), 0u);  // month 13

  ZipReaderEntry e;
  e.name = L"a/";
  // Method 99 only marks AES. The label comes from the real method, 8 for Deflate, and the
  // strength, where 1 means 128 bits.
  e.method = 99;
  e.aesMethod = 8;
  e.aesStrength = 1;
  e.dosDate = date;
  e.dosTime = time;
  e.isDirectory = true;
  const DecoderItem item = ZipEntryToItem(std::move(e), 7, 0);
  EXPECT_EQ(item.path, L"a/");
  EXPECT_EQ(item.rawPath, L"a/");
  EXPECT_EQ(item.index, 7u);
  EXPECT_EQ(item.method, L"Deflate AES-128");
  EXPECT_EQ(item.modificationTime, 133802064000000000ull);
  EXPECT_TRUE(item.isDirectory);
}
