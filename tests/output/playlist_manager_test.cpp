// The playlist manager over the real main window and a playlist store of its own: opening with
// the store's lists, the buttons' enabling, the commands through WM_COMMAND and the views' keys,
// the missing entries marked by the probe and cleaned, playing, the stored geometry, the
// layout at another DPI, and the probe's rules (archive entries, superseded and closed).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/settings.h"
#include "core/decode/image_data.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/text/text.h"
#include "platform/window/list_view.h"
#include "platform/window/vkeys.h"
#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/foundation/sqlite_store.h"
#include "viewer/output/playlist_manager.h"
#include "viewer/output/slideshow.h"

using foundation::Lang;

namespace {

using testwin::Pump;

// The fixture builds its paths as UTF-8 for the C file functions; the store, the window texts and
// the expected values are wide.
std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

// Each test gets an emptied store file, a temporary folder with three files and no saved geometry.
// The helpers look at two sides that must agree: Stored and StoredNames read the database, while
// Rows, Text, Selected, Enabled and Status read the controls. Command and Key send their messages
// synchronously, so the store can be checked right after them; only the probe's results need
// pumping.
class PlaylistManager : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::HookedViewerWindowTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before ctx is used.
    if (HasFatalFailure()) return;
    // The store is closed before its file is deleted; a connection left open would go on serving
    // the lists of the test before.
    foundation::playlistdb::CloseForTesting();
    std::remove(plat::WideToUtf8(foundation::DbPath(L"playlist.db")).c_str());
    dir_ = testenv::MakeTempDir("plmgr");
    for (const char* name : {"1.png", "2.png", "3.png"}) Touch(name);
    // The settings hold the manager's last geometry, so all four values are reset to keep a size
    // stored elsewhere from shaping this test's window.
    ctx->settings.values.PlaylistMgrX = ctx->settings.values.PlaylistMgrY = -1;
    ctx->settings.values.PlaylistMgrW = ctx->settings.values.PlaylistMgrH = -1;
  }
  void TearDown() override {
    // The manager goes before the base class tears down the main window and the context it was
    // opened with. IsWindow covers a handle whose window is already destroyed.
    if (HWND m = Manager(); m && IsWindow(m)) DestroyWindow(m);
    testwin::HookedViewerWindowTest::TearDown();
    foundation::playlistdb::CloseForTesting();
  }

  // One byte is enough content, since the manager's tests depend on a file's existence and its
  // name, not on decoding it. The ASSERT leaves this helper only, not the calling test.
  void Touch(const std::string& name) {
    std::FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("x", f);
    std::fclose(f);
  }
  std::wstring P(const std::string& name) { return W(dir_ + "/" + name); }
  // "Trip" = 1.png, 2.png, gone.png, 3.png.
  void MakeTrip() {
    // gone.png is never created by Touch, so row 2 is the one entry the probe reports as missing.
    ASSERT_EQ(foundation::playlistdb::Create(L"Trip"), L"Trip");
    ASSERT_EQ(foundation::playlistdb::AddItems(L"Trip", {P("1.png"), P("2.png"), P("gone.png"), P("3.png")}), 4);
  }
  // Reads the store and not the window. A list that does not exist gives the same empty result as
  // a list without entries.
  std::vector<std::wstring> Stored(const std::wstring& name) {
    for (const foundation::playlistdb::Playlist& p : foundation::playlistdb::LoadAll())
      if (p.name == name) return p.items;
    return {};
  }
  std::vector<std::wstring> StoredNames() {
    std::vector<std::wstring> names;
    for (const foundation::playlistdb::Playlist& p : foundation::playlistdb::LoadAll()) names.push_back(p.name);
    return names;
  }

  // The handle is asked for on every call because it changes during a test: it is null once the
  // manager is closed and new after the next open.
  HWND Manager() { return static_cast<HWND>(output::playlistmgr::WindowHandle()); }
  HWND Lists() { return GetDlgItem(Manager(), output::playlistmgr::kListsViewId); }
  HWND Items() { return GetDlgItem(Manager(), output::playlistmgr::kItemsViewId); }
  HWND Button(int id) { return GetDlgItem(Manager(), id); }
  void OpenManager() {
    output::playlistmgr::Open(*ctx);
    ASSERT_TRUE(Manager());
  }

  // Reads one cell; column 0 is the name and column 1 the folder. The buffer starts zeroed, so a
  // cell for which nothing is written reads as an empty string, and at most 511 characters fit.
  static std::wstring Text(HWND view, int row, int column = 0) {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  static std::vector<std::wstring> Rows(HWND view) {
    std::vector<std::wstring> rows;
    const int n = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) rows.push_back(Text(view, i));
    return rows;
  }
  static std::vector<int> Selected(HWND view) {
    std::vector<int> rows;
    // The search starts after row i, so -1 begins at the top, and the same value as a result ends
    // the loop. The rows therefore come out in ascending order.
    for (int i = -1; (i = static_cast<int>(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
      rows.push_back(i);
    return rows;
  }
  // Replaces the selection as a user would, with the view's own notifications reaching the
  // manager. The focus ends on the last row given: {1, 2} leaves both selected and row 2 focused.
  static void Select(HWND view, const std::vector<int>& rows) {
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED;
    // Row -1 addresses all rows at once; the mask names only the selected bit, so the focus is not
    // touched.
    SendMessageW(view, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    for (int r : rows) {
      LVITEMW item{};
      item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(view, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
    }
  }
  // Sends what a clicked button sends to its parent. It goes straight to the window, so a disabled
  // button would not hold it back; the enabling is checked through Enabled instead.
  void Command(int id) {
    SendMessageW(Manager(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Button(id)));
  }
  // WM_KEYDOWN carries no modifier state, so Ctrl is held around the message. SendMessage returns
  // after the handler has run, which makes it right to release the key immediately; left down, it
  // would change the keys that follow.
  void Key(HWND view, UINT vk, bool ctrl = false) {
    if (ctrl) testenv::HoldToolkitModifier(view, testenv::kControl, true);
    SendMessageW(view, WM_KEYDOWN, vk, 0);
    if (ctrl) testenv::HoldToolkitModifier(view, testenv::kControl, false);
  }
  // One flag per button in the order of their ids, which is the order of the expected lists in the
  // tests. The ids must stay consecutive from kFirstButton.
  std::vector<bool> Enabled() {
    std::vector<bool> on;
    for (int id = output::playlistmgr::kFirstButton;
         id < output::playlistmgr::kFirstButton + output::playlistmgr::kButtonCount; ++id)
      on.push_back(IsWindowEnabled(Button(id)) != FALSE);
    return on;
  }
  // A hidden label counts as no status, whatever text it still holds, so a test can wait for a
  // message to disappear.
  std::wstring Status() {
    HWND label = GetDlgItem(Manager(), output::playlistmgr::kStatusId);
    if (!label || !IsWindowVisible(label)) return {};
    wchar_t text[300] = {};
    GetWindowTextW(label, text, 300);
    return text;
  }
  // Waits until every shown entry's existence is known.
  bool ProbeSettled() {
    // The probe works on its own thread and its result arrives as a window message, so waiting has
    // to pump messages. An empty list counts as settled at once.
    return Pump([] {
      const output::playlistmgr::State& s = output::playlistmgr::S();
      for (std::uint8_t st : s.states)
        if (st == output::playlistmgr::kUnknown) return false;
      return true;
    });
  }

  std::string dir_;
};

TEST_F(PlaylistManager, AnEmptyStoreEnablesOnlyNew) {
  LogCapture log;
  // The menu's command opens it.
  commands::ExecuteCommand(*ctx, cmdid::kPlaylistManager);
  ASSERT_TRUE(Manager());
  EXPECT_TRUE(log.Has("mgr open lists=0")) << log.Text();
  EXPECT_TRUE(Rows(Lists()).empty());
  EXPECT_TRUE(Rows(Items()).empty());
  // Without a list there is nothing to rename, play or fill, so the first button alone is on.
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
  wchar_t title[128] = {};
  GetWindowTextW(Manager(), title, 128);
  EXPECT_EQ(std::wstring(title), Lang("Playlist.Manager"));
  // Every button has its icon, normal and disabled, at 16 px.
  EXPECT_FALSE(log.Has("mgr icon load failed")) << log.Text();
  for (int i = 0; i < output::playlistmgr::kButtonCount; ++i) {
    for (HBITMAP icon : output::playlistmgr::S().icons[i]) {
      BITMAP info{};
      ASSERT_TRUE(icon && GetObjectW(icon, sizeof info, &info)) << i;
      EXPECT_EQ(info.bmWidth, 16) << i;
      EXPECT_EQ(info.bmHeight, 16) << i;
    }
  }
  wchar_t cls[64] = {};
  GetClassNameW(Manager(), cls, 64);
  EXPECT_EQ(std::wstring(cls), L"PellavoPlaylistMgr");
  // A second open brings the same window forward.
  HWND first = Manager();
  output::playlistmgr::Open(*ctx);
  EXPECT_EQ(Manager(), first);
}

TEST_F(PlaylistManager, TheMissingEntryIsMarkedAndCleanRemovesIt) {
  MakeTrip();
  OpenManager();
  EXPECT_EQ(Rows(Lists()), std::vector<std::wstring>{L"Trip (4)"});
  EXPECT_EQ(Text(Items(), 0, 1), W(dir_));
  const std::wstring marked = std::wstring(L"gone.png (") + Lang("Playlist.StatusMissing") + L")";
  // The list is shown before the probe has finished, and the mark is added to the row's text
  // later, hence the wait.
  EXPECT_TRUE(Pump([&] { return Text(Items(), 2) == marked; }, std::chrono::seconds(1))) << Rows(Items()).size();
  EXPECT_EQ(Rows(Items()), (std::vector<std::wstring>{L"1.png", L"2.png", marked, L"3.png"}));
  // A list is selected but no entry is, so the three buttons that need a selected entry stay off.
  // DownThenCtrlDownPutsTheFirstBelowTheSecond shows them turning on.
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, true, true, false, false, false, true}));
  // The variable answers the confirmation box in place of a user. With "cancel" the store must
  // keep all four entries.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "cancel", 1);
  Command(output::playlistmgr::kCmdClean);
  EXPECT_EQ(Stored(L"Trip").size(), 4u);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  LogCapture log;
  Command(output::playlistmgr::kCmdClean);
  EXPECT_TRUE(log.Has("mgr clean n=1 fail=0")) << log.Text();
  EXPECT_EQ(Stored(L"Trip"), (std::vector<std::wstring>{P("1.png"), P("2.png"), P("3.png")}));
  EXPECT_EQ(Rows(Lists()), std::vector<std::wstring>{L"Trip (3)"});
  // Cleaning reloads the list, so its entries are probed again; the next clean can only judge them
  // once that result is in.
  ASSERT_TRUE(ProbeSettled());
  // Nothing missing any more: the information box only.
  LogCapture again;
  Command(output::playlistmgr::kCmdClean);
  EXPECT_FALSE(again.Has("mgr clean")) << again.Text();
  EXPECT_EQ(Stored(L"Trip").size(), 3u);
}

TEST_F(PlaylistManager, ShiftTabFromTheListsReachesCleanAndSpacePressesIt) {
  MakeTrip();
  OpenManager();
  ASSERT_TRUE(ProbeSettled());
  // The answer is set before any key is sent, because pressing the button opens the confirmation
  // box.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  // Keyboard focus needs an active window, so the manager is brought to the front first. The focus
  // itself is what gets asserted before the key is sent.
  SetForegroundWindow(Manager());
  Pump([&] { return GetForegroundWindow() == Manager(); }, std::chrono::seconds(2));
  SetFocus(Lists());
  ASSERT_TRUE(Pump([&] { return GetFocus() == Lists(); }, std::chrono::seconds(2)));
  LogCapture log;
  testenv::SendToolkitKey(Lists(), testenv::kKeyTab, testenv::kShift);
  Pump([&] { return GetFocus() == Button(output::playlistmgr::kCmdClean); }, std::chrono::seconds(2));
  ASSERT_EQ(GetFocus(), Button(output::playlistmgr::kCmdClean)) << GetDlgCtrlID(GetFocus());
  // Space goes to the focused button, so this covers the keyboard's way to the command and not
  // only WM_COMMAND. The outcome is awaited in the store.
  testenv::SendToolkitKey(Button(output::playlistmgr::kCmdClean), ' ', 0, ' ');
  EXPECT_TRUE(Pump([&] { return Stored(L"Trip").size() == 3u; }, std::chrono::seconds(2)));
  EXPECT_TRUE(log.Has("mgr clean n=1 fail=0")) << log.Text();
}

TEST_F(PlaylistManager, DownThenCtrlDownPutsTheFirstBelowTheSecond) {
  MakeTrip();
  OpenManager();
  EXPECT_TRUE(Selected(Items()).empty());
  // With nothing selected, Down starts at row 0 instead of skipping to row 1.
  Key(Items(), VK_DOWN);
  EXPECT_EQ(Selected(Items()), std::vector<int>{0});
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, true, true, true, true, true, true}));
  // Ctrl+Down moves the entry rather than the selection mark: 1.png goes from row 0 to row 1, and
  // the selection follows it there. Ctrl+Up then undoes exactly that.
  Key(Items(), VK_DOWN, true);
  EXPECT_EQ(Stored(L"Trip"), (std::vector<std::wstring>{P("2.png"), P("1.png"), P("gone.png"), P("3.png")}));
  EXPECT_EQ(Selected(Items()), std::vector<int>{1});
  Key(Items(), VK_UP, true);
  EXPECT_EQ(Stored(L"Trip"), (std::vector<std::wstring>{P("1.png"), P("2.png"), P("gone.png"), P("3.png")}));
  EXPECT_EQ(Selected(Items()), std::vector<int>{0});
}

TEST_F(PlaylistManager, MovingRowsUpAndDownAtTheEdges) {
  MakeTrip();
  OpenManager();
  const std::vector<std::wstring> start = Stored(L"Trip");
  Select(Items(), {0});
  // The first row has no place above it and the last none below, so both commands must leave the
  // stored order as it was.
  Command(output::playlistmgr::kCmdMoveUp);
  EXPECT_EQ(Stored(L"Trip"), start);
  Select(Items(), {3});
  Command(output::playlistmgr::kCmdMoveDown);
  EXPECT_EQ(Stored(L"Trip"), start);
  // Entries 2 and 3 up: they become 1 and 2 and stay selected.
  Select(Items(), {1, 2});
  Command(output::playlistmgr::kCmdMoveUp);
  EXPECT_EQ(Stored(L"Trip"), (std::vector<std::wstring>{P("2.png"), P("gone.png"), P("1.png"), P("3.png")}));
  EXPECT_EQ(Selected(Items()), (std::vector<int>{0, 1}));
  // Moving down is the exact reverse only if the two rows travel as a block. Swapping row 0 with
  // row 1 first would merely exchange the selected entries instead of carrying both past 1.png.
  Command(output::playlistmgr::kCmdMoveDown);
  EXPECT_EQ(Stored(L"Trip"), start);
  EXPECT_EQ(Selected(Items()), (std::vector<int>{1, 2}));
}

TEST_F(PlaylistManager, EnterPlaysTheFocusedEntry) {
  MakeTrip();
  OpenManager();
  Select(Items(), {1});
  LogCapture log;
  // Select also set the focus, so Enter starts at row 1. The start index is zero-based.
  Key(Items(), VK_RETURN);
  EXPECT_EQ(ctx->dispatch.playlistToOpen, L"Trip");
  // The main window opens the playlist at that entry.
  Pump([&] { return ctx->fileList.Count() == 4; }, std::chrono::seconds(5));
  EXPECT_TRUE(log.Has("mgr play list=Trip start=1")) << log.Text();
  EXPECT_TRUE(log.Has("play start idx=1 Trip")) << log.Text();
  LogCapture dbl;
  NMITEMACTIVATE nm{};
  nm.hdr.hwndFrom = Items();
  nm.hdr.idFrom = output::playlistmgr::kItemsViewId;
  nm.hdr.code = NM_DBLCLK;
  // Row 9 does not exist in a list of four, so the start is cut to the last index, 3. The focus is
  // still on another row, which shows that the double click does not fall back to it.
  nm.iItem = 9;
  SendMessageW(Manager(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  EXPECT_TRUE(dbl.Has("mgr play list=Trip start=3")) << dbl.Text();
}

TEST_F(PlaylistManager, EscapeStoresTheGeometryAndTheNextOpenRestoresIt) {
  MakeTrip();
  OpenManager();
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The size is kept 20 pixels under the work area and the window placed 10 from its corner, so it
  // fits on a small screen too and the restored position needs no correction.
  const int w = std::min(760, static_cast<int>(work.right - work.left) - 20);
  const int h = std::min(420, static_cast<int>(work.bottom - work.top) - 20);
  SetWindowPos(Manager(), nullptr, work.left + 10, work.top + 10, w, h, SWP_NOZORDER);
  // The new size may take effect only after messages are handled, so the rectangle to compare with
  // is read once it has settled.
  Pump([&] {
    RECT r{};
    GetWindowRect(Manager(), &r);
    return r.right - r.left == w && r.bottom - r.top == h;
  }, std::chrono::seconds(2));
  RECT before{};
  GetWindowRect(Manager(), &before);
  // Escape is addressed to the items view, not to the manager, because the focus is normally in a
  // child. TakesLoopMessage must still recognise it, report it as taken and close the window.
  MSG msg{Items(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  LogCapture log;
  EXPECT_TRUE(output::playlistmgr::TakesLoopMessage(msg));
  EXPECT_FALSE(Manager());
  EXPECT_TRUE(log.Has("mgr closed")) << log.Text();
  const vrellcore::SettingsValues& v = ctx->settings.values;
  EXPECT_EQ(v.PlaylistMgrW, before.right - before.left);
  EXPECT_EQ(v.PlaylistMgrH, before.bottom - before.top);
  OpenManager();
  RECT after{};
  GetWindowRect(Manager(), &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // The window has to be gone before the next open, since Open on a live manager only brings it
  // forward and restores nothing.
  DestroyWindow(Manager());
  // A position on a monitor that is gone is pulled back onto a live one.
  ctx->settings.values.PlaylistMgrX = 40000;
  ctx->settings.values.PlaylistMgrY = 30000;
  LogCapture pulled;
  OpenManager();
  EXPECT_TRUE(pulled.Has("open restore pulled (")) << pulled.Text();
  RECT r{};
  GetWindowRect(Manager(), &r);
  // MONITOR_DEFAULTTONULL gives null when the rectangle touches no monitor, so a non-null result
  // proves that part of the window is visible.
  EXPECT_TRUE(MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr);
}

TEST_F(PlaylistManager, DeletingTheLastListSelectsTheNewLast) {
  for (const wchar_t* name : {L"A", L"B", L"C"}) ASSERT_EQ(foundation::playlistdb::Create(name), name);
  OpenManager();
  // Opening selects the first list without any input.
  EXPECT_EQ(Selected(Lists()), std::vector<int>{0});
  Select(Lists(), {2});
  EXPECT_EQ(output::playlistmgr::S().current, L"C");
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  LogCapture log;
  // C was row 2 of three. That row no longer exists after the delete, so the selection falls back
  // to row 1 and current must change with it to B.
  Key(Lists(), VK_DELETE);
  EXPECT_TRUE(log.Has("mgr delete")) << log.Text();
  EXPECT_EQ(StoredNames(), (std::vector<std::wstring>{L"A", L"B"}));
  EXPECT_EQ(Selected(Lists()), std::vector<int>{1});
  EXPECT_EQ(output::playlistmgr::S().current, L"B");
}

TEST_F(PlaylistManager, NewAndRenameTakeTheStoresUniqueName) {
  ASSERT_EQ(foundation::playlistdb::Create(L"A"), L"A");
  OpenManager();
  // The answer stands for typing B in the name dialog and confirming it; it stays in force until
  // it is set again.
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:B", 1);
  {
    LogCapture log;
    Command(output::playlistmgr::kCmdNewList);
    EXPECT_TRUE(log.Has("mgr new list=B")) << log.Text();
  }
  EXPECT_EQ(output::playlistmgr::S().current, L"B");
  // The same name: nothing happens.
  {
    LogCapture log;
    // The dialog still answers B, the list's present name. Passing it on to the store as a new
    // name could collide with the list itself, so no rename may be logged.
    Key(Lists(), VK_F2);
    EXPECT_FALSE(log.Has("mgr rename")) << log.Text();
  }
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:A", 1);
  LogCapture log;
  // A is taken by the other list, so the store picks "A (2)". The manager has to use the name the
  // store returned and not the typed one, or current would point at the wrong list.
  Command(output::playlistmgr::kCmdRename);
  EXPECT_TRUE(log.Has("mgr rename to=A (2)")) << log.Text();
  EXPECT_EQ(StoredNames(), (std::vector<std::wstring>{L"A", L"A (2)"}));
  EXPECT_EQ(output::playlistmgr::S().current, L"A (2)");
  EXPECT_EQ(Selected(Lists()), std::vector<int>{1});
  // The last bracket is the entry count, so "A (2) (0)" is the empty list named "A (2)".
  EXPECT_EQ(Rows(Lists()), (std::vector<std::wstring>{L"A (0)", L"A (2) (0)"}));
}

TEST_F(PlaylistManager, AddingFilesKeepsTheImagesAndSaysWhatHappened) {
  MakeTrip();
  OpenManager();
  Touch("notes.txt");
  Touch("pack.zip");
  Touch("4.jpg");
  struct Case {
    std::string answer;
    std::wstring status;
    const char* log;
    size_t stored;
  };
  // When some files are added and others skipped, both texts share the label, joined by this
  // space.
  const std::wstring skipped = std::wstring(L" ") + Lang("Playlist.NonImageSkipped");
  // The cases run in order on one list, and paths in an answer are separated by "|". A file
  // already in the list is neither added nor skipped: 1.png gives added=0 skipped=0. Only 4.jpg
  // raises the stored count, from 4 to 5, while an archive picked as a file is refused like a text
  // file.
  const Case cases[] = {
      {dir_ + "/notes.txt|" + dir_ + "/pack.zip", Lang("Playlist.NoImageSelected"),
       "mgr add-files picked=2 all skipped (non-image)", 4},
      {dir_ + "/1.png", Lang("Playlist.AlreadyToast"), "mgr add-files picked=1 added=0 skipped=0", 4},
      {dir_ + "/4.jpg|" + dir_ + "/notes.txt", Lang("Playlist.AddedToast") + skipped,
       "mgr add-files picked=2 added=1 skipped=1", 5},
  };
  for (const Case& c : cases) {
    setenv("PELLAVO_TEST_FILEDLG_ANSWER", c.answer.c_str(), 1);
    LogCapture log;
    Command(output::playlistmgr::kCmdAddFiles);
    EXPECT_TRUE(log.Has(c.log)) << c.answer << "\n" << log.Text();
    EXPECT_EQ(Status(), c.status) << c.answer;
    EXPECT_EQ(Stored(L"Trip").size(), c.stored) << c.answer;
  }
  // New entries go to the end of the list.
  EXPECT_EQ(Stored(L"Trip").back(), P("4.jpg"));
  // The label goes after its time.
  EXPECT_TRUE(Pump([&] { return Status().empty(); }, std::chrono::seconds(3)));
}

TEST_F(PlaylistManager, RemovingSelectedEntriesSelectsTheFirstPosition) {
  MakeTrip();
  OpenManager();
  Select(Items(), {1, 3});
  LogCapture log;
  // Removing rows 1 and 3 leaves 1.png and gone.png. The selection returns to row 1, where the
  // first removed entry stood, and that is now gone.png.
  Key(Items(), VK_DELETE);
  EXPECT_TRUE(log.Has("mgr remove n=2 fail=0")) << log.Text();
  EXPECT_EQ(Stored(L"Trip"), (std::vector<std::wstring>{P("1.png"), P("gone.png")}));
  EXPECT_EQ(Selected(Items()), std::vector<int>{1});
}

TEST_F(PlaylistManager, ArchiveEntriesAreProbedThroughTheirArchive) {
  // This pack.zip is a single byte and no real archive, so entries in it can only count as present
  // if the probe checks the archive file alone.
  Touch("pack.zip");
  Touch("odd::name.png");
  ASSERT_EQ(foundation::playlistdb::Create(L"Arc"), L"Arc");
  ASSERT_EQ(foundation::playlistdb::AddItems(
                L"Arc", {P("pack.zip") + L"::inner\\nothere.png", P("lost.zip") + L"::a.png", P("1.png"),
                         P("pack.zip") + L"::top.png", P("odd::name.png"), P("odd::gone.png")}),
            6);
  OpenManager();
  ASSERT_TRUE(ProbeSettled());
  // An entry of an existing archive is there whatever its inner name; "::" in a file's own name
  // is no archive.
  EXPECT_EQ(output::playlistmgr::S().states, (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 1}));
  // The name is the part after the last separator inside the archive, and the folder column keeps
  // the rest: "pack.zip::inner". An entry at the archive's top level shows the archive itself as
  // its folder.
  EXPECT_EQ(Text(Items(), 0), L"nothere.png");
  EXPECT_EQ(Text(Items(), 0, 1), P("pack.zip") + L"::inner");
  EXPECT_EQ(Text(Items(), 3, 1), P("pack.zip"));
  EXPECT_EQ(Text(Items(), 4, 0), L"odd::name.png");
}

TEST_F(PlaylistManager, QuickListSwitchesApplyOnlyTheLastResult) {
  std::vector<std::wstring> many;
  // Thousands of missing paths give the first probe work to do while the selection is switched.
  for (int i = 0; i < 3000; ++i) many.push_back(P("none" + std::to_string(i) + ".png"));
  ASSERT_EQ(foundation::playlistdb::Create(L"Many"), L"Many");
  ASSERT_EQ(foundation::playlistdb::AddItems(L"Many", many), 3000);
  MakeTrip();
  OpenManager();
  const std::uint32_t first = output::playlistmgr::S().probe->requestGeneration;
  Select(Lists(), {1});
  Select(Lists(), {0});
  Select(Lists(), {1});
  // Three switches make three requests. The clearing step inside Select must not start one of its
  // own, or the count would be higher.
  EXPECT_EQ(output::playlistmgr::S().probe->requestGeneration, first + 3);
  ASSERT_TRUE(ProbeSettled());
  EXPECT_EQ(output::playlistmgr::S().current, L"Trip");
  EXPECT_EQ(output::playlistmgr::S().states, (std::vector<std::uint8_t>{0, 0, 1, 0}));
  // A result of an older request is dropped.
  const std::vector<std::uint8_t> applied = output::playlistmgr::S().states;
  {
    // The lock is needed because the probe's thread shares these fields. The forged result has the
    // right length, four, and calls every entry missing, so its old generation is the only ground
    // for dropping it; if accepted, states would become {1, 1, 1, 1}.
    std::lock_guard<std::mutex> hold(output::playlistmgr::S().probe->lock);
    output::playlistmgr::S().probe->resultGeneration = first;
    output::playlistmgr::S().probe->result.assign(4, 1);
  }
  SendMessageW(Manager(), output::playlistmgr::ProbeDoneMessage(), first, 0);
  EXPECT_EQ(output::playlistmgr::S().states, applied);
}

TEST_F(PlaylistManager, AClosedWindowGetsNoResultAndItsThreadEnds) {
  std::vector<std::wstring> many;
  for (int i = 0; i < 20000; ++i) many.push_back(P("none" + std::to_string(i) + ".png"));
  ASSERT_EQ(foundation::playlistdb::Create(L"Many"), L"Many");
  ASSERT_EQ(foundation::playlistdb::AddItems(L"Many", many), 20000);
  OpenManager();
  // The weak pointer watches the shared state without keeping it alive, so its expiry shows that
  // the thread has let go. The strong one is needed only to inspect the flags after the window has
  // dropped its own reference.
  std::weak_ptr<output::playlistmgr::ProbeShared> probe = output::playlistmgr::S().probe;
  std::shared_ptr<output::playlistmgr::ProbeShared> held = probe.lock();
  ASSERT_TRUE(held);
  DestroyWindow(Manager());
  {
    // Closing must set stop and clear notify, so the thread has a reason to end and no destroyed
    // window to send its result to.
    std::lock_guard<std::mutex> hold(held->lock);
    EXPECT_TRUE(held->stop);
    EXPECT_EQ(held->notify, nullptr);
  }
  // This reference has to go before the wait, or the weak pointer could never expire.
  held.reset();
  // The thread sees the stop between two paths and lets its reference go.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!probe.expired() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(probe.expired());
  // The condition is never true, so this pumps for the full 100 ms and gives a late message the
  // chance to do harm before the last check.
  Pump([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(Manager());
}

TEST_F(PlaylistManager, LayoutAtOneHundredFortyFourDpi) {
  MakeTrip();
  OpenManager();
  SetWindowPos(Manager(), nullptr, 0, 0, 1400, 800, SWP_NOMOVE | SWP_NOZORDER);
  // The DPI is set directly in the state, without WM_DPICHANGED, so the window keeps the size
  // given above. At 144 the lengths are 1.5 times those at 96: icons 16 to 24, the margin 8 to 12,
  // the lists' width 250 to 375, the button height 26 to 39.
  output::playlistmgr::S().dpi = 144;
  output::playlistmgr::UpdateFont();
  output::playlistmgr::Layout();
  EXPECT_EQ(output::playlistmgr::S().iconSize, 24);
  RECT lists{}, button{};
  GetWindowRect(Lists(), &lists);
  GetWindowRect(Button(output::playlistmgr::kCmdNewList), &button);
  // GetWindowRect gives screen coordinates, so the corners are converted before they are compared
  // with the margin.
  POINT l{lists.left, lists.top}, b{button.left, button.top};
  ScreenToClient(Manager(), &l);
  ScreenToClient(Manager(), &b);
  EXPECT_EQ(l.x, 12);
  EXPECT_EQ(lists.right - lists.left, 375);
  EXPECT_EQ(b.x, 12);
  EXPECT_EQ(b.y, 12);
  EXPECT_EQ(button.bottom - button.top, 39);
  // A narrow right column wraps its six buttons and the items view starts below them.
  SetWindowPos(Manager(), nullptr, 0, 0, 700, 600, SWP_NOMOVE | SWP_NOZORDER);
  output::playlistmgr::S().dpi = 96;
  output::playlistmgr::UpdateFont();
  output::playlistmgr::Layout();
  RECT play{}, clean{}, items{};
  GetWindowRect(Button(output::playlistmgr::kCmdPlay), &play);
  GetWindowRect(Button(output::playlistmgr::kCmdClean), &clean);
  GetWindowRect(Items(), &items);
  // Clean lying lower than Play proves the wrap; the items view must then begin under the last row
  // of buttons, not under the first.
  EXPECT_GT(clean.top, play.top);
  EXPECT_GE(items.top, clean.bottom);
}

TEST(PlaylistManagerRules, FolderTextsProbedPathsAndImageFilter) {
  struct Folder {
    std::wstring path, folder;
  };
  // The text is cut at the last separator of either kind, so the backslash inside an archive
  // counts as well. A file directly under the root gives an empty text, not "/".
  const Folder folders[] = {
      {L"/a/b/c.png", L"/a/b"},
      {L"/a/arc.zip::dir\\x.png", L"/a/arc.zip::dir"},
      {L"/a/none.zip::x.png", L"/a"},  // no archive there: "::" is part of the name
      {L"/c.png", L""},
  };
  for (const Folder& f : folders)
    EXPECT_EQ(output::playlistmgr::ItemFolderText(f.path), f.folder) << plat::WideToUtf8(f.path);
  std::vector<std::wstring> paths = {L"/a/1.png", L"/a/notes.txt", L"/a/pack.zip", L"/a/noext", L"/a/2.JPG",
                                     L"/a/arc.zip::3.webp"};
  // The filter works in place and keeps the order. The extension decides, whatever its case, so
  // 2.JPG stays, and an entry in an archive is judged by its own name, not by .zip.
  output::playlistmgr::DropNonImages(paths);
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"/a/1.png", L"/a/2.JPG", L"/a/arc.zip::3.webp"}));
}

TEST(PlaylistManagerRules, TintedIconsArePremultipliedByTheSourceAlpha) {
  vrellcore::ImageData image;
  image.width = 2;
  image.height = 1;
  image.stride = 8;
  // Both source pixels are black, so only their alpha, 255 and 128, can matter: the icon is a mask
  // that takes its colour from the second argument.
  image.pixels = std::shared_ptr<uint8_t[]>(new uint8_t[8]{0, 0, 0, 255, 0, 0, 0, 128});
  HBITMAP bitmap = output::playlistmgr::MakeTintedIcon(image, 0x00336699);  // red 0x99, green 0x66, blue 0x33
  ASSERT_TRUE(bitmap);
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(bitmap, sizeof info, &info));
  ASSERT_TRUE(info.bmBits);
  const auto* px = static_cast<const uint8_t*>(info.bmBits);
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{0x33, 0x66, 0x99, 255}));
  // The bytes are B, G, R, A, with each colour scaled by alpha and rounded. For blue, 0x33 is 51,
  // and (51 * 128 + 127) / 255 gives 26; green becomes 51 and red 77.
  EXPECT_EQ((std::vector<int>{px[4], px[5], px[6], px[7]}),
            (std::vector<int>{(0x33 * 128 + 127) / 255, (0x66 * 128 + 127) / 255, (0x99 * 128 + 127) / 255, 128}));
  // The caller owns the bitmap that MakeTintedIcon returns.
  DeleteObject(bitmap);
}

}  // namespace

namespace {

// Runs SQL on the store's file beside the store's own connection.
void StoreSql(const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(plat::WideToUtf8(foundation::DbPath(L"playlist.db")).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(PlaylistManager, AStaleRowRemovesNothingElseAndAFailureIsShown) {
  MakeTrip();
  OpenManager();
  // Another window removed 1.png meanwhile: the manager's row 0 is stale.
  ASSERT_TRUE(foundation::playlistdb::RemoveItemAt(L"Trip", 0, nullptr));
  Select(Items(), {0});
  {
    LogCapture log;
    // Removing by position alone would delete 2.png. The entry at that place has to match the one
    // shown, so nothing is removed and the failure is counted.
    Command(output::playlistmgr::kCmdRemove);
    EXPECT_TRUE(log.Has("mgr remove n=0 fail=1")) << log.Text();
  }
  EXPECT_EQ(Status(), Lang("Playlist.OpFailed"));
  EXPECT_EQ(Stored(L"Trip"), (std::vector<std::wstring>{P("2.png"), P("gone.png"), P("3.png")}));
  // The window shows the store again.
  EXPECT_EQ(Rows(Lists()), std::vector<std::wstring>{L"Trip (3)"});
  // A store that refuses every change: the move fails, is shown, and the order stays.
  StoreSql("CREATE TRIGGER refuse_update BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'refused'); END;"
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // Row 1 could move up under normal conditions, unlike a row at the edge, so only the refusal
  // keeps the order.
  Select(Items(), {1});
  Command(output::playlistmgr::kCmdMoveUp);
  EXPECT_EQ(Status(), Lang("Playlist.OpFailed"));
  EXPECT_EQ(Stored(L"Trip"), (std::vector<std::wstring>{P("2.png"), P("gone.png"), P("3.png")}));
  StoreSql("DROP TRIGGER refuse_update; DROP TRIGGER refuse_delete;");
}

TEST_F(PlaylistManager, ALanguageSwitchAndAnotherDpiRedoTheTextsAndTheLook) {
  MakeTrip();
  OpenManager();
  ASSERT_TRUE(ProbeSettled());
  // This message makes the window set its texts again. Nothing is pumped before the checks, so the
  // missing mark has to come from the states already known and not from a new probe.
  SendMessageW(Manager(), WM_APP + 9, 0, 0);
  wchar_t title[128] = {};
  GetWindowTextW(Manager(), title, 128);
  EXPECT_EQ(std::wstring(title), Lang("Playlist.Manager"));
  EXPECT_EQ(Text(Items(), 2), std::wstring(L"gone.png (") + Lang("Playlist.StatusMissing") + L")");
  EXPECT_EQ(Text(Items(), 1), L"2.png");
  // The width is taken before the DPI changes, because the columns are scaled from their present
  // width: 200 would become 300.
  const int name = static_cast<int>(SendMessageW(Items(), LVM_GETCOLUMNWIDTH, 0, 0));
  RECT r{};
  GetWindowRect(Manager(), &r);
  // wParam holds the new DPI for both axes and lParam the suggested rectangle. Passing the current
  // one keeps the window's size, so what changes comes from the DPI alone.
  SendMessageW(Manager(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(output::playlistmgr::S().dpi, 144u);
  EXPECT_EQ(output::playlistmgr::S().iconSize, 24);
  EXPECT_EQ(SendMessageW(Items(), LVM_GETCOLUMNWIDTH, 0, 0), MulDiv(name, 144, 96));
  RECT button{};
  GetWindowRect(Button(output::playlistmgr::kCmdNewList), &button);
  EXPECT_EQ(button.bottom - button.top, 39);
  MINMAXINFO info{};
  SendMessageW(Manager(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The smallest size grows with the DPI too: 700 by 380 at 96 becomes 1050 by 570 at 144.
  EXPECT_EQ(info.ptMinTrackSize.x, 1050);
  EXPECT_EQ(info.ptMinTrackSize.y, 570);
}

}  // namespace
