// A save killed by SIGKILL in the middle of its write: the target keeps its bytes, and no
// temporary file outlives the kill (none is named before the commit, or the start-up sweep
// removes the named one of a file system without unnamed files).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/temp_owner.h"
#include "tests/commands/save/save_fixture.h"
#include "tests/support/test_env.h"
#include "viewer/commands/safe_save.h"

using namespace savetest;

namespace {

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// The child prepares the temporary file, writes half of the new bytes and is killed; the
// answer is whether it died of SIGKILL.
bool KilledMidWrite(const std::string& target, bool named) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (named) {
      setenv("PELLAVO_TEST_HOOKS", "1", 1);
      setenv("PELLAVO_TEST_NO_TMPFILE", "1", 1);
    }
    std::wstring temp;
    commands::SafeSaveTemp prep = commands::PrepareUnnamedSafeSave(W(target), temp);
    if (prep.file == INVALID_HANDLE_VALUE || prep.unnamed == named || temp.empty() != !named) _exit(2);
    const std::string half(1u << 20, 'n');
    if (!commands::WriteAll(prep.file, half.data(), half.size())) _exit(3);
    kill(getpid(), SIGKILL);
    _exit(4);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

TEST(SaveKill, AKillMidWriteLeavesTheTargetAndNoTemporaryFile) {
  const struct {
    const char* name;
    bool named;  // the file system has no unnamed files
  } cases[] = {{"unnamed", false}, {"named", true}};
  for (const auto& c : cases) {
    const std::string dir = testenv::MakeTempDir(std::string("savekill-") + c.name);
    const std::string target = dir + "/photo.jpg";
    Write(target, "the old photo");
    ASSERT_TRUE(KilledMidWrite(target, c.named)) << c.name;
    EXPECT_EQ(Read(target), "the old photo") << c.name;
    EXPECT_EQ(Names(dir).size(), c.named ? 2u : 1u) << c.name;
    plat::SweepDeadTempFiles();
    EXPECT_EQ(Names(dir), std::vector<std::string>{"photo.jpg"}) << c.name;
  }
}

// The unnamed file takes a temporary sibling's name only at its commit, beside a leftover.
TEST(SaveKill, TheCommitNamesTheUnnamedFileBesideALeftover) {
  const std::string dir = testenv::MakeTempDir("savekill-commit");
  const std::string target = dir + "/photo.jpg";
  Write(target, "old");
  Write(target + ".xqtmp", "a leftover of someone");
  std::wstring temp;
  commands::SafeSaveTemp prep = commands::PrepareUnnamedSafeSave(W(target), temp);
  ASSERT_TRUE(prep.unnamed);
  ASSERT_TRUE(commands::WriteAll(prep.file, "new", 3));
  EXPECT_EQ(Names(dir).size(), 2u);
  temp = commands::NameUnnamedTemp(prep.file, W(target));
  EXPECT_EQ(temp, W(target + ".xqtmp2"));
  ASSERT_TRUE(commands::ReplaceFlushed(temp, W(target), -1));
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Read(target + ".xqtmp"), "a leftover of someone");
}
