// Safe save and temporary work folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/folders/folders.h"
#include "platform/fs/file_api.h"
#include "tests/commands/save/save_fixture.h"
#include "tests/support/test_env.h"
#include "viewer/commands/safe_save.h"

using namespace savetest;

namespace {

// Sets a path's access and modification times back by whole hours. Call it after the folder has
// been filled, because adding or removing an entry renews the folder's modification time.
void SetAge(const std::string& path, int hours) {
  struct timeval t[2];
  gettimeofday(&t[0], nullptr);
  t[0].tv_sec -= hours * 3600;
  t[1] = t[0];
  utimes(path.c_str(), t);
}

}  // namespace

// The last argument decides what happens to the temporary file once it could be created: true
// hands it over open, false only tests that it can be made and removes it again.
TEST(SafeSave, PreparationHandsTheOpenTempOrDiscardsIt) {
  const std::string dir = testenv::MakeTempDir("prep");
  const std::string target = dir + "/a.bin", temp = target + ".xqtmp";
  Write(target, "old");
  commands::SafeSaveTemp kept = commands::PrepareSafeSave(W(temp), W(target), true);
  ASSERT_NE(kept.file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(kept.refusal, nullptr);
  EXPECT_TRUE(kept.targetExists);
  EXPECT_TRUE(Exists(temp));
  // The caller that received the handle is the one that discards the file; 0 means no error.
  EXPECT_EQ(commands::DeleteOpenedFile(kept.file, W(temp)), 0u);
  EXPECT_FALSE(Exists(temp));
  // A probe only: nothing stays behind; an existing temp name fails the exclusive creation.
  commands::SafeSaveTemp probe = commands::PrepareSafeSave(W(temp), W(target), false);
  EXPECT_EQ(probe.file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Exists(temp));
  Write(temp, "someone's");
  commands::SafeSaveTemp taken = commands::PrepareSafeSave(W(temp), W(target), true);
  // The name belongs to someone else, so no handle comes back and the content stays. The error
  // tells this apart from the probe, which also returns no handle.
  EXPECT_EQ(taken.file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(taken.error, ERROR_FILE_EXISTS);
  EXPECT_EQ(Read(temp), "someone's");
}

TEST(SafeSave, TheTempIsNeverCreatedThroughALink) {
  const std::string dir = testenv::MakeTempDir("link");
  const std::string target = dir + "/a.bin", temp = target + ".xqtmp";
  // The link points to a file that does not exist. A creation that followed it would make that
  // file, which the last check would find; an exclusive creation treats the link itself as a taken
  // name.
  ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), temp.c_str()), 0);
  commands::SafeSaveTemp r = commands::PrepareSafeSave(W(temp), W(target), true);
  EXPECT_EQ(r.file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Exists(dir + "/elsewhere"));
}

// Ten bytes are written over 100 and over 4. In the first case the file must be cut, or 90 old
// bytes would trail the new ones; in the second it must grow by 6.
TEST(SafeSave, InPlaceWritesCutOrGrowTheFile) {
  const std::string dir = testenv::MakeTempDir("inplace");
  const struct {
    size_t before;
  } cases[] = {{100}, {4}};
  for (const auto& c : cases) {
    const std::string path = dir + "/f" + std::to_string(c.before);
    Write(path, std::string(c.before, 'o'));
    DWORD error = 1;
    ASSERT_TRUE(commands::WriteFileDirect(W(path), true, "0123456789", 10, &error));
    EXPECT_EQ(Read(path), "0123456789") << c.before;
  }
}

// With false as the second argument the call may only create. It fails on an existing name and
// leaves the content alone, even if the file appeared after the caller last looked.
TEST(SafeSave, ADirectNewFileNeverReplacesOne) {
  const std::string dir = testenv::MakeTempDir("direct");
  const std::string path = dir + "/n.bin";
  Write(path, "keep");
  DWORD error = 0;
  EXPECT_FALSE(commands::WriteFileDirect(W(path), false, "new", 3, &error));
  EXPECT_EQ(error, ERROR_FILE_EXISTS);
  EXPECT_EQ(Read(path), "keep");
  const std::string fresh = dir + "/m.bin";
  EXPECT_TRUE(commands::WriteFileDirect(W(fresh), false, "new", 3, &error));
  EXPECT_EQ(Read(fresh), "new");
}

TEST(SafeSave, WritesOfSeveralPiecesArriveWhole) {
  const std::string dir = testenv::MakeTempDir("pieces");
  const std::string path = dir + "/big.bin";
  std::string data(40u << 20, '\0');
  // Puts a running mark every 4093 bytes in 40 MiB of zeros. The odd step does not line up with
  // power of two boundaries, so a piece that is lost, repeated or shifted moves the marks and the
  // comparison fails.
  for (size_t i = 0; i < data.size(); i += 4093) data[i] = static_cast<char>(i / 4093);
  HANDLE h = CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(commands::WriteAll(h, data.data(), data.size()));
  CloseHandle(h);
  // Compared as a bool so that a failure does not print two 40 MiB strings.
  EXPECT_TRUE(Read(path) == data);
}

// A full disk must fail the in-place write before a byte of the old file changes.
TEST(SafeSave, AnInPlaceWriteOnAFullDiskLeavesTheOldBytes) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string dir = testenv::MakeTempDir("full");
  // The body runs in a forked child, whose test assertions the parent would not see, so it reports
  // by exit code: 3 when the write went through, 4 for a wrong error, 5 when the old bytes
  // changed.
  const int rc = InChild(
      [&] {
        const std::string target = dir + "/photo.jpg";
        Write(target, std::string(8192, 'A'));
        // Fill the rest of the disk.
        for (int i = 0;; ++i) {
          FILE* f = std::fopen((dir + "/fill" + std::to_string(i)).c_str(), "wb");
          if (!f) break;
          const std::string block(4096, 'x');
          // The flush matters: stdio may hold the block in memory, and a full disk would otherwise
          // not show in the fwrite count.
          const bool full = std::fwrite(block.data(), 1, block.size(), f) != block.size() || std::fflush(f) != 0;
          std::fclose(f);
          // The 64 KiB disk has room for at most 16 such blocks, so the limit only stops the loop
          // if the mount is not as small as expected.
          if (full || i > 64) break;
        }
        // Needs 31808 bytes more than the old 8192, which the filled disk cannot give.
        const std::string bigger(40000, 'B');
        DWORD error = 0;
        if (commands::WriteFileDirect(W(target), true, bigger.data(), bigger.size(), &error)) return 3;
        if (error != ERROR_DISK_FULL) return 4;
        return Read(target) == std::string(8192, 'A') ? 0 : 5;
      },
      false, 64, dir);
  EXPECT_EQ(rc, 0);
}

// The folder belongs to root with mode 0755, so nobody cannot add a file to it, but the target
// itself has mode 0666 and can be written. That is the case for the nocreate refusal: no temporary
// file is possible, while a direct write still works.
TEST(SafeSave, AFolderThatForbidsNewFilesRefusesWithNocreate) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to nobody";
  const std::string dir = OpenTempDir("nocreate");
  const std::string target = dir + "/photo.jpg";
  Write(target, std::string(100, 'o'));
  chmod(target.c_str(), 0666);
  const int rc = InChild(
      [&] {
        commands::SafeSaveTemp r = commands::PrepareSafeSave(W(target + ".xqtmp"), W(target), true);
        if (!r.refusal || std::string(r.refusal) != "nocreate" || r.file != INVALID_HANDLE_VALUE) return 2;
        DWORD error = 0;
        // Passes on what the preparation found, so the write opens the existing file and does not
        // try to create one.
        if (!commands::WriteFileDirect(W(target), r.targetExists, "0123456789", 10, &error)) return 3;
        // A new target there: no refusal, no handle, access denied.
        commands::SafeSaveTemp n = commands::PrepareSafeSave(W(dir + "/new.jpg.xqtmp"), W(dir + "/new.jpg"), true);
        if (n.refusal || n.file != INVALID_HANDLE_VALUE || n.error != ERROR_ACCESS_DENIED) return 4;
        return 0;
      },
      true);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Read(target), "0123456789");
  // OpenTempDir makes its folder directly under /tmp, outside the suite's own root, so the test
  // removes it itself.
  std::filesystem::remove_all(dir);
}

// In a folder with the sticky bit anyone may create files, but only the owner of a file or of the
// folder may rename or delete it. The temporary file could be made and would then fail to replace
// root's file, so the preparation has to refuse beforehand and leave no temporary file.
TEST(SafeSave, ASharedStickyFolderRefusesReplacingAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to nobody";
  const std::string dir = OpenTempDir("sticky");
  chmod(dir.c_str(), 01777);
  const std::string target = dir + "/theirs.jpg";
  Write(target, "root's");
  chmod(target.c_str(), 0666);
  const int rc = InChild(
      [&] {
        commands::SafeSaveTemp r = commands::PrepareSafeSave(W(target + ".xqtmp"), W(target), true);
        if (!r.refusal || std::string(r.refusal) != "nodelete-target") return 2;
        return Exists(target + ".xqtmp") ? 3 : 0;
      },
      true);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Read(target), "root's");
  std::filesystem::remove_all(dir);
}

TEST(SafeSave, DeletingTheOpenedFileSparesAFileThatTookItsName) {
  const std::string dir = testenv::MakeTempDir("identity");
  const std::string temp = dir + "/t.xqtmp";
  HANDLE h = CreateFileW(W(temp).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Write(dir + "/other", "other");
  // The rename puts another file under the temporary name while the handle still refers to the
  // first one. Deleting by name alone would now remove the wrong file.
  ASSERT_EQ(std::rename((dir + "/other").c_str(), temp.c_str()), 0);
  EXPECT_NE(commands::DeleteOpenedFile(h, W(temp)), 0u);
  EXPECT_EQ(Read(temp), "other");
}

// Work folders live in the private runtime folder, never in a shared temporary folder where
// another user could have made the folder first.
TEST(WorkFolder, IsMadeInThePrivateFolderNotTheSharedTemp) {
  const std::string shared = testenv::MakeTempDir("sharedtmp");
  // Points the shared temporary folder at one where the expected subfolders already exist and are
  // open to everyone, as another user could have prepared them.
  setenv("TMPDIR", shared.c_str(), 1);
  std::filesystem::create_directories(shared + "/Pellavo/clip");
  // The modes are set explicitly because the process umask limits what create_directories gives.
  chmod((shared + "/Pellavo").c_str(), 0777);
  chmod((shared + "/Pellavo/clip").c_str(), 0777);
  const std::wstring folder = commands::MakeTempWorkFolder(L"clip");
  // Restored before the first assertion, so a failure here cannot leave the variable set for later
  // tests.
  unsetenv("TMPDIR");
  ASSERT_FALSE(folder.empty());
  const std::wstring root = plat::PrivateRuntimeDir();
  // A match at position 0 means that the path starts with the private root.
  EXPECT_EQ(folder.rfind(root + L"/clip/", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(shared + "/Pellavo/clip"));
  struct stat st{};
  ASSERT_EQ(stat(plat::WideToUtf8(folder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(WorkFolder, PruningTakesFoldersOlderThanADay) {
  const std::string purpose = testenv::MakeTempDir("prune");
  for (const char* name : {"young", "old", "oldnested"}) std::filesystem::create_directories(purpose + "/" + name);
  Write(purpose + "/young/a.png", "a");
  Write(purpose + "/old/b.png", "b");
  std::filesystem::create_directories(purpose + "/oldnested/sub");
  Write(purpose + "/oldnested/c.png", "c");
  // The ages of 23 and 25 hours lie on either side of the one day limit. They are set last, since
  // creating the files above renewed each folder's time.
  SetAge(purpose + "/young", 23);
  SetAge(purpose + "/old", 25);
  SetAge(purpose + "/oldnested", 25);
  commands::PruneStaleTempFolders(W(purpose));
  EXPECT_TRUE(Exists(purpose + "/young/a.png"));
  EXPECT_FALSE(Exists(purpose + "/old"));
  // Pruning does not descend: the old folder loses its direct files, but a subfolder stays and
  // keeps its parent in place.
  EXPECT_TRUE(Exists(purpose + "/oldnested/sub"));
  EXPECT_FALSE(Exists(purpose + "/oldnested/c.png"));
}
