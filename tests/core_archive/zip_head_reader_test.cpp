// Direct reads of ZIP entry heads: directory location, ZIP64, refusals and the bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "core/archive/archive.h"
#include "core/archive/zip_head_reader.h"
#include "tests/core_archive/fixtures.h"
#include "tests/support/test_env.h"

using namespace fixtures;
using vrellarc::ArchiveResult;
using vrellarc::Buffer;
using vrellarc::detail::ZipHeadReader;

namespace {

// Writes ZIP files with small Python scripts, opens them with ZipHeadReader::Create and asks
// ReadHead for the first bytes of an entry. ReadHead takes the entry's position, unpacked size,
// name and a byte limit, and goes ahead only when the first three agree with the directory. For
// the refusals, a copy is patched at known offsets of the ZIP records, so that either Create
// returns nothing or ReadHead reports a failure. The tests share one temporary directory, so each
// archive has its own name.
std::string Dir() {
  static const std::string d = testenv::MakeTempDir("heads");
  return d;
}

// The name serves twice, for the script with .py added and for the archive it writes. The prelude
// puts the output path in out, so a body needs only the archive steps. A failed script is recorded
// with EXPECT because ASSERT cannot be used in a function that returns a value.
std::string Py(const std::string& name, const std::string& body) {
  const std::string script = Dir() + "/" + name + ".py";
  WriteFile(script, "import zipfile,struct,sys,zlib,os\nout=sys.argv[1]\n" + body);
  EXPECT_TRUE(fixtures::Run(Dir(), "python3 '" + script + "' '" + Dir() + "/" + name + "'"));
  return Dir() + "/" + name;
}

}  // namespace

TEST(ZipHeadReader, ReadsStoredAndDeflatedHeads) {
  // The repeating pattern (i*7)%251 lets the loop below compute every expected byte. A bare
  // ZipInfo is stored without compression, so the two entries cover both methods.
  const std::string zip = Py("heads.zip",
                             "data=bytes((i*7)%251 for i in range(1<<20))\n"
                             "z=zipfile.ZipFile(out,'w')\n"
                             "z.writestr(zipfile.ZipInfo('small.jpg'),b'x'*100)\n"
                             "z.writestr('dir/big.png',data,compress_type=zipfile.ZIP_DEFLATED)\n"
                             "z.close()\n");
  auto r = ZipHeadReader::Create(Wide(zip));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->EntryCount(), 2u);
  Buffer out;
  // The limit of 4096 is above the entry's size, so all 100 bytes come back and no more.
  ASSERT_EQ(r->ReadHead(0, 100, L"small.jpg", 4096, out), ArchiveResult::Ok);
  EXPECT_EQ(out.size, 100u);
  ASSERT_EQ(r->ReadHead(1, 1u << 20, L"dir\\big.png", 4096, out), ArchiveResult::Ok);
  ASSERT_EQ(out.size, 4096u);
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(out.data.get()[i], (i * 7) % 251);

  // Requests that do not match the directory's record are not for this reader.
  EXPECT_EQ(r->ReadHead(1, 12345, L"dir\\big.png", 4096, out), ArchiveResult::NotApplicable);
  EXPECT_EQ(r->ReadHead(1, 1u << 20, L"dir\\other.png", 4096, out), ArchiveResult::NotApplicable);
  EXPECT_EQ(r->ReadHead(1, 1u << 20, L"dir/big.png", 4096, out), ArchiveResult::Ok);
  EXPECT_EQ(r->ReadHead(2, 1, L"x", 4096, out), ArchiveResult::NotApplicable);

  // Through the archive object, by the library's item index.
  vrellarc::Archive a;
  ASSERT_EQ(a.Open(Wide(zip), nullptr, false), ArchiveResult::Ok);
  const int big = a.FindItem(L"dir\\big.png");
  ASSERT_GE(big, 0);
  // FindItem gives a position in the list, while ReadItemHead wants the library's item index, so
  // the position goes through Item first.
  ASSERT_EQ(a.ReadItemHead(a.Item(static_cast<size_t>(big)).index, 64, out), ArchiveResult::Ok);
  EXPECT_EQ(out.size, 64u);
}

TEST(ZipHeadReader, FindsTheDirectoryBehindTheLongestCommentAndRefusesTinyFiles) {
  // 65535 is the largest comment length the 16-bit field can hold. It puts the end record 22 +
  // 65535 = 65557 bytes before the end of the file, the farthest back a reader must search.
  const std::string zip = Py("comment.zip",
                             "z=zipfile.ZipFile(out,'w')\n"
                             "z.writestr('a.jpg',b'abc')\n"
                             "z.comment=b'c'*65535\n"
                             "z.close()\n");
  auto r = ZipHeadReader::Create(Wide(zip));
  ASSERT_TRUE(r);
  Buffer out;
  ASSERT_EQ(r->ReadHead(0, 3, L"a.jpg", 16, out), ArchiveResult::Ok);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data.get()), out.size), "abc");

  // An end record takes at least 22 bytes, so a file of 21 cannot contain one.
  WriteFile(Dir() + "/tiny.zip", Bytes(21, 0));
  EXPECT_FALSE(ZipHeadReader::Create(Wide(Dir() + "/tiny.zip")));
  EXPECT_FALSE(ZipHeadReader::Create(L"/nonexistent.zip"));
}

TEST(ZipHeadReader, Zip64RecordsAreFollowedAndMultiDiskOrHugeDirectoriesRefused) {
  // 0xFFFF entries in the end record sends the reader to the ZIP64 record.
  const std::string z64 = Py("z64.zip",
                             "z=zipfile.ZipFile(out,'w',allowZip64=True)\n"
                             "for i in range(65536): z.writestr('p%05d.jpg'%i,b'')\n"
                             "z.writestr('last.jpg',b'hello')\n"
                             "z.close()\n");
  auto r = ZipHeadReader::Create(Wide(z64));
  ASSERT_TRUE(r);
  // 65536 empty entries and last.jpg make 65537, more than the 16-bit count can express. The last
  // entry therefore has index 65536.
  EXPECT_EQ(r->EntryCount(), 65537u);
  Buffer out;
  EXPECT_EQ(r->ReadHead(65536, 5, L"last.jpg", 4096, out), ArchiveResult::Ok);
  EXPECT_EQ(r->ReadHead(0, 0, L"p00000.jpg", 4096, out), ArchiveResult::NotApplicable);  // empty entry

  // The same archive whose locator names two disks.
  Bytes two = ReadFile(z64);
  size_t loc = 0;
  // The 20-byte ZIP64 locator stands right before the 22-byte end record. The archive has no
  // comment, so the backward search starts exactly where the signature should be.
  for (size_t i = two.size() - 22 - 20; i > 0; --i) {
    if (two[i] == 'P' && two[i + 1] == 'K' && two[i + 2] == 6 && two[i + 3] == 7) {
      loc = i;
      break;
    }
  }
  ASSERT_GT(loc, 0u);
  // Offset 16 of the locator is the low byte of the total number of disks.
  two[loc + 16] = 2;
  WriteFile(Dir() + "/twodisks.zip", two);
  EXPECT_FALSE(ZipHeadReader::Create(Wide(Dir() + "/twodisks.zip")));

  // A ZIP64 record that claims one entry more than a million.
  Bytes many = ReadFile(z64);
  // Bytes 8 to 15 of the locator give the offset of the ZIP64 end record, lowest byte first. The
  // position loc found in the first copy holds here too, because both copies come from the same
  // file.
  const std::uint64_t z64off = [&] {
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= static_cast<std::uint64_t>(many[loc + 8 + k]) << (8 * k);
    return v;
  }();
  const std::uint64_t claim = 1000001;
  // Offset 32 of the ZIP64 end record is the total entry count, written lowest byte first.
  for (int k = 0; k < 8; ++k) many[z64off + 32 + k] = static_cast<std::uint8_t>(claim >> (8 * k));
  WriteFile(Dir() + "/many.zip", many);
  EXPECT_FALSE(ZipHeadReader::Create(Wide(Dir() + "/many.zip")));
}

TEST(ZipHeadReader, ACutDeflateStreamStillGivesItsFirstBytesAndDamageGivesFailed) {
  // Random data hardly shrinks under deflate, so 5000 compressed bytes unpack to far less than the
  // 100000 requested. Only the compressed size at offset 20 of the directory record changes; the
  // unpacked size still matches the request.
  const std::string zip = Py("cut.zip",
                             "data=os.urandom(200000)\n"
                             "z=zipfile.ZipFile(out,'w')\n"
                             "z.writestr('a.png',data,compress_type=zipfile.ZIP_DEFLATED)\n"
                             "z.close()\n"
                             "b=bytearray(open(out,'rb').read())\n"
                             "i=b.find(b'PK\\x01\\x02')\n"
                             "struct.pack_into('<I',b,i+20,5000)\n"  // compressed size cut to 5000
                             "open(out,'wb').write(b)\n");
  auto r = ZipHeadReader::Create(Wide(zip));
  ASSERT_TRUE(r);
  Buffer out;
  ASSERT_EQ(r->ReadHead(0, 200000, L"a.png", 100000, out), ArchiveResult::Ok);
  EXPECT_GT(out.size, 0u);
  EXPECT_LT(out.size, 100000u);

  Bytes bad = ReadFile(zip);
  // The directory is untouched, so Create still succeeds. The damage shows only when the entry is
  // read, and gives Failed rather than NotApplicable, because the request itself matches the
  // record.
  bad[0] = 'X';  // local header signature
  WriteFile(Dir() + "/badlocal.zip", bad);
  auto r2 = ZipHeadReader::Create(Wide(Dir() + "/badlocal.zip"));
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->ReadHead(0, 200000, L"a.png", 100, out), ArchiveResult::Failed);
}
