// Named temporary files of processes killed while writing: a child is killed by SIGKILL in the
// middle of its work and the sweep of the next start removes what it left, while the noted
// files of living processes and files that took their final names stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/file_transfer.h"
#include "platform/fs/safe_file.h"
#include "platform/fs/temp_owner.h"
#include "platform/text/text.h"
#include "tests/support/test_env.h"

namespace {

void Write(const std::string& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }
std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
bool Exists(const std::string& p) {
  struct stat st{};
  return lstat(p.c_str(), &st) == 0;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// Runs body in a forked child that is expected to die of SIGKILL; true when it did.
bool KilledChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(3);  // the body did not reach its kill
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A copy killed in the middle of its write: an unnamed copy leaves nothing; a named ".xqcopy"
// (a file system without unnamed files) is left to the sweep, which removes it.
TEST(TempSweep, ACopyKilledMidWriteLeavesNothingOnceSwept) {
  const struct {
    const char* name;
    bool named;
  } cases[] = {{"unnamed", false}, {"named", true}};
  for (const auto& c : cases) {
    const std::string dir = testenv::MakeTempDir(std::string("sweep-copy-") + c.name);
    const std::string src = dir + "/src.bin", dest = dir + "/to";
    Write(src, std::string(20u << 20, 'c'));
    std::filesystem::create_directory(dest);
    ASSERT_TRUE(KilledChild([&] {
      if (c.named) {
        setenv("PELLAVO_TEST_HOOKS", "1", 1);
        setenv("PELLAVO_TEST_NO_TMPFILE", "1", 1);
      }
      plat::TransferOptions options;
      options.onProgress = [](std::uint64_t done, std::uint64_t, const std::wstring&) {
        if (done > 0) kill(getpid(), SIGKILL);
        return true;
      };
      plat::TransferFiles({W(src)}, W(dest), options);
    })) << c.name;
    const std::vector<std::string> left = Names(dest);
    ASSERT_EQ(left.size(), c.named ? 1u : 0u) << c.name;
    if (c.named) EXPECT_NE(left[0].find(".xqcopy"), std::string::npos) << left[0];
    const plat::TempSweepStats stats = plat::SweepDeadTempFiles();
    if (c.named) EXPECT_GE(stats.removed, 1);
    EXPECT_TRUE(Names(dest).empty()) << c.name;
    EXPECT_EQ(std::filesystem::file_size(src), 20u << 20);
  }
}

// Unnamed copies take their names at the batch's end: a new name directly, a replaced one
// through a temporary sibling renamed over it; nothing else stays in the folder.
TEST(TempSweep, UnnamedCopiesTakeNewAndReplacedNames) {
  const std::string dir = testenv::MakeTempDir("sweep-names");
  const std::string dest = dir + "/to";
  std::filesystem::create_directory(dest);
  Write(dir + "/a.jpg", "new a");
  Write(dir + "/b.jpg", "new b");
  Write(dest + "/b.jpg", "old b");
  plat::TransferOptions options;
  options.onConflict = [](const std::wstring&, const std::wstring&) { return plat::TransferAnswer::Replace; };
  const plat::TransferResult r = plat::TransferFiles({W(dir + "/a.jpg"), W(dir + "/b.jpg")}, W(dest), options);
  EXPECT_EQ(r.done, 2u);
  EXPECT_EQ(r.failed, 0u);
  std::vector<std::string> names = Names(dest);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg"}));
  std::ifstream b(dest + "/b.jpg");
  std::string text((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "new b");
}

// The parent notes a file before it forks: the child shares that record's lock, so it must
// take a record of its own, or its leftovers would count as the living parent's.
TEST(TempSweep, OnlyDeadOwnersLeftoversGoAndAFinishedNameStays) {
  const std::string dir = testenv::MakeTempDir("sweep-owners");
  const std::string mine = dir + "/mine.xqtmp", theirs = dir + "/theirs.xqtmp", finished = dir + "/final.jpg";
  Write(mine, "live");
  ASSERT_TRUE(plat::NoteTempFile(W(mine)));
  ASSERT_TRUE(KilledChild([&] {
    Write(theirs, "half");
    if (!plat::NoteTempFile(W(theirs))) _exit(4);
    const std::string done = dir + "/done.xqtmp";
    Write(done, "whole");
    if (!plat::NoteTempFile(W(done)) || std::rename(done.c_str(), finished.c_str()) != 0) _exit(5);
    // A new file that took the noted name later is not the noted file.
    Write(done, "someone else's");
    kill(getpid(), SIGKILL);
  }));
  const plat::TempSweepStats stats = plat::SweepDeadTempFiles();
  EXPECT_GE(stats.records, 1);
  EXPECT_FALSE(Exists(theirs));
  EXPECT_TRUE(Exists(mine));
  EXPECT_TRUE(Exists(finished));
  EXPECT_TRUE(Exists(dir + "/done.xqtmp"));
  // A second sweep finds nothing more of the dead child.
  EXPECT_EQ(plat::SweepDeadTempFiles().records, 0);
  EXPECT_TRUE(Exists(mine));
}

// The replacement writes an unnamed file and names it only to rename it over the target: the
// folder holds nothing else afterwards, and the replaced file's mode stays.
TEST(TempSweep, AReplacementLeavesOnlyTheTarget) {
  const std::string dir = testenv::MakeTempDir("sweep-replace");
  const std::string target = dir + "/state.bin";
  Write(target, "old");
  chmod(target.c_str(), 0640);
  ASSERT_TRUE(plat::ReplaceFileContents(W(target), "new bytes", 9));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"state.bin"});
  struct stat st{};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_size, 9);
  ASSERT_TRUE(plat::ReplaceFileContents(W(dir + "/fresh.bin"), "x", 1));
  EXPECT_EQ(Names(dir).size(), 2u);
}

}  // namespace
