// Album saves of the shown picture and of a selection, through the real window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/commands/album/album_fixture.h"
#include "tests/support/log_capture.h"
#include "viewer/commands/album.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

using namespace albumtest;

namespace {

// Album saves are run end to end here: a test opens a temporary folder, puts the target folder and
// mode into ctx->settings.values, runs a key or command, then checks the disk, the toast, the log
// and the file list. The settings have to be in place before the command runs, because the window
// and the command share the same ctx. Mode 0 copies and leaves the entry listed, mode 1 moves and
// takes it out. The AlbumNames tests need no window: they call PlaceUnderFreeAlbumName with a
// callback in the place of the copy.
class Album : public AlbumWindow {};

// Joins the label, a space, the folder number, the action text, a colon and the tail. Nothing is
// put between number and action, so any gap there has to come from the language string itself.
std::wstring Notice(int which, const char* action, const std::wstring& tail) {
  return std::wstring(Lang("Cmd.AlbumLabel")) + L" " + std::to_wstring(which) + Lang(action) + L": " + tail;
}

TEST_F(Album, InsertCopiesUnderTheFirstFreeNumberIntoAFolderMadeWithItsParents) {
  const std::string dir = cmdtest::MakeFolder("album-copy", 3);
  OpenAndSettle(dir, 2);
  // Neither "one" nor "two" exists yet, so the save has to make both levels.
  const std::string album = testenv::MakeTempDir("album-dest") + "/one/two";
  // The two extra slashes must not disturb the target path.
  ctx->settings.values.AlbumFolder1 = W(album + "//");
  LogCapture log;
  commands::HandleKeyDown(*ctx, 0x2D, 0);  // Insert
  ASSERT_EQ(Read(album + "/img02.jpg"), Read(dir + "/img02.jpg"));
  EXPECT_EQ(Toast(), Notice(1, "Cmd.AlbumCopiedTo", L"img02.jpg"));
  // img02.jpg is taken by the first save, so these two go on with _2 and _3; the unnumbered file
  // counts as the first.
  commands::ExecuteCommand(*ctx, cmdid::kAlbumSave1);
  commands::ExecuteCommand(*ctx, cmdid::kAlbumSave1);
  EXPECT_EQ(Read(album + "/img02_2.jpg"), Read(dir + "/img02.jpg"));
  EXPECT_EQ(Read(album + "/img02_3.jpg"), Read(dir + "/img02.jpg"));
  EXPECT_TRUE(Exists(dir + "/img02.jpg"));
  // The log line holds the full source path but only the final name of the copy.
  EXPECT_TRUE(log.Has("which=1 mode=0 moved=0 " + dir + "/img02.jpg -> img02_3.jpg"));
  EXPECT_TRUE(Listed(dir + "/img02.jpg"));
}

// A copy refused by its album folder (immutable here) names the cause in its notice.
TEST_F(Album, AFailedCopySaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "making a folder immutable needs root";
  const std::string dir = cmdtest::MakeFolder("album-why", 1);
  OpenAndSettle(dir, 1);
  const std::string album = testenv::MakeTempDir("album-why-dest");
  ctx->settings.values.AlbumFolder1 = W(album);
  const int fd = open(album.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
  // The folder's own flags are kept for the way back: while the immutable flag is set, not even
  // root can create or delete anything in it.
  const int plain = flags;
  flags |= FS_IMMUTABLE_FL;
  ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << "the file system keeps no immutable flag";
  commands::ExecuteCommand(*ctx, cmdid::kAlbumSave1);
  // Put back before the first check, so that a failed expectation can't leave an undeletable
  // folder behind.
  flags = plain;
  ioctl(fd, FS_IOC_SETFLAGS, &flags);
  close(fd);
  EXPECT_FALSE(Exists(album + "/img01.jpg"));
  // A failed save has its own wording: no album label or number, just the failure text and the
  // cause.
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.AlbumSaveFailed")) + L": " + Lang("Cmd.CausePermission"));
}

TEST_F(Album, AlbumModeOneMovesAndTakesTheEntryOutOfTheList) {
  const std::string dir = cmdtest::MakeFolder("album-move", 3);
  OpenAndSettle(dir, 3);
  const std::string album = testenv::MakeTempDir("album-move-dest");
  // A file of the same name is already there, so the move must pick img03_2.jpg and leave this
  // one's content alone.
  Write(album + "/img03.jpg", "older");
  ctx->settings.values.AlbumFolder2 = W(album);
  ctx->settings.values.AlbumMode = 1;
  // Read before the command, since the source is gone afterwards.
  const std::string bytes = Read(dir + "/img03.jpg");
  commands::ExecuteCommand(*ctx, cmdid::kAlbumSave2);
  EXPECT_EQ(Read(album + "/img03.jpg"), "older");
  EXPECT_EQ(Read(album + "/img03_2.jpg"), bytes);
  EXPECT_FALSE(Exists(dir + "/img03.jpg"));
  // The entry may leave the list only once messages are handled, so the check pumps until it is
  // gone.
  EXPECT_TRUE(testwin::Pump([&] { return !Listed(dir + "/img03.jpg"); }));
  EXPECT_EQ(Toast(), Notice(2, "Cmd.AlbumMovedTo", L"img03_2.jpg"));
}

TEST_F(Album, AnUnusableFolderStopsBeforeAnyFileIsTouched) {
  const std::string dir = cmdtest::MakeFolder("album-bad", 2);
  OpenAndSettle(dir, 1);
  const std::string base = testenv::MakeTempDir("album-bad-dest");
  Write(base + "/file", "x");
  // A path of slashes alone counts as unset, like the empty one. The last case fails at creation
  // because its parent is a regular file, which can't hold a folder.
  const struct {
    std::string folder;
    const char* key;
  } cases[] = {{"", "Cmd.AlbumFolderUnset"},
               {"///", "Cmd.AlbumFolderUnset"},
               {base + "/file", "Cmd.AlbumPathNotFolder"},
               {base + "/file/sub", "Cmd.AlbumFolderCreateFailed"}};
  for (const auto& c : cases) {
    ctx->settings.values.AlbumFolder1 = W(c.folder);
    commands::ExecuteCommand(*ctx, cmdid::kAlbumSave1);
    EXPECT_EQ(Toast(), Lang(c.key)) << c.folder;
  }
  EXPECT_EQ(Read(base + "/file"), "x");
}

TEST(AlbumNames, DotFilesKeepTheirNameAndATakenCandidateMovesOnToTheNextNumber) {
  const std::string folder = testenv::MakeTempDir("album-names");
  const std::wstring wf = W(folder);
  // The callback contract: write the file at the offered path and return 0, or return a Win32
  // error code.
  auto create = [](const std::wstring& p) -> DWORD {
    Write(plat::WideToUtf8(p), "new");
    return 0;
  };
  // Both outputs start with the wrong values, so the checks below prove that a successful call
  // resets them.
  bool tooMany = true;
  DWORD error = 1;
  EXPECT_EQ(commands::PlaceUnderFreeAlbumName(wf, L".profile", create, &tooMany, &error), wf + L"/.profile");
  // The leading dot does not start an extension: the number goes after the whole name, not in
  // front of it as in "_2.profile".
  EXPECT_EQ(commands::PlaceUnderFreeAlbumName(wf, L".profile", create, &tooMany, &error), wf + L"/.profile_2");
  EXPECT_FALSE(tooMany);
  EXPECT_EQ(error, 0u);
  // Another program takes the free name between the test and the write: the next number.
  int calls = 0;
  // Only the first call loses the race. ERROR_FILE_EXISTS makes the search offer the next name,
  // and that second call writes the file.
  auto raced = [&](const std::wstring& p) -> DWORD {
    if (++calls == 1) {
      Write(plat::WideToUtf8(p), "theirs");
      return ERROR_FILE_EXISTS;
    }
    return create(p);
  };
  // The "_1" already in the name is not read as a counter; the suffix is added to the whole stem,
  // giving IMG_1_2 and not IMG_2.
  EXPECT_EQ(commands::PlaceUnderFreeAlbumName(wf, L"IMG_1.jpg", raced, &tooMany, &error), wf + L"/IMG_1_2.jpg");
  EXPECT_EQ(Read(folder + "/IMG_1.jpg"), "theirs");
  // Another failure ends the search with its error.
  auto denied = [](const std::wstring&) -> DWORD { return ERROR_ACCESS_DENIED; };
  // An empty result has two causes, told apart by the outputs: here error is set and tooMany stays
  // false.
  EXPECT_EQ(commands::PlaceUnderFreeAlbumName(wf, L"x.jpg", denied, &tooMany, &error), L"");
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(tooMany);
}

TEST(AlbumNames, NineThousandNineHundredNinetyNineTakenNamesAreTooMany) {
  const std::string folder = testenv::MakeTempDir("album-full");
  Write(folder + "/a.png", "");
  // a.png and a_2.png to a_9999.png make 1 + 9998 = 9999 taken names.
  for (int i = 2; i <= 9999; ++i) Write(folder + "/a_" + std::to_string(i) + ".png", "");
  bool tooMany = false;
  int placed = 0;
  // The callback counts its calls and reports success, so a single offered name would show in
  // placed. The null last argument shows that the error output is optional.
  const std::wstring r = commands::PlaceUnderFreeAlbumName(
      W(folder), L"a.png", [&](const std::wstring&) -> DWORD { return ++placed, 0; }, &tooMany, nullptr);
  EXPECT_TRUE(r.empty());
  EXPECT_TRUE(tooMany);
  EXPECT_EQ(placed, 0);
}

TEST_F(Album, ASelectionMovesItsFilesOnceAndReportsTheRun) {
  const std::string dir = cmdtest::MakeFolder("album-sel", 4);
  OpenAndSettle(dir, 1);
  const std::string album = testenv::MakeTempDir("album-sel-dest");
  ctx->settings.values.AlbumFolder1 = W(album);
  ctx->settings.values.AlbumMode = 1;
  LogCapture log;
  // Rows count from zero, so 2 and 1 are img03.jpg and img02.jpg. The second 2 is a repeat and 99
  // lies outside the four rows; both are dropped without counting as failures, hence ok=2 fail=0.
  commands::SaveSelectionToAlbum(*ctx, 1, {2, 1, 2, 99});
  EXPECT_TRUE(Exists(album + "/img02.jpg"));
  EXPECT_TRUE(Exists(album + "/img03.jpg"));
  EXPECT_FALSE(Exists(album + "/img03_2.jpg"));
  EXPECT_FALSE(Exists(dir + "/img02.jpg"));
  // Rows 1 and 2 left the list.
  EXPECT_TRUE(testwin::Pump([&] { return ctx->fileList.Count() == 2; }));
  EXPECT_FALSE(Listed(dir + "/img02.jpg"));
  EXPECT_FALSE(Listed(dir + "/img03.jpg"));
  // For a selection the notice ends with the number of files instead of a name.
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.AlbumLabel")) + L" 1" + Lang("Cmd.AlbumMovedTo") + L": 2");
  EXPECT_TRUE(log.Has("album-sel which=1 mode=1 ok=2 fail=0 moved=2 pairs-left=0"));
}

TEST_F(Album, ASelectionWhoseEveryCopyFailsSaysSo) {
  const std::string dir = cmdtest::MakeFolder("album-sel-fail", 2);
  OpenAndSettle(dir, 1);
  const std::string album = testenv::MakeTempDir("album-sel-fail-dest");
  ctx->settings.values.AlbumFolder1 = W(album);
  // The sources are gone from the disk.
  std::remove((dir + "/img01.jpg").c_str());
  std::remove((dir + "/img02.jpg").c_str());
  LogCapture log;
  commands::SaveSelectionToAlbum(*ctx, 1, {0, 1});
  // With no file saved, the notice is the bare failure text, without a count or a cause.
  EXPECT_EQ(Toast(), Lang("Cmd.AlbumSaveFailed"));
  EXPECT_TRUE(log.Has("album-sel fail " + dir + "/img01.jpg"));
  EXPECT_TRUE(log.Has("ok=0 fail=2"));
}

}  // namespace
