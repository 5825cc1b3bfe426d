// Command targets: archive-file paths, the target-shown set, the container refusal and the
// wait until the current entry is on screen, over the real window.
#include "viewer/commands/command_target.h"

#include <gtest/gtest.h>

#include "tests/commands/navigation/window_fixture.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;
using views::Notification;

namespace {

using namespace cmdid;

TEST(CommandTargetRules, ArchiveFilePaths) {
  struct Case {
    const wchar_t* path;
    bool archive;
  } cases[] = {
      {L"/b/book.cbz", true},          {L"/b/BOOK.ZIP", true},         {L"/b/book.cbz::p01.png", false},
      {L"/b/dir.zip/readme", false},   {L"/b/book.", false},           {L"", false},
      {L"/b/photo.jpg", false},        {L"/b/noext", false},           {L"book.7z", true},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::IsArchiveFilePath(c.path), c.archive) << c.path;
}

TEST(CommandTargetRules, TargetShownSet) {
  const unsigned members[] = {kRatingNone, kRatingReject, kCopyPath, kOpenLocation, kNewWindow, kOpenExternal,
                              kSetWallpaper, kConvertImage, kBookmarkAdd, kAlbumSave1, kAlbumSave2, kSaveAs,
                              kGroupCycle, kEditDate, kEditGps, kCopyFile, kExplorerCut, kPlaylistAddFirst,
                              kPlaylistNew, kPlaylistAddCurrent};
  const unsigned others[] = {kComicRtl, kRatingAdvance, kCopyImage, kAlwaysOnTop, kNavNext, kEditImage,
                             kPlaylistManager, kPlaylistAddFirst - 1, kExplorerPasteFiles, 0};
  for (unsigned id : members) EXPECT_TRUE(commands::IsTargetShownCommand(id)) << id;
  for (unsigned id : others) EXPECT_FALSE(commands::IsTargetShownCommand(id)) << id;
}

class CommandTarget : public cmdtest::WindowTest {};

TEST_F(CommandTarget, ResolvesTheShownEntryAndWaitsForTheNextOne) {
  const std::string dir = cmdtest::MakeFolder("cmd-target", 6);
  OpenAndSettle(dir, 3);
  const commands::CommandTarget target = commands::ResolveCommandTarget(*ctx);
  EXPECT_EQ(target.path, enginetest::Wide(dir + "/img03.jpg"));
  EXPECT_EQ(target.index, 2);
  EXPECT_FALSE(target.fromGrid);
  EXPECT_EQ(target.openGeneration, static_cast<int>(ctx->nav.openGeneration));

  // On screen: the command may run, and no notice is shown.
  const unsigned before = ctx->notification.showCount;
  EXPECT_FALSE(commands::EnsureCommandTargetShown(*ctx, kFileDelete, "gate"));
  EXPECT_EQ(ctx->notification.showCount, before);

  // The list moved on but the picture did not follow yet: refused with the loading notice.
  ctx->nav.currentIndex = 3;
  EXPECT_TRUE(commands::EnsureCommandTargetShown(*ctx, kFileDelete, "gate"));
  EXPECT_EQ(ctx->notification.toastText, Lang("Common.Loading"));
  EXPECT_EQ(ctx->notification.toastDuration, 1000u);

  // The shown file got a new name on disk and the list names it so: the same picture.
  ctx->fileList.ReplacePath(3, enginetest::Wide(dir + "/renamed.jpg"));
  ctx->opening.shownPathAfterRename = enginetest::Wide(dir + "/renamed.jpg");
  EXPECT_FALSE(commands::EnsureCommandTargetShown(*ctx, kFileDelete, "gate"));
}

// The chrome gives a picture size only for the entry that is on screen: a file whose name
// differs only in case is another file, and its size is not known until it is shown.
TEST_F(CommandTarget, TheChromesPictureSizeIsOnlyThatOfTheShownEntry) {
  const std::string dir = cmdtest::MakeFolder("cmd-target-case", 0);
  enginetest::WriteFile(dir, "Pic.jpg", enginetest::MakeJpeg(60, 40));
  enginetest::WriteFile(dir, "pic.jpg", enginetest::MakeJpeg(30, 20));
  const std::wstring shownPath = enginetest::Wide(dir + "/Pic.jpg"), other = enginetest::Wide(dir + "/pic.jpg");
  window::OpenFile(*ctx, shownPath, window::OpenIntent::User);
  ASSERT_TRUE(testwin::Pump(
      [&] { return ctx->fileList.Count() == 2 && ctx->shownPath == shownPath && !ctx->opening.anchorWait; }));
  const int shown = ctx->nav.currentIndex;
  ASSERT_GE(shown, 0);
  EXPECT_EQ(explorer::host::ReadChromeFacts(*ctx).width, 60);
  ctx->nav.currentIndex = 1 - shown;
  const explorer::host::ChromeFacts f = explorer::host::ReadChromeFacts(*ctx);
  EXPECT_EQ(f.path, other);
  EXPECT_EQ(f.width, 0);
  EXPECT_EQ(f.height, 0);
  ctx->nav.currentIndex = shown;
}

TEST_F(CommandTarget, ContainerRefusalSaysLoadingWhileAnOpenIsPending) {
  commands::RefuseContainerTarget(*ctx, kFileDelete, L"/b/book.cbz", "gate");
  EXPECT_EQ(ctx->notification.toastText, Lang("Cmd.ArchiveFileCommandDenied"));
  EXPECT_EQ(ctx->notification.toastDuration, 2200u);
  EXPECT_EQ(ctx->notification.toastCategory, Notification::Ordinary);
  ctx->nav.openInFlight = true;
  commands::RefuseContainerTarget(*ctx, kFileDelete, L"/b/book.cbz", nullptr);
  EXPECT_EQ(ctx->notification.toastText, Lang("Common.Loading"));
  ctx->nav.openInFlight = false;
}

}  // namespace
