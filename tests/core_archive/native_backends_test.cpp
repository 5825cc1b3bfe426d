// The viewer's own ALZ and EGG readers, on byte images built here, and the archive
// object's routing of ALZ files around the archive library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/archive/archive.h"
#include "core/archive/native_backends.h"
#include "core/archive/positional_file.h"
#include "tests/core_archive/fixtures.h"
#include "tests/support/test_env.h"

using namespace fixtures;
using vrellarc::ArchiveResult;
using vrellarc::Buffer;

namespace {

// The directory is made once and shared by the tests in this process, so a repeated name
// overwrites the earlier file.
std::string Write(const std::string& name, const Bytes& b) {
  static const std::string dir = testenv::MakeTempDir("native");
  const std::string p = dir + "/" + name;
  WriteFile(p, b);
  return p;
}

std::string AsString(const Buffer& b) { return std::string(reinterpret_cast<const char*>(b.data.get()), b.size); }

AlzRecord Stored(const std::string& name, const std::string& text) {
  AlzRecord r;
  r.name = name;
  r.packed = Bytes(text.begin(), text.end());
  r.unpackedSize = text.size();
  return r;
}

AlzRecord Deflated(const std::string& name, const Bytes& data) {
  AlzRecord r;
  r.name = name;
  r.packed = RawDeflate(data);
  r.unpackedSize = data.size();
  r.method = 2;
  return r;
}

}  // namespace

// Seven records go in and four items come out: the directory, the empty file and the "../" path
// are left out. Indexes count listed items, not records, so wide.png is the seventh record but has
// index 3. The bzip2 entry is still listed, though extracting it fails.
TEST(AlzBackend, ListsAndExtractsStoredAndDeflatedEntries) {
  const Bytes big = Pattern(70000);
  AlzRecord dir = Stored("pics/", "x");
  dir.directory = true;
  AlzRecord bz = Stored("c.jpg", "BZh9...");
  bz.method = 1;
  AlzRecord empty = Stored("empty.jpg", "");
  AlzRecord w8 = Stored("wide.png", "eight");
  w8.width = 8;
  const std::string path = Write("a.alz", BuildAlz({Stored("pics/a.jpg", "hello"), dir, Deflated("pics/b.png", big),
                                                   bz, empty, Stored("../evil.jpg", "no"), w8}));
  vrellarc::detail::AlzBackend alz;
  double timing[2] = {0, 0};
  ASSERT_EQ(alz.Open(Wide(path), nullptr, timing), ArchiveResult::Ok);
  ASSERT_EQ(alz.ItemCount(), 4u);
  EXPECT_EQ(alz.Item(0)->path, L"pics\\a.jpg");
  EXPECT_EQ(alz.Item(1)->path, L"pics\\b.png");
  EXPECT_EQ(alz.Item(2)->path, L"c.jpg");
  EXPECT_EQ(alz.Item(3)->path, L"wide.png");
  EXPECT_EQ(alz.Item(1)->size, big.size());
  EXPECT_EQ(alz.Item(3)->index, 3u);
  EXPECT_FALSE(alz.IsSolid());
  EXPECT_FALSE(alz.IsEncrypted());

  Buffer out;
  ASSERT_EQ(alz.Extract(0, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(AsString(out), "hello");
  vrellarc::ExtractStats stats;
  ASSERT_EQ(alz.Extract(1, out, &stats), ArchiveResult::Ok);
  ASSERT_EQ(out.size, big.size());
  EXPECT_EQ(std::memcmp(out.data.get(), big.data(), big.size()), 0);
  EXPECT_EQ(stats.bytes, big.size());
  EXPECT_EQ(alz.Extract(2, out, nullptr), ArchiveResult::Failed);  // bzip2 is not read here
  ASSERT_EQ(alz.Extract(3, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(AsString(out), "eight");
  // Index 4 equals the item count, one past the last item. It gives IoError, unlike the Failed of
  // an entry whose method is not read.
  EXPECT_EQ(alz.Extract(4, out, nullptr), ArchiveResult::IoError);
  EXPECT_EQ(alz.OpenMemory(reinterpret_cast<const std::uint8_t*>("ALZ\x01"), 4, nullptr, nullptr),
            ArchiveResult::NotApplicable);
}

TEST(AlzBackend, WalkEndsQuietlyAtDamageAndReportsEncryptedOnlyArchives) {
  AlzRecord bad = Stored("b.jpg", "x");
  // AlzFileRecord takes the high nibble as the width, so the size fields really are three bytes
  // long. The walk cannot step over this record: a.jpg stays listed, the intact c.jpg behind it is
  // not reached, and Open still returns Ok.
  bad.descriptorOverride = 0x30;  // a width of 3 bytes does not exist
  vrellarc::detail::AlzBackend alz;
  ASSERT_EQ(alz.Open(Wide(Write("damaged.alz", BuildAlz({Stored("a.jpg", "a"), bad, Stored("c.jpg", "c")}))),
                     nullptr, nullptr),
            ArchiveResult::Ok);
  ASSERT_EQ(alz.ItemCount(), 1u);
  EXPECT_EQ(alz.Item(0)->path, L"a.jpg");

  // The same backend object is reopened from here on, so each Open must replace the state of the
  // one before. With nothing to list, the result tells the cases apart: PasswordRequired for
  // encrypted entries, Unsupported for an empty archive or a foreign signature, IoError for a file
  // that cannot be opened.
  AlzRecord secret = Stored("s.jpg", "secret");
  secret.encrypted = true;
  EXPECT_EQ(alz.Open(Wide(Write("enc.alz", BuildAlz({secret}))), nullptr, nullptr), ArchiveResult::PasswordRequired);
  EXPECT_TRUE(alz.IsEncrypted());
  EXPECT_EQ(alz.Open(Wide(Write("none.alz", BuildAlz({}))), nullptr, nullptr), ArchiveResult::Unsupported);
  EXPECT_EQ(alz.Open(Wide(Write("notalz.alz", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0})), nullptr, nullptr),
            ArchiveResult::Unsupported);
  EXPECT_EQ(alz.Open(L"/nonexistent/x.alz", nullptr, nullptr), ArchiveResult::IoError);
}

TEST(AlzBackend, KoreanNamesAreReadInTheLegacyCodePage) {
  // The hex escape ends at the dot, which is not a hex digit. The pairs C7 D1 and B1 DB become
  // U+D55C and U+AE00.
  const std::string cp949Name = "\xC7\xD1\xB1\xDB.jpg";  // two Hangul syllables in code page 949
  vrellarc::detail::AlzBackend alz;
  ASSERT_EQ(alz.Open(Wide(Write("ko.alz", BuildAlz({Stored(cp949Name, "k")}))), nullptr, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(alz.Item(0)->path, L"\uD55C\uAE00.jpg");
}

TEST(InflateRaw, RefusesImplausibleRatiosAndWrongLengths) {
  // A declared size beyond 2000 times the packed bytes is refused before inflating.
  const Bytes zeros(1000, 0);
  // The limit scales with the packed size: 10 packed bytes would allow 20000 and refuse 20001. The
  // true length of 1000 cannot pass it, whatever the packed size.
  const Bytes packed = RawDeflate(zeros);
  Buffer out;
  EXPECT_FALSE(vrellarc::detail::InflateRaw(packed.data(), packed.size(), packed.size() * 2000 + 1, out));
  EXPECT_TRUE(vrellarc::detail::InflateRaw(packed.data(), packed.size(), zeros.size(), out));
  const Bytes data = Pattern(5000);
  const Bytes ok = RawDeflate(data);
  EXPECT_TRUE(vrellarc::detail::InflateRaw(ok.data(), ok.size(), data.size(), out));
  // The declared length must match exactly; a stream that ends one byte short of it is refused.
  EXPECT_FALSE(vrellarc::detail::InflateRaw(ok.data(), ok.size(), data.size() + 1, out));
  // One byte more than 1 GiB.
  EXPECT_FALSE(vrellarc::detail::InflateRaw(ok.data(), ok.size(), 0x40000001ull, out));
}

// Five files go in and three are listed: the encrypted one and the "../" path are left out. The
// encrypted file still sets IsEncrypted, although Open returns Ok because others are readable.
TEST(EggBackend, ListsFirstBlocksAndLeavesEncryptedFilesOut) {
  const Bytes data = Pattern(20000, 7);
  EggFile stored{"dir/a.jpg", {{Bytes{'a', 'b', 'c'}, 3}}};
  // The trailing 1 fills `method`, the third member of EggFile, so the order of its fields matters
  // here.
  EggFile deflated{"b.png", {{RawDeflate(data), static_cast<std::uint32_t>(data.size())}}, 1};
  EggFile twoBlocks{"c.jpg", {{Bytes{'1', '2'}, 2}, {Bytes{'3', '4', '5'}, 3}}};
  EggFile secret{"s.jpg", {{Bytes{'s'}, 1}}};
  secret.encrypted = true;
  EggFile dotdot{"../up.jpg", {{Bytes{'u'}, 1}}};
  const std::string path = Write("a.egg", BuildEgg({stored, deflated, twoBlocks, secret, dotdot}));
  vrellarc::detail::EggBackend egg;
  ASSERT_EQ(egg.Open(Wide(path), nullptr, nullptr), ArchiveResult::Ok);
  ASSERT_EQ(egg.ItemCount(), 3u);
  EXPECT_EQ(egg.Item(0)->path, L"dir\\a.jpg");
  EXPECT_EQ(egg.Item(2)->path, L"c.jpg");
  // The item's size is that of the first block, 2, not the total of 5 that BuildEgg writes in the
  // file header. Extraction below returns "12" to match.
  EXPECT_EQ(egg.Item(2)->size, 2u);
  EXPECT_TRUE(egg.IsEncrypted());
  Buffer out;
  ASSERT_EQ(egg.Extract(0, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(AsString(out), "abc");
  ASSERT_EQ(egg.Extract(1, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(out.size, data.size());
  EXPECT_EQ(std::memcmp(out.data.get(), data.data(), data.size()), 0);
  ASSERT_EQ(egg.Extract(2, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(AsString(out), "12");

  EggFile longName{"x.jpg", {{Bytes{'x'}, 1}}};
  // BuildEgg pads the name to these 4096 bytes, so the image itself is consistent and the length
  // alone ends the walk. Only the file before it is listed; the valid one after it is not reached.
  longName.nameLengthOverride = 4096;
  ASSERT_EQ(egg.Open(Wide(Write("long.egg", BuildEgg({stored, longName, deflated}))), nullptr, nullptr),
            ArchiveResult::Ok);
  EXPECT_EQ(egg.ItemCount(), 1u);
  EXPECT_EQ(egg.Open(Wide(Write("enc.egg", BuildEgg({secret}))), nullptr, nullptr), ArchiveResult::PasswordRequired);
}

// ALZ images whose second record claims 2^64 - 1 stored bytes.
TEST(AlzSafety, WrappingStoredSizesAreHazardous) {
  AlzRecord wrap = Stored("b.jpg", "x");
  // Width 8 is needed for the full value: at the default of 4, Put would keep only 0xFFFFFFFF and
  // the size would not wrap in 64 bits.
  wrap.width = 8;
  wrap.storedSizeOverride = ~0ull;
  const Bytes hazardous = BuildAlz({Stored("a.jpg", "first"), wrap});
  EXPECT_FALSE(vrellarc::detail::IsAlzSafeForLibrary(hazardous.data(), hazardous.size()));
  const Bytes fine = BuildAlz({Stored("a.jpg", "first"), Stored("b.jpg", "second")});
  EXPECT_TRUE(vrellarc::detail::IsAlzSafeForLibrary(fine.data(), fine.size()));

  // A wrapping record hidden behind the end marker is found by the byte scan.
  Bytes hidden = fine;
  // These bytes land after the closing CLZ marker, where a walk from record to record would
  // already have stopped.
  const Bytes tail = AlzFileRecord(wrap);
  hidden.insert(hidden.end(), tail.begin(), tail.end());
  hidden.insert(hidden.end(), 40, 0);
  EXPECT_FALSE(vrellarc::detail::IsAlzSafeForLibrary(hidden.data(), hidden.size()));

  // The file-backed check reads through positioned reads and agrees.
  vrellarc::detail::PositionalFile f;
  ASSERT_TRUE(f.Open(Wide(Write("wrap.alz", hazardous))));
  EXPECT_FALSE(vrellarc::detail::IsAlzSafeForLibrary(f));
}

// Open succeeds with a.jpg alone: the own reader keeps what precedes the wrapping record, as it
// does with other damage.
TEST(ArchiveRouting, HazardousAlzGoesToTheOwnReaderOrIsRefused) {
  AlzRecord wrap = Stored("b.jpg", "x");
  wrap.width = 8;
  wrap.storedSizeOverride = ~0ull;
  vrellarc::Archive a;
  ASSERT_EQ(a.Open(Wide(Write("hz.alz", BuildAlz({Stored("a.jpg", "first"), wrap}))), nullptr, true),
            ArchiveResult::Ok);
  ASSERT_EQ(a.ItemCount(), 1u);
  EXPECT_EQ(a.Item(0).path, L"a.jpg");
  EXPECT_TRUE(a.Password().empty());

  // A piece that starts with a file record: hazardous, no reader of its own.
  Bytes piece = AlzFileRecord(Stored("a.jpg", "first"));
  const Bytes w = AlzFileRecord(wrap);
  piece.insert(piece.end(), w.begin(), w.end());
  EXPECT_EQ(a.Open(Wide(Write("piece.alz", piece)), nullptr, true), ArchiveResult::Failed);
  // The archive object held one item from the previous Open; a failed Open must not leave it
  // listed.
  EXPECT_EQ(a.ItemCount(), 0u);
}

TEST(ArchiveRouting, EggGoesToTheLibraryFirstAndMemoryImagesOfAlzAreRefused) {
  vrellarc::Archive a;
  // The library lists and reads EGG archives itself: the block's CRC-32 is checked.
  Bytes egg = BuildEgg({EggFile{"p.jpg", {{Bytes{'p'}, 1}}}});
  const std::string path = Write("fallback.egg", egg);
  ASSERT_EQ(a.Open(Wide(path), nullptr, false), ArchiveResult::Ok);
  ASSERT_EQ(a.ItemCount(), 1u);
  EXPECT_EQ(a.Item(0).path, L"p.jpg");
  Buffer out;
  EXPECT_EQ(a.Extract(a.Item(0).index, out, nullptr), ArchiveResult::Failed);  // the fixture records CRC 0
  // The block signature 0x02B50C13 as Put lays it out, low byte first.
  const Bytes block{0x13, 0x0C, 0xB5, 0x02};
  // The CRC field starts 14 bytes into the block: signature 4, method 1, a zero byte, unpacked
  // size 4, packed size 4. There is one block, so the first match is the right one. A change to
  // the block layout in BuildEgg must be carried over to this offset.
  const auto at = std::search(egg.begin(), egg.end(), block.begin(), block.end()) - egg.begin() + 14;
  const std::uint32_t crc = 0x82079EB1u;  // CRC-32 of "p"
  for (int i = 0; i < 4; ++i) egg[at + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  ASSERT_EQ(a.Open(Wide(Write("read.egg", egg)), nullptr, false), ArchiveResult::Ok);
  ASSERT_EQ(a.Extract(a.Item(0).index, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(AsString(out), "p");
  Buffer head;
  // No head read is offered for this EGG entry, so its bytes come only through Extract.
  EXPECT_EQ(a.ReadItemHead(0, 4096, head), ArchiveResult::NotApplicable);

  const Bytes alz = BuildAlz({Stored("a.jpg", "x")});
  // ALZ bytes in memory are declined with NotApplicable, while a null image is an IoError, so a
  // caller can tell the two apart.
  EXPECT_EQ(a.OpenMemory(alz.data(), alz.size()), ArchiveResult::NotApplicable);
  EXPECT_EQ(a.OpenMemory(nullptr, 0), ArchiveResult::IoError);
}

TEST(ArchiveRouting, SafeAlzImagesTryTheLibraryFirst) {
  vrellarc::Archive a;
  // ALZ bytes under a .zip name: the library cannot read them, the own reader can.
  ASSERT_EQ(a.Open(Wide(Write("really-alz.zip", BuildAlz({Stored("a.jpg", "first")}))), nullptr, false),
            ArchiveResult::Ok);
  ASSERT_EQ(a.ItemCount(), 1u);
  Buffer out;
  ASSERT_EQ(a.Extract(0, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(AsString(out), "first");
  // A harmless piece without the archive header: the library's ALZ reader lists it too.
  ASSERT_EQ(a.Open(Wide(Write("piece2.alz", AlzFileRecord(Stored("a.jpg", "x")))), nullptr, false), ArchiveResult::Ok);
  ASSERT_EQ(a.ItemCount(), 1u);
  ASSERT_EQ(a.Extract(0, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(AsString(out), "x");
}

TEST(PositionalFileReads, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string path = testenv::MakeTempDir("posfifo") + "/page.zip";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // In a child with an alarm: an open that waits for a writer ends the child.
  const pid_t pid = ::fork();
  // The child leaves through _exit, so it neither continues into the remaining tests nor flushes
  // stdio buffers copied from the parent. It exits with 0 when Open refuses the FIFO and 1 when it
  // accepts it.
  if (pid == 0) {
    ::alarm(20);
    vrellarc::detail::PositionalFile f;
    ::_exit(f.Open(Wide(path)) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Both parts are needed: a child ended by the alarm has no exit status, so WIFEXITED must hold
  // before the code means anything.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
