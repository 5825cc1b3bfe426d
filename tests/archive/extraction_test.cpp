// Extraction through the reading interface: entry paths that try to leave the
// destination, links in the way, replacement of existing files, memory limits,
// temporary copies, streams, volumes, conflicts, tests of damaged entries, RAR.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/common/temp_files.h"
#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "archive/readers/unified_decoder.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/archive/shell.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"

using namespace ziptest;
using namespace vzltest;
namespace fs = std::filesystem;

namespace {

// The braces make a chain of commands one group for the shell; cmd must not end in a semicolon, as
// a second one follows it. ASSERT_EQ returns only from this helper: the calling test is marked as
// failed but goes on.
void Sh(const std::string& cmd) { ASSERT_EQ(RunQuiet("{ " + cmd + "; }"), 0) << cmd; }

// lstat looks at the link itself, where stat would follow it. A path that does not exist answers
// false.
bool IsSymlink(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

TEST(VzlExtract, TraversalNamesWriteNothingOutside) {
  const std::string dir = testenv::MakeTempDir("traversal");
  // The absolute name points into the test's own folder, so even a reader that obeyed it would
  // write where the check can see it and nowhere else.
  const std::string abs = dir + "/abs-target.txt";
  // tarfile keeps "../" and "/" names as given, like a hostile archive would.
  Sh("cd " + Quote(dir) + " && python3 -c \"import tarfile,io\n"
     "t=tarfile.open('evil.tar','w')\n"
     "for n in ['ok.txt','../../escape.txt','" + abs + "','a/../../up.txt']:\n"
     "  d=b'payload'; i=tarfile.TarInfo(n); i.size=len(d); t.addfile(i,io.BytesIO(d))\n"
     "t.close()\"");
  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/evil.tar");
  ASSERT_TRUE(a);
  // The destination lies three levels deep so that the escapes stay inside the test folder:
  // "../../escape.txt" would land in x/ and "a/../../up.txt" in x/y/, the two places checked
  // below.
  const std::string dest = dir + "/x/y/dest";
  EXPECT_EQ(VZL_ExtractAll(a.get(), W(dest).c_str()), VZL_E_FAIL);
  const uint32_t all[] = {0, 1, 2, 3};
  // The same entries again through a list of indices, since a caller can reach them by either
  // call.
  EXPECT_EQ(VZL_ExtractIndices(a.get(), all, 4, W(dest).c_str(), nullptr), VZL_E_FAIL);
  EXPECT_FALSE(fs::exists(dir + "/x/escape.txt"));
  EXPECT_FALSE(fs::exists(dir + "/x/y/up.txt"));
  EXPECT_FALSE(fs::exists(abs));
  // Only the destination itself (and what belongs in it) was written.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_TRUE(e.path().string().rfind(dest, 0) == 0 || e.path() == dir + "/evil.tar" || e.path() == dir + "/x" ||
                e.path() == dir + "/x/y")
        << e.path();
}

TEST(VzlExtract, LinksAreNeverFollowedNorCreated) {
  const std::string dir = testenv::MakeTempDir("links");
  fs::create_directories(dir + "/src/sub");
  WriteFile(dir + "/src/ok.txt", "fresh");
  WriteFile(dir + "/src/sub/f.txt", "inner");
  // The link's target is relative and is itself an entry of the archive, so a reader that
  // recreated the link would leave one that works and is easy to overlook.
  fs::create_symlink("ok.txt", dir + "/src/ln");
  Sh("cd " + Quote(dir + "/src") + " && tar cf ../t.tar ok.txt sub ln");
  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/t.tar");
  ASSERT_TRUE(a);

  // A link entry arrives as a regular file.
  const std::string clean = dir + "/clean";
  ASSERT_EQ(VZL_ExtractAll(a.get(), W(clean).c_str()), VZL_S_OK);
  // Both checks are needed: is_regular_file follows links and would also be true for a link to
  // ok.txt.
  EXPECT_FALSE(IsSymlink(clean + "/ln"));
  EXPECT_TRUE(fs::is_regular_file(clean + "/ln"));
  EXPECT_EQ(ReadFile(clean + "/sub/f.txt"), "inner");

  // Links planted in the destination make the write fail, not go elsewhere.
  const std::string outside = dir + "/outside";
  fs::create_directories(outside);
  WriteFile(outside + "/victim.txt", "keep");
  const std::string trap = dir + "/trap";
  fs::create_directories(trap);
  // Two kinds of trap: here the file to be written is itself a link, and below a folder on the way
  // to sub/f.txt is one. Checking only the last component of a path would miss the second.
  fs::create_symlink(outside + "/victim.txt", trap + "/ok.txt");
  fs::create_symlink(outside, trap + "/sub");
  EXPECT_NE(VZL_ExtractAll(a.get(), W(trap).c_str()), VZL_S_OK);
  // The failure code alone is not enough: the victim must keep its content, and f.txt must not
  // appear behind the folder link.
  EXPECT_EQ(ReadFile(outside + "/victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(outside + "/f.txt"));
}

TEST(VzlExtract, FileTargetsAreReplacedWholeOrNotAtAll) {
  const std::string dir = testenv::MakeTempDir("replace");
  WriteFile(dir + "/good.txt", std::string(5000, 'g'));
  WriteFile(dir + "/bad.txt", std::string(5000, 'b'));
  Sh("cd " + Quote(dir) + " && zip -q0 a.zip good.txt bad.txt");
  // Damage the stored bytes of bad.txt: its CRC no longer matches.
  std::string zip = ReadFile(dir + "/a.zip");
  // With -0 the bytes are stored as they are, so the run of 5000 letters can be found in the
  // archive. Changing one of them keeps every size and offset valid and breaks only the CRC.
  const size_t at = zip.find(std::string(5000, 'b'));
  ASSERT_NE(at, std::string::npos);
  zip[at + 100] = 'X';
  WriteFile(dir + "/a.zip", zip);

  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/a.zip");
  ASSERT_TRUE(a);
  const std::string target = dir + "/out/target.txt";
  fs::create_directories(dir + "/out");
  WriteFile(target, "OLD");
  // Entry 1 is bad.txt, as zip keeps the order of its arguments. The target exists already, so a
  // reader that wrote straight into it would have destroyed "OLD" before it noticed the CRC.
  EXPECT_NE(VZL_ExtractItemToFile(a.get(), 1, W(target).c_str()), VZL_S_OK);
  EXPECT_EQ(ReadFile(target), "OLD");
  ASSERT_EQ(VZL_ExtractItemToFile(a.get(), 0, W(target).c_str()), VZL_S_OK);
  EXPECT_TRUE(ReadFile(target) == std::string(5000, 'g'));
  // No staging folder is left beside the target.
  size_t n = 0;
  // Counts whatever is not the target, after one failed and one successful extraction into the
  // same folder.
  for (const auto& e : fs::directory_iterator(dir + "/out")) n += e.path().filename() == "target.txt" ? 0 : 1;
  EXPECT_EQ(n, 0u);

  // The damaged entry tests as a CRC failure, the good one passes.
  std::vector<VZL_TestResult> results;
  // The call answers VZL_S_OK although an entry is damaged: the code tells that the test ran, and
  // the verdicts are in the results. The callback copies each one into the vector.
  ASSERT_EQ(VZL_TestArchive(
                a.get(), [](void* u, const VZL_TestResult* r) { static_cast<std::vector<VZL_TestResult>*>(u)->push_back(*r); },
                &results),
            VZL_S_OK);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].result, 0);
  EXPECT_EQ(results[1].result, VZL_E_CRC);
  EXPECT_NE(results[1].expected_crc, results[1].actual_crc);
}

TEST(VzlExtract, BufferSizesAndTheInflationCap) {
  const std::string dir = testenv::MakeTempDir("buffers");
  // 64 MiB of zeros in 64 KiB of gzip.
  const std::string zeros(64u << 20, '\0');
  uLongf packedSize = compressBound(zeros.size());
  // The explicit length of 10 is needed because the header contains zero bytes, at which a plain
  // string literal would end.
  std::string gz = std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  {
    z_stream s {};
    // Window bits of -15 produce raw deflate data without the zlib wrapper, as the gzip header and
    // trailer are put around it by hand.
    ASSERT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(packedSize, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    s.avail_in = static_cast<uInt>(zeros.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    // One call must finish the stream; any result but Z_STREAM_END would mean that the output
    // buffer was too small and the archive cut off.
    ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    gz += out;
  }
  // The gzip trailer is the CRC-32 of the unpacked data followed by its length, both with 32 bits
  // and in this order.
  Put32(gz, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()))));
  Put32(gz, static_cast<uint32_t>(zeros.size()));
  WriteFile(dir + "/bomb.gz", gz);

  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/bomb.gz");
  ASSERT_TRUE(a);
  uint64_t size = 0;
  // A null buffer with capacity 0 asks for the size only.
  ASSERT_EQ(VZL_ExtractItemToBuffer(a.get(), 0, nullptr, 0, &size), VZL_S_OK);
  EXPECT_EQ(size, zeros.size());
  std::vector<char> small(16);
  VZL_OpenArchiveW(nullptr, nullptr, nullptr, nullptr);  // leaves a known last error
  const int32_t before = VZL_GetLastError();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is the peak of the process and never falls, so it is taken right before the call,
  // and the 64 MiB buffer for the real extraction is allocated only after the second reading.
  const long peakBefore = usage.ru_maxrss;
  size = 0;
  // A buffer of 16 bytes is too small: the call fails but still reports the needed length, with
  // which the caller can allocate and try again. The last error stays as it was, which is why a
  // known one was set above.
  EXPECT_EQ(VZL_ExtractItemToBuffer(a.get(), 0, small.data(), small.size(), &size), VZL_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, zeros.size());  // the real length, counted without holding it
  getrusage(RUSAGE_SELF, &usage);
  // The limit is 32 MiB, half the entry, so holding the unpacked data even once would exceed it.
  EXPECT_LT(usage.ru_maxrss - peakBefore, 32 * 1024);  // KiB: the entry never sat in memory
  EXPECT_EQ(VZL_GetLastError(), before);
  std::vector<char> big(size);
  ASSERT_EQ(VZL_ExtractItemToBuffer(a.get(), 0, big.data(), big.size(), &size), VZL_S_OK);
  EXPECT_TRUE(std::string(big.data(), big.size()) == zeros);

  // The archive has a single entry, so index 1 is the first one out of range, and asking only for
  // the size is refused as well.
  EXPECT_EQ(VZL_ExtractItemToBuffer(a.get(), 1, nullptr, 0, &size), VZL_E_FILE_NOT_FOUND);
  EXPECT_EQ(std::wstring(VZL_GetLastErrorMessage()), L"item index out of range");
  EXPECT_EQ(VZL_ExtractItemToStream(a.get(), 1, [](void*, const void*, uint64_t) -> int32_t { return 0; }, nullptr),
            VZL_E_FILE_NOT_FOUND);

  // Streaming hands pieces of at most 64 KiB and stops on the caller's word.
  struct Count {
    uint64_t bytes = 0, calls = 0, largest = 0;
  } count;
  ASSERT_EQ(VZL_ExtractItemToStream(
                a.get(), 0,
                [](void* u, const void*, uint64_t n) -> int32_t {
                  auto* c = static_cast<Count*>(u);
                  c->bytes += n, c->calls++, c->largest = std::max(c->largest, n);
                  return 0;
                },
                &count),
            VZL_S_OK);
  EXPECT_EQ(count.bytes, zeros.size());
  EXPECT_LE(count.largest, 65536u);
  // A non-zero answer from the callback ends the extraction and comes back unchanged as the
  // result.
  EXPECT_EQ(VZL_ExtractItemToStream(a.get(), 0, [](void*, const void*, uint64_t) -> int32_t { return 77; }, nullptr), 77);
}

TEST(VzlExtract, CompoundTarAndMemoryCopiesLeaveNoTemporaryFile) {
  const std::string dir = testenv::MakeTempDir("compound");
  WriteFile(dir + "/p.jpg", std::string(3000, 'p'));
  Sh("cd " + Quote(dir) + " && tar czf photos.tar.gz p.jpg && tar czf single.tgz p.jpg");
  auto lib = NewLib();
  // The names are compared as a set before and after, so files that other programs left in the
  // folder earlier do not disturb the test.
  const std::set<std::string> before = TempNames();
  {
    auto a = Open(lib.get(), dir + "/photos.tar.gz");
    ASSERT_TRUE(a);
    // The archive opens as the inner tar, not as a gzip file with one entry, so the item below is
    // p.jpg and not photos.tar.
    EXPECT_EQ(VZL_ArchiveGetFormat(a.get()), VZL_FORMAT_TAR);
    ASSERT_EQ(VZL_ArchiveGetItemCount(a.get()), 1u);
    VZL_ItemInfo info {};
    // The size must be filled in before the call, as in the other uses of VZL_ItemInfo here.
    info.struct_size = sizeof info;
    ASSERT_EQ(VZL_ArchiveGetItem(a.get(), 0, &info), VZL_S_OK);
    EXPECT_EQ(std::wstring(info.path), L"p.jpg");
    // The inner tar lives in a temporary file without a name.
    EXPECT_EQ(TempNames(), before);
  }
  EXPECT_EQ(TempNames(), before);

  // From memory: the copy lives as long as the handle.
  const std::string bytes = ReadFile(dir + "/photos.tar.gz");
  VZL_Archive_t* raw = nullptr;
  ASSERT_EQ(VZL_OpenArchiveMemory(lib.get(), bytes.data(), bytes.size(), nullptr, &raw), VZL_S_OK);
  // Unlike the inner tar above, a copy made from memory has a name, so it shows up here until the
  // handle is closed.
  EXPECT_GT(TempNames().size(), before.size());
  VZL_ArchiveClose(raw);
  EXPECT_EQ(TempNames(), before);
  // Bytes that are no archive: ".bin" copy, "open failed", nothing left.
  const std::string junk(5000, 'q');
  // A pointer that is neither null nor real: finding null afterwards proves that the failed call
  // itself cleared it.
  raw = reinterpret_cast<VZL_Archive_t*>(1);
  EXPECT_NE(VZL_OpenArchiveMemory(lib.get(), junk.data(), junk.size(), nullptr, &raw), VZL_S_OK);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(std::wstring(VZL_GetLastErrorMessage()), L"open failed");
  EXPECT_EQ(TempNames(), before);
  // A length of zero is refused before any attempt to open, with the same message as a null
  // buffer.
  EXPECT_EQ(VZL_OpenArchiveMemory(lib.get(), junk.data(), 0, nullptr, &raw), VZL_E_INVALIDARG);
  EXPECT_EQ(std::wstring(VZL_GetLastErrorMessage()), L"null buffer or out_archive");
}

TEST(VzlExtract, StreamOpens) {
  const std::string dir = testenv::MakeTempDir("stream");
  // Stored without compression, the archive stays above 3 MiB, so copying it in pieces takes more
  // than one read and the second can be made to fail.
  WriteFile(dir + "/a.txt", std::string(3 << 20, 'a'));
  Sh("cd " + Quote(dir) + " && zip -q0 a.zip a.txt");
  const std::string bytes = ReadFile(dir + "/a.zip");
  struct Source {
    const std::string* bytes;
    int failAt = -1;  // read call number that fails with 5
    int reads = 0, closes = 0;
  };
  // The source of the stream: it copies at most cap bytes from the offset and reports how many. At
  // or past the end it reports 0 with a result of 0, which is how the end of the data is told from
  // an error.
  auto read = [](void* u, uint64_t offset, void* buf, uint64_t cap, uint64_t* got) -> int32_t {
    auto* s = static_cast<Source*>(u);
    // The number before the increment is compared, so 1 means the second call, while -1 never
    // matches and lets each read succeed.
    if (s->reads++ == s->failAt) return 5;
    const uint64_t n = offset >= s->bytes->size() ? 0 : std::min<uint64_t>(cap, s->bytes->size() - offset);
    std::memcpy(buf, s->bytes->data() + offset, n);
    *got = n;
    return 0;
  };
  auto lib = NewLib();
  const std::set<std::string> before = TempNames();
  for (int failAt : {-1, 1}) {
    Source src{&bytes, failAt};
    VZL_InputStreamOps ops {};
    ops.struct_size = sizeof ops;
    ops.read = read;
    ops.close = [](void* u) { static_cast<Source*>(u)->closes++; };
    ops.user = &src;
    VZL_Archive_t* a = nullptr;
    const int32_t rc = VZL_OpenArchiveStream(lib.get(), &ops, nullptr, &a);
    // The source is closed once on success and on failure alike, and already when the open
    // returns. The archive does not need it afterwards, as the handle is still open at this point.
    EXPECT_EQ(src.closes, 1);
    if (failAt < 0) {
      ASSERT_EQ(rc, VZL_S_OK);
      EXPECT_EQ(VZL_ArchiveGetItemCount(a), 1u);
      VZL_ArchiveClose(a);
    } else {
      // The callback's own error number comes back as the result, while the message names the step
      // that failed.
      EXPECT_EQ(rc, 5);
      EXPECT_EQ(std::wstring(VZL_GetLastErrorMessage()), L"stream read failed");
    }
    // In both passes the temporary copy must be gone: after closing the archive, or right after
    // the failed read.
    EXPECT_EQ(TempNames(), before);
  }
  VZL_InputStreamOps ops {};
  VZL_Archive_t* a = nullptr;
  // The struct size is checked before the members. 8 is refused as too small; 16 passes that
  // check, and the next complaint is the null read callback.
  ops.struct_size = 8;
  EXPECT_EQ(VZL_OpenArchiveStream(lib.get(), &ops, nullptr, &a), VZL_E_INVALIDARG);
  EXPECT_EQ(std::wstring(VZL_GetLastErrorMessage()), L"VZL_InputStreamOps.struct_size not set or too small");
  ops.struct_size = 16;
  EXPECT_EQ(VZL_OpenArchiveStream(lib.get(), &ops, nullptr, &a), VZL_E_INVALIDARG);
  EXPECT_EQ(std::wstring(VZL_GetLastErrorMessage()), L"VZL_InputStreamOps.read is null");
}

TEST(VzlExtract, VolumeLists) {
  const std::string dir = testenv::MakeTempDir("volumes");
  WriteFile(dir + "/n.bin", std::string(200000, 'n') + std::string(1, 'x'));
  // Random data does not shrink, so the number of volumes is predictable: 60k is 61440 bytes, and
  // 150000 bytes fill two volumes and part of a third. With 64k, that is 65536 bytes, zip also
  // needs three.
  Sh("cd " + Quote(dir) + " && head -c 150000 /dev/urandom > r.bin && 7z a -bd -mx=0 -v60k Set.7z r.bin && "
     "zip -q -s 64k split.zip r.bin");
  auto lib = NewLib();
  struct Case {
    std::string open;
    // In the order the library reports them, with the opened file first. Left empty for a single
    // file, whose list then holds only itself.
    std::vector<std::string> volumes;
  } cases[] = {
      {"Set.7z.001", {"Set.7z.001", "Set.7z.002", "Set.7z.003"}},
      {"split.zip", {"split.zip", "split.z01", "split.z02"}},
      {"n.bin.zip", {}},
  };
  Sh("cd " + Quote(dir) + " && zip -q n.bin.zip n.bin");
  for (const Case& c : cases) {
    auto a = Open(lib.get(), dir + "/" + c.open);
    ASSERT_TRUE(a) << c.open;
    std::vector<std::string> want = c.volumes.empty() ? std::vector<std::string>{c.open} : c.volumes;
    ASSERT_EQ(VZL_ArchiveGetVolumeCount(a.get()), want.size()) << c.open;
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(VrellZip::PathToOs(VZL_ArchiveGetVolumePath(a.get(), static_cast<uint32_t>(i))), dir + "/" + want[i]);
    // An index past the end gives an empty string, not null, so the result can be turned into a
    // wstring directly.
    EXPECT_EQ(std::wstring(VZL_ArchiveGetVolumePath(a.get(), 99)), L"");
    // The split sets extract whole.
    std::vector<char> buf(150000);
    uint64_t n = 0;
    // The single file is left out: its entry has 200001 bytes and would not fit into the buffer of
    // 150000.
    if (c.open != "n.bin.zip") {
      ASSERT_EQ(VZL_ExtractItemToBuffer(a.get(), 0, buf.data(), buf.size(), &n), VZL_S_OK) << c.open;
      EXPECT_TRUE(std::string(buf.data(), n) == ReadFile(dir + "/r.bin"));
    }
  }
  // A later volume opens its set from the first.
  auto later = Open(lib.get(), dir + "/split.z01");
  ASSERT_TRUE(later);
  EXPECT_EQ(VZL_ArchiveGetItemCount(later.get()), 1u);
}

TEST(VzlExtract, ConflictsAndPrefixes) {
  const std::string dir = testenv::MakeTempDir("conflict");
  fs::create_directories(dir + "/src/dir");
  WriteFile(dir + "/src/dir/x.jpg", "new-x");
  WriteFile(dir + "/src/dir/y.jpg", "new-y");
  Sh("cd " + Quote(dir + "/src") + " && 7z a -bd ../c.7z dir");
  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/c.7z");
  ASSERT_TRUE(a);
  const uint32_t x = VZL_ArchiveFindByName(a.get(), L"dir/x.jpg", 1);
  const uint32_t y = VZL_ArchiveFindByName(a.get(), L"dir/y.jpg", 1);
  // 0xFFFFFFFF is the answer for a name that was not found.
  ASSERT_NE(x, 0xFFFFFFFFu);
  const std::string dest = dir + "/dest";
  fs::create_directories(dest);
  // Only x.jpg exists beforehand, so the first two passes meet a conflict at x and none at y.
  WriteFile(dest + "/x.jpg", "old-x");
  const uint32_t both[] = {x, y};
  // Holds the answer to give and counts the questions. Each object is handed over by address and
  // must live until the extraction that uses it is done.
  struct Policy {
    int32_t value;
    int calls = 0;
  };
  // The decision goes out through the pointer p; the return value of 0 only says that the callback
  // itself worked.
  auto cb = [](void* u, const wchar_t*, uint64_t, uint64_t, VZL_OverwritePolicy* p, wchar_t*, uint64_t) -> int32_t {
    auto* policy = static_cast<Policy*>(u);
    policy->calls++;
    *p = policy->value;
    return 0;
  };
  Policy cancel{VZL_OVERWRITE_CANCEL};
  VZL_ArchiveSetConflictCallback(a.get(), cb, &cancel);
  // The prefix "dir" is cut from the entry names, so dir/x.jpg goes to dest/x.jpg and meets the
  // old file. Cancelling there ends the whole call: y.jpg, next in the list, is not written.
  EXPECT_EQ(VZL_ExtractIndices(a.get(), both, 2, W(dest).c_str(), L"dir"), VZL_E_CANCELLED);
  EXPECT_EQ(cancel.calls, 1);
  EXPECT_FALSE(fs::exists(dest + "/y.jpg"));
  Policy skip{VZL_OVERWRITE_SKIP};
  VZL_ArchiveSetConflictCallback(a.get(), cb, &skip);
  // Skipping concerns one entry only, and the call still succeeds: x keeps its old content while
  // y, which has no conflict, is written.
  ASSERT_EQ(VZL_ExtractIndices(a.get(), both, 2, W(dest).c_str(), L"dir"), VZL_S_OK);
  EXPECT_EQ(ReadFile(dest + "/x.jpg"), "old-x");
  EXPECT_EQ(ReadFile(dest + "/y.jpg"), "new-y");
  // With the value 3 the existing file is replaced. This pass comes last because it destroys the
  // old content that the other two rely on.
  Policy three{3};
  VZL_ArchiveSetConflictCallback(a.get(), cb, &three);
  ASSERT_EQ(VZL_ExtractIndices(a.get(), both, 2, W(dest).c_str(), L"dir"), VZL_S_OK);
  EXPECT_EQ(ReadFile(dest + "/x.jpg"), "new-x");
  // No staging folder stays in the destination.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dest)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"x.jpg", "y.jpg"}));
  // A null list is an error only together with a count above zero, as the message says.
  EXPECT_EQ(VZL_ExtractIndices(a.get(), nullptr, 1, W(dest).c_str(), nullptr), VZL_E_INVALIDARG);
  EXPECT_EQ(std::wstring(VZL_GetLastErrorMessage()), L"null indices with count>0");
}

TEST(VzlExtract, RarListsThrough7ZipAndUnpacksThroughLibarchive) {
  const std::string dir = testenv::MakeTempDir("rar");
  std::string big;
  // 40 rounds over the 256 byte values give 10240 bytes, so any change of a byte on the way
  // through the RAR reader would show.
  for (int i = 0; i < 40; ++i)
    for (int b = 0; b < 256; ++b) big.push_back(static_cast<char>(b));
  // The third entry is marked as encrypted. It stands last, so the two readable ones come before
  // it when everything is extracted.
  WriteFile(dir + "/four.rar", BuildRar4({{"a.txt", "alpha\n"}, {"dir/b.bin", big}, {"s.txt", "secret\n", true}}));
  WriteFile(dir + "/five.rar", BuildRar5({{"c.txt", "gamma\n"}, {"d/e.bin", big}}));
  auto lib = NewLib();
  struct Case {
    std::string file;
    int32_t format;
    // The readable entries only; s.txt is tested separately at the end. The large one must be
    // second, as the checks after the full extraction rely on its place.
    std::vector<std::pair<std::wstring, std::string>> entries;
  } cases[] = {
      {"four.rar", VZL_FORMAT_RAR, {{L"a.txt", "alpha\n"}, {L"dir/b.bin", big}}},
      {"five.rar", VZL_FORMAT_RAR5, {{L"c.txt", "gamma\n"}, {L"d/e.bin", big}}},
  };
  for (const Case& c : cases) {
    auto a = Open(lib.get(), dir + "/" + c.file);
    ASSERT_TRUE(a) << c.file;
    EXPECT_EQ(VZL_ArchiveGetFormat(a.get()), c.format);
    for (const auto& [name, data] : c.entries) {
      const uint32_t i = VZL_ArchiveFindByName(a.get(), name.c_str(), 1);
      ASSERT_NE(i, 0xFFFFFFFFu);
      std::vector<char> buf(data.size() + 1);
      uint64_t n = 0;
      ASSERT_EQ(VZL_ExtractItemToBuffer(a.get(), i, buf.data(), buf.size(), &n), VZL_S_OK);
      EXPECT_TRUE(std::string(buf.data(), n) == data) << VrellZip::ToUtf8(name);
    }
    const std::string dest = dir + "/out-" + c.file;
    // With an encrypted entry and no password the full extraction reports that one is required,
    // but the entries before it are still on disk, as the next two checks show.
    ASSERT_EQ(VZL_ExtractAll(a.get(), W(dest).c_str()), c.file == "four.rar" ? VZL_E_PASSWORD_REQUIRED : VZL_S_OK);
    EXPECT_TRUE(ReadFile(dest + "/" + VrellZip::PathToOs(c.entries[1].first)) == big) << c.file;
    EXPECT_EQ(ReadFile(dest + "/" + VrellZip::PathToOs(c.entries[0].first)), c.entries[0].second);
  }
  auto a = Open(lib.get(), dir + "/four.rar");
  EXPECT_EQ(VZL_ArchiveIsEncrypted(a.get()), 1);
  std::vector<char> buf(64);
  uint64_t n = 0;
  EXPECT_EQ(VZL_ExtractItemToBuffer(a.get(), 2, buf.data(), buf.size(), &n), VZL_E_PASSWORD_REQUIRED);
  // Setting a password changes nothing in the answer: for this entry it stays "password required"
  // and does not become "wrong password".
  VZL_ArchiveSetPassword(a.get(), L"anything");
  EXPECT_EQ(VZL_ExtractItemToBuffer(a.get(), 2, buf.data(), buf.size(), &n), VZL_E_PASSWORD_REQUIRED);
}

TEST(VzlExtract, RarVolumeSets) {
  const std::string dir = testenv::MakeTempDir("rarvol");
  std::string data;
  // As 7 is odd, the pattern repeats only every 256 bytes. The volume size of 12000 is no multiple
  // of that (it leaves 224), so a piece that is lost or out of order changes the data.
  for (int i = 0; i < 30000; ++i) data.push_back(static_cast<char>(i * 7));
  // 30000 bytes at 12000 a volume make two full volumes and a half one.
  const auto volumes = BuildRar4Volumes({"big.bin", data}, 12000);
  ASSERT_EQ(volumes.size(), 3u);
  for (size_t k = 0; k < volumes.size(); ++k) WriteFile(dir + "/set.part" + std::to_string(k + 1) + ".rar", volumes[k]);
  auto lib = NewLib();
  // Opened from a later volume, the set is read from its first.
  for (const char* start : {"set.part1.rar", "set.part2.rar"}) {
    // The entry is compared whole, so an open from part 2 has to bring in the data of part 1 as
    // well.
    auto a = Open(lib.get(), dir + "/" + start);
    ASSERT_TRUE(a) << start;
    ASSERT_EQ(VZL_ArchiveGetItemCount(a.get()), 1u);
    std::vector<char> buf(data.size());
    uint64_t n = 0;
    ASSERT_EQ(VZL_ExtractItemToBuffer(a.get(), 0, buf.data(), buf.size(), &n), VZL_S_OK) << start;
    EXPECT_TRUE(std::string(buf.data(), n) == data) << start;
  }
  auto a = Open(lib.get(), dir + "/set.part1.rar");
  EXPECT_EQ(VZL_ArchiveGetVolumeCount(a.get()), 3u);
  // Set.part2.rar lists only itself: the list starts where the open started.
  auto b = Open(lib.get(), dir + "/set.part2.rar");
  EXPECT_EQ(VZL_ArchiveGetVolumeCount(b.get()), 1u);
}

TEST(VzlUnified, PasswordCallbackAttemptsAndDecline) {
  const std::string dir = testenv::MakeTempDir("pwcb");
  WriteFile(dir + "/r.txt", "r");
  // With -mhe=on the list of names is encrypted too, so the password is needed for the open itself
  // and not only for extracting.
  Sh("cd " + Quote(dir) + " && 7z a -bd -mhe=on -pGood h.7z r.txt");
  int calls = 0;
  VrellZip::UnifiedDecoder wrong;
  wrong.SetPasswordCallback([&](std::wstring& out) {
    ++calls;
    out = L"bad";
    return true;
  });
  EXPECT_EQ(wrong.Open(W(dir + "/h.7z")), VrellZip::ExtractResult::WrongPassword);
  // A callback that keeps giving a wrong password is asked ten times, then the open gives up.
  // Without such an end this call would never return.
  EXPECT_EQ(calls, 10);
  VrellZip::UnifiedDecoder declined;
  // Declining is reported as Cancelled, so a caller can tell a user who gave up from one who typed
  // a wrong password.
  declined.SetPasswordCallback([](std::wstring&) { return false; });
  EXPECT_EQ(declined.Open(W(dir + "/h.7z")), VrellZip::ExtractResult::Cancelled);
  VrellZip::UnifiedDecoder right;
  right.SetPasswordCallback([](std::wstring& out) {
    out = L"Good";
    return true;
  });
  ASSERT_EQ(right.Open(W(dir + "/h.7z")), VrellZip::ExtractResult::Ok);
  EXPECT_EQ(right.CurrentReader()->ItemCount(), 1u);
  EXPECT_TRUE(right.TestArchive(nullptr, nullptr).at(0).ok);
  // After a reset there is no archive left to test, and the answer is an empty list instead of a
  // failure.
  right.Reset();
  EXPECT_TRUE(right.TestArchive(nullptr, nullptr).empty());
}

TEST(VzlExtract, SolidArchivesReadInAnyOrder) {
  const std::string dir = testenv::MakeTempDir("solid");
  // Each file has a different length, from 3000 to 120000 bytes, and random content, so data taken
  // from the wrong place in the solid block cannot match.
  Sh("cd " + Quote(dir) + " && mkdir s && for i in $(seq 1 40); do head -c $((i * 3000)) /dev/urandom > s/f$i.bin; done && "
     "7z a -bd -ms=on s.7z s");
  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/s.7z");
  ASSERT_TRUE(a);
  // The premise of the test: in a solid block an entry is reached only by decoding what lies
  // before it, so reading backwards forces a restart or a cache.
  EXPECT_EQ(VZL_ArchiveIsSolid(a.get()), 1);
  const uint32_t n = VZL_ArchiveGetItemCount(a.get());
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < n; ++i) order.push_back(i);
  std::vector<uint32_t> reversed(order.rbegin(), order.rend());
  // Mixes neighbours read in order (5, 6), steps back (6 to 2) and long jumps (1 to 40), which are
  // different cases for a reader that keeps its place.
  std::vector<uint32_t> mixed = {5, 6, 2, 30, 31, 7, 1, 40, 0, 39};
  // The plain order runs again at the end, to show that the jumps left no wrong state behind in
  // the one handle used throughout.
  for (const auto& sequence : {order, reversed, mixed, order}) {
    for (uint32_t i : sequence) {
      if (i >= n) continue;
      VZL_ItemInfo info {};
      info.struct_size = sizeof info;
      ASSERT_EQ(VZL_ArchiveGetItem(a.get(), i, &info), VZL_S_OK);
      // The folder "s" may be an item of its own and has no data to compare.
      if (info.flags & VZL_ITEM_DIRECTORY) continue;
      // The spare byte leaves room for a result that is one too long, which then fails the
      // comparison.
      std::vector<char> buf(info.size + 1);
      uint64_t got = 0;
      ASSERT_EQ(VZL_ExtractItemToBuffer(a.get(), i, buf.data(), buf.size(), &got), VZL_S_OK);
      const std::string name = VrellZip::PathToOs(info.path);
      EXPECT_TRUE(std::string(buf.data(), got) == ReadFile(dir + "/" + name)) << name;
    }
  }
}

TEST(VzlExtract, LargeEntriesGoThroughTheLibraryAndReplaceTheTarget) {
  const std::string dir = testenv::MakeTempDir("large");
  // 67108864 bytes are 64 MiB. Zeros keep the archive small and quick to build.
  Sh("cd " + Quote(dir) + " && mkdir -p in/deep && head -c 67108864 /dev/zero > in/deep/big.bin && 7z a -bd -mx=1 l.7z in");
  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/l.7z");
  ASSERT_TRUE(a);
  const uint32_t i = VZL_ArchiveFindByName(a.get(), L"in/deep/big.bin", 1);
  ASSERT_NE(i, 0xFFFFFFFFu);
  fs::create_directories(dir + "/out");
  WriteFile(dir + "/out/big.bin", "old");
  // A neighbour of the target: replacing big.bin must neither remove nor rename anything else in
  // the folder.
  WriteFile(dir + "/out/keep.txt", "unrelated");
  // Only the given target path counts; the entry's own folders in/deep are not created, as the
  // listing of the folder below confirms.
  ASSERT_EQ(VZL_ExtractItemToFile(a.get(), i, W(dir + "/out/big.bin").c_str()), VZL_S_OK);
  EXPECT_EQ(fs::file_size(dir + "/out/big.bin"), 67108864u);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir + "/out")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"big.bin", "keep.txt"}));
  // A failed extraction leaves the archive usable.
  std::vector<char> tiny(4);
  uint64_t n = 0;
  // The bad index comes first, and the next call on the same handle must still reach the entry and
  // count its full length.
  EXPECT_EQ(VZL_ExtractItemToBuffer(a.get(), 99, tiny.data(), tiny.size(), &n), VZL_E_FILE_NOT_FOUND);
  EXPECT_EQ(VZL_ExtractItemToBuffer(a.get(), i, tiny.data(), tiny.size(), &n), VZL_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(n, 67108864u);
}

// The archive is put together byte by byte, so that the name stays in CP949 and its flag field is
// zero. The listing and the file on disk must then agree on the same decoded name.
TEST(VzlExtract, LegacyZipNamesLandUnderTheListedNames) {
  const std::string dir = testenv::MakeTempDir("legacy");
  // One stored entry named 사진/한글.txt in CP949, without the UTF-8 flag.
  Sh("cd " + Quote(dir) + " && python3 -c \"import struct,zlib\n"
     "n='\\uc0ac\\uc9c4/\\ud55c\\uae00.txt'.encode('cp949'); d=b'korean'; c=zlib.crc32(d)\n"
     "lh=struct.pack('<IHHHHHIIIHH',0x04034b50,20,0,0,0,0,c,len(d),len(d),len(n),0)+n+d\n"
     "cd=struct.pack('<IHHHHHHIIIHHHHHII',0x02014b50,20,20,0,0,0,0,c,len(d),len(d),len(n),0,0,0,0,0,0)+n\n"
     "open('k.zip','wb').write(lh+cd+struct.pack('<IHHHHIIH',0x06054b50,0,0,1,1,len(cd),len(lh),0))\"");
  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/k.zip");
  ASSERT_TRUE(a);
  VZL_ItemInfo info {};
  info.struct_size = sizeof info;
  ASSERT_EQ(VZL_ArchiveGetItem(a.get(), 0, &info), VZL_S_OK);
  EXPECT_EQ(std::wstring(info.path), L"\uC0AC\uC9C4/\uD55C\uAE00.txt");
  ASSERT_EQ(VZL_ExtractAll(a.get(), W(dir + "/out").c_str()), VZL_S_OK);
  // The expected path is written as UTF-8 bytes, the form the name must have on disk.
  EXPECT_EQ(ReadFile(dir + "/out/\xEC\x82\xAC\xEC\xA7\x84/\xED\x95\x9C\xEA\xB8\x80.txt"), "korean");
  // Exactly two things may exist, the folder and the file in it. A second copy under the undecoded
  // name would raise the count.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir + "/out"), fs::recursive_directory_iterator()), 2);
}

TEST(VzlExtract, ProgressReachesTheCallerAndCanCancel) {
  const std::string dir = testenv::MakeTempDir("progress");
  Sh("cd " + Quote(dir) + " && head -c 3000000 /dev/urandom > r.bin && 7z a -bd -mx=1 p.7z r.bin");
  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/p.7z");
  ASSERT_TRUE(a);
  struct Seen {
    int calls = 0;
    uint64_t lastDone = 0, total = 0;
    uint32_t size = 0;
    // What the callback returns: 0 lets the extraction go on, 1 cancels it.
    int32_t answer = 0;
  } seen;
  auto cb = [](void* u, const VZL_Progress* p) -> int32_t {
    auto* s = static_cast<Seen*>(u);
    s->calls++;
    s->lastDone = p->done;
    s->total = p->total;
    s->size = p->struct_size;
    return s->answer;
  };
  ASSERT_EQ(VZL_ArchiveSetProgressCallback(a.get(), cb, &seen), VZL_S_OK);
  ASSERT_EQ(VZL_ExtractAll(a.get(), W(dir + "/out").c_str()), VZL_S_OK);
  EXPECT_GT(seen.calls, 0);
  // The library states the size of the struct it passes. The fixed number makes a change of its
  // layout show up here, as callers built against the old one would be affected.
  EXPECT_EQ(seen.size, 88u);
  EXPECT_EQ(seen.total, 3000000u);
  // Checked as at most the total, since the last report need not come exactly at the end.
  EXPECT_LE(seen.lastDone, seen.total);
  // The callback reads the answer through the pointer registered earlier, so changing the field is
  // enough and nothing has to be set again.
  seen.answer = 1;
  EXPECT_EQ(VZL_ExtractAll(a.get(), W(dir + "/again").c_str()), VZL_E_CANCELLED);
  // Null removes the callback. The answer is still 1, so the third extraction can succeed only if
  // the callback is no longer asked; it also shows that the handle survives a cancelled
  // extraction.
  ASSERT_EQ(VZL_ArchiveSetProgressCallback(a.get(), nullptr, nullptr), VZL_S_OK);
  EXPECT_EQ(VZL_ExtractAll(a.get(), W(dir + "/third").c_str()), VZL_S_OK);
}
