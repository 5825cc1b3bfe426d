// The browser's playlist view: entered when the viewer plays a playlist, its probes, the drag
// that reorders one item in the store, removing items, clean broken through the worker,
// renaming and deleting the shown playlist, adding the folder view's selection, and a store
// that refuses every write; the view always shows what the store holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/sys/message_box.h"
#include "platform/sys/metrics.h"
#include "platform/window/vkeys.h"
#include "tests/browser/frame/browser_playlist_fixture.h"
#include "viewer/browser/browser_commands.h"
#include "viewer/foundation/lang.h"

using browser::BrowserWindow;
using browser::TileLayout;
using shellitems::TreeWorkerResult;
using foundation::Lang;

namespace {

using pltest::Pump;
using pltest::Wide;

class BrowserPlaylist : public pltest::PlaylistBrowser {};

TEST_F(BrowserPlaylist, PlayingAPlaylistOpensTheBrowserInItsViewWithItsProbes) {
  LogCapture log;
  PlayTripAndBrowse();
  EXPECT_TRUE(log.Has("play start idx=0 trip")) << log.Text();
  EXPECT_TRUE(log.Has("playlist view-enter n=5 trip")) << log.Text();
  const BrowserWindow& b = ctx->browser;
  EXPECT_EQ(b.playlistName, L"trip");
  EXPECT_EQ(b.playlistItems.size(), 5u);
  EXPECT_EQ(b.selectedIndex, 0);
  EXPECT_LE(b.probesInFlight.size(), 8u);
  EXPECT_EQ(BrowserWindow::PlaylistAddressText(*ctx), std::wstring(Lang("Playlist.TreeRoot")) + L"\\trip");
  ASSERT_TRUE(Pump([&] { return b.probesInFlight.empty() && b.missingItems.size() == 1; }));
  EXPECT_TRUE(b.missingItems.count(Wide(dir + "/gone.jpg")));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(b.probeImages.count(Path(i)) || b.probeBitmaps.count(Path(i))) << i;
}

// F5 in the playlist view forgets every tile image it holds and probes the items anew, so a
// picture changed on disk shows as it is now.
TEST_F(BrowserPlaylist, RefreshDropsTheTileImagesAndProbesTheItemsAgain) {
  PlayTripAndBrowse();
  const BrowserWindow& b = ctx->browser;
  ASSERT_TRUE(Pump([&] { return b.probesInFlight.empty() && b.missingItems.size() == 1; }));
  ASSERT_TRUE(b.probeImages.count(Path(1)) || b.probeBitmaps.count(Path(1)));
  LogCapture log;
  Key(VK_F5);
  EXPECT_TRUE(log.Has("refresh-all playlist trip")) << log.Text();
  EXPECT_FALSE(b.probeImages.count(Path(1)) || b.probeBitmaps.count(Path(1)));
  ASSERT_TRUE(Pump([&] { return b.probesInFlight.empty() && b.missingItems.size() == 1; }));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(b.probeImages.count(Path(i)) || b.probeBitmaps.count(Path(i))) << i;
}

// Dragging q1 onto the slot after q3 moves it to index 3; a move of exactly the drag distance
// starts nothing; slots 1 and 2 around the item leave the order as it was.
TEST_F(BrowserPlaylist, DraggingAnItemPastTheThresholdMovesItInTheStore) {
  PlayTripAndBrowse();
  const std::vector<std::wstring> before = Items();
  const int cx = GetSystemMetrics(SM_CXDRAG);
  ASSERT_GE(cx, 1);
  struct Case {
    int slot;
    bool moves;
  };
  for (const Case c : {Case{1, false}, Case{2, false}}) {
    const POINT press = Centre(1);
    Mouse(WM_LBUTTONDOWN, press, MK_LBUTTON);
    const TileLayout l = Layout();
    const POINT to{static_cast<LONG>(l.leftX + (c.slot % l.columns) * (l.cell + l.gap)), press.y};
    Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    EXPECT_EQ(ctx->browser.dropSlot, c.slot);
    Mouse(WM_LBUTTONUP, to);
    EXPECT_EQ(Items(), before) << c.slot;
  }
  const POINT press = Centre(1);
  {
    LogCapture log;
    Mouse(WM_LBUTTONDOWN, press, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, POINT{press.x + cx, press.y}, MK_LBUTTON);
    EXPECT_FALSE(ctx->browser.playlistDragging);
    EXPECT_FALSE(log.Has("drag-begin"));
  }
  LogCapture log;
  const TileLayout l = Layout();
  const POINT slot4{static_cast<LONG>(l.leftX + (4 % l.columns) * (l.cell + l.gap)),
                    static_cast<LONG>(64 + (4 / l.columns) * l.rowPitch + l.cell / 2)};
  Mouse(WM_MOUSEMOVE, slot4, MK_LBUTTON);
  EXPECT_TRUE(ctx->browser.playlistDragging);
  EXPECT_EQ(ctx->browser.dropSlot, 4);
  Mouse(WM_LBUTTONUP, slot4);
  EXPECT_TRUE(log.Has("drag-begin idx=1")) << log.Text();
  EXPECT_TRUE(log.Has("browser reorder 1 -> 3 list=trip")) << log.Text();
  const std::vector<std::wstring> want = {Path(0), Path(2), Path(3), Path(1), before[4]};
  EXPECT_EQ(Items(), want);
  EXPECT_EQ(ctx->browser.playlistItems, want);
  EXPECT_EQ(ctx->browser.selectedIndex, 3);
  EXPECT_FALSE(ctx->browser.playlistDragging);
}

TEST_F(BrowserPlaylist, AReleaseBeforeTheThresholdKeepsTheOrderAndTheClickedItemSelected) {
  PlayTripAndBrowse();
  const std::vector<std::wstring> before = Items();
  const POINT p = Centre(2);
  Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, POINT{p.x + 1, p.y + 1}, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, p);
  EXPECT_EQ(Items(), before);
  EXPECT_EQ(ctx->browser.selectedIndex, 2);
  EXPECT_FALSE(ctx->browser.playlistPressed);
}

TEST_F(BrowserPlaylist, CleanBrokenRemovesTheMissingItemOnTheWorkerThenFindsNone) {
  PlayTripAndBrowse();
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "cancel", 1);
  Command(browser::kCleanBroken);
  EXPECT_EQ(ctx->browser.cleanToken, 0u);
  EXPECT_EQ(Items().size(), 5u);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  {
    LogCapture log;
    Command(browser::kCleanBroken);
    EXPECT_TRUE(log.Has("clean-broken probe n=5 list=trip")) << log.Text();
  }
  EXPECT_NE(ctx->browser.cleanToken, 0u);
  LogCapture log;
  ASSERT_TRUE(Pump([&] { return ctx->browser.cleanToken == 0 && Items().size() == 4; }));
  EXPECT_TRUE(log.Has("clean-broken removed=1 list=trip")) << log.Text();
  EXPECT_EQ(Items().size(), 4u);
  EXPECT_EQ(ctx->browser.playlistItems.size(), 4u);
  EXPECT_TRUE(ctx->browser.missingItems.empty());
  EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Playlist.CleanConfirm"));
  EXPECT_EQ(plat::LastTestMessageBox().caption, Lang("Playlist.CleanBroken"));
  ctx->browser.toast.toastText.clear();
  Command(browser::kCleanBroken);
  ASSERT_TRUE(Pump([&] { return Toast() == Lang("Playlist.CleanNone"); }));
  EXPECT_EQ(Items().size(), 4u);
}

TEST_F(BrowserPlaylist, ACleanResultOfAnOlderRequestOrAnotherPlaylistRemovesNothing) {
  PlayTripAndBrowse();
  TreeWorkerResult stale;
  stale.kind = shellitems::TreeJobKind::CheckPaths;
  stale.token = ctx->browser.requestSerial + 7;
  stale.text = L"trip";
  stale.missingPaths = {Path(0)};
  BrowserWindow::OnPlaylistCheckResult(*ctx, stale);
  EXPECT_EQ(Items().size(), 5u);
  BrowserWindow::OnCleanBrokenResult(*ctx, L"deleted elsewhere", {Path(0)});
  EXPECT_EQ(Items().size(), 5u);
  EXPECT_EQ(Toast(), Lang("Playlist.CleanNone"));
}

// The store changed behind the view (an item moved and one added elsewhere) before the check's
// answer came: the view shows the store's items whole and in the store's order, the shown
// strings reused where they still were the store's rows.
TEST_F(BrowserPlaylist, ACleanAfterTheStoreChangedBehindTheViewShowsTheStoresItemsWhole) {
  PlayTripAndBrowse();
  const std::wstring gone = ctx->browser.playlistItems.back();
  ASSERT_TRUE(foundation::playlistdb::Reorder(L"trip", 0, 2, nullptr));  // q1 q2 q0 q3 gone
  ASSERT_EQ(foundation::playlistdb::AddItems(L"trip", {Path(4)}), 1);
  ASSERT_EQ(ctx->browser.playlistItems.size(), 5u);
  LogCapture log;
  BrowserWindow::OnCleanBrokenResult(*ctx, L"trip", {gone});
  EXPECT_TRUE(log.Has("clean-broken removed=1 list=trip")) << log.Text();
  const std::vector<std::wstring> want = {Path(1), Path(2), Path(0), Path(3), Path(4)};
  EXPECT_EQ(Items(), want);
  EXPECT_EQ(ctx->browser.playlistItems, want);
}

// While the clean's check is outstanding a probe's answer paints nothing (the worker ran that
// probe before the check, whose result comes next); the check's result paints the view, also
// when it finds nothing to remove. Without a check outstanding the answer paints at once.
TEST_F(BrowserPlaylist, AProbeAnsweredWhileTheCheckIsOutstandingIsPaintedWithItsResult) {
  PlayTripAndBrowse();
  BrowserWindow& b = ctx->browser;
  ASSERT_TRUE(Pump([&] { return b.probesInFlight.empty() && !GetUpdateRect(b.viewWnd, nullptr, FALSE); }));
  const auto probeAgain = [&] {
    b.probeImages.erase(Path(1));
    b.probeBitmaps.erase(Path(1));
    b.probeIcons.erase(Path(1));
    browser::RequestBrowserTileThumbnails(*ctx);
    ASSERT_EQ(b.probesInFlight.count(Path(1)), 1u);
  };
  for (const bool outstanding : {true, false}) {
    SCOPED_TRACE(outstanding);
    const std::uint64_t token = outstanding ? ++b.requestSerial : 0;
    b.cleanToken = token;
    const std::uint64_t painted = b.playlistPaintSerial;
    probeAgain();
    if (!outstanding) {
      EXPECT_TRUE(Pump([&] { return b.probesInFlight.empty() && b.playlistPaintSerial > painted; }));
      continue;
    }
    ASSERT_TRUE(Pump([&] { return b.probesInFlight.empty(); }));
    EXPECT_TRUE(b.probeImages.count(Path(1)) || b.probeBitmaps.count(Path(1)));
    EXPECT_FALSE(GetUpdateRect(b.viewWnd, nullptr, FALSE));
    EXPECT_EQ(b.playlistPaintSerial, painted);
    TreeWorkerResult found;
    found.kind = shellitems::TreeJobKind::CheckPaths;
    found.token = token;
    found.text = L"trip";
    BrowserWindow::OnPlaylistCheckResult(*ctx, found);
    EXPECT_EQ(b.cleanToken, 0u);
    EXPECT_EQ(Toast(), Lang("Playlist.CleanNone"));
    EXPECT_TRUE(Pump([&] { return b.playlistPaintSerial > painted; }));
  }
}

// A playlist of 100,000 items on a volume that is gone: at most 8 probes at a time, and
// clean broken checks them on the worker and removes them in one change of the store.
TEST_F(BrowserPlaylist, AHundredThousandGoneItemsAreProbedEightAtATimeAndCleanedInOneChange) {
  std::vector<std::wstring> gone;
  for (int i = 0; i < 100000; ++i) gone.push_back(L"/nonexistent-volume/pics/p" + std::to_wstring(i) + L".jpg");
  ASSERT_EQ(foundation::playlistdb::Create(L"big"), L"big");
  ASSERT_EQ(foundation::playlistdb::AddItems(L"big", gone), 100000);
  PlayTripAndBrowse();
  BrowserWindow::EnterPlaylistView(*ctx, L"big");
  ASSERT_EQ(ctx->browser.playlistItems.size(), 100000u);
  EXPECT_LE(ctx->browser.probesInFlight.size(), 8u);
  ASSERT_TRUE(Pump([&] { return ctx->browser.missingItems.size() >= 8; }));
  EXPECT_LE(ctx->browser.probesInFlight.size(), 8u);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  LogCapture log;
  Command(browser::kCleanBroken);
  ASSERT_TRUE(Pump([&] { return ctx->browser.cleanToken == 0; }, std::chrono::seconds(60)));
  EXPECT_TRUE(log.Has("clean-broken removed=100000 list=big")) << log.Text();
  EXPECT_TRUE(Items(L"big").empty());
  EXPECT_TRUE(ctx->browser.playlistItems.empty());
  EXPECT_EQ(ctx->browser.selectedIndex, -1);
}

TEST_F(BrowserPlaylist, DeleteRemovesTheSelectedItemsAndLeavesTheFiles) {
  PlayTripAndBrowse();
  {
    LogCapture log;
    Key(VK_DELETE);
    EXPECT_TRUE(log.Has("browser remove-items n=1 left=4")) << log.Text();
  }
  EXPECT_EQ(Items().front(), Path(1));
  EXPECT_EQ(access(plat::WideToUtf8(Path(0)).c_str(), F_OK), 0);
  // Items 1 and 3 of the view (q2 and gone.jpg) as a multi-selection, then the last one alone.
  ctx->browser.multiSelection = {1, 3};
  {
    LogCapture log;
    Command(browser::kRemoveItems);
    EXPECT_TRUE(log.Has("browser remove-items n=2 left=2")) << log.Text();
  }
  EXPECT_EQ(Items(), (std::vector<std::wstring>{Path(1), Path(3)}));
  EXPECT_EQ(ctx->browser.selectedIndex, 1);
  for (int i = 0; i < 2; ++i) Command(browser::kDelete);
  EXPECT_TRUE(Items().empty());
  EXPECT_TRUE(ctx->browser.playlistView);
  EXPECT_EQ(ctx->browser.selectedIndex, -1);
}

TEST_F(BrowserPlaylist, DeletingTheShownPlaylistAsksThenGoesBackToTheViewersList) {
  PlayTripAndBrowse();
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "cancel", 1);
  Command(browser::kDeletePlaylist);
  EXPECT_TRUE(ctx->browser.playlistView);
  EXPECT_EQ(Items().size(), 5u);
  const plat::TestMessageBox box = plat::LastTestMessageBox();
  EXPECT_EQ(box.text, Lang("Playlist.DeleteConfirm"));
  EXPECT_EQ(box.caption, Lang("Playlist.Delete"));
  EXPECT_EQ(box.type, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  LogCapture log;
  Command(browser::kDeletePlaylist);
  EXPECT_TRUE(log.Has("browser delete trip")) << log.Text();
  EXPECT_TRUE(log.Has("playlist view-exit (leave)")) << log.Text();
  EXPECT_FALSE(ctx->browser.playlistView);
  EXPECT_TRUE(foundation::playlistdb::LoadAll().empty());
  EXPECT_TRUE(log.Has("list-changed count=")) << log.Text();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(access(plat::WideToUtf8(Path(i)).c_str(), F_OK), 0) << i;
}

TEST_F(BrowserPlaylist, RenamingTakesTheStoresUniqueNameAndTheViewFollows) {
  ASSERT_EQ(foundation::playlistdb::Create(L"other"), L"other");
  PlayTripAndBrowse();
  LogCapture log;
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:other", 1);
  Command(browser::kRenamePlaylist);
  EXPECT_TRUE(log.Has("browser rename trip -> other (2)")) << log.Text();
  EXPECT_EQ(ctx->browser.playlistName, L"other (2)");
  EXPECT_EQ(Items(L"other (2)").size(), 5u);
  // The prompt kept unchanged or cancelled renames nothing.
  for (const char* answer : {"ok:other (2)", "cancel"}) {
    setenv("PELLAVO_TEST_DIALOG_ANSWER", answer, 1);
    Command(browser::kRenamePlaylist);
    EXPECT_EQ(ctx->browser.playlistName, L"other (2)") << answer;
  }
  // Outside the view there is no playlist to rename.
  BrowserWindow::LeavePlaylistView(*ctx, "leave");
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:third", 1);
  Command(browser::kRenamePlaylist);
  EXPECT_EQ(Items(L"third").size(), 0u);
  EXPECT_EQ(foundation::playlistdb::LoadAll().size(), 2u);
}

TEST_F(BrowserPlaylist, CreatingAPlaylistDoesNotShowIt) {
  PlayTripAndBrowse();
  LogCapture log;
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:trip", 1);
  Command(browser::kCreatePlaylist);
  EXPECT_TRUE(log.Has("browser create trip (2)")) << log.Text();
  EXPECT_EQ(ctx->browser.playlistName, L"trip");
  EXPECT_EQ(foundation::playlistdb::LoadAll().size(), 2u);
}

// Every edit against a store that refuses writes toasts "Playlist.OpFailed", and the view
// still shows what the store holds.
TEST_F(BrowserPlaylist, AStoreThatRefusesEveryWriteToastsTheFailureAndKeepsTheView) {
  ASSERT_EQ(foundation::playlistdb::Create(L"other"), L"other");
  PlayTripAndBrowse();
  const std::vector<std::wstring> before = Items();
  pltest::FailEveryWrite(true);
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const TileLayout l = Layout();
  const std::vector<Case> cases = {
      {"remove", [&] { Command(browser::kDelete); }},
      {"reorder",
       [&] {
         const POINT p = Centre(0);
         Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
         const POINT to{static_cast<LONG>(l.leftX + 3 * (l.cell + l.gap)), p.y};
         Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
         Mouse(WM_LBUTTONUP, to);
       }},
      {"add",
       [&] {
         ctx->browser.addToNames = {L"other"};
         BrowserWindow::AddSelectionToPlaylist(*ctx, 0);
       }},
      {"add-new",
       [&] {
         setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:fresh", 1);
         Command(browser::kAddToNew);
       }},
      {"create",
       [&] {
         setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:fresh", 1);
         Command(browser::kCreatePlaylist);
       }},
      {"rename",
       [&] {
         setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:fresh", 1);
         Command(browser::kRenamePlaylist);
       }},
      {"delete",
       [&] {
         setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
         Command(browser::kDeletePlaylist);
       }},
      {"clean",
       [&] {
         setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
         Command(browser::kCleanBroken);
         Pump([&] { return ctx->browser.cleanToken == 0; });
       }},
  };
  for (const Case& c : cases) {
    ctx->browser.toast.toastText.clear();
    c.run();
    EXPECT_EQ(Toast(), Lang("Playlist.OpFailed")) << c.what;
    EXPECT_EQ(Items(), before) << c.what;
    EXPECT_EQ(ctx->browser.playlistItems, before) << c.what;
    EXPECT_TRUE(ctx->browser.playlistView) << c.what;
    EXPECT_EQ(ctx->browser.playlistName, L"trip") << c.what;
  }
}

TEST_F(BrowserPlaylist, ANavigationLeavesTheViewAndSoDoesTheStoreLosingThePlaylist) {
  PlayTripAndBrowse();
  {
    LogCapture log;
    BrowserWindow::Navigate(*ctx, Wide(dir));
    EXPECT_TRUE(log.Has("playlist view-exit (navigate)")) << log.Text();
  }
  EXPECT_FALSE(ctx->browser.playlistView);
  ASSERT_TRUE(Pump([&] { return !ctx->nav.playlistActive && ctx->fileList.Count() == 5; }));
  EXPECT_FALSE(ctx->browser.playlistView);
  // A playlist deleted elsewhere while the viewer plays it: the next refresh finds it gone and
  // leaves, and it is not entered again while the viewer still plays its list.
  ctx->dispatch.playlistToOpen = L"trip";
  window::PlaySelectedPlaylist(*ctx, 0);
  ASSERT_TRUE(Pump([&] { return ctx->browser.playlistView; }));
  ASSERT_TRUE(foundation::playlistdb::Delete(L"trip"));
  BrowserWindow::RefreshPlaylistView(*ctx);
  EXPECT_FALSE(ctx->browser.playlistView);
  BrowserWindow::EnterPlaylistView(*ctx, L"trip");
  EXPECT_FALSE(ctx->browser.playlistView);
}

}  // namespace
