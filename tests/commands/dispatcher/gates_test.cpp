// The gates in their order: the continuous strip's list lock comes before the archive-entry
// check, an archive entry and an archive file are refused by different gates, the grid's
// selection is the target, and a file command waits until the current entry is on screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/commands/dispatcher/dispatcher_fixture.h"
#include "tests/support/test_env.h"
#include "viewer/commands/navigation.h"
#include "viewer/foundation/command_ids.h"

using foundation::Lang;

namespace {

using namespace cmdid;
using testwin::Pump;

class Gates : public disptest::DispatcherTest {};

TEST_F(Gates, StripLockComesBeforeTheArchiveEntryCheck) {
  ctx->nav.docPath = L"/pictures/comic.zip::page01.jpg";
  ctx->webtoonView.active = true;
  {
    enginetest::LogCapture log;
    EXPECT_TRUE(Run(kFileDelete));
    EXPECT_TRUE(Toasted("Cmd.WebtoonListLocked", 2200));
    EXPECT_TRUE(log.Has("blocked list-mutating cmd id=40102"));
    EXPECT_FALSE(log.Has("blocked entry-delete"));
  }
  // Sorting is locked too; commands outside the list-mutating set are not.
  ClearToast();
  EXPECT_TRUE(Run(kSortDateModified));
  EXPECT_TRUE(Toasted("Cmd.WebtoonListLocked", 2200));
  ClearToast();
  EXPECT_TRUE(Run(kCopyPath));
  EXPECT_NE(ToastText(), Lang("Cmd.WebtoonListLocked"));
  ctx->webtoonView.active = false;
}

// Every member of the list-mutating set meets the lock; a neighbour outside it does not.
TEST_F(Gates, StripLockCoversExactlyTheListMutatingCommands) {
  ctx->webtoonView.active = true;
  const unsigned locked[] = {kSortName, kSortDateModified, kSortSize, kSortExtension, kSortDateTaken, kSortExplorer,
                             kSortDateCreated, kSortReverse, kFileDelete, kDeletePerm, kFileRename, kAlbumSave1,
                             kAlbumSave2, kGroupCycle, kEditDate, kEditGps, kUndoDelete, kSortRating,
                             kExplorerPasteFiles};
  for (unsigned id : locked) {
    ClearToast();
    EXPECT_TRUE(Run(id));
    EXPECT_TRUE(Toasted("Cmd.WebtoonListLocked", 2200)) << id;
  }
  for (unsigned id :
       {kTranspCycle, kAdjustPanel, kCopyPath, kOpenLocation, kBookmarkSession, kTextLayer, kExplorerCut}) {
    ClearToast();
    EXPECT_TRUE(Run(id));
    EXPECT_NE(ToastText(), Lang("Cmd.WebtoonListLocked")) << id;
  }
  ctx->webtoonView.active = false;
}

// On an archive file every member of the container-refused set is refused at the gate, while
// target commands outside the set (copy path, show location) are not.
TEST_F(Gates, ArchiveFileRefusesExactlyTheContainerRefusedCommands) {
  ctx->nav.docPath = L"/pictures/comic.zip";
  std::vector<unsigned> refused = {kRatingNone, kRating1, kRating2, kRating3, kRating4, kRating5, kRatingPick,
                                   kRatingReject, kFileDelete, kDeletePerm, kFileRename, kOpenExternal, kSetWallpaper,
                                   kAlbumSave1, kAlbumSave2, kSaveAs, kCopyFile, kEditImage, kExplorerCut,
                                   kPlaylistAddFirst, kPlaylistAddFirst + 16, kPlaylistAddLast, kPlaylistNew,
                                   kPlaylistAddCurrent};
  enginetest::LogCapture log;
  for (unsigned id : refused) {
    ClearToast();
    EXPECT_TRUE(Run(id));
    EXPECT_TRUE(Toasted("Cmd.ArchiveFileCommandDenied", 2200)) << id;
  }
  for (unsigned id : {kCopyPath, kOpenLocation, kNewWindow, kConvertImage, kBookmarkAdd, kGroupCycle})
    EXPECT_TRUE(Run(id));
  for (unsigned id : refused) EXPECT_TRUE(log.Has("at=gate cmd=" + std::to_string(id) + " ")) << id;
  for (unsigned id : {kCopyPath, kOpenLocation, kNewWindow, kConvertImage, kBookmarkAdd, kGroupCycle})
    EXPECT_FALSE(log.Has("at=gate cmd=" + std::to_string(id) + " ")) << id;
}

TEST_F(Gates, ArchiveEntryAndArchiveFileAreRefusedByTheirOwnGates) {
  const std::string d = testenv::MakeTempDir("disp-gate-archives");
  for (const char* name : {"/comic.zip", "/comic.cbz"}) std::fclose(std::fopen((d + name).c_str(), "wb"));
  const std::wstring dir(d.begin(), d.end());
  struct Case {
    std::wstring path;
    unsigned id;
    const char* key;
    const char* line;
  };
  const Case cases[] = {
      {dir + L"/comic.zip::page01.jpg", kDeletePerm, "Cmd.ArchiveEntryDeleteDenied",
       "blocked entry-delete cmd id=40103"},
      {dir + L"/comic.zip::page01.jpg", kFileDelete, "Cmd.ArchiveEntryDeleteDenied",
       "blocked entry-delete cmd id=40102"},
      {dir + L"/comic.zip", kDeletePerm, "Cmd.ArchiveFileCommandDenied", "container target refused at=gate cmd=40103"},
      {dir + L"/comic.cbz", kSaveAs, "Cmd.ArchiveFileCommandDenied", "container target refused at=gate cmd=40159"},
      {dir + L"/comic.zip", kPlaylistAddFirst + 5, "Cmd.ArchiveFileCommandDenied",
       "container target refused at=gate cmd=41205"},
  };
  for (const Case& c : cases) {
    ctx->nav.docPath = c.path;
    ClearToast();
    enginetest::LogCapture log;
    EXPECT_TRUE(Run(c.id)) << c.id;
    EXPECT_TRUE(Toasted(c.key, 2200)) << c.id;
    EXPECT_TRUE(log.Has(c.line)) << c.line;
  }
  // An entry inside an archive is a fine target for commands other than delete, and a plain
  // file whose name holds "::" is no archive entry at all.
  for (const std::wstring& path : {dir + L"/comic.zip::page01.jpg", dir + L"/comic::notes.jpg"}) {
    ctx->nav.docPath = path;
    ClearToast();
    enginetest::LogCapture log;
    EXPECT_TRUE(Run(path.find(L"notes") != std::wstring::npos ? kDeletePerm : kSaveAs));
    EXPECT_FALSE(log.Has("container target refused"));
    EXPECT_FALSE(log.Has("blocked entry-delete"));
  }
}

TEST_F(Gates, GridWithoutSelectionRefusesFileCommandsAndAlwaysPictureCommands) {
  ctx->gridView.active = true;
  {
    enginetest::LogCapture log;
    EXPECT_TRUE(Run(kFileRename));
    EXPECT_TRUE(Toasted("Explorer.NoFileSelected", 2200));
    EXPECT_TRUE(log.Has("no selection — cmd id=40104 refused"));
  }
  for (unsigned id :
       {kAnimFrameSave, kCopyImage, kRegionSearch, kGpsKakao, kGpsGoogle, kGpsNaver, kExifCopy, kMetaInfo}) {
    ClearToast();
    enginetest::LogCapture log;
    EXPECT_TRUE(Run(id));
    EXPECT_TRUE(Toasted("Picker.ErrMode", 2200)) << id;
    EXPECT_TRUE(log.Has("blocked image cmd id=" + std::to_string(id)));
  }
  // The built-in editor in place (EditorMode 1) needs a selection too; otherwise it does not.
  ctx->settings.values.EditorMode = 1;
  ClearToast();
  EXPECT_TRUE(Run(kEditImage));
  EXPECT_TRUE(Toasted("Explorer.NoFileSelected", 2200));
  ctx->settings.values.EditorMode = 0;
  ClearToast();
  EXPECT_TRUE(Run(kEditImage));
  EXPECT_NE(ToastText(), Lang("Explorer.NoFileSelected"));
  ctx->gridView.active = false;
}

TEST_F(Gates, FileCommandWaitsUntilTheNewEntryIsOnScreen) {
  const std::string dir = testwin::MakeJpegFolder("disp-gate-shown", 4);
  OpenAndSettle(dir, 1);
  commands::NavigateBy(*ctx, +1);
  ASSERT_EQ(ctx->nav.currentIndex, 1);
  ASSERT_NE(ctx->shownPath, disptest::Img(dir, 2));
  {
    enginetest::LogCapture log;
    EXPECT_TRUE(Run(kFileRename));
    EXPECT_TRUE(Toasted("Common.Loading", 1000));
    EXPECT_TRUE(log.Has("cmd refused (target not shown) at=gate id=40104"));
  }
  ASSERT_TRUE(Shows(disptest::Img(dir, 2), 1));
  ClearToast();
  enginetest::LogCapture log;
  EXPECT_TRUE(Run(kFileRename));
  EXPECT_TRUE(log.Has("cmd target ok at=gate id=40104"));
  EXPECT_NE(ToastText(), Lang("Common.Loading"));
}

}  // namespace
