// EGG extraction on hostile and damaged input: claimed sizes that are never allocated,
// encrypted solid streams refused before anything is decoded, failed entries that leave
// the file already at their target as it was, and the blocks each path refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/readers/egg_codecs.h"
#include "archive/readers/egg_decoder.h"
#include "archive/readers/egg_volume_set.h"
#include "tests/archive/egg_fixtures.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"

using namespace readertest;
using VrellZip::EggDecoder;
using VrellZip::ExtractResult;

namespace {

namespace fs = std::filesystem;

using vzltest::W;
using ziptest::ReadFile;
using ziptest::WriteInto;

Bytes Text(size_t n) {
  Bytes s;
  for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 7919 % 1000) + "\n";
  s.resize(n);
  return s;
}

// One entry whose single block is given raw.
Bytes OneBlock(const Bytes& name, uint8_t method, uint32_t unpacked, const Bytes& packed, uint32_t crc) {
  // The unpacked size goes into both the file header and the block header. Neither it nor crc is
  // worked out from packed here, so a caller can make them contradict the data.
  return EggHeader() + EggEndOfGroup() + EggFileHeader(1, unpacked) + EggName(name) +
         EggWindowsInfo(133000000000000000ull, 0x20) + EggEndOfGroup() + EggBlock(method, unpacked, packed, crc);
}

// Every name in a folder (staged leftovers show up here).
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path().lexically_relative(dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(EggFaults, MemoryOutputGrowsWithTheDataNotWithTheClaim) {
  const Bytes data = Text(3000);
  for (uint8_t m = 1; m <= 4; ++m) {
    const Bytes packed = EggCompress(m, data);
    std::vector<uint8_t> out;
    // The stream holds 3000 bytes and the expected size is 4294967295, so decoding runs out of
    // input; the call has to report that and leave no partial output behind.
    EXPECT_FALSE(VrellZip::EggDecompressBuffer(m, reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), out,
                                               0xFFFFFFFFull))
        << int(m);
    EXPECT_TRUE(out.empty());
    EXPECT_LT(out.capacity(), 64u << 20) << int(m);  // never sized to the 4 GiB claim
    // Swapping with a temporary gives the memory back, which clear() would not do; the capacity
    // check below then measures the second call alone.
    std::vector<uint8_t>().swap(out);
    ASSERT_TRUE(VrellZip::EggDecompressBuffer(m, reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), out,
                                              data.size()));
    EXPECT_TRUE(Bytes(out.begin(), out.end()) == data);
    EXPECT_EQ(out.capacity(), data.size()) << int(m);  // grown, never past the expected size
  }
  // Through the reader: a few bytes claiming 4 GiB - 1, and two such blocks (over 4 GiB).
  const std::string dir = testenv::MakeTempDir("egggrow");
  // The stream yields 3 bytes against a claim of 4294967295. The CRC of 0 is wrong as well, but
  // the missing data has to be what is reported.
  const Bytes small = RawDeflate("abc");
  EggDecoder d;
  ASSERT_EQ(d.Open(W(WriteInto(dir, "g.egg", OneBlock("g", 1, 0xFFFFFFFFu, small, 0)))), ExtractResult::Ok);
  std::vector<uint8_t> out;
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::DataError);
  // The file header gives a length of 0 while the two blocks claim 2 * 4294967295 = 8589934590
  // bytes, so the large item size tested below has to come from the blocks.
  const Bytes two = EggHeader() + EggFileHeader(1, 0) + EggName("big") + EggEndOfGroup() +
                    EggBlock(1, 0xFFFFFFFFu, small, 0) + EggBlock(1, 0xFFFFFFFFu, small, 0);
  ASSERT_EQ(d.Open(W(WriteInto(dir, "two.egg", two))), ExtractResult::Ok);
  EXPECT_GT(d.Items()[0].size, VrellZip::kMaxBufferedEntry);
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::DataError);
}

TEST(EggFaults, EncryptedSolidEntriesAreRefusedBeforeDecoding) {
  const std::string dir = testenv::MakeTempDir("eggencsolid");
  const std::vector<EggSolidFile> files = {{"a.txt", Text(500)}, {"b.txt", Text(900)}};
  EggDecoder d;
  // The fixture adds encryption records made with the password "pw" but leaves the solid block
  // itself as plain deflate with a correct CRC. A reader that went on to decode would succeed, so
  // Unsupported shows that it stopped earlier.
  ASSERT_EQ(d.Open(W(WriteInto(dir, "s.egg", EggSolidArchive(files, 1, true)))), ExtractResult::Ok);
  std::vector<uint8_t> out;
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::PasswordRequired);
  // The record carries two bytes derived from the password, which is enough to tell this wrong one
  // without touching the block.
  d.SetPassword(L"wrong");
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::WrongPassword);
  d.SetPassword(L"pw");
  EXPECT_EQ(d.ExtractToBuffer(1, out), ExtractResult::Unsupported);
  EXPECT_EQ(d.ExtractToFile(1, W(dir + "/one.txt")), ExtractResult::Unsupported);
  EXPECT_EQ(d.ExtractAll(W(dir + "/all")), ExtractResult::Unsupported);
  EXPECT_EQ(d.ExtractIndices({0}, W(dir + "/some"), L""), ExtractResult::Unsupported);
  EXPECT_FALSE(fs::exists(dir + "/one.txt"));
  EXPECT_FALSE(fs::exists(dir + "/all/a.txt"));
}

TEST(EggFaults, AFailedEntryLeavesTheFileAtItsTargetAsItWas) {
  const std::string dir = testenv::MakeTempDir("eggstaged");
  const Bytes good = Text(4000), bad = Text(70000);
  EggEntrySpec first;
  first.name = "good.txt";
  first.pieces = {good};
  EggEntrySpec second;
  second.name = "bad.txt";
  second.pieces = {bad};
  Bytes archive = EggArchive({first, second});
  // bad.txt is the last entry, so counting back from the end of the archive damages it and leaves
  // good.txt intact.
  archive[archive.size() - 100] ^= 0x40;  // inside bad.txt's deflate data
  struct Case {
    const char* what;
    std::vector<Bytes> files;  // one: a single file; more: a volume set
  };
  const std::vector<Bytes> volumes = EggVolumes(archive, archive.size() / 3);
  ASSERT_GE(volumes.size(), 2u);
  for (const Case& c : {Case{"parallel", {archive}}, Case{"sequential", volumes}}) {
    const std::string sub = testenv::MakeTempDir(c.what);
    std::string path = WriteInto(sub, "a.egg", c.files[0]);
    if (c.files.size() > 1) {
      // path ends up at the last volume, so Open is given that one and has to find the rest of the
      // set from it.
      for (size_t i = 0; i < c.files.size(); ++i) path = WriteInto(sub, "a.vol" + std::to_string(i + 1) + ".egg", c.files[i]);
    }
    const std::string out = sub + "/out";
    fs::create_directories(out);
    ziptest::WriteFile(out + "/bad.txt", "keep me");
    EggDecoder d;
    ASSERT_EQ(d.Open(W(path)), ExtractResult::Ok);
    const ExtractResult r = d.ExtractAll(W(out));
    // A flipped bit can make the deflate stream invalid or let it decode to other bytes, which the
    // CRC then shows; either result is right here.
    EXPECT_TRUE(r == ExtractResult::DataError || r == ExtractResult::CrcError) << c.what;
    EXPECT_TRUE(ReadFile(out + "/bad.txt") == "keep me") << c.what;
    EXPECT_TRUE(ReadFile(out + "/good.txt") == good) << c.what;
    // A temporary file left beside the targets would add a name to this list.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"bad.txt", "good.txt"})) << c.what;
    const ExtractResult single = d.ExtractToFile(1, W(out + "/bad.txt"));
    EXPECT_TRUE(single == ExtractResult::DataError || single == ExtractResult::CrcError) << c.what;
    EXPECT_TRUE(ReadFile(out + "/bad.txt") == "keep me") << c.what;
  }
  // Solid: the stream breaks inside the second file; the first is written, the second's old
  // file stays.
  const std::vector<EggSolidFile> files = {{"one.txt", Text(3000)}, {"two.txt", Text(200000)}};
  const Bytes all = files[0].data + files[1].data;
  const Bytes packed = RawDeflate(all);
  // The block still claims all 203000 bytes and their CRC but carries half of the packed stream.
  // one.txt takes the first 3000 bytes, which decode before the input ends; two.txt needs the
  // other 200000 and can't be completed.
  Bytes solid = EggHeader() + EggRecord(kEggSolid, "") + EggFileHeader(1, 3000) + EggName("one.txt") +
                EggEndOfGroup() + EggFileHeader(2, 200000) + EggName("two.txt") + EggEndOfGroup() +
                EggBlock(1, static_cast<uint32_t>(all.size()), packed.substr(0, packed.size() / 2), Crc(all));
  const std::string out = dir + "/solid";
  fs::create_directories(out);
  ziptest::WriteFile(out + "/two.txt", "keep me");
  EggDecoder d;
  ASSERT_EQ(d.Open(W(WriteInto(dir, "s.egg", solid))), ExtractResult::Ok);
  EXPECT_NE(d.ExtractAll(W(out)), ExtractResult::Ok);
  EXPECT_TRUE(ReadFile(out + "/two.txt") == "keep me");
  EXPECT_TRUE(ReadFile(out + "/one.txt") == files[0].data);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"one.txt", "two.txt"}));
}

TEST(EggFaults, BlocksEachPathRefuses) {
  const std::string dir = testenv::MakeTempDir("eggbadblocks");
  const Bytes data = Text(5000);
  const Bytes bz = EggCompress(2, data);
  // memory is the result expected from ExtractToBuffer, file the one from ExtractToFile. They
  // differ for method 7, which the buffer path reports as DataError and the file path as
  // Unsupported.
  struct Case {
    const char* what;
    Bytes archive;
    ExtractResult memory;
    ExtractResult file;
  };
  Bytes past = OneBlock("p", 0, 100, Bytes(100, 'x'), 0);
  past.resize(past.size() - 40);  // the block's data runs past the end of the file
  // The two files claim 3 + 10 = 13 bytes and the block decodes to 5. The first slice, bytes 0 to
  // 2, is there; the second starts at byte 3 and finds 2 of its 10 bytes.
  Bytes solidShort = EggHeader() + EggRecord(kEggSolid, "") + EggFileHeader(1, 3) + EggName("a") + EggEndOfGroup() +
                     EggFileHeader(2, 10) + EggName("b") + EggEndOfGroup() + EggBlock(0, 5, "abcde", Crc("abcde"));
  // Each archive opens and fails only when its data is read. The 8 LZMA bytes are fewer than the
  // 9-byte header; the bzip2 stream yields 5000 bytes against a claim of 4999; the stored block
  // packs 6 bytes for a claimed 5, with a CRC that fits the first 5, so the size difference alone
  // has to fail it.
  const std::vector<Case> cases = {
      {"method 7", OneBlock("m7", 7, 4, "abcd", Crc("abcd")), ExtractResult::DataError, ExtractResult::Unsupported},
      {"LZMA of 8 bytes", OneBlock("l", 4, 4, Bytes(8, '\0'), 0), ExtractResult::DataError, ExtractResult::DataError},
      {"bzip2 one byte over", OneBlock("b", 2, static_cast<uint32_t>(data.size() - 1), bz, Crc(data.substr(1))),
       ExtractResult::DataError, ExtractResult::DataError},
      {"stored sizes differ", OneBlock("s", 0, 5, "abcdef", Crc("abcde")), ExtractResult::DataError,
       ExtractResult::DataError},
      {"deflate cut short", OneBlock("d", 1, static_cast<uint32_t>(data.size()), RawDeflate(data).substr(0, 200),
                                     Crc(data)),
       ExtractResult::DataError, ExtractResult::DataError},
      {"data past the set", past, ExtractResult::IoError, ExtractResult::IoError},
      {"stored CRC", OneBlock("c", 0, 4, "abcd", 1234), ExtractResult::CrcError, ExtractResult::CrcError},
  };
  for (const auto& c : cases) {
    EggDecoder d;
    ASSERT_EQ(d.Open(W(WriteInto(dir, "c.egg", c.archive))), ExtractResult::Ok) << c.what;
    std::vector<uint8_t> out;
    EXPECT_EQ(d.ExtractToBuffer(0, out), c.memory) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    EXPECT_EQ(d.ExtractToFile(0, W(dir + "/o.bin")), c.file) << c.what;
    EXPECT_FALSE(fs::exists(dir + "/o.bin")) << c.what;
  }
  // LZMA streams without the end marker end at the expected size, in memory and in files;
  // one byte expected beyond them is missing data.
  const Bytes big = Text(300000);
  const Bytes bare = EggLzma(big, false);
  // The first pass asks for 300000 bytes and succeeds, the second for 300001 and fails although
  // the CRC given fits the real data.
  for (const uint32_t expected : {static_cast<uint32_t>(big.size()), static_cast<uint32_t>(big.size() + 1)}) {
    EggDecoder e;
    ASSERT_EQ(e.Open(W(WriteInto(dir, "bare.egg", OneBlock("l", 4, expected, bare, Crc(big))))), ExtractResult::Ok);
    std::vector<uint8_t> bytes;
    const ExtractResult want = expected == big.size() ? ExtractResult::Ok : ExtractResult::DataError;
    EXPECT_EQ(e.ExtractToBuffer(0, bytes), want) << expected;
    EXPECT_TRUE(Bytes(bytes.begin(), bytes.end()) == (want == ExtractResult::Ok ? big : Bytes()));
    // Both passes write to bare.bin. The second fails and has to leave the first one's file alone,
    // which the comparison after the loop relies on.
    EXPECT_EQ(e.ExtractToFile(0, W(dir + "/bare.bin")), want) << expected;
    EXPECT_EQ(e.ExtractAll(W(dir + "/bare" + std::to_string(expected))), want) << expected;
  }
  EXPECT_TRUE(ReadFile(dir + "/bare.bin") == big);
  // An entry without blocks: empty when its length is 0, damaged otherwise.
  for (const uint64_t length : {0ull, 5ull}) {
    EggDecoder e;
    ASSERT_EQ(e.Open(W(WriteInto(dir, "nob.egg", EggHeader() + EggFileHeader(1, length) + EggName("n") + EggEndOfGroup()))),
              ExtractResult::Ok);
    const std::string target = dir + "/n" + std::to_string(length) + ".bin";
    EXPECT_EQ(e.ExtractToFile(0, W(target)), length == 0 ? ExtractResult::Ok : ExtractResult::DataError);
    EXPECT_EQ(fs::exists(target), length == 0);
  }
  // The bzip2 surplus is never handed on: the output chunk that holds it is not written.
  const std::string bzPath = WriteInto(dir, "bz.egg", OneBlock("b", 2, static_cast<uint32_t>(data.size() - 1), bz, 0));
  EggDecoder d;
  ASSERT_EQ(d.Open(W(bzPath)), ExtractResult::Ok);
  std::vector<uint8_t> written;
  VrellZip::EggMemorySink sink(written, 1 << 20);
  // The call goes past the decoder's own extraction methods, so the read position has to be put at
  // the block's data by hand first.
  d.Volumes().position = d.FirstBlock(0).offset;
  EXPECT_EQ(VrellZip::EggBzip2ToFile(d.Volumes(), bz.size(), data.size() - 1, 0, nullptr, sink),
            ExtractResult::DataError);
  // All 5000 decoded bytes fall into the chunk with the surplus byte, so nothing reaches the sink,
  // not even the 4999 that were expected.
  EXPECT_TRUE(written.empty());
  // A solid slice beyond the decoded stream.
  ASSERT_EQ(d.Open(W(WriteInto(dir, "short.egg", solidShort))), ExtractResult::Ok);
  std::vector<uint8_t> out;
  // The first file succeeds although the block is shorter than the two files together: a slice is
  // judged by its own range.
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::Ok);
  EXPECT_EQ(Bytes(out.begin(), out.end()), "abc");
  EXPECT_EQ(d.ExtractToBuffer(1, out), ExtractResult::DataError);
  EXPECT_NE(d.ExtractAll(W(dir + "/short")), ExtractResult::Ok);
}
