// Archives written through 7-Zip's library: 7z, tar, gzip, bzip2, xz, wim, ZIP of other
// methods and the compressed tars, each checked by the Debian tools that read them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>

#include "archive/sevenzip/seven_zip_update.h"
#include "archive/sevenzip/volume_out_stream.h"
#include "tests/archive/shell.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_writer_fixtures.h"
#include "tests/support/test_env.h"

using namespace zipwtest;
using vzltest::W;
using ziptest::Capture;
using ziptest::Quote;
using ziptest::RunQuiet;

namespace {

// A small tree: text, random bytes and a nested file.
void MakeTree(const std::string& dir) {
  ::mkdir((dir + "/tree").c_str(), 0755);
  ::mkdir((dir + "/tree/sub").c_str(), 0755);
  Put(dir + "/tree/a.txt", TextBytes(200000));
  // Random bytes do not compress, so these 300000 alone keep a 7z larger than two volumes of
  // 131072 bytes (262144). The volume test below relies on this when it asks for at least three
  // parts.
  Put(dir + "/tree/sub/r.bin", RandomBytes(300000, 7));
  Put(dir + "/tree/sub/b.txt", "b");
}

// diff -r compares names and contents but not permissions, so a test that cares about modes has to
// check them separately.
void ExpectSameTree(const std::string& a, const std::string& b) {
  EXPECT_EQ(RunQuiet("diff -r " + Quote(a) + " " + Quote(b)), 0) << a << " vs " << b;
}

// The value of every "KEY = VALUE" line of 7z's technical listing.
std::vector<std::string> SltValues(const std::string& archive, const std::string& key, const std::string& args = "") {
  // The exit code is not looked at and stderr is dropped, so an archive that 7z cannot open gives
  // an empty list instead of a failure here. Callers compare the whole list and notice.
  std::istringstream lines(Capture("7z l -slt " + args + " " + Quote(archive)));
  std::vector<std::string> out;
  std::string line;
  const std::string prefix = key + " = ";
  // rfind with position 0 matches at the start of the line only, so a longer key that merely ends
  // in the wanted one is not picked up. "Blocks = 1" asked for "Blocks" yields "1".
  while (std::getline(lines, line))
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

// A damaged archive and a wrong password both make 7z exit with a nonzero code, so false covers
// either. An empty password leaves a bare -p on the command line.
bool SevenZipTests(const std::string& archive, const std::string& password = "") {
  return RunQuiet("7z t -p" + Quote(password) + " " + Quote(archive)) == 0;
}

// The index (1-based) of the first progress report of the second stage, found by its label.
long FirstReportNamed(const PackRun& run, const std::string& label) {
  // The label stands at the end of a report, after the numbers, so the ends are compared. The
  // length test has to come first, because the unsigned subtraction would wrap for a report
  // shorter than the label. A match at index 4 returns 5, the count that --cancel-after takes; -1
  // means no report matched.
  for (size_t i = 0; i < run.progress.size(); ++i) {
    const std::string& p = run.progress[i];
    if (p.size() >= label.size() && p.compare(p.size() - label.size(), label.size(), label) == 0)
      return static_cast<long>(i + 1);
  }
  return -1;
}

}  // namespace

TEST(SevenZipWriter, TarGzipBzip2XzAndWimReadBackByTheirTools) {
  const std::string dir = testenv::MakeTempDir("szwformats");
  MakeTree(dir);
  struct Case {
    const char* format;
    const char* output;
    const char* args;
    const char* readBack;  // the command that prints the single file back, or "" for a tree
  } cases[] = {
      {"tar", "o.tar", "--dir tree", ""},
      {"wim", "o.wim", "--dir tree", ""},
      {"gz", "o.gz", "tree/a.txt", "gzip -dc"},
      {"bz2", "o.bz2", "tree/a.txt", "bzip2 -dc"},
      {"xz", "o.xz", "tree/a.txt", "xz -dc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string out = dir + "/" + c.output;
    const PackRun run = Pack(dir, out, std::string("--format ") + c.format + " " + c.args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(SevenZipTests(out));
    if (*c.readBack) {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing 200000 bytes of text on each
      // side.
      EXPECT_TRUE(Capture(std::string(c.readBack) + " " + Quote(out)) == Get(dir + "/tree/a.txt"));
      continue;
    }
    // A fresh directory for each format keeps files extracted by an earlier case from hiding ones
    // missing in this one.
    const std::string back = testenv::MakeTempDir("szwback");
    if (std::string(c.format) == "tar")
      ASSERT_EQ(RunQuiet("tar -xf " + Quote(out) + " -C " + Quote(back)), 0);
    else
      ASSERT_EQ(RunQuiet("7z x -y -o" + Quote(back) + " " + Quote(out)), 0);
    ExpectSameTree(dir + "/tree", back + "/tree");
  }
  // The tar keeps the files' modes.
  EXPECT_NE(Capture("tar -tvf " + Quote(dir + "/o.tar")).find("-rw-r--r--"), std::string::npos);
  // The exact listing also proves that no staging file is left beside the outputs.
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"o.bz2", "o.gz", "o.tar", "o.wim", "o.xz", "tree"}));
}

TEST(SevenZipWriter, CompressedTarsGiveTheTreeBackAndLeaveNoTemporaryTar) {
  const std::string dir = testenv::MakeTempDir("szwtars");
  MakeTree(dir);
  struct Case {
    const char* format;
    const char* decompress;
  } cases[] = {{"tgz", "gzip -dc"}, {"tbz2", "bzip2 -dc"}, {"txz", "xz -dc"}, {"tzst", "zstd -dc"}};
  // A file of the user's named like a fixed temporary tar is no one's to remove.
  Put(dir + "/o.tgz.tmp.tar", "mine");
  // The list starts with what is there before any packing and gains one name per format. A
  // temporary tar left by any of the four runs would therefore show up as an extra entry at the
  // end.
  std::vector<std::string> expected{"o.tgz.tmp.tar", "tree"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string name = std::string("o.") + c.format;
    const PackRun run = Pack(dir, dir + "/" + name, std::string("--format ") + c.format + " --dir tree");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string back = testenv::MakeTempDir("szwtarback");
    // A pipeline reports the status of its last command, here tar. A decompressor that fails
    // halfway is noticed through tar's complaint about the cut stream or through the tree
    // comparison that follows.
    ASSERT_EQ(RunQuiet(std::string(c.decompress) + " " + Quote(dir + "/" + name) + " | tar -x -C " + Quote(back)), 0);
    ExpectSameTree(dir + "/tree", back + "/tree");
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(dir), expected);
  EXPECT_EQ(Get(dir + "/o.tgz.tmp.tar"), "mine");
}

TEST(SevenZipWriter, AStopInEitherStageLeavesTheOldOutputAsItWas) {
  const std::string dir = testenv::MakeTempDir("szwstop");
  ::mkdir((dir + "/in").c_str(), 0755);
  Put(dir + "/in/t.txt", TextBytes(12 << 20));
  Put(dir + "/in/r.bin", RandomBytes(6 << 20, 3));
  struct Case {
    const char* output;
    const char* format;
    const char* secondStage;  // the label of the second stage's reports, "" to stop at the first report
  } cases[] = {
      {"o.7z", "7z", ""},        {"o.tar", "tar", ""},          {"o.zip", "zip --zip-method 2", ""},
      {"o.tgz", "tgz", ""},      {"o.tgz", "tgz", "o.tgz"},     {"o.txz", "txz", "o.txz"},
      {"o.tzst", "tzst", ""},    {"o.tzst", "tzst", "ZSTD wrapping..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.secondStage);
    const std::string out = dir + "/" + c.output;
    const std::string args = std::string("--format ") + c.format + " --dir in --progress";
    // Without a second-stage label the run is stopped at its very first report, before the output
    // can be complete.
    long stopAt = 1;
    if (*c.secondStage) {
      // A whole run under the same file name elsewhere finds where the second stage begins.
      const PackRun whole = Pack(dir, testenv::MakeTempDir("szwwhole") + "/" + c.output, args);
      ASSERT_EQ(whole.exitCode, 0) << whole.output;
      stopAt = FirstReportNamed(whole, c.secondStage);
      // Anything above 1 shows that the first stage had reported before the second began. It also
      // catches the -1 of a label that was never seen.
      ASSERT_GT(stopAt, 1) << whole.output;
    }
    // The old output is put in place only after the measuring run, so the checks below compare
    // against exactly these bytes.
    Put(out, "the old archive");
    const PackRun run = Pack(dir, out, args + " --cancel-after " + std::to_string(stopAt));
    EXPECT_EQ(run.result, "0xA0000017") << run.output;
    EXPECT_EQ(run.error, "Cancelled by user");
    EXPECT_EQ(Get(out), "the old archive");
    // Neither a staged output nor the intermediate tar of a two-stage format may remain after the
    // stop.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"in", c.output}));
    ::unlink(out.c_str());
  }
}

TEST(SevenZipWriter, SevenZipSolidModeHeaderEncryptionAndVolumes) {
  const std::string dir = testenv::MakeTempDir("szw7z");
  MakeTree(dir);
  // Solid on with a 64 MiB block: one block; solid off: a block per file.
  ASSERT_EQ(Pack(dir, dir + "/s1.7z", "--format 7z --solid 1 67108864 --dir tree").exitCode, 0);
  EXPECT_EQ(SltValues(dir + "/s1.7z", "Solid"), (std::vector<std::string>{"+"}));
  EXPECT_EQ(SltValues(dir + "/s1.7z", "Blocks"), (std::vector<std::string>{"1"}));
  ASSERT_EQ(Pack(dir, dir + "/s0.7z", "--format 7z --solid 0 0 --dir tree").exitCode, 0);
  // With solid mode off each file is compressed in a block of its own, and 7z then reports the
  // archive as not solid.
  EXPECT_EQ(SltValues(dir + "/s0.7z", "Solid"), (std::vector<std::string>{"-"}));

  // Encrypted headers: nothing lists without the password.
  ASSERT_EQ(Pack(dir, dir + "/he.7z", "--format 7z --password pw --encrypt-header --dir tree").exitCode, 0);
  EXPECT_NE(RunQuiet("7z l -pwrong " + Quote(dir + "/he.7z")), 0);
  // The list is empty, without even the line naming the archive itself, because 7z cannot open an
  // archive whose header it cannot decrypt.
  EXPECT_EQ(SltValues(dir + "/he.7z", "Path", "-pwrong"), std::vector<std::string>{});
  EXPECT_TRUE(SevenZipTests(dir + "/he.7z", "pw"));
  // Without header encryption the names list, the data stays encrypted.
  ASSERT_EQ(Pack(dir, dir + "/pe.7z", "--format 7z --password pw --encrypt none --dir tree").exitCode, 0);
  // The wrong password is harmless here: names and attributes are in the clear, so all five
  // entries list. It is the test of the data further down that fails with it.
  const std::vector<std::string> encrypted = SltValues(dir + "/pe.7z", "Encrypted", "-pwrong");
  // The two folders carry no data; the three files are encrypted.
  EXPECT_EQ(encrypted, (std::vector<std::string>{"-", "-", "+", "+", "+"}));
  EXPECT_FALSE(SevenZipTests(dir + "/pe.7z", "wrong"));
  EXPECT_TRUE(SevenZipTests(dir + "/pe.7z", "pw"));

  // Volumes of 128 KiB, the last shorter; the set tests whole from its first part.
  ASSERT_EQ(Pack(dir, dir + "/v.7z", "--format 7z --split 131072 --dir tree").exitCode, 0);
  std::vector<std::string> parts;
  // The trailing dot in the prefix admits numbered parts alone. Comparing by index below relies on
  // Listing returning names in sorted order, which for zero-padded numbers is also volume order.
  for (const std::string& name : Listing(dir))
    if (name.rfind("v.7z.", 0) == 0) parts.push_back(name);
  ASSERT_GE(parts.size(), 3u);
  for (size_t i = 0; i < parts.size(); ++i) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "v.7z.%03zu", i + 1);
    EXPECT_EQ(parts[i], expected);
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/" + parts[i]).c_str(), &st), 0);
    // Every part but the last has to be filled to the byte. The last may be shorter, or just as
    // long when the archive's size is a multiple of 131072.
    if (i + 1 < parts.size()) EXPECT_EQ(st.st_size, 131072);
    else EXPECT_LE(st.st_size, 131072);
  }
  EXPECT_TRUE(SevenZipTests(dir + "/v.7z.001"));
}

TEST(SevenZipWriter, ZipMethodsOtherThanDeflateAndWhereEncryptionTakesTheBuild) {
  const std::string dir = testenv::MakeTempDir("szwzip");
  MakeTree(dir);
  struct Case {
    const char* args;
    const char* method;  // of tree/a.txt in 7z's listing
    const char* password;
  } cases[] = {
      {"--zip-method 1", "Deflate64", ""},
      {"--zip-method 2", "LZMA:eos", ""},
      {"--zip-method 3", "BZip2", ""},
      {"--zip-method 4", "PPMd", ""},
      {"--zip-method 3 --encrypt zipcrypto --password pw", "ZipCrypto BZip2", "pw"},
      // AES is written by the library's own writer, which deflates.
      {"--zip-method 3 --encrypt aes256 --password pw", "AES-256 Deflate", "pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // All cases reuse one name, so the previous archive is removed first and cannot stand in for
    // one that was not written.
    const std::string out = dir + "/m.zip";
    ::unlink(out.c_str());
    const PackRun run = Pack(dir, out, std::string(c.args) + " --as a.txt tree/a.txt");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The archive holds one file, so the list has exactly one entry. Comparing the full text also
    // pins the encryption: "AES-256 Deflate" shows that the requested BZip2 was not used there.
    EXPECT_EQ(SltValues(out, "Method"), (std::vector<std::string>{c.method}));
    EXPECT_TRUE(SevenZipTests(out, c.password));
    // bsdtar serves as a second reader for the unencrypted cases. With -t it lists names and is
    // not asked to extract the data.
    if (!*c.password) EXPECT_EQ(RunQuiet("bsdtar -tf " + Quote(out)), 0);
  }
  // A split ZIP goes to the own writer too: .z01 volumes.
  ASSERT_EQ(Pack(dir, dir + "/s.zip", "--zip-method 3 --split 131072 --dir tree").exitCode, 0);
  const std::vector<std::string> names = Listing(dir);
  // The .z01 name tells the two writers apart: volumes written through COutVolumeStream end in
  // .001, .002 and so on.
  EXPECT_NE(std::find(names.begin(), names.end(), "s.z01"), names.end());
}

TEST(SevenZipWriter, FormatsThatCannotEncryptRefuseAPasswordBeforeWriting) {
  const std::string dir = testenv::MakeTempDir("szwnopw");
  MakeTree(dir);
  // 7z and zip are left out because they do take a password, as the tests above show.
  for (const char* format : {"tar", "gz", "bz2", "xz", "wim", "tgz", "tbz2", "txz", "tzst"}) {
    SCOPED_TRACE(format);
    const PackRun run = Pack(dir, dir + "/o", std::string("--format ") + format + " --password pw tree/a.txt");
    EXPECT_EQ(run.result, "0xA0000048") << run.output;
    EXPECT_EQ(run.error, "This format cannot be encrypted");
    // Only the input tree remains, so the refusal came before an output, or a staged form of it,
    // was left behind.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"tree"}));
  }
}

TEST(SevenZipWriter, AMissingOrForeignLibraryBesideTheArchiveLibraryFailsBeforeWriting) {
  const std::string dir = testenv::MakeTempDir("szwlib");
  const std::string lib = testenv::MakeTempDir("szwlibdir");
  // The archive library is copied into a directory of its own, so that the 7z.so found beside it
  // is the one each case puts there and not the real one.
  ASSERT_EQ(RunQuiet("cp " + Quote(testtool::Program("libVrellZipLib.so")) + " " + Quote(lib + "/")), 0);
  Put(dir + "/a.txt", TextBytes(1000));
  Put(dir + "/o.7z", "kept");
  struct Case {
    // This is a command without its target; the loop appends " 7z.so". The first case gives a text
    // file that cannot be loaded, the second a genuine shared library without 7-Zip's exports, so
    // each reaches a different error.
    const char* make;  // what is put beside the library as 7z.so
    const char* error;
  } cases[] = {
      {"printf 'not a library' >", "7-Zip library not loadable: "},
      {"cp libVrellZipLib.so", "7-Zip library without CreateObject: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    ASSERT_EQ(RunQuiet("cd " + Quote(lib) + " && " + c.make + " 7z.so"), 0);
    // LD_LIBRARY_PATH makes the packing tool pick up the copied archive library, and with it the
    // 7z.so beside that copy.
    const PackRun run = Pack(dir, dir + "/o.7z", "--format 7z a.txt", "LD_LIBRARY_PATH=" + Quote(lib));
    EXPECT_EQ(run.result, "0x80004005") << run.output;
    // The path at the end of the message proves where the library was looked for.
    EXPECT_EQ(run.error, c.error + lib + "/7z.so");
    EXPECT_EQ(Get(dir + "/o.7z"), "kept");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.txt", "o.7z"}));
  }
}

TEST(SevenZipWriter, ProgressNamesEachItemWithItsSizeAndEndsAtTheTotal) {
  const std::string dir = testenv::MakeTempDir("szwprogress");
  Put(dir + "/one.txt", TextBytes(3 << 20));
  Put(dir + "/two.bin", RandomBytes(2 << 20, 9));
  // --as renames the file that follows it, so reports have to carry the archive name x/one.txt,
  // while two.bin keeps its own.
  const PackRun run = Pack(dir, dir + "/o.7z", "--format 7z --progress --as x/one.txt one.txt two.bin");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_FALSE(run.progress.empty());
  bool sawOne = false, sawTwo = false;
  for (const std::string& p : run.progress) {
    uint64_t done = 0, total = 0, itemDone = 0, itemTotal = 0;
    char name[64] = {0};
    // The width 63 leaves room for the terminator in the 64-byte buffer. Four converted fields are
    // enough, since a report may come without an item name; name then stays empty and matches
    // neither file.
    ASSERT_GE(std::sscanf(p.c_str(), "%lu %lu %lu %lu %63s", &done, &total, &itemDone, &itemTotal, name), 4) << p;
    EXPECT_LE(done, total) << p;
    if (std::string(name) == "x/one.txt") {
      sawOne = true;
      EXPECT_EQ(itemTotal, 3u << 20) << p;
    } else if (std::string(name) == "two.bin") {
      sawTwo = true;
      EXPECT_EQ(itemTotal, 2u << 20) << p;
    }
  }
  // The size checks in the loop run only for reports that carry a known name. Without this line a
  // run that never named its items would pass.
  EXPECT_TRUE(sawOne && sawTwo) << run.output;
  // The total is the sum of both inputs: 3145728 + 2097152 = 5242880. The 16 characters are two
  // numbers of seven digits, each with the space after it, so done has to equal total in the last
  // report.
  EXPECT_EQ(run.progress.back().substr(0, 16), "5242880 5242880 ");
}

TEST(SevenZipWriter, TheUpdateRunsLoweredWhileTheCallersThreadKeepsItsPriority) {
  auto lib = vzltest::NewLib();
  const std::string dir = testenv::MakeTempDir("szwprio");
  Put(dir + "/a.txt", TextBytes(4 << 20));
  VZL_Builder_t* b = nullptr;
  ASSERT_EQ(VZL_CreateBuilder(lib.get(), VZL_FORMAT_7Z, W(dir + "/o.7z").c_str(), &b), VZL_S_OK);
  VZL_BuilderAddFile(b, W(dir + "/a.txt").c_str(), nullptr);
  // The counters are atomic because the callback may run on a thread other than the one that reads
  // them after the commit.
  struct Seen {
    pid_t caller;
    std::atomic<int> lowered{0}, onCaller{0};
  } seen;
  // The id has to be stored before the commit starts, since the callback compares against it.
  seen.caller = ::gettid();
  VZL_BuilderSetProgressCallback(
      b,
      [](void* user, const VZL_Progress*) -> int32_t {
        auto* s = static_cast<Seen*>(user);
        if (::gettid() == s->caller) s->onCaller++;
        // On Linux the nice value belongs to the thread, so passing a thread id to PRIO_PROCESS
        // reads the thread that delivers the report. Larger values mean lower priority.
        if (::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())) > 0) s->lowered++;
        return 0;
      },
      &seen);
  const int before = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  EXPECT_EQ(VZL_BuilderCommit(b), VZL_S_OK);
  VZL_ReleaseBuilder(b);
  // An unprivileged thread generally cannot raise its priority again once lowered, so a caller
  // that had been lowered for the update would show it here.
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), before);
  EXPECT_EQ(seen.onCaller.load(), 0);
  // The check is skipped when the suite itself was started at a nice value of 10 or more.
  if (before < 10) EXPECT_GT(seen.lowered.load(), 0);
  EXPECT_TRUE(SevenZipTests(dir + "/o.7z"));
}

TEST(SevenZipVolumeStream, WritesAcrossVolumeEndsAndSeeksBack) {
  const std::string dir = testenv::MakeTempDir("szwvol");
  Put(dir + "/o.001", "old");
  {
    // With volumes of 4 bytes the ten bytes written below split into abcd, efgh and ij.
    auto* s = new SevenZipDirect::COutVolumeStream(W(dir + "/o"), 4);
    uint32_t n = 0;
    ASSERT_EQ(s->Write("abcdefghij", 10, &n), 0);
    EXPECT_EQ(n, 10u);
    uint64_t pos = 0;
    ASSERT_EQ(s->Seek(2, sevenzip::kSeekSet, &pos), 0);
    // Starting at offset 2, XY replaces the last two bytes of the first volume and ZW the first
    // two of the second, giving abXY and ZWgh.
    ASSERT_EQ(s->Write("XYZW", 4, &n), 0);  // over the end of the first volume
    ASSERT_EQ(s->Seek(0, sevenzip::kSeekEnd, &pos), 0);
    // Overwriting inside the stream must not lengthen it, so the end is still at 10.
    EXPECT_EQ(pos, 10u);
    // Staged, not yet in place.
    EXPECT_EQ(Get(dir + "/o.001"), "old");
    // The four entries are the old o.001 and three staged volumes under other names.
    EXPECT_EQ(Listing(dir).size(), 4u);
    ASSERT_TRUE(s->Commit());
    // The stream is reference counted, so it is given up through Release and not deleted directly.
    s->Release();
  }
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"o.001", "o.002", "o.003"}));
  EXPECT_EQ(Get(dir + "/o.001"), "abXY");
  EXPECT_EQ(Get(dir + "/o.002"), "ZWgh");
  EXPECT_EQ(Get(dir + "/o.003"), "ij");
  {
    // Released uncommitted: the staged volumes go, the old ones stay.
    auto* s = new SevenZipDirect::COutVolumeStream(W(dir + "/o"), 4);
    uint32_t n = 0;
    ASSERT_EQ(s->Write("0123456789", 10, &n), 0);
    // Shrinking to 5 bytes leaves 4 + 1, so the third volume is no longer needed. The cleanup on
    // release has to cope with a set that was cut down this way.
    ASSERT_EQ(s->SetSize(5), 0);
    s->Release();
  }
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"o.001", "o.002", "o.003"}));
  EXPECT_EQ(Get(dir + "/o.001"), "abXY");
}

TEST(SevenZipUpdate, AHandlerThatOnlyReadsAnswersNoUpdateAndWritesNothing) {
  std::wstring why;
  const auto library = SevenZipDirect::SevenZipLibrary::Load(SevenZipDirect::SevenZipLibrary::DefaultPath(), &why);
  ASSERT_TRUE(library) << VrellZip::ToUtf8(why);
  const std::string dir = testenv::MakeTempDir("szwnoupdate");
  Put(dir + "/a.txt", "a");
  // Cab (8) and RAR (3) are read, never written; a format id no handler has is the same.
  for (uint8_t id : {uint8_t{0x08}, uint8_t{0x03}, uint8_t{0x5A}}) {
    SCOPED_TRACE(id);
    SevenZipDirect::UpdateRequest request;
    request.formatId = id;
    SevenZipDirect::UpdateItem item;
    ASSERT_TRUE(SevenZipDirect::DescribeFile(W(dir + "/a.txt"), L"a.txt", item));
    request.items.push_back(item);
    auto* out = new SevenZipDirect::COutVolumeStream(W(dir + "/o"), 0);
    std::wstring error;
    // The outcome is a value of its own, distinct from an error, so a caller can tell a handler
    // that does not write from an update that failed.
    EXPECT_EQ(SevenZipDirect::UpdateArchive(*library, request, out, &error), SevenZipDirect::UpdateOutcome::kNoUpdate)
        << VrellZip::ToUtf8(error);
    // UpdateArchive leaves the caller's reference in place even when it refuses, so the test has
    // to release the stream itself. The listing is checked after that, once staged files would
    // have been removed.
    out->Release();
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.txt"}));
  }
  // The low part 0x57 is 87, which is not Linux's EINVAL (22). The text therefore cannot come from
  // reading those bits as an errno.
  EXPECT_EQ(VrellZip::ToUtf8(SevenZipDirect::SevenZipErrorMessage(static_cast<sevenzip::HRes>(0x80070057u))),
            "7-Zip: Invalid argument (0x80070057)");
  // FromErrno puts the errno in the low bits under 0x8007: ENOSPC is 28, hence 0x8007001C. ENOENT
  // is 2 and gives the 0x80070002 of the next check.
  EXPECT_EQ(VrellZip::ToUtf8(SevenZipDirect::SevenZipErrorMessage(sevenzip::FromErrno(ENOSPC))),
            "7-Zip: No space left on device (0x8007001C)");
  EXPECT_EQ(VrellZip::ToUtf8(SevenZipDirect::UnreadableFileMessage(L"/x/a.txt", ENOENT)),
            "7-Zip: cannot read /x/a.txt: No such file or directory (0x80070002)");
}
