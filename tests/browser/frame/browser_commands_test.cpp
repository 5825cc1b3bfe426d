// The browser's command handler, its context menu and its sort menu over the real main
// window: each command's path in the folder and the playlist view, the print job's guard, the
// conversion dialog seeded open, closed and running (the real dialog, looked at while it shows),
// the menus' rows, grays and checks, the Add-to submenu and the right click's selection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/sys/message_box.h"
#include "platform/window/dialog.h"
#include "platform/window/list_view.h"
#include "platform/window/vkeys.h"
#include "tests/browser/frame/browser_playlist_fixture.h"
#include "tests/foundation/test_registry.h"
#include "tests/ugoira/ugoira_fixtures.h"
#include "viewer/browser/browser_commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/batch_run.h"
#include "viewer/output/convert_dialog.h"
#include "viewer/output/print_multi.h"
#include "viewer/output/slideshow.h"

using browser::BrowserWindow;
using foundation::Lang;

namespace doubles {
// Conversion dialogs shown in the current test, each window counted once. It is global, so SetUp
// resets it.
int shows = 0;
// Windows the hook has already dealt with; a repeated call for one of them neither counts again
// nor runs inDialog twice.
std::set<HWND> seen;
// Runs inside the batch dialog's loop the first time it shows; the dialog is closed after.
std::function<void(HWND)> inDialog;
}  // namespace doubles

namespace {

using pltest::MenuChecked;
using pltest::MenuGrayed;
using pltest::MenuHas;
using pltest::MenuIds;
using pltest::MenuSub;
using pltest::Pump;
using pltest::Wide;
namespace bc = browser;

// Plays the user at the conversion dialog. The hook counts the dialog, lets the test inspect it
// through doubles::inDialog and then cancels it, so a command that opens it returns instead of
// waiting for input. The dialog's queue and the print and batch flags are global, so they are put
// back around each test.
class BrowserCommands : public pltest::PlaylistBrowser {
 protected:
  void SetUp() override {
    pltest::PlaylistBrowser::SetUp();
    doubles::shows = 0;
    doubles::seen.clear();
    doubles::inDialog = nullptr;
    output::convertdialog::PendingFiles().clear();
    plat::SetDialogShownHook([](HWND dialog) {
      // The order matters: a window is recorded only after it proved to have the conversion
      // dialog's tabs, so other dialogs are neither counted nor closed here.
      if (!GetDlgItem(dialog, output::convertdialog::kTabs) || !doubles::seen.insert(dialog).second) return;
      ++doubles::shows;
      if (doubles::inDialog) doubles::inDialog(dialog);
      // inDialog may have closed the dialog itself, so the handle is checked again before Cancel
      // is sent.
      if (IsWindow(dialog) && output::convertdialog::DialogHandle() == dialog)
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early with these flags still set, and the next test's commands
    // would then be ignored.
    output::printmgr::Multi().active = output::printmgr::Multi().running = false;
    output::convertdialog::BatchRunning() = false;
    plat::SetDialogShownHook(nullptr);
    output::convertdialog::PendingFiles().clear();
    // Tests disable the main window to imitate a modal viewer; it is enabled again before the base
    // class tears it down.
    if (ctx && ctx->hwnd) EnableWindow(ctx->hwnd, TRUE);
    pltest::PlaylistBrowser::TearDown();
  }
};

TEST_F(BrowserCommands, EveryCommandIsIgnoredWhileAPrintJobRuns) {
  ShowFolderAndBrowse(1);
  output::printmgr::Multi().active = output::printmgr::Multi().running = true;
  // Both answers say yes, so a command that slipped past the guard would go through and show up in
  // the checks below instead of being cancelled quietly.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:made", 1);
  std::vector<int> ids;
  // The fixed ids, among them 10 for a new playlist and 14 for removing items; the Add-to range
  // from 100 follows.
  for (int id = 1; id <= 17; ++id) ids.push_back(id);
  for (int id = bc::kAddToFirst; id <= bc::kAddToLast; ++id) ids.push_back(id);
  LogCapture log;
  for (int id : ids) BrowserWindow::OnCommand(*ctx, id);
  for (int id : ids) EXPECT_TRUE(log.Has("file-op " + std::to_string(id) + " ignored (print job running)")) << id;
  // The log line alone would not prove that a command stopped there, so the playlist's five items,
  // the single playlist and the dialog count are checked as well.
  EXPECT_EQ(Items().size(), 5u);
  EXPECT_EQ(foundation::playlistdb::LoadAll().size(), 1u);
  EXPECT_EQ(doubles::shows, 0);
  EXPECT_FALSE(log.Has("convert-seed"));
  EXPECT_FALSE(log.Has("hist "));
  // One flag alone is not a running job.
  output::printmgr::Multi().running = false;
  // `active` is still true here and only `running` was cleared.
  EXPECT_FALSE(output::printmgr::IsPrintJobRunning());
}

TEST_F(BrowserCommands, NavigationAndPlaylistCommandsRunInTheFolderView) {
  ShowFolderAndBrowse(1);
  BrowserWindow& b = ctx->browser;
  // The same folder three times: from the middle entry both Back and Forward have somewhere to go,
  // and the folder shown stays the same.
  b.history = {Wide(dir), Wide(dir), Wide(dir)};
  struct Case {
    int id;
    int historyPos;
    const char* log;
  };
  const Case cases[] = {
      {bc::kBack, 1, "hist back -> 0"},
      {bc::kForward, 1, "hist forward -> 2"},
      {bc::kUp, 1, "hist up -> "},
      {bc::kRefresh, 1, "refresh-all arc=0"},
  };
  for (const Case& c : cases) {
    // Each case starts from the middle again, whatever the one before did to the position.
    b.historyPos = c.historyPos;
    LogCapture log;
    // Goes through the frame's window procedure, so the routing of WM_COMMAND is tested along with
    // the handler.
    SendMessageW(b.frameWnd, WM_COMMAND, static_cast<WPARAM>(c.id), 0);
    EXPECT_TRUE(log.Has(c.log)) << c.id << ": " << log.Text();
  }
  // A navigation may still be under way; the position is set by hand next, so it has to finish
  // first.
  ASSERT_TRUE(Pump([&] { return b.pendingTarget.empty(); }));
  // The test message's navigation runs commands 6 to 9 as well.
  b.historyPos = 2;
  {
    LogCapture log;
    // lParam 0 ends in Back: from position 2 the history moves to 1.
    SendMessageW(b.frameWnd, WM_APP + 22, 4, 0);
    EXPECT_TRUE(log.Has("hist back -> 1")) << log.Text();
  }
  ASSERT_TRUE(Pump([&] { return b.pendingTarget.empty(); }));
  // The selection q1 goes to a new playlist (10), then to the first listed one (100); the
  // playlist manager, open meanwhile, shows each change.
  output::playlistmgr::Open(*ctx);
  HWND manager = static_cast<HWND>(output::playlistmgr::WindowHandle());
  ASSERT_TRUE(manager);
  // Reads the manager's list of playlists row by row as displayed, so the check covers what a user
  // would see and not only the database.
  auto managerRows = [manager] {
    HWND lists = GetDlgItem(manager, 1001);
    std::vector<std::wstring> rows;
    const int n = static_cast<int>(SendMessageW(lists, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      wchar_t text[256] = {};
      LVITEMW item{};
      item.pszText = text;
      item.cchTextMax = 256;
      SendMessageW(lists, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      rows.push_back(text);
    }
    return rows;
  };
  // A playlist "trip" already exists, so the new one must become "trip (2)" and leave the old one
  // as it was.
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:trip", 1);
  // With an empty multi-selection the command falls back to the selected index, here file 4.
  b.multiSelection.clear();
  b.selectedIndex = 4;
  {
    LogCapture log;
    Command(bc::kAddToNew);
    EXPECT_TRUE(log.Has("browser add n=1 added=1 new=1 list=trip (2)")) << log.Text();
  }
  EXPECT_EQ(Items(L"trip (2)"), std::vector<std::wstring>{Path(4)});
  // Opening the context menu fills this list; no menu was opened here, so it is set by hand.
  // kAddToFirst stands for entry 0, the next id for entry 1 and so on.
  b.addToNames = {L"trip"};
  {
    LogCapture log;
    Command(bc::kAddToFirst);
    EXPECT_TRUE(log.Has("browser add n=1 added=1 new=0 list=trip")) << log.Text();
  }
  EXPECT_EQ(Toast(), Lang("Playlist.AddedToast"));
  // The file is in the playlist by now: the toast changes and the count stays at 6, the original
  // five plus one.
  Command(bc::kAddToFirst);
  EXPECT_EQ(Toast(), Lang("Playlist.AlreadyToast"));
  EXPECT_EQ(Items().size(), 6u);
  // Each row is the name followed by the item count, so "trip (2) (1)" is the playlist "trip (2)"
  // with one item.
  EXPECT_EQ(managerRows(), (std::vector<std::wstring>{L"trip (6)", L"trip (2) (1)"}));
  DestroyWindow(manager);
  // Removing items and cleaning need the playlist view; the Add-to item itself does nothing.
  for (int id : {bc::kRemoveItems, bc::kCleanBroken, bc::kDeletePlaylist, bc::kAddToMenu}) Command(id);
  EXPECT_EQ(Items().size(), 6u);
  // A token of 0 means that no cleaning was started.
  EXPECT_EQ(b.cleanToken, 0u);
}

TEST_F(BrowserCommands, TheSelectionIsPrintedAndDeletedInTheFolderView) {
  ShowFolderAndBrowse(1);
  BrowserWindow& b = ctx->browser;
  b.multiSelection = {1, 2};
  // Print with a multi-selection: one job of both files, then the frame comes back.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  // The job may begin, but the dialog that follows is cancelled, so the test never waits for a
  // user.
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "cancel", 1);
  {
    LogCapture log;
    Command(bc::kPrint);
    EXPECT_TRUE(log.Has("print-seed n=2")) << log.Text();
    EXPECT_TRUE(log.Has("multi begin n=2 from=browser")) << log.Text();
    EXPECT_TRUE(log.Has("print-seed done active=")) << log.Text();
  }
  // Without a multi-selection the selected file alone; with the viewer modal, nothing.
  b.multiSelection.clear();
  {
    LogCapture log;
    Command(bc::kPrint);
    EXPECT_TRUE(log.Has("print-seed n=1")) << log.Text();
  }
  {
    LogCapture log;
    // The disabled main window is what the command takes as a modal viewer. It is enabled again at
    // once because the steps below need the viewer.
    EnableWindow(ctx->hwnd, FALSE);
    Command(bc::kPrint);
    EnableWindow(ctx->hwnd, TRUE);
    EXPECT_TRUE(log.Has("print-seed ignored (main is modal)")) << log.Text();
    EXPECT_FALSE(log.Has("multi begin")) << log.Text();
  }
  // Nothing acts without a selection.
  b.selectedIndex = -1;
  {
    LogCapture log;
    // Index -1 with an empty multi-selection leaves no target file, so each command has to return
    // before it logs its seed or its deletion.
    for (int id : {bc::kDelete, bc::kConvert, bc::kAlbum1, bc::kAlbum2, bc::kPrint}) Command(id);
    EXPECT_FALSE(log.Has("convert-seed")) << log.Text();
    EXPECT_FALSE(log.Has("print-seed")) << log.Text();
    EXPECT_FALSE(log.Has("delete-sel")) << log.Text();
  }
  // Delete (the Delete key) goes through the viewer's confirmed delete of the selected file.
  b.selectedIndex = 3;
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  LogCapture log;
  Key(VK_DELETE);
  EXPECT_TRUE(log.Has("delete-sel n=1 ok=1")) << log.Text();
  // File 3 is gone from the disk while its neighbour, file 2, is still there: just the selected
  // file was deleted.
  EXPECT_NE(access(plat::WideToUtf8(Path(3)).c_str(), F_OK), 0);
  EXPECT_EQ(access(plat::WideToUtf8(Path(2)).c_str(), F_OK), 0);
}

TEST_F(BrowserCommands, InThePlaylistViewDeleteRemovesAndTheFileCommandsDoNothing) {
  PlayTripAndBrowse();
  {
    LogCapture log;
    // Convert and the two album commands must have no effect here; print is sent separately
    // because it logs why it was ignored.
    for (int id : {bc::kConvert, bc::kAlbum1, bc::kAlbum2}) Command(id);
    Command(bc::kPrint);
    EXPECT_TRUE(log.Has("print-seed ignored (playlist view)")) << log.Text();
    EXPECT_FALSE(log.Has("convert-seed"));
  }
  EXPECT_EQ(doubles::shows, 0);
  EXPECT_EQ(Items().size(), 5u);
  LogCapture log;
  Command(bc::kDelete);
  // One of five entries leaves the playlist. The file behind it must remain on disk, which the
  // next check confirms.
  EXPECT_TRUE(log.Has("browser remove-items n=1 left=4")) << log.Text();
  EXPECT_EQ(access(plat::WideToUtf8(Path(0)).c_str(), F_OK), 0);
}

// The conversion dialog closed: the selection becomes its queue and it opens on it; open and
// idle: refilled in place and brought forward; running: only brought forward.
TEST_F(BrowserCommands, ConversionIsSeededWithTheDialogClosedOpenAndRunning) {
  ShowFolderAndBrowse(1);
  BrowserWindow& b = ctx->browser;
  b.multiSelection = {1, 3};
  LogCapture log;
  auto rows = [](HWND dialog) {
    return static_cast<int>(SendDlgItemMessageW(dialog, output::convertdialog::kFileList, LVM_GETITEMCOUNT, 0, 0));
  };
  // Filled inside the callback and compared after it, because the dialog and its rows no longer
  // exist once the outer command returns.
  std::vector<std::wstring> opened, whileOpen, whileRunning;
  int openedRows = -1, openRows = -1, runningRows = -1;
  // Runs while the outer kConvert below is still inside the dialog's loop, so the two commands
  // sent from here meet an open dialog: first an idle one, then one marked as running.
  doubles::inDialog = [&](HWND dialog) {
    opened = output::convertdialog::PendingFiles();
    openedRows = rows(dialog);
    b.multiSelection = {2};
    Command(bc::kConvert);
    whileOpen = output::convertdialog::PendingFiles();
    openRows = rows(dialog);
    // Setting the flag is enough to imitate a running batch; nothing is converted.
    output::convertdialog::BatchRunning() = true;
    b.multiSelection = {4};
    Command(bc::kConvert);
    whileRunning = output::convertdialog::PendingFiles();
    runningRows = rows(dialog);
    // Cleared before the callback returns, so the hook's Cancel reaches an idle dialog.
    output::convertdialog::BatchRunning() = false;
  };
  Command(bc::kConvert);
  EXPECT_TRUE(log.Has("convert-seed n=2")) << log.Text();
  // Three convert commands but one window: the two nested ones reused the open dialog.
  EXPECT_EQ(doubles::shows, 1);
  EXPECT_EQ(opened, (std::vector<std::wstring>{Path(1), Path(3)}));
  EXPECT_EQ(openedRows, 2);
  EXPECT_EQ(whileOpen, std::vector<std::wstring>{Path(2)});
  EXPECT_EQ(openRows, 1);
  // The third selection, file 4, was not taken: during a run the queue and its single row stay as
  // the second command left them.
  EXPECT_EQ(whileRunning, std::vector<std::wstring>{Path(2)});
  EXPECT_EQ(runningRows, 1);
}

TEST_F(BrowserCommands, TheFolderContextMenuListsItsRowsAndAddsToAPlaylist) {
  ShowFolderAndBrowse(0);
  const int folders = static_cast<int>(ctx->browser.folderTiles.size());
  // Folder tiles come before the files, so file 4 sits at tile `folders` + 4.
  const POINT q4 = Centre(folders + 4);
  LogCapture log;
  const int shown = RightClick(q4, [&](HMENU m) {
    // A 0 in these lists stands for a separator.
    const std::vector<UINT> want = {bc::kDelete, bc::kConvert, bc::kPrint, 0, bc::kAlbum1, bc::kAlbum2, bc::kAddToMenu,
                                    0, bc::kBack, bc::kForward, bc::kUp, bc::kRefresh, 0, bc::kTreeToggle};
    EXPECT_EQ(MenuIds(m), want);
    for (UINT id : {bc::kDelete, bc::kConvert, bc::kPrint, bc::kAlbum1, bc::kAlbum2, bc::kAddToMenu, bc::kRefresh})
      EXPECT_FALSE(MenuGrayed(m, id)) << id;
    // The browser has only just opened, so its history has no earlier entry.
    EXPECT_TRUE(MenuGrayed(m, bc::kBack));
    EXPECT_FALSE(MenuChecked(m, bc::kTreeToggle));
    HMENU sub = MenuSub(m, bc::kAddToMenu);
    ASSERT_NE(sub, nullptr);
    // One playlist exists, so the submenu is that one entry, a separator and the item for a new
    // playlist.
    EXPECT_EQ(MenuIds(sub), (std::vector<UINT>{bc::kAddToFirst, 0, bc::kAddToNew}));
    EXPECT_EQ(pltest::MenuText(m, bc::kAlbum1), std::wstring(Lang("Browser.CtxAlbum1")));
  }, bc::kAddToFirst);
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(ctx->browser.selectedIndex, 4);
  // The right click selected one file, hence targets=1, and 100 is the id of kAddToFirst.
  EXPECT_TRUE(log.Has("ctx-menu targets=1 print=1 chosen=100")) << log.Text();
  EXPECT_TRUE(log.Has("browser add n=1 added=1 new=0 list=trip")) << log.Text();
  EXPECT_EQ(Toast(), Lang("Playlist.AddedToast"));
  // The same choice a second time finds the file already in the playlist.
  RightClick(q4, nullptr, bc::kAddToFirst);
  EXPECT_EQ(Toast(), Lang("Playlist.AlreadyToast"));
  // The viewer modal: print is grayed.
  EnableWindow(ctx->hwnd, FALSE);
  LogCapture modal;
  // No item is chosen this time, so the log must end in chosen=0 while the target is still
  // counted.
  RightClick(q4, [&](HMENU m) { EXPECT_TRUE(MenuGrayed(m, bc::kPrint)); });
  EXPECT_TRUE(modal.Has("ctx-menu targets=1 print=0 chosen=0")) << modal.Text();
  EnableWindow(ctx->hwnd, TRUE);
  // A click in the header strip opens nothing.
  EXPECT_EQ(RightClick(POINT{300, 20}, nullptr), 0);
}

// The built-in Korean texts: a browser menu text's shortcut after its tab stays the item's
// right-aligned shortcut, a viewer text keeps none, a name's '&' is doubled.
TEST_F(BrowserCommands, BrowserMenuTextsShowTheirShortcutsAfterATab) {
  ASSERT_FALSE(foundation::playlistdb::Create(L"R&B").empty());
  // The setting is written first and the texts loaded again afterwards; the menu is built only
  // later and so gets the Korean texts.
  testreg::SetString(L"Language", L"ko");
  foundation::ResetForTesting(L"");
  foundation::Initialize();
  ShowFolderAndBrowse(0);
  const int folders = static_cast<int>(ctx->browser.folderTiles.size());
  RightClick(Centre(folders + 1), [&](HMENU m) {
    EXPECT_EQ(pltest::MenuText(m, bc::kAlbum1), L"보관함 1로 보내기\tIns");
    EXPECT_EQ(pltest::MenuText(m, bc::kAlbum2), L"보관함 2로 보내기\tShift+Ins");
    EXPECT_EQ(pltest::MenuText(m, bc::kRefresh), L"새로고침\tF5");
    EXPECT_EQ(pltest::MenuText(m, bc::kTreeToggle), L"폴더 트리\tCtrl+B");
    EXPECT_EQ(pltest::MenuText(m, bc::kConvert), L"변환으로 보내기");
    HMENU sub = MenuSub(m, bc::kAddToMenu);
    ASSERT_NE(sub, nullptr);
    // A single '&' would mark B as the access key instead of being shown. "trip" is entry 0 of the
    // submenu, which puts this playlist at entry 1.
    EXPECT_EQ(pltest::MenuText(sub, bc::kAddToFirst + 1), L"R&&B");
  });
  // Removes the language override so that it does not carry over into later tests.
  testreg::Delete(L"Language");
  foundation::ResetForTesting(L"");
}

TEST_F(BrowserCommands, ARightClickKeepsAMultiSelectionItHitsAndReplacesOneItMisses) {
  ShowFolderAndBrowse(0);
  BrowserWindow& b = ctx->browser;
  const int folders = static_cast<int>(b.folderTiles.size());
  b.multiSelection = {1, 2, 3};
  // File 2 is part of the selection {1, 2, 3}, so all three stay selected and the menu acts on
  // them.
  RightClick(Centre(folders + 2), [&](HMENU) {});
  EXPECT_EQ(b.multiSelection.size(), 3u);
  LogCapture log;
  // File 4 is outside the selection: the three are dropped and the clicked file becomes the only
  // target.
  RightClick(Centre(folders + 4), [&](HMENU) {});
  EXPECT_TRUE(b.multiSelection.empty());
  EXPECT_EQ(b.selectedIndex, 4);
  EXPECT_TRUE(log.Has("ctx-menu targets=1")) << log.Text();
}

// Over a folder tile the selection stays on a file the user is not pointing at, so the
// commands on the selection are grayed there.
TEST_F(BrowserCommands, OverAFolderTileTheSelectionCommandsAreGrayed) {
  // Created before the folder is shown, so that the listing holds a real folder tile beside the up
  // tile.
  plat::CreateFolders(Wide(dir + "/sub"));
  ShowFolderAndBrowse(0);
  ASSERT_TRUE(Pump([&] { return ctx->browser.folderTiles.size() >= 2; }));
  int folderTile = -1;
  // Skips the up tile, since the test needs a tile that stands for a folder inside this one.
  for (int t = 0; t < static_cast<int>(ctx->browser.folderTiles.size()); ++t)
    if (!ctx->browser.folderTiles[static_cast<std::size_t>(t)].isUp) folderTile = t;
  ASSERT_GE(folderTile, 0);
  RightClick(Centre(BrowserWindow::TileOfFolderTile(*ctx, folderTile)), [&](HMENU m) {
    for (UINT id : {bc::kDelete, bc::kConvert, bc::kPrint, bc::kAlbum1, bc::kAlbum2, bc::kAddToMenu})
      EXPECT_TRUE(MenuGrayed(m, id)) << id;
    // Refresh concerns the whole folder and not the selection, so it stays available.
    EXPECT_FALSE(MenuGrayed(m, bc::kRefresh));
  });
  EXPECT_EQ(ctx->browser.selectedIndex, 0);
}

TEST_F(BrowserCommands, ForFortyPlaylistsTheAddToSubmenuListsThirtyTwo) {
  // Starts at 1 because "trip" already exists: 39 new playlists make 40. The '&' in the names lets
  // the test check its doubling as well.
  for (int i = 1; i < 40; ++i) ASSERT_FALSE(foundation::playlistdb::Create(L"list & " + std::to_wstring(i)).empty());
  ShowFolderAndBrowse(0);
  const int folders = static_cast<int>(ctx->browser.folderTiles.size());
  RightClick(Centre(folders + 4), [&](HMENU m) {
    HMENU sub = MenuSub(m, bc::kAddToMenu);
    ASSERT_NE(sub, nullptr);
    const std::vector<UINT> ids = MenuIds(sub);
    // 32 playlists, a separator and the item for a new playlist make 34 rows; the other 8
    // playlists are left out.
    ASSERT_EQ(ids.size(), 34u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(ids[static_cast<std::size_t>(i)], static_cast<UINT>(bc::kAddToFirst + i));
    EXPECT_EQ(ids[32], 0u);
    EXPECT_EQ(ids[33], static_cast<UINT>(bc::kAddToNew));
    EXPECT_EQ(pltest::MenuText(sub, bc::kAddToFirst + 1), L"list && 1");
  }, bc::kAddToLast);
  // kAddToLast is the 32nd id, so it must lead to the last stored name, and that playlist must now
  // hold file 4.
  ASSERT_EQ(ctx->browser.addToNames.size(), 32u);
  EXPECT_EQ(Items(ctx->browser.addToNames.back()), std::vector<std::wstring>{Path(4)});
}

TEST_F(BrowserCommands, AnArchiveEntryInTheSelectionGraysDeleteOnly) {
  const ugoirafix::Bytes zip = ugoirafix::Zip({{"a.jpg", ugoirafix::SolidJpeg(16, 16, 9, 9, 9)},
                                               {"b.jpg", ugoirafix::SolidJpeg(16, 16, 200, 9, 9)}});
  enginetest::WriteFile(dir, "pack.zip", zip);
  window::OpenFile(*ctx, Wide(dir + "/pack.zip"), window::OpenIntent::User);
  // Waits for the archive path as well as the count, so the list is certain to be the archive's
  // two entries.
  ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == 2 && !ctx->fileList.ArchivePath().empty(); }));
  OpenBrowser();
  const int first = BrowserWindow::TileOfFileIndex(*ctx, 0);
  RightClick(Centre(first), [&](HMENU m) {
    EXPECT_TRUE(MenuGrayed(m, bc::kDelete));
    for (UINT id : {bc::kConvert, bc::kPrint, bc::kAlbum1, bc::kAlbum2, bc::kAddToMenu})
      EXPECT_FALSE(MenuGrayed(m, id)) << id;
  });
}

TEST_F(BrowserCommands, ThePlaylistViewsMenuRemovesAndCleans) {
  PlayTripAndBrowse();
  LogCapture log;
  RightClick(Centre(0), [&](HMENU m) {
    // The menu offers nothing that works on the files themselves, in keeping with the commands
    // ignored in this view.
    EXPECT_EQ(MenuIds(m), (std::vector<UINT>{bc::kRemoveItems, bc::kCleanBroken, 0, bc::kTreeToggle}));
    EXPECT_FALSE(MenuGrayed(m, bc::kRemoveItems));
    EXPECT_FALSE(MenuGrayed(m, bc::kCleanBroken));
  }, bc::kRemoveItems);
  EXPECT_TRUE(log.Has("ctx-menu targets=1 print=0 chosen=14")) << log.Text();
  EXPECT_EQ(Items().size(), 4u);
}

TEST_F(BrowserCommands, TheSortMenuChecksTheSortAndSortsTheViewersList) {
  // q0 the largest file: sorted by size it comes last.
  enginetest::WriteFile(dir, Name(0), enginetest::MakeJpeg(400, 300));
  ShowFolderAndBrowse(0);
  // Starts from sorting by name, ascending, so the menu must show its check on the name and none
  // on the reverse row.
  ctx->settings.values.SortType = 0;
  ctx->settings.values.SortReverse = false;
  LogCapture log;
  int shown = 0;
  plat::SetMenuShownHook([&](HMENU m, POINT at) {
    ++shown;
    // The menu is expected at a fixed point of the tile view, 8 across and 40 down, converted to
    // screen coordinates.
    POINT origin{8, 40};
    ClientToScreen(ctx->browser.viewWnd, &origin);
    EXPECT_EQ(at.x, origin.x);
    EXPECT_EQ(at.y, origin.y);
    const std::vector<UINT> want = {cmdid::kSortName,     cmdid::kSortDateModified, cmdid::kSortSize,
                                    cmdid::kSortExtension, cmdid::kSortDateTaken,    cmdid::kSortExplorer,
                                    cmdid::kSortDateCreated, cmdid::kSortRating,    0,
                                    cmdid::kSortReverse};
    EXPECT_EQ(MenuIds(m), want);
    EXPECT_TRUE(MenuChecked(m, cmdid::kSortName));
    EXPECT_FALSE(MenuChecked(m, cmdid::kSortReverse));
    EXPECT_FALSE(MenuGrayed(m, cmdid::kSortDateTaken));
    // Chosen from within the hook, while the menu is being tracked; this also closes the menu and
    // lets ShowSortMenu return.
    plat::ChooseTrackedMenuItem(cmdid::kSortSize);
  });
  BrowserWindow::ShowSortMenu(*ctx);
  plat::SetMenuShownHook(nullptr);
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(ctx->settings.values.SortType, 2);
  // The new order arrives later through the message loop, so it is waited for.
  ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == 5 && ctx->fileList.PathAt(4) == Path(0); }));
  // The selection follows its file: file 0 was selected at index 0 and must be found at index 4
  // after sorting.
  ASSERT_TRUE(Pump([&] { return ctx->browser.selectedIndex == 4; }));
  EXPECT_TRUE(log.Has("list-changed count=5")) << log.Text();
  // No sort menu in the playlist view.
  BrowserWindow::EnterPlaylistView(*ctx, L"trip");
  shown = 0;
  plat::SetMenuShownHook([&](HMENU, POINT) {
    ++shown;
    // Choosing 0 closes a menu that appears against expectation, so the test would fail on the
    // count instead of hanging.
    plat::ChooseTrackedMenuItem(0);
  });
  BrowserWindow::ShowSortMenu(*ctx);
  EXPECT_EQ(shown, 0);
}

}  // namespace
