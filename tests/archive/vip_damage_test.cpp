// The library's own container when its bytes were changed after writing: every
// changed byte of the records is refused, damage is told apart from a wrong
// password, and an index that points outside itself is never read past.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "archive/common/text.h"
#include "archive/vip/vip_creator.h"
#include "archive/vip/vip_decoder.h"
#include "tests/support/test_env.h"

namespace {

using namespace VrellZip;

// Writes a good archive, changes chosen bytes at offsets computed from its own records, puts it
// back on disk and checks which result the decoder gives. End and Entries read the archive's
// layout so that the tests can aim at one field; WithoutHash blanks the hash over the archive, so
// that the other checks have to notice a change by themselves. Every attempt uses a new decoder,
// so no state carries over from one damaged file to the next.
void Put(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }
std::string Get(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
std::wstring W(const std::string& s) { return PathFromOs(s); }

// The same seed gives the same text on every platform, as the standard fixes the output of
// mt19937. The last line is cut so that the length is exactly n.
std::string Text(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s;
  while (s.size() < n) s += "line " + std::to_string(g() % 1000) + " of some text\n";
  s.resize(n);
  return s;
}

// Writes the inputs (all files in dir) into dir/name and returns the archive's bytes.
std::string Write(const std::string& dir, const std::vector<std::string>& inputs, const std::string& name,
                  const std::wstring& password = L"") {
  VipCreateSettings s;
  s.outputPath = W(dir + "/" + name);
  s.threads = 1;
  // Small chunks split even short inputs: 10000 bytes become 4096, 4096 and 1808.
  s.chunkSize = 4096;
  s.encrypt = !password.empty();
  s.password = password;
  std::vector<std::wstring> in;
  for (const auto& i : inputs) in.push_back(W(dir + "/" + i));
  VipCreator c;
  EXPECT_TRUE(c.Create(in, s, nullptr));
  return Get(dir + "/" + name);
}

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Expects the end record to be the last bytes of the string, so nothing may be appended before
// this is called.
VipEndRecord End(const std::string& a) { return GetEndRecord(U(a) + a.size() - kVipEndRecordSize); }

// Where an archive keeps one entry: its local record, its name and the data after them.
struct Layout {
  size_t central = 0;
  size_t local = 0;
  VipEntryHeader header;
  size_t data = 0;  // the chunk table, or the salt, or the first chunk
};

// Needs an intact archive, since the walk follows the lengths and offsets it reads. Each central
// record holds its local record's offset at byte 64, and the next one starts after its fixed part
// and its name.
std::vector<Layout> Entries(const std::string& a) {
  std::vector<Layout> out;
  const VipEndRecord end = End(a);
  for (size_t at = end.indexOffset; at < end.indexOffset + end.indexSize;) {
    Layout l;
    l.central = at;
    l.local = GetLe64(U(a) + at + 64);
    l.header = GetEntryHeader(U(a) + l.local);
    l.data = l.local + kVipLocalRecordSize + l.header.nameLength;
    at += kVipCentralRecordSize + GetEntryHeader(U(a) + at).nameLength;
    out.push_back(l);
  }
  return out;
}

// The archive as a writer without the system hash service leaves it.
std::string WithoutHash(std::string a) {
  // The hash is 32 bytes at offset 44 of the end record. All zeros stand for no hash, and the
  // archive still opens and extracts.
  a.replace(a.size() - kVipEndRecordSize + 44, 32, std::string(32, '\0'));
  return a;
}

ExtractResult OpenAndExtractAll(const std::string& path, const std::string& out, const std::wstring& password = L"") {
  VipDecoder d;
  d.SetPassword(password);
  const ExtractResult opened = d.Open(W(path));
  if (opened != ExtractResult::Ok) return opened;
  return d.ExtractAll(W(out));
}

TEST(VipDamage, EveryChangedByteOfTheRecordsFailsTheArchive) {
  const std::string dir = testenv::MakeTempDir("vipflip");
  Put(dir + "/a.txt", Text(9000, 1));
  Put(dir + "/b.txt", Text(300, 2));
  const std::string good = Write(dir, {"a.txt", "b.txt"}, "g.vip");
  const VipEndRecord end = End(good);
  // Proves that the writer stored a hash; without one the two cases below would be the same
  // archive.
  ASSERT_NE(GetLe64(U(good) + good.size() - kVipEndRecordSize + 44), 0u);
  const std::string path = dir + "/f.vip";
  // Bytes after the end record are no part of the archive.
  Put(path, good + "a comment after the archive");
  EXPECT_EQ(OpenAndExtractAll(path, dir + "/out"), ExtractResult::Ok);

  struct Case {
    const char* what;
    std::string archive;
    bool localRecords;  // the local records and names are swept too
  } cases[] = {
      {"with the archive hash", good, false},
      {"without the archive hash", WithoutHash(good), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(path, c.archive);
    ASSERT_EQ(OpenAndExtractAll(path, dir + "/out"), ExtractResult::Ok);
    // The ranges are half open and cover the index and the end record in both cases. The blanked
    // hash is swept too: one flipped bit makes it nonzero, and the archive then has to be refused.
    std::vector<std::pair<size_t, size_t>> ranges = {{end.indexOffset, c.archive.size()}};
    if (c.localRecords)
      for (const Layout& l : Entries(c.archive)) ranges.push_back({l.local, l.data});
    int passed = 0, flips = 0;
    for (const auto& [from, to] : ranges) {
      for (size_t at = from; at < to; ++at) {
        for (const uint8_t bit : {0x01, 0x80}) {
          std::string bad = c.archive;
          bad[at] = static_cast<char>(bad[at] ^ bit);
          Put(path, bad);
          ++flips;
          if (OpenAndExtractAll(path, dir + "/out") == ExtractResult::Ok) {
            ++passed;
            ADD_FAILURE() << "byte " << at << " ^ " << int(bit) << " passed";
          }
        }
      }
    }
    EXPECT_EQ(passed, 0) << "of " << flips;
  }
}

TEST(VipDamage, ARecordPointingOutsideTheIndexIsListedAndRefused) {
  const std::string dir = testenv::MakeTempDir("viprecsize");
  Put(dir + "/a.txt", Text(500, 3));
  const std::string good = Write(dir, {"a.txt"}, "g.vip");
  const size_t central = End(good).indexOffset;
  struct Case {
    const char* what;
    uint16_t recordSize;
    uint16_t nameLength;
  } cases[] = {
      {"name offset past the index", 0xffff, 5},
      {"name offset just past the index", kVipCentralRecordSize + 6, 5},
      {"record size 0 and no name", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    // Record size sits at byte 72 and name length at byte 38, both little-endian. The name begins
    // at the record size, and "a.txt" makes the index 5 bytes longer than the fixed part, so fixed
    // part + 6 starts one byte past its end.
    bad[central + 72] = static_cast<char>(c.recordSize & 0xff);
    bad[central + 73] = static_cast<char>(c.recordSize >> 8);
    bad[central + 38] = static_cast<char>(c.nameLength & 0xff);
    bad[central + 39] = static_cast<char>(c.nameLength >> 8);
    Put(dir + "/b.vip", bad);
    VipDecoder d;
    // Opening tolerates the bad record and lists it with an empty path; the refusal comes on
    // extraction.
    ASSERT_EQ(d.Open(W(dir + "/b.vip")), ExtractResult::Ok);
    ASSERT_EQ(d.ItemCount(), 1u);
    EXPECT_EQ(d.Items()[0].path, L"");
    std::vector<uint8_t> out;
    EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::BadArchive);
  }
}

TEST(VipDamage, DamageIsToldApartFromAWrongPassword) {
  const std::string dir = testenv::MakeTempDir("vipdmgpw");
  const std::string plain = Text(10000, 4);
  Put(dir + "/a.txt", plain);
  const std::string good = Write(dir, {"a.txt"}, "e.vip", L"secret");
  const Layout l = Entries(good).at(0);
  // The offsets below count on this: three table entries, then the salt, then each chunk followed
  // by its MAC.
  ASSERT_EQ(l.header.chunkCount, 3);
  const size_t table = l.data;
  const size_t salt = table + 3 * kVipChunkEntrySize;
  const size_t chunk0 = salt + kVipSaltSize;
  const size_t chunk1 = chunk0 + GetChunkEntry(U(good) + table).storedLength + kVipMacSize;
  const auto flip = [](std::string a, size_t at) {
    a[at] = static_cast<char>(a[at] ^ 0x10);
    return a;
  };
  const auto crc = [](std::string a, size_t at) {
    a.replace(at, 4, "\xde\xad\xbe\xef");
    return a;
  };
  // The results differ by what still checks out. With the first chunk intact the password is
  // proven, so a bad second chunk is DataError and not WrongPassword. The entry CRC is changed in
  // both records so that they still agree and the contents have to expose it.
  struct Case {
    const char* what;
    std::string archive;
    std::wstring password;
    ExtractResult result;
  } cases[] = {
      {"intact, right password", good, L"secret", ExtractResult::Ok},
      {"intact, wrong password", good, L"secreT", ExtractResult::WrongPassword},
      {"first chunk changed", flip(good, chunk0 + 7), L"secret", ExtractResult::BadArchive},
      {"salt changed", flip(good, salt + 3), L"secret", ExtractResult::BadArchive},
      {"second chunk changed, no hash", WithoutHash(flip(good, chunk1 + 2)), L"secret", ExtractResult::DataError},
      {"first chunk's CRC, no hash", WithoutHash(crc(good, table + 12)), L"secret", ExtractResult::CrcError},
      {"entry CRC in both records, no hash", WithoutHash(crc(crc(good, l.local + 28), l.central + 28)), L"secret",
       ExtractResult::CrcError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(dir + "/d.vip", c.archive);
    VipDecoder d;
    d.SetPassword(c.password);
    ASSERT_EQ(d.Open(W(dir + "/d.vip")), ExtractResult::Ok);
    std::vector<uint8_t> out;
    EXPECT_EQ(d.ExtractToBuffer(0, out), c.result);
    if (c.result == ExtractResult::Ok) {
      EXPECT_EQ(std::string(out.begin(), out.end()), plain);
    }
  }
}

}  // namespace
