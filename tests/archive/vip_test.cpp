// The library's own container: what its writer makes, read back by its reader
// and checked by an independent Python reading (tests/archive/vip_check.py).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <fstream>
#include <random>

#include "archive/common/text.h"
#include "archive/readers/unified_decoder.h"
#include "archive/vip/vip_creator.h"
#include "archive/vip/vip_decoder.h"
#include "tests/archive/shell.h"
#include "tests/support/test_env.h"

namespace {

using namespace VrellZip;

// Builds archives from files in a new temporary folder and reads them back with the decoder, with
// the Python checker and by walking the raw records. Build runs one creation with settings that
// start from To; ExpectCheckerPasses gives a second opinion from outside the library; FilesIn
// shows what a build left in a folder. Beyond the round trips, the tests cover passwords, split
// volumes, cancelled and failed builds, refused inputs and damaged archives. Some steps drive the
// volume writer directly or fork a child, where Build in the test process would not do.
std::string Random(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}

// The number in a line is the current length modulo 97, so lines differ slightly but still
// compress well. The text is cut to exactly n bytes.
std::string Text(size_t n) {
  std::string s;
  while (s.size() < n) s += "a line of compressible text, number " + std::to_string(s.size() % 97) + "\n";
  s.resize(n);
  return s;
}

void Put(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }
std::string Get(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
std::wstring W(const std::string& s) { return PathFromOs(s); }

// Settings come by value, so a caller can pass To(...) directly. When error is given it is
// overwritten after every run, successful or not.
bool Build(const std::vector<std::string>& inputs, VipCreateSettings s, std::wstring* error = nullptr,
           VipProgressCallback progress = nullptr) {
  std::vector<std::wstring> in;
  for (const auto& i : inputs) in.push_back(W(i));
  VipCreator c;
  const bool ok = c.Create(in, s, progress);
  if (error) *error = c.error;
  return ok;
}

VipCreateSettings To(const std::string& out) {
  VipCreateSettings s;
  s.outputPath = W(out);
  return s;
}

// The Python reading of the archive: hash, records, MACs, CRCs.
void ExpectCheckerPasses(const std::string& archive, const std::string& password = "") {
  std::string cmd = "python3 " + ziptest::Quote(VIP_CHECK_SCRIPT) + " " +
                    ziptest::Quote(archive);
  if (!password.empty()) cmd += " --password " + ziptest::Quote(password);
  int rc = -1;
  const std::string out = ziptest::Capture(cmd, &rc);
  EXPECT_EQ(rc, 0) << out;
}

// Names starting with a dot are skipped, which drops "." and ".." along with hidden files. readdir
// gives no fixed order, so the names are sorted for comparison. A folder that cannot be opened
// gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Vip, EntriesOfEveryKindRoundTripAndPassTheIndependentCheck) {
  const std::string dir = testenv::MakeTempDir("vipkinds");
  Put(dir + "/random.bin", Random(10000, 1));
  Put(dir + "/small.txt", Text(3000));
  Put(dir + "/big.txt", Text(9 << 20));
  mkdir((dir + "/tree").c_str(), 0755);
  mkdir((dir + "/tree/empty").c_str(), 0755);
  mkdir((dir + "/tree/sub").c_str(), 0755);
  Put(dir + "/tree/zero.dat", "");
  Put(dir + "/tree/sub/a.txt", "hello");
  const std::string archive = dir + "/a.vip";
  VipCreateSettings s = To(archive);
  // With several threads entries can finish out of order, which gives the listing check below its
  // point.
  s.threads = 4;
  ASSERT_TRUE(Build({dir + "/random.bin", dir + "/small.txt", dir + "/big.txt", dir + "/tree"}, s));
  ExpectCheckerPasses(archive);

  VipDecoder d;
  ASSERT_EQ(d.Open(W(archive)), ExtractResult::Ok);
  std::vector<std::wstring> paths;
  for (const auto& i : d.Items()) paths.push_back(i.path);
  // Listed in input order, whatever order the entries finished in.
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"random.bin", L"small.txt", L"big.txt", L"tree\\", L"tree\\empty\\",
                                              L"tree\\sub\\", L"tree\\sub\\a.txt", L"tree\\zero.dat"}));
  // index is the position in the list above; 3 to 5 are folders, which have no contents to
  // compare. A source is also the entry's stored name with a slash in front, which the raw walk
  // further down uses.
  struct Want {
    uint32_t index;
    const char* source;
    uint16_t method, chunks, flags;
  } wants[] = {
      {0, "/random.bin", 0, 1, 0},  // the probe finds it incompressible: stored, streamed
      {1, "/small.txt", 8, 1, 0},   // no probe at 3,000 bytes
      {2, "/big.txt", 8, 3, kVipFlagChunked},
      {6, "/tree/sub/a.txt", 8, 1, 0},
      {7, "/tree/zero.dat", 0, 1, 0},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.source);
    std::vector<uint8_t> out;
    ASSERT_EQ(d.ExtractToBuffer(w.index, out), ExtractResult::Ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), Get(dir + w.source));
    EXPECT_EQ(d.Items()[w.index].size, out.size());
  }
  // The local records in file order, each found after the one before.
  uint64_t off = 0;
  std::vector<uint64_t> offsets;
  for (uint32_t i = 0; i < d.Items().size(); ++i) {
    uint8_t r[kVipLocalRecordSize];
    ASSERT_TRUE(d.ReadAt(off, r, sizeof r));
    ASSERT_EQ(GetLe32(r), GetLe32(kVipLocalSignature));
    const VipEntryHeader h = GetEntryHeader(r);
    offsets.push_back(off);
    // The chunk table is present from two chunks up and is not counted in storedSize, so it is
    // added; leaving it out would land the walk inside big.txt's data.
    uint64_t tableAndData = h.storedSize + (h.chunkCount >= 2 ? h.chunkCount * kVipChunkEntrySize : 0);
    off += kVipLocalRecordSize + h.nameLength + tableAndData;
  }
  ASSERT_EQ(offsets.size(), d.Items().size());

  int matched = 0;
  for (const auto& w : wants) {
    // Records lie in the file in the order they were written, so each wanted entry is looked up by
    // name. Stored names use forward slashes, unlike the listed paths.
    for (uint64_t o : offsets) {
      uint8_t r[kVipLocalRecordSize];
      d.ReadAt(o, r, sizeof r);
      const VipEntryHeader h = GetEntryHeader(r);
      std::string name(h.nameLength, '\0');
      d.ReadAt(o + kVipLocalRecordSize, name.data(), name.size());
      if ("/" + name != std::string(w.source)) continue;
      ++matched;
      EXPECT_EQ(h.method, w.method) << w.source;
      EXPECT_EQ(h.chunkCount, w.chunks) << w.source;
      EXPECT_EQ(h.flags, w.flags) << w.source;
      if (w.method == 0) {
        EXPECT_EQ(h.storedSize, h.size) << w.source;
      }
    }
  }

  // Without this count a name that matched no record would skip its checks and the test would
  // still pass.
  EXPECT_EQ(matched, 5);

  // Every folder and empty file comes back on disk.
  const std::string dest = dir + "/out";
  ASSERT_EQ(d.ExtractAll(W(dest)), ExtractResult::Ok);
  EXPECT_EQ(FilesIn(dest + "/tree"), (std::vector<std::string>{"empty", "sub", "zero.dat"}));
  EXPECT_EQ(Get(dest + "/big.txt"), Get(dir + "/big.txt"));
  EXPECT_EQ(Get(dest + "/tree/sub/a.txt"), "hello");
}

TEST(Vip, EncryptedEntriesNeedTheRightPassword) {
  const std::string dir = testenv::MakeTempDir("vipenc");
  Put(dir + "/one.txt", "x");
  Put(dir + "/big.txt", Text(9 << 20));
  const std::string archive = dir + "/e.vip";
  VipCreateSettings s = To(archive);
  s.encrypt = true;
  // The non-ASCII letter makes writer, decoder and checker agree on how a password is turned into
  // bytes.
  s.password = L"pässword";
  ASSERT_TRUE(Build({dir + "/one.txt", dir + "/big.txt"}, s));
  ExpectCheckerPasses(archive, "pässword");

  VipDecoder d;
  // Opening needs no password; the sizes are readable and the password is asked for on extraction.
  ASSERT_EQ(d.Open(W(archive)), ExtractResult::Ok);
  EXPECT_TRUE(d.IsEncrypted());
  EXPECT_EQ(d.Items()[0].packedSize, 65u);  // 1 byte, its salt and its MAC
  std::vector<uint8_t> out;
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::PasswordRequired);
  d.SetPassword(L"wrong");
  EXPECT_EQ(d.ExtractToBuffer(1, out), ExtractResult::WrongPassword);
  // The same decoder is used again, so a wrong attempt must not stick.
  d.SetPassword(L"pässword");
  ASSERT_EQ(d.ExtractToBuffer(1, out), ExtractResult::Ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), Get(dir + "/big.txt"));
  ASSERT_EQ(d.ExtractToBuffer(0, out), ExtractResult::Ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), "x");
}

TEST(Vip, SplitArchivesOpenFromTheirLastVolumeOnly) {
  const std::string dir = testenv::MakeTempDir("vipsplit");
  const std::string data = Random(2500, 2);
  Put(dir + "/r.bin", data);
  const std::string archive = dir + "/base.vip";
  VipCreateSettings s = To(archive);
  // Stored, so the 2500 bytes keep their size: with the records they pass 2000 but stay under
  // 3000, giving two full volumes and a last one that keeps the .vip name.
  s.method = 0;
  s.splitSize = 1000;
  ASSERT_TRUE(Build({dir + "/r.bin"}, s));
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"base.v01", "base.v02", "base.vip", "r.bin"}));
  EXPECT_EQ(Get(dir + "/base.v01").size(), 1000u);
  EXPECT_EQ(Get(dir + "/base.v02").size(), 1000u);
  const std::string last = Get(archive);
  ASSERT_GE(last.size(), kVipEndRecordSize);
  // Volumes are numbered from 0, so three volumes end with number 2.
  EXPECT_EQ(GetEndRecord(reinterpret_cast<const uint8_t*>(last.data()) + last.size() - kVipEndRecordSize).lastVolume,
            2);
  ExpectCheckerPasses(archive);

  UnifiedDecoder u;
  ASSERT_EQ(u.Open(W(archive)), ExtractResult::Ok);
  std::vector<uint8_t> out;
  EXPECT_EQ(u.Kind(), FormatKind::Vip);
  ASSERT_NE(u.CurrentReader(), nullptr);
  ASSERT_EQ(u.CurrentReader()->ExtractToBuffer(0, out), ExtractResult::Ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), data);

  VipDecoder d;
  EXPECT_EQ(d.Open(W(dir + "/base.v01")), ExtractResult::BadArchive);
  // Taking the middle volume away leaves the end record readable, so the error is a missing file
  // and not damage.
  ASSERT_EQ(rename((dir + "/base.v02").c_str(), (dir + "/moved").c_str()), 0);
  EXPECT_EQ(d.Open(W(archive)), ExtractResult::NotFound);
}

TEST(Vip, EndRecordStaysWholeInTheLastVolume) {
  // Volume sizes near the archive's length put the end record at a volume edge.
  const std::string dir = testenv::MakeTempDir("vipedge");
  Put(dir + "/r.bin", Random(900, 3));
  // An end record cut by a volume edge would leave the last file shorter than the record, which
  // the size check below catches. Each size gets its own archive name, so the volumes of one round
  // do not mix with another's.
  for (uint64_t split : {1000u, 1040u, 1060u, 1100u}) {
    SCOPED_TRACE(split);
    const std::string archive = dir + "/e" + std::to_string(split) + ".vip";
    VipCreateSettings s = To(archive);
    s.method = 0;
    s.splitSize = split;
    ASSERT_TRUE(Build({dir + "/r.bin"}, s));
    VipDecoder d;
    ASSERT_EQ(d.Open(W(archive)), ExtractResult::Ok);
    std::vector<uint8_t> out;
    EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::Ok);
    EXPECT_GE(Get(archive).size(), kVipEndRecordSize);
    ExpectCheckerPasses(archive);
  }
}

TEST(Vip, AFailedOrCancelledBuildLeavesTheOldArchiveAndNoFiles) {
  const std::string dir = testenv::MakeTempDir("vipkeep");
  Put(dir + "/in.txt", Text(5000));
  const std::string archive = dir + "/keep.vip";
  Put(archive, "an archive that was here before");
  std::wstring error;
  // The first progress call continues and the second cancels by returning false: 1 < 2 holds, 2 <
  // 2 does not.
  int calls = 0;
  EXPECT_FALSE(Build({dir + "/in.txt"}, To(archive), &error,
                     [&](uint64_t, uint64_t, uint64_t, uint64_t, const std::wstring&) { return ++calls < 2; }));
  EXPECT_EQ(error, L"Cancelled by user");
  EXPECT_EQ(Get(archive), "an archive that was here before");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"in.txt", "keep.vip"}));

  // A link planted at the output is replaced, never written through.
  const std::string victim = dir + "/victim";
  Put(victim, "untouched");
  ASSERT_EQ(unlink(archive.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), archive.c_str()), 0);
  ASSERT_TRUE(Build({dir + "/in.txt"}, To(archive)));
  EXPECT_EQ(Get(victim), "untouched");
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and see a regular file even if the link
  // were still there.
  ASSERT_EQ(lstat(archive.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// An output that cannot grow (here past the file size limit, as on a full disk) and an input
// that vanished are named as the cause, never reported as a cancel, and leave nothing.
TEST(Vip, AFailedWriteOrReadNamesItsCause) {
  const std::string dir = testenv::MakeTempDir("vipcause");
  Put(dir + "/big.bin", Text(3 << 20));
  // The size limit and the ignored signal apply to a whole process, so they are set in a child.
  const pid_t pid = fork();
  if (pid == 0) {
    // Going past the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets
    // the write fail with EFBIG, the 27 in the expected message.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    VipCreateSettings s = To(dir + "/full.vip");
    // Storing keeps 3 MiB of repetitive text from shrinking below the 1 MiB limit.
    s.method = 0;
    VipCreator creator;
    const bool ok = creator.Create({W(dir + "/big.bin")}, s, nullptr);
    std::ofstream(dir + "/error.txt") << (ok ? "written" : ToUtf8(creator.error)) << (creator.cancelled ? " cancelled" : "");
    _exit(0);
  }
  int status = 0;
  // The exit status is not examined: a child that died early leaves no error.txt, which then reads
  // as empty and fails the comparison.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(Get(dir + "/error.txt"), "Write failed: File too large (27)");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"big.bin", "error.txt"}));

  // An input that vanishes after it was listed (taken away while the larger one is prepared).
  Put(dir + "/gone.txt", "soon gone");
  VipCreateSettings s = To(dir + "/vanish.vip");
  // One thread prepares the inputs in turn, so progress on big.bin comes before gone.txt is read.
  // Later unlink calls fail without effect.
  s.threads = 1;
  std::wstring error;
  EXPECT_FALSE(Build({dir + "/big.bin", dir + "/gone.txt"}, s, &error,
                     [&](uint64_t, uint64_t, uint64_t, uint64_t, const std::wstring&) {
                       unlink((dir + "/gone.txt").c_str());
                       return true;
                     }));
  EXPECT_EQ(error, L"Failed to read source file: gone.txt");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"big.bin", "error.txt"}));
}

TEST(Vip, InputsAndNamesTheWriterRefuses) {
  const std::string dir = testenv::MakeTempDir("viprefuse");
  Put(dir + "/a.txt", "a");
  std::wstring error;
  EXPECT_FALSE(Build({}, To(dir + "/x.vip"), &error));
  EXPECT_EQ(error, L"No input files");
  EXPECT_FALSE(Build({dir + "/a.txt"}, To(""), &error));
  EXPECT_EQ(error, L"No output path");
  EXPECT_FALSE(Build({dir + "/missing1", dir + "/missing2"}, To(dir + "/x.vip"), &error));
  EXPECT_EQ(error, L"No files to compress");
  // One missing input is skipped as long as another remains; the build fails when none is left.
  ASSERT_TRUE(Build({dir + "/missing", dir + "/a.txt"}, To(dir + "/x.vip"), &error));
  VipDecoder d;
  ASSERT_EQ(d.Open(W(dir + "/x.vip")), ExtractResult::Ok);
  ASSERT_EQ(d.ItemCount(), 1u);
  EXPECT_EQ(d.Items()[0].path, L"a.txt");

  VipVolumeWriter w(W(dir + "/long.vip"), 0);
  ASSERT_TRUE(w.OpenVolume(0));
  VipEntry e;
  // Longer than the 65535 a 16-bit name length can hold. No single file name on disk gets this
  // long, so the writer is called directly.
  e.name = std::string(70000, 'n');
  std::atomic<bool> stop{false};
  EXPECT_FALSE(w.WriteEntry(e, error, stop));
  EXPECT_EQ(error.rfind(L"Filename too long: ", 0), 0u);
  // A streamed source that shrank after it was prepared fails the build
  // instead of leaving an entry shorter than its records say.
  VipEntry shrunk;
  shrunk.name = "a.txt";
  shrunk.fromSource = true;
  shrunk.sourcePath = W(dir + "/a.txt");
  // a.txt holds 1 byte while the entry claims 100, as if 99 had gone since it was prepared.
  shrunk.size = shrunk.storedSize = 100;
  error.clear();
  EXPECT_FALSE(w.WriteEntry(shrunk, error, stop));
  EXPECT_EQ(error, L"Source file changed while being archived: a.txt");
  // Removes the writer's unfinished volume, so that the list below shows nothing of long.vip.
  w.Discard();
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"a.txt", "x.vip"}));
}

TEST(Vip, DamagedArchivesAreRefusedWithoutLargeAllocations) {
  const std::string dir = testenv::MakeTempDir("vipbad");
  Put(dir + "/a.txt", Text(3000));
  Put(dir + "/b.txt", Text(2000));
  const std::string archive = dir + "/d.vip";
  VipCreateSettings s = To(archive);
  s.threads = 1;
  ASSERT_TRUE(Build({dir + "/a.txt", dir + "/b.txt"}, s));
  const std::string good = Get(archive);
  const size_t endAt = good.size() - kVipEndRecordSize;
  const VipEndRecord end = GetEndRecord(reinterpret_cast<const uint8_t*>(good.data()) + endAt);
  const size_t second = end.indexOffset + kVipCentralRecordSize + 5;  // after "a.txt"

  // Replacements have the length of what they replace, so other offsets stay put. Damage in the
  // second central record ends the list after one item, while a bad index size or end record fails
  // the open.
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
    ExtractResult open;
    size_t items;
  } cases[] = {
      {"later central record damaged", second, "XX", ExtractResult::Ok, 1},
      {"index size past the file", endAt + 28, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8),
       ExtractResult::BadArchive, 0},
      {"no end record", endAt, "XXXX", ExtractResult::BadArchive, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    bad.replace(c.at, c.bytes.size(), c.bytes);
    Put(archive, bad);
    VipDecoder d;
    EXPECT_EQ(d.Open(W(archive)), c.open);
    EXPECT_EQ(d.ItemCount(), c.items);
  }

  // A stored length claiming 2^62 bytes fails the entry, allocating nothing of it.
  std::string bad = good;
  VipDecoder probe;
  Put(archive, good);
  ASSERT_EQ(probe.Open(W(archive)), ExtractResult::Ok);
  uint8_t r[kVipLocalRecordSize];
  std::vector<uint64_t> locals;
  // The walk adds no chunk table, as both small files are kept in one chunk each.
  for (uint64_t off = 0; locals.size() < 2;) {
    ASSERT_TRUE(probe.ReadAt(off, r, sizeof r));
    locals.push_back(off);
    const VipEntryHeader h = GetEntryHeader(r);
    off += kVipLocalRecordSize + h.nameLength + h.storedSize;
  }
  // Size 2^62 in every record, local and central alike, under a zero archive hash
  // (as a writer without the hash service leaves it), so that only the size is wrong.
  const std::string huge("\0\0\0\0\0\0\0\x40", 8);
  for (uint64_t local : locals) bad.replace(local + 20, 8, huge);
  // Both names are 5 bytes long, so the central records have a fixed stride.
  for (size_t at = end.indexOffset; at < endAt; at += kVipCentralRecordSize + 5) bad.replace(at + 20, 8, huge);
  bad.replace(endAt + 44, 32, std::string(32, '\0'));
  Put(archive, bad);
  VipDecoder d;
  ASSERT_EQ(d.Open(W(archive)), ExtractResult::Ok);
  std::vector<uint8_t> out;
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::DataError);
  EXPECT_EQ(d.ExtractToBuffer(2, out), ExtractResult::Failed);  // index at the item count
}

TEST(Vip, ProgressCountsEntriesOnExtractAll) {
  const std::string dir = testenv::MakeTempDir("vipprog");
  Put(dir + "/a.txt", "a");
  Put(dir + "/b.txt", "b");
  const std::string archive = dir + "/p.vip";
  ASSERT_TRUE(Build({dir + "/a.txt", dir + "/b.txt"}, To(archive)));
  VipDecoder d;
  ASSERT_EQ(d.Open(W(archive)), ExtractResult::Ok);
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  // The callback comes once per entry with that entry already counted, so done runs 1, 2 and no
  // call reports 0.
  d.SetProgressCallback([&](const std::wstring&, uint64_t done, uint64_t all) {
    seen.emplace_back(done, all);
    return true;
  });
  ASSERT_EQ(d.ExtractAll(W(dir + "/out")), ExtractResult::Ok);
  EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}, {2, 2}}));
}

}  // namespace
