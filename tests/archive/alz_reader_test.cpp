// The ALZ reader: listings of generated archives, byte-exact extraction one entry at a
// time and on parallel workers, bad headers, and the CRC and size checks.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "archive/readers/alz_decoder.h"
#include "tests/archive/reader_fixtures.h"
#include "tests/archive/shell.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace readertest;
using VrellZip::AlzDecoder;
using VrellZip::ExtractResult;

namespace {

// Compares long byte strings without printing them.
#define EXPECT_SAME(a, b) \
  EXPECT_TRUE(std::string(a) == std::string(b)) << "sizes " << std::string(a).size() << " and " << std::string(b).size()

// The decoder and the C interface take wide paths, while the fixtures and the shell helpers work
// with byte strings, so paths pass through here on their way in.
std::wstring W(const std::string& s) { return VrellZip::PathFromOs(s); }

// Returns the full path, ready for opening. Calls that leave the name out share one file per
// directory, so a test that needs a second archive beside the first passes a name of its own.
std::string Written(const std::string& dir, const Bytes& bytes, const std::string& name = "a.alz") {
  ziptest::WriteFile(dir + "/" + name, bytes);
  return dir + "/" + name;
}

// Repeatable filler: the same length and seed give the same bytes, so a test can call it again for
// the expected content instead of keeping a copy.
std::string Text(size_t n, char seed) {
  std::string s;
  // Each byte lies 0 to 22 above the seed: with 'a', index 1 gives 'h' and index 4 gives 'f' (28 %
  // 23 = 5). The i / 13 term shifts the pattern every 13 bytes. Seeds from 'j' upwards also
  // produce bytes beyond ASCII.
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(seed + (i * 7 + i / 13) % 23));
  return s;
}

// "사진" in code page 949.
const Bytes kKoreanName = "\xBB\xE7\xC1\xF8\\a.jpg";

// Tests address these entries by position (0 the folder, 2 the deflated file, 3 the Korean name, 4
// the deflated secret), so new entries belong at the end. An added entry also changes the count of
// 6 that the listing test expects.
std::vector<AlzEntry> Mixed() {
  return {{"docs", "", 0, true},
          {"docs\\stored.txt", "plain bytes", 0},
          {"docs\\deflated.bin", Text(70000, 'a'), 2},
          {kKoreanName, Text(5000, 'k'), 2},
          {"secret.txt", Text(3000, 's'), 2, false, "pass word"},
          {"secret0.txt", "stored secret", 0, false, "pass word"}};
}

}  // namespace

TEST(AlzReader, ProbeListsExtractsAndExtractsAllWhatWasWritten) {
  const std::string dir = testenv::MakeTempDir("alzprobe");
  const std::string probe = ziptest::Quote(testtool::Program("vzl-probe"));
  // Both rounds expect the same listing and the same files, so an archive that lacks the archive
  // header must read just like one that has it.
  for (bool header : {true, false}) {
    const std::string path = Written(dir, BuildAlz(Mixed(), header), header ? "h.alz" : "bare.alz");
    int rc = -1;
    const std::string listed = ziptest::Capture(probe + " ls " + ziptest::Quote(path), &rc);
    ASSERT_EQ(rc, 0) << header;
    char crc[16];
    // A listed line is name, size, CRC and flags, separated by tabs. The folder has an empty CRC
    // and the flag D; it is written out here because the loop below passes over folders. "docs"
    // comes first in the archive, so the order still matches.
    std::string expected = "docs\t0\t\tD\n";
    for (const auto& e : Mixed()) {
      if (e.folder) continue;
      std::snprintf(crc, sizeof crc, "%08X", Crc(e.data));
      // The archive holds the name as code page 949 bytes, but the probe prints UTF-8, so the
      // expected line needs the converted form.
      const std::string name = e.name == kKoreanName ? std::string("\xEC\x82\xAC\xEC\xA7\x84\\a.jpg") : e.name;
      // A plain file ends in F and an encrypted one in FE: stored.txt gives size 11 and F,
      // secret.txt gives size 3000 and FE.
      expected += name + "\t" + std::to_string(e.data.size()) + "\t" + crc + "\tF" + (e.password.empty() ? "" : "E") + "\n";
    }
    EXPECT_EQ(listed, expected);
    EXPECT_SAME(ziptest::Capture(probe + " x " + ziptest::Quote(path) + " 'docs\\deflated.bin'"), Text(70000, 'a'));
    EXPECT_EQ(ziptest::Capture(probe + " x " + ziptest::Quote(path) + " secret.txt --password 'pass word'"),
              Text(3000, 's'));
    // Each round extracts into its own directory, so files left by the first cannot satisfy the
    // checks of the second.
    const std::string out = dir + (header ? "/out-h" : "/out-bare");
    const std::string all =
        ziptest::Capture(probe + " xall " + ziptest::Quote(path) + " " + ziptest::Quote(out) + " --password 'pass word'", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(all, "result 0x00000000\n");
    EXPECT_SAME(ziptest::ReadFile(out + "/docs/stored.txt"), "plain bytes");
    EXPECT_SAME(ziptest::ReadFile(out + "/docs/deflated.bin"), Text(70000, 'a'));
    // The backslash inside the stored name has become a directory level on disk.
    EXPECT_SAME(ziptest::ReadFile(out + "/\xEC\x82\xAC\xEC\xA7\x84/a.jpg"), Text(5000, 'k'));
    EXPECT_SAME(ziptest::ReadFile(out + "/secret.txt"), Text(3000, 's'));
    EXPECT_SAME(ziptest::ReadFile(out + "/secret0.txt"), "stored secret");
    // Without the password: the run stops with the code of a missing password.
    ziptest::Capture(probe + " xall " + ziptest::Quote(path) + " " + ziptest::Quote(out + "2"), &rc);
    EXPECT_EQ(rc, 1);
  }
}

TEST(AlzReader, ListsItsFieldsAsTheyStand) {
  const std::string dir = testenv::MakeTempDir("alzlist");
  AlzDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, BuildAlz(Mixed())))), ExtractResult::Ok);
  ASSERT_EQ(d.ItemCount(), 6u);
  // This answers for the archive as a whole: two encrypted entries among six are enough.
  EXPECT_TRUE(d.IsEncrypted());
  const auto& it = d.Items()[2];
  EXPECT_EQ(it.path, L"docs\\deflated.bin");
  EXPECT_EQ(it.size, 70000u);
  // Holds because the entry is deflated without a password, so its packed data is the bare deflate
  // stream.
  EXPECT_EQ(it.packedSize, RawDeflate(Text(70000, 'a')).size());
  EXPECT_EQ(it.attributes, 0x20u);
  EXPECT_FALSE(it.isDirectory);
  // 2025-01-01 13:33:20 as it stands, no zone applied.
  EXPECT_EQ(it.modificationTime, (1735738400ull + 11644473600ull) * 10000000ull);
  EXPECT_TRUE(d.Items()[0].isDirectory);
  EXPECT_TRUE(d.Items()[4].isEncrypted);
  EXPECT_EQ(d.Items()[3].path, L"\uC0AC\uC9C4\\a.jpg");
}

TEST(AlzReader, BadHeadersEndTheListingAndKeepWhatCameBefore) {
  const std::string dir = testenv::MakeTempDir("alzbad");
  const AlzEntry good{"good.txt", "good bytes", 0};
  // `listed` counts the good entry in front too: 1 means the second entry was refused, 2 that it
  // was accepted.
  struct Case {
    const char* what;
    AlzEntry second;
    size_t listed;
  };
  // Two pairs are easy to confuse. A file of length zero ends the listing, but a folder without
  // data does not. A method the reader cannot unpack is still listed; it is refused at extraction,
  // as PasswordsAndMethods checks.
  std::vector<Case> cases = {
      {"name length 0", {"", "x", 0}, 1},
      {"name length 4096", {"n", "x", 0, false, "", 4, 0, false, -1, 4096}, 1},
      {"zero-length file", {"empty.txt", "", 0}, 1},
      {"folder with no data", {"dir", "", 0, true}, 2},
      {"method 1 listed", {"m1.bin", "abc", 1}, 2},
  };
  for (unsigned w : {3u, 5u, 6u, 7u, 9u}) cases.push_back({"odd size width", {"w.bin", "abc", 0, false, "", w}, 1});
  for (const auto& c : cases) {
    AlzDecoder d;
    // A bad later header does not make opening fail; it shows in the item count alone.
    ASSERT_EQ(d.Open(W(Written(dir, BuildAlz({good, c.second})))), ExtractResult::Ok) << c.what;
    EXPECT_EQ(d.ItemCount(), c.listed) << c.what;
    EXPECT_EQ(d.Items()[0].path, L"good.txt") << c.what;
  }
  // Damage after the first entry: the listing keeps it.
  Bytes damaged = BuildAlz({good, {"second.txt", "second", 0}});
  // The cut takes the end off the second entry and the junk stands where more archive would
  // follow. Whether that entry is still listed is left open below; the first must be, and must
  // still extract.
  damaged.resize(damaged.size() - 10);
  damaged += "JUNK";
  AlzDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, damaged))), ExtractResult::Ok);
  EXPECT_GE(d.ItemCount(), 1u);
  EXPECT_EQ(d.Items()[0].path, L"good.txt");
  std::vector<uint8_t> out;
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::Ok);
  // In turn: an empty file, an archive header with no entry after it, a five-byte fragment, and
  // the start of a ZIP. The explicit length keeps the zero bytes of the second, which a plain
  // literal would lose.
  for (const Bytes& bytes : {Bytes(), Bytes("ALZ\x01\0\0\0\0", 8), Bytes("BLZ\x01\x05", 5), Bytes("PK\x03\x04")}) {
    AlzDecoder e;
    EXPECT_EQ(e.Open(W(Written(dir, bytes))), ExtractResult::BadArchive);
    EXPECT_FALSE(e.IsOpen());
  }
  // The decoder still has an archive open here. A file that does not exist gets an answer
  // different from that for a file of the wrong kind.
  EXPECT_EQ(d.Open(W(dir + "/missing.alz")), ExtractResult::NotFound);
}

TEST(AlzReader, PackedSizesAreBoundedByTheFile) {
  const std::string dir = testenv::MakeTempDir("alzbound");
  // The last entry claims 4 GiB of packed data; the file holds 100 bytes of it.
  AlzEntry huge{"huge.bin", Text(200, 'h'), 0, false, "", 8};
  // Changes the packed size written in the header, not the data: 200 bytes still follow it, and
  // the cut below leaves 100 of them.
  huge.packedOverride = 0xFFFFFFF0ll;
  Bytes bytes = BuildAlz({{"first.txt", "first", 0}, huge});
  bytes.resize(bytes.size() - 100);
  AlzDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, bytes))), ExtractResult::Ok);
  ASSERT_EQ(d.ItemCount(), 2u);
  EXPECT_LE(d.Items()[1].packedSize, bytes.size());
  EXPECT_EQ(d.Items()[1].packedSize, 100u);
  std::vector<uint8_t> out;
  // What the file holds is read; the size it should have had is not met.
  EXPECT_NE(d.ExtractToBuffer(1, out), ExtractResult::Ok);
  // One failing entry decides the result of the whole run, yet the sound entry before it is still
  // written.
  EXPECT_EQ(d.ExtractAll(W(dir + "/out")), ExtractResult::CrcError);
  EXPECT_SAME(ziptest::ReadFile(dir + "/out/first.txt"), "first");
}

TEST(AlzReader, TheListedSizeIsNotAllocatedBeforeTheBytesArrive) {
  const std::string dir = testenv::MakeTempDir("alzgrow");
  // 3.75 GiB listed, a few bytes stored: extraction into memory must not reserve the listing.
  AlzEntry liar{"liar.bin", "tiny", 0, false, "", 8};
  Bytes bytes = BuildAlz({liar});
  const size_t sizeField = 8 + 4 + 15 + 8;  // archive header, signature, fixed fields, packed size
  // Writes the size lowest byte first, so of the eight bytes just the fourth is not zero (0xF0).
  // The packed size in front of it keeps its true value of 4.
  for (int i = 0; i < 8; ++i) bytes[sizeField + i] = static_cast<char>((0xF0000000ull >> (8 * i)) & 0xFF);
  AlzDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, bytes))), ExtractResult::Ok);
  ASSERT_EQ(d.Items()[0].size, 0xF0000000ull);
  // The memory limit is set in a child because it would otherwise hold for the rest of the test
  // program.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Room for 512 MiB more than the process maps now: far less than the listing.
    unsigned long pages = 0;
    // The first number in statm is the size of the process's address space in pages, the same
    // quantity that RLIMIT_AS limits.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (512ull << 20);
    rlimit limit{room, room};
    ::setrlimit(RLIMIT_AS, &limit);
    std::vector<uint8_t> out;
    ExtractResult r = ExtractResult::Failed;
    // A failed allocation arrives as an exception and ends the child with status 3; a wrong result
    // or length ends it with 4, so the printed status tells the two apart.
    try {
      r = d.ExtractToBuffer(0, out);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(r == ExtractResult::Ok && out.size() == 4 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status, so a normal exit is checked first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(AlzReader, DamagedDataAnswersCrcErrorAndWritesNothing) {
  const std::string dir = testenv::MakeTempDir("alzcrc");
  // Stored and deflated data are both tried, since each must reach the CRC check.
  for (uint8_t method : {uint8_t{0}, uint8_t{2}}) {
    AlzEntry bad{"bad.txt", Text(4000, 'b'), method};
    bad.wrongCrc = true;
    AlzDecoder d;
    ASSERT_EQ(d.Open(W(Written(dir, BuildAlz({bad})))), ExtractResult::Ok);
    std::vector<uint8_t> out;
    EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::CrcError) << int(method);
    const std::string dest = dir + "/out" + std::to_string(method);
    std::filesystem::create_directories(dest);
    // An older file already sits at the target. It must survive, so the new content may not
    // replace it before its CRC has been checked.
    ziptest::WriteFile(dest + "/bad.txt", "the good old file");
    EXPECT_EQ(d.ExtractAll(W(dest)), ExtractResult::CrcError);
    EXPECT_SAME(ziptest::ReadFile(dest + "/bad.txt"), "the good old file");
    EXPECT_EQ(d.ExtractToFile(0, W(dest + "/single.txt")), ExtractResult::CrcError);
    EXPECT_FALSE(std::filesystem::exists(dest + "/single.txt"));
    // Counts whatever is in the directory besides the old file, which catches a temporary file
    // under any name.
    size_t left = 0;
    for (const auto& f : std::filesystem::directory_iterator(dest)) left += f.path().filename() != "bad.txt";
    EXPECT_EQ(left, 0u) << "no staged file stays behind";
  }
  // Through the C interface: the code of a CRC mismatch, and the entry named in the last error.
  VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
  VZL_Archive_t* a = nullptr;
  AlzEntry bad{"bad.txt", "payload", 2};
  bad.wrongCrc = true;
  ASSERT_EQ(VZL_OpenArchiveW(lib, W(Written(dir, BuildAlz({{"good.txt", "fine", 0}, bad}), "c.alz")).c_str(), nullptr, &a),
            VZL_S_OK);
  // The bad entry is second, so the message must give index 1; a message naming the first entry
  // would fail the search below.
  const int32_t rc = VZL_ExtractAll(a, W(dir + "/api").c_str());
  EXPECT_EQ(rc, VZL_E_CRC);
  EXPECT_EQ(VZL_GetLastError(), VZL_E_CRC);
  EXPECT_NE(std::wstring(VZL_GetLastErrorMessage()).find(L"'bad.txt' (index 1): CRC mismatch"), std::wstring::npos)
      << VrellZip::ToUtf8(VZL_GetLastErrorMessage());
  VZL_ArchiveClose(a);
  VZL_ReleaseLib(lib);
}

TEST(AlzReader, PasswordsAndMethods) {
  const std::string dir = testenv::MakeTempDir("alzpw");
  AlzDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, BuildAlz(Mixed())))), ExtractResult::Ok);
  std::vector<uint8_t> out;
  EXPECT_EQ(d.ExtractToBuffer(4, out), ExtractResult::PasswordRequired);
  d.SetPassword(L"not it");
  // The same open decoder goes from no password to a wrong one to the right one, so a failed
  // attempt must not spoil the next.
  EXPECT_EQ(d.ExtractToBuffer(4, out), ExtractResult::WrongPassword);
  EXPECT_EQ(d.ExtractAll(W(dir + "/wrong")), ExtractResult::WrongPassword);
  d.SetPassword(L"pass word");
  ASSERT_EQ(d.ExtractToBuffer(4, out), ExtractResult::Ok);
  EXPECT_SAME(std::string(out.begin(), out.end()), Text(3000, 's'));
  // An index past the six entries is answered with a result code.
  EXPECT_EQ(d.ExtractToBuffer(99, out), ExtractResult::NotFound);

  // A password in the system code page: "비번" as 949 bytes.
  AlzDecoder k;
  ASSERT_EQ(k.Open(W(Written(dir, BuildAlz({{"k.txt", "korean", 2, false, "\xBA\xF1\xB9\xF8"}}), "k.alz"))),
            ExtractResult::Ok);
  // The password is given as Unicode, but the archive was encrypted with its code page 949 bytes,
  // so the decoder has to convert it before deriving keys.
  k.SetPassword(L"\uBE44\uBC88");
  ASSERT_EQ(k.ExtractToBuffer(0, out), ExtractResult::Ok);
  EXPECT_SAME(std::string(out.begin(), out.end()), "korean");

  AlzDecoder m;
  ASSERT_EQ(m.Open(W(Written(dir, BuildAlz({{"dir", "", 0, true}, {"a.txt", "a", 0}, {"m1.bin", "abc", 1}}), "m.alz"))),
            ExtractResult::Ok);
  EXPECT_EQ(m.ExtractToBuffer(2, out), ExtractResult::Unsupported);
  // Unlike a CRC error, an unsupported method stops the run before any file is written: a.txt is
  // stored and comes earlier, yet it is absent. The folder has been created by then.
  EXPECT_EQ(m.ExtractAll(W(dir + "/m")), ExtractResult::Unsupported);
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/m/dir"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/m/a.txt"));
}

TEST(AlzReader, ParallelExtractionConflictsProgressAndUnsafeNames) {
  const std::string dir = testenv::MakeTempDir("alzpar");
  std::vector<AlzEntry> entries;
  uint64_t total = 0;
  // Sizes run from 1000 to 39883 bytes, and stored and deflated entries alternate, so parallel
  // workers get jobs of uneven length.
  for (int i = 0; i < 40; ++i) {
    entries.push_back({"f\\" + std::to_string(i) + ".bin", Text(1000 + i * 997, static_cast<char>('a' + i % 20)),
                       static_cast<uint8_t>(i % 2 ? 2 : 0)});
    total += entries.back().data.size();
  }
  // These two take indexes 40 and 41. The first would land beside the destination directory, the
  // second would write through the symbolic link made below.
  entries.push_back({"..\\escape.txt", "out", 0});
  entries.push_back({"link.txt", "through the link", 0});
  const std::string dest = dir + "/out";
  std::filesystem::create_directories(dest + "/f");
  ziptest::WriteFile(dest + "/f/3.bin", "keep me");
  ziptest::WriteFile(dir + "/victim.txt", "victim");
  ASSERT_EQ(::symlink((dir + "/victim.txt").c_str(), (dest + "/link.txt").c_str()), 0);

  AlzDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, BuildAlz(entries)))), ExtractResult::Ok);
  // Guards the values the progress callback changes, since it can be called from several workers
  // at once.
  std::mutex lock;
  std::vector<std::wstring> asked;
  uint64_t lastTotal = 0, calls = 0;
  d.SetConflictCallback([&](const std::wstring& target) {
    asked.push_back(target);  // asked under the reader's one lock
    return VrellZip::ConflictAction::Skip;
  });
  d.SetProgressCallback([&](const std::wstring&, uint64_t, uint64_t all) {
    std::lock_guard<std::mutex> g(lock);
    lastTotal = all;
    ++calls;
    return true;
  });
  // The run is Ok although three entries are not written: the skipped one, the one leading outside
  // and the one behind the link.
  ASSERT_EQ(d.ExtractAll(W(dest)), ExtractResult::Ok);
  for (int i = 0; i < 40; ++i) {
    if (i == 3) continue;
    EXPECT_SAME(ziptest::ReadFile(dest + "/f/" + std::to_string(i) + ".bin"), entries[i].data) << i;
  }
  EXPECT_SAME(ziptest::ReadFile(dest + "/f/3.bin"), "keep me");
  // The one question is for f/3.bin; the link is refused without asking.
  ASSERT_EQ(asked.size(), 1u);
  // The 3 and 16 are the lengths of the two refused entries, so the total covers all 42 entries,
  // written or not.
  EXPECT_EQ(lastTotal, total + 3 + 16);  // the skipped entry counts in the total
  // One call for each file written: 40 less the skipped one.
  EXPECT_EQ(calls, 39u);
  uint64_t done = 0;
  d.GetProgress(&done, nullptr);
  // Bytes done leave out what was not written: the 3991 bytes of entry 3 and the two refused
  // entries.
  EXPECT_EQ(done, total - entries[3].data.size());
  EXPECT_FALSE(std::filesystem::exists(dir + "/escape.txt"));
  EXPECT_SAME(ziptest::ReadFile(dir + "/victim.txt"), "victim");
  // Asked for by itself, the entry behind the link gives an error, where the full run passed over
  // it.
  EXPECT_EQ(d.ExtractToFile(41, W(dest + "/link.txt")), ExtractResult::IoError);
  EXPECT_SAME(ziptest::ReadFile(dir + "/victim.txt"), "victim");

  // Rename answers go to free names; a stripped prefix is taken off.
  d.SetConflictCallback([](const std::wstring&) { return VrellZip::ConflictAction::Rename; });
  // With "f" taken off, f\3.bin goes to 3.bin directly in the destination, where nothing has that
  // name yet. The second extraction finds it taken and gets "3 (2).bin".
  ASSERT_EQ(d.ExtractIndices({3, 4}, W(dest), L"f"), ExtractResult::Ok);
  EXPECT_SAME(ziptest::ReadFile(dest + "/3.bin"), entries[3].data);
  ASSERT_EQ(d.ExtractIndices({3}, W(dest), L"f"), ExtractResult::Ok);
  EXPECT_SAME(ziptest::ReadFile(dest + "/3 (2).bin"), entries[3].data);
}
