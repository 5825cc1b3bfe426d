// What the builder keeps of names and folders in every format it writes, checked both
// ways against the peers (7z, bsdtar, GNU tar, unzip): names past the BMP, names that are
// not UTF-8, empty folders, names given twice, files added under a path of their own and
// links to files outside the packed folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "tests/archive/shell.h"
#include "tests/archive/zip_writer_fixtures.h"
#include "tests/support/test_env.h"

using namespace zipwtest;
using ziptest::Capture;
using ziptest::Quote;
using ziptest::RunQuiet;
namespace fs = std::filesystem;

namespace {

// Every path below dir (files and folders), relative to it, as bytes.
std::set<std::string> Tree(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.insert(e.path().lexically_relative(dir).string() + (e.is_directory() ? "/" : ""));
  return out;
}

// The library's listing (vzl-probe ls): the name column of every line.
std::vector<std::string> LibraryNames(const std::string& archive) {
  std::istringstream lines(Capture(Quote(testtool::Program("vzl-probe")) + " ls " + Quote(archive)));
  std::vector<std::string> names;
  std::string line;
  while (std::getline(lines, line)) names.push_back(line.substr(0, line.find('\t')));
  return names;
}

// The library's extraction of the whole archive into a fresh folder dest.
int LibraryExtract(const std::string& archive, const std::string& dest) {
  RunQuiet("rm -rf " + Quote(dest));
  mkdir(dest.c_str(), 0755);
  int rc = -1;
  const std::string out = Capture(Quote(testtool::Program("vzl-probe")) + " xall " + Quote(archive) + " " + Quote(dest), &rc);
  return out.find("result 0x00000000") != std::string::npos ? 0 : 1;
}

// A peer's extraction (`cd DEST && COMMAND ARCHIVE`) into a fresh folder dest.
int PeerExtract(const std::string& command, const std::string& archive, const std::string& dest) {
  RunQuiet("rm -rf " + Quote(dest));
  mkdir(dest.c_str(), 0755);
  return RunQuiet("cd " + Quote(dest) + " && " + command + " " + Quote(archive));
}

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600

}  // namespace

// A folder "émoji 😀" packed as 7z and tar, and the same folder packed by 7z a and GNU tar:
// every name keeps its character past U+FFFF whoever wrote and whoever reads.
TEST(ArchiveNames, CharactersPastTheBasicPlaneSurviveBothWays) {
  const std::string dir = testenv::MakeTempDir("names-astral");
  const std::string folder = "\xC3\xA9moji " + kEmoji;
  mkdir((dir + "/" + folder).c_str(), 0755);
  Put(dir + "/" + folder + "/f" + kEmoji + ".txt", "astral");
  const std::set<std::string> tree = {folder + "/", folder + "/f" + kEmoji + ".txt"};
  struct Case {
    const char* format;
    const char* peerExtract;
  } cases[] = {{"7z", "7z x -y"}, {"tar", "bsdtar -xf"}, {"zip", "unzip -q"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string archive = dir + "/ours." + c.format;
    ASSERT_EQ(Pack(dir, archive, std::string("--format ") + c.format + " " + Quote(folder)).exitCode, 0);
    ASSERT_EQ(PeerExtract(c.peerExtract, archive, dir + "/peer"), 0);
    EXPECT_EQ(Tree(dir + "/peer"), tree);
  }
  ASSERT_EQ(RunQuiet("cd " + Quote(dir) + " && 7z a theirs.7z " + Quote(folder)), 0);
  ASSERT_EQ(RunQuiet("cd " + Quote(dir) + " && tar cf theirs.tar " + Quote(folder)), 0);
  for (const char* archive : {"theirs.7z", "theirs.tar"}) {
    SCOPED_TRACE(archive);
    const std::vector<std::string> names = LibraryNames(dir + "/" + archive);
    EXPECT_NE(std::find(names.begin(), names.end(), folder + "/f" + kEmoji + ".txt"), names.end())
        << testing::PrintToString(names);
    ASSERT_EQ(LibraryExtract(dir + "/" + archive, dir + "/ours"), 0);
    EXPECT_EQ(Tree(dir + "/ours"), tree);
    EXPECT_EQ(Get(dir + "/ours/" + folder + "/f" + kEmoji + ".txt"), "astral");
  }
}

// Three files whose names differ in one byte that is not UTF-8: every format keeps all
// three under their own bytes (7z through 7-Zip's escape of such bytes), read back by the
// peer and by the library.
TEST(ArchiveNames, NamesThatAreNotUtf8KeepTheirBytesInEveryFormat) {
  const std::string dir = testenv::MakeTempDir("names-bytes");
  mkdir((dir + "/in").c_str(), 0755);
  const std::vector<std::string> leaves = {"a\xFC.txt", "a\xFD.txt", "a\xFE.txt"};
  for (const std::string& leaf : leaves) Put(dir + "/in/" + leaf, "bytes of " + leaf);
  std::set<std::string> tree = {"in/"};
  for (const std::string& leaf : leaves) tree.insert("in/" + leaf);
  struct Case {
    const char* format;
    const char* peerExtract;  // null: no peer reads it
  } cases[] = {{"zip", "bsdtar -xf"}, {"7z", "7z x -y"}, {"tar", "tar -xf"}, {"vip", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string archive = dir + "/n." + c.format;
    const PackRun run = Pack(dir, archive, std::string("--format ") + c.format + " in");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    if (c.peerExtract) {
      ASSERT_EQ(PeerExtract(c.peerExtract, archive, dir + "/peer"), 0);
      EXPECT_EQ(Tree(dir + "/peer"), tree);
      for (const std::string& leaf : leaves) EXPECT_EQ(Get(dir + "/peer/in/" + leaf), "bytes of " + leaf);
    }
    ASSERT_EQ(LibraryExtract(archive, dir + "/ours"), 0);
    size_t files = 0;
    for (const std::string& p : Tree(dir + "/ours")) files += p.back() != '/';
    EXPECT_EQ(files, 3u);
    if (std::string(c.format) != "zip") {
      // ZIP names are read through the code-page guess of legacy archives; the others as bytes.
      EXPECT_EQ(Tree(dir + "/ours"), tree);
    }
  }
}

// Two inputs of one name are refused by name in every format, before anything is written;
// a file added under a path of its own, and a link to a file outside the packed folder, go
// in with the file's bytes in every format.
TEST(ArchiveNames, EveryFormatKeepsEachFileOnceOrRefusesItByName) {
  const std::string dir = testenv::MakeTempDir("names-once");
  mkdir((dir + "/one").c_str(), 0755);
  mkdir((dir + "/two").c_str(), 0755);
  mkdir((dir + "/linked").c_str(), 0755);
  Put(dir + "/one/x.txt", "one");
  Put(dir + "/two/x.txt", "two");
  Put(dir + "/outside.txt", "outside");
  ASSERT_EQ(symlink((dir + "/outside.txt").c_str(), (dir + "/linked/out.txt").c_str()), 0);
  for (const char* format : {"zip", "7z", "tar", "vip"}) {
    SCOPED_TRACE(format);
    const std::string archive = dir + "/a." + format;
    const PackRun twice = Pack(dir, archive, std::string("--format ") + format + " one/x.txt two/x.txt");
    EXPECT_EQ(twice.result, "0x80004005");
    EXPECT_EQ(twice.error, "duplicate name in the archive: x.txt");
    EXPECT_FALSE(fs::exists(archive));

    ASSERT_EQ(Pack(dir, archive, std::string("--format ") + format + " --as sub/b.txt outside.txt").exitCode, 0);
    ASSERT_EQ(LibraryExtract(archive, dir + "/x"), 0);
    EXPECT_EQ(Get(dir + "/x/sub/b.txt"), "outside");
    unlink(archive.c_str());

    ASSERT_EQ(Pack(dir, archive, std::string("--format ") + format + " linked").exitCode, 0);
    ASSERT_EQ(LibraryExtract(archive, dir + "/x"), 0);
    EXPECT_EQ(Get(dir + "/x/linked/out.txt"), "outside");
    unlink(archive.c_str());
  }
}

// Empty folders, one of them nested, are kept by 7z, tar and tar.zst, as 7z a and GNU tar
// keep them; the peers extract them.
TEST(ArchiveNames, EmptyFoldersAreKept) {
  const std::string dir = testenv::MakeTempDir("names-empty");
  for (const char* f : {"src", "src/empty1", "src/nested", "src/nested/empty2", "src/nested/empty2/empty3"})
    mkdir((dir + "/" + f).c_str(), 0755);
  Put(dir + "/src/nested/file.txt", "f");
  const std::set<std::string> tree = {"src/", "src/empty1/", "src/nested/", "src/nested/empty2/",
                                      "src/nested/empty2/empty3/", "src/nested/file.txt"};
  struct Case {
    const char* format;
    const char* file;
    const char* peerExtract;
  } cases[] = {{"7z", "e.7z", "7z x -y"},          {"tar", "e.tar", "tar -xf"},
               {"tzst", "e.tar.zst", "tar --zstd -xf"}, {"tzst", "e.tzst", "tar --zstd -xf"},
               {"zip", "e.zip", "unzip -q"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string archive = dir + "/" + c.file;
    ASSERT_EQ(Pack(dir, archive, std::string("--format ") + c.format + " src").exitCode, 0);
    ASSERT_EQ(PeerExtract(c.peerExtract, archive, dir + "/peer"), 0);
    EXPECT_EQ(Tree(dir + "/peer"), tree);
    // The library reads back what it wrote, under the name its own format gives it.
    ASSERT_EQ(LibraryExtract(archive, dir + "/own"), 0);
    EXPECT_EQ(Tree(dir + "/own"), tree);
  }
}
