// The copy behind save as: the temporary route, its refusals and a full disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/fs/file_api.h"
#include "tests/commands/save/save_fixture.h"
#include "tests/support/test_env.h"
#include "viewer/commands/save_as.h"

using namespace savetest;

// Saving a file onto itself still succeeds and keeps its bytes. The stage text names the step that
// the copy reached, which is replace for this success.
TEST(SaveCopy, OntoItselfAndOntoANewNameThroughTheTemp) {
  const std::string dir = testenv::MakeTempDir("savecopy");
  const std::string src = dir + "/photo.jpg";
  Write(src, "photo bytes");
  commands::SaveCopyOutcome o = commands::SaveSourceCopy(W(src), -1, W(src));
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(std::string(o.stage), "replace");
  EXPECT_EQ(Read(src), "photo bytes");
  o = commands::SaveSourceCopy(W(src), -1, W(dir + "/copy.jpg"));
  EXPECT_TRUE(o.ok);
  // The length of "photo bytes": 5 + 1 + 5.
  EXPECT_EQ(o.bytes, 11u);
  EXPECT_EQ(Read(dir + "/copy.jpg"), "photo bytes");
  EXPECT_FALSE(Exists(dir + "/copy.jpg.xqtmp"));
  Write(dir + "/empty.jpg", "");
  o = commands::SaveSourceCopy(W(dir + "/empty.jpg"), -1, W(dir + "/e2.jpg"));
  // An empty source counts as not read, so no empty copy is created under the new name.
  EXPECT_FALSE(o.sourceRead);
  EXPECT_FALSE(Exists(dir + "/e2.jpg"));
}

// The same folder gives two different failures. For the existing target the stage is refused with
// the reason nocreate, and the copy does not fall back to writing in place although mode 0666
// would allow it. For a new name there is nothing to protect, so the stage is write with the plain
// access error.
TEST(SaveCopy, ARefusedTempLeavesTheTargetUnchangedAndFailsANewFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to nobody";
  const std::string dir = OpenTempDir("saverefuse");
  const std::string src = dir + "/src.jpg", target = dir + "/target.jpg";
  Write(src, "new bytes");
  // Longer than the new content, so even a partial write over it would be visible.
  Write(target, "older and longer bytes");
  chmod(target.c_str(), 0666);
  const int rc = InChild(
      [&] {
        commands::SaveCopyOutcome o = commands::SaveSourceCopy(W(src), -1, W(target));
        if (o.ok || std::string(o.stage) != "refused" || !o.why || std::string(o.why) != "nocreate") return 2;
        o = commands::SaveSourceCopy(W(src), -1, W(dir + "/new.jpg"));
        if (o.ok || std::string(o.stage) != "write" || o.error != ERROR_ACCESS_DENIED) return 3;
        return 0;
      },
      true);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Read(target), "older and longer bytes");
  EXPECT_FALSE(Exists(dir + "/new.jpg"));
  std::filesystem::remove_all(dir);
}

// Another user's file in a shared sticky folder may be written but not replaced: it is not
// written in place either, and nothing is left beside it.
TEST(SaveCopy, AnotherUsersFileInAStickyFolderIsLeftAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to nobody";
  const std::string dir = OpenTempDir("savesticky");
  // The sticky bit lets nobody create files here but not replace root's.
  chmod(dir.c_str(), 01777);
  const std::string src = dir + "/src.jpg", target = dir + "/theirs.jpg";
  Write(src, "new bytes");
  // Makes the source readable for nobody whatever the umask, so that the refusal concerns the
  // target alone.
  chmod(src.c_str(), 0644);
  Write(target, "root's own bytes");
  chmod(target.c_str(), 0666);
  const int rc = InChild(
      [&] {
        const commands::SaveCopyOutcome o = commands::SaveSourceCopy(W(src), -1, W(target));
        if (o.ok || std::string(o.stage) != "refused" || !o.why || std::string(o.why) != "nodelete-target") return 2;
        return o.error == ERROR_ACCESS_DENIED ? 0 : 3;
      },
      true);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Read(target), "root's own bytes");
  // Exactly the source and the target remain; a third entry would be a temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
  std::filesystem::remove_all(dir);
}

TEST(SaveCopy, AFullDiskLeavesTheTargetAndNoTemp) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // The source lies outside the folder that the child mounts over, so it stays readable there and
  // takes none of the 64 KiB. Its 256 KiB cannot fit.
  const std::string src = testenv::MakeTempDir("savefull-src") + "/big.bin";
  Write(src, std::string(256 * 1024, 'n'));
  const std::string dir = testenv::MakeTempDir("savefull");
  const int rc = InChild(
      [&] {
        // The target is created and checked inside the child, because the mount exists only in the
        // child's own namespace and the parent would see an empty folder.
        const std::string target = dir + "/big.bin";
        Write(target, "the old file");
        const commands::SaveCopyOutcome o = commands::SaveSourceCopy(W(src), -1, W(target));
        // The disk fills while the temporary file is being written, before any replacement, which
        // is why the old target is still whole.
        if (o.ok || std::string(o.stage) != "write" || o.error != ERROR_DISK_FULL) return 2;
        if (Read(target) != "the old file") return 3;
        return Exists(target + ".xqtmp") ? 4 : 0;
      },
      false, 64, dir);
  EXPECT_EQ(rc, 0);
}
