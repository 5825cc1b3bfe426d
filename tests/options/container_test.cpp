// The container: its fourteen rows in order, the start page and the remembered one, pages
// made on first show, OK saving by difference, Cancel writing only the page, the pages never
// opened still saving through SaveUnopened, the timing lines, the language switch reaching the
// whole dialog and the owner, and reset-all with its restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "core/base/regsettings.h"
#include "platform/sys/message_box.h"
#include "platform/sys/shell_launch.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/update_checker.h"
#include "tests/options/options_fixture.h"
#include "tests/support/log_capture.h"

using foundation::Lang;

namespace optionstest {
namespace {

using Container = OptionsDialogTest;

TEST_F(Container, FourteenRowsInOrderOpeningOnDecorThenOnTheRememberedPage) {
  // The titles are compared by index, so a row that is moved, added or renamed needs the same
  // change here.
  const wchar_t* titles[] = {L"General",     L"Navigation", L"Image",  L"View",     L"View modes",
                             L"Explorer",    L"Mouse",      L"Keys",   L"Performance", L"File types",
                             L"File manager", L"Colours",   L"Other",  L"Developer"};
  Run([&](HWND d) {
    EXPECT_EQ(TextOf(d, 0), L"Options");
    EXPECT_EQ(TextOf(d, IDOK), L"Save");
    EXPECT_EQ(TextOf(d, 2003), L"Reset all");
    HWND list = GetDlgItem(d, kList);
    // The count is asserted first so that the loop reads only rows that exist.
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 14);
    for (int i = 0; i < 14; ++i) {
      wchar_t text[64] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      EXPECT_STREQ(text, titles[i]) << i;
    }
    // Nothing has been remembered yet at this point, so this is the default start page.
    EXPECT_EQ(ShownRow(d), kDecor);
    ASSERT_NE(ShownPage(d), nullptr);
    EXPECT_NE(GetDlgItem(ShownPage(d), 2005), nullptr);  // the decor page's title-bar strip
    ShowRow(d, kHotkey);
    ASSERT_NE(ShownPage(d), nullptr);
    Cancel(d);
  });
  // The page is remembered by its text id, not by its row number, and it is written even though
  // the dialog was cancelled.
  EXPECT_EQ(StringValue(L"OptionsLastPageId"), L"hotkey");
  Run([&](HWND d) { EXPECT_EQ(ShownRow(d), kHotkey); });
}

TEST_F(Container, CancelWritesOnlyThePageAndOkOnlyWhatChanged) {
  // Compared by name, so that a cancelled dialog is caught if it creates even one value besides
  // the page id.
  const std::vector<std::wstring> before = ValueNames();
  Run([&](HWND d) {
    ShowRow(d, kPerformance);
    HWND page = ShownPage(d);
    // A real edit is made before Cancel; without it the unchanged store would prove nothing.
    Type(page, 1007, L"50");
    Cancel(d);
  });
  std::vector<std::wstring> after = ValueNames();
  // The page id is the one value Cancel may write, so it is taken out before the two lists are
  // compared.
  std::erase(after, std::wstring(L"OptionsLastPageId"));
  EXPECT_EQ(after, before);

  const bool saved = Run([&](HWND d) {
    ShowRow(d, kPerformance);
    HWND page = ShownPage(d);
    // Both entries lie outside their ranges and are stored at the nearest limit: 50 becomes 200
    // for CacheCapMB and 5000 becomes 2048 for ArchiveRingMB.
    Type(page, 1007, L"50");
    Type(page, 1010, L"5000");
    Ok(d);
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(DwordValue(L"CacheCapMB"), 200u);
  EXPECT_EQ(DwordValue(L"ArchiveRingMB"), 2048u);
  EXPECT_FALSE(HasValue(L"TwoStageDisplay"));  // unchanged, so never written
  EXPECT_EQ(StringValue(L"OptionsLastPageId"), L"performance");
}

TEST_F(Container, PagesNeverOpenedSaveThroughSaveUnopened) {
  // Each pair has a flag switched on beside a partner value that rules it out: DualCoverAlone with
  // DualSmartCoverAlone false, and SlideshowBlurBg with BlurBgLevel 0. No row is opened before OK,
  // so the two flags have to be cleared without anyone visiting their page.
  settings.values.DualSmartCoverAlone = false;
  settings.values.DualCoverAlone = true;
  settings.values.BlurBgLevel = 0;
  settings.values.SlideshowBlurBg = true;
  Run([&](HWND d) { Ok(d); });
  EXPECT_FALSE(settings.values.DualCoverAlone);
  EXPECT_FALSE(settings.values.SlideshowBlurBg);
}

TEST_F(Container, WrongOrOverlongLastPageOpensDecor) {
  // The raw bytes and the registry type are given separately, so a case can be wrong in its type
  // alone.
  struct Case {
    std::vector<unsigned char> bytes;
    DWORD type;
  };
  std::vector<unsigned char> longId;
  for (int i = 0; i < 100; ++i) longId.insert(longId.end(), {'h', 0});
  longId.insert(longId.end(), {0, 0});  // 202 bytes with the terminator
  // "hotkey" in UTF-16 with its low bytes first: six characters and the terminator, 14 bytes in
  // all.
  const std::vector<unsigned char> hotkey = {'h', 0, 'o', 0, 't', 0, 'k', 0, 'e', 0, 'y', 0, 0, 0};
  // In turn: a string that is too long, the right bytes under the wrong type, a well-formed id
  // that no page has, and three bytes, which cannot be a whole number of UTF-16 characters.
  const Case cases[] = {{longId, REG_SZ}, {hotkey, REG_BINARY}, {{'x', 0, 0, 0}, REG_SZ}, {{1, 2, 3}, REG_SZ}};
  for (const Case& c : cases) {
    // The value is written anew for each case because closing the dialog stores a page id over it.
    SetBinary(L"OptionsLastPageId", c.bytes, c.type);
    Run([&](HWND d) { EXPECT_EQ(ShownRow(d), kDecor); });
  }
  // The counterpart of the second case: the same bytes are accepted as REG_SZ, so it was the type
  // that made them fail above.
  SetBinary(L"OptionsLastPageId", hotkey, REG_SZ);
  Run([&](HWND d) { EXPECT_EQ(ShownRow(d), kHotkey); });
}

TEST_F(Container, TheOpenIsLoggedAndEachPageIsMadeOnce) {
  LogCapture log;
  Run([&](HWND d) {
    // The mouse page is shown twice with another page in between, so a page rebuilt on its second
    // visit would log a second create line.
    ShowRow(d, kMouse);
    ShowRow(d, kGeneral);
    ShowRow(d, kMouse);
    // Messages are pumped so that the dialog gets to paint before it closes; the "first-paint +"
    // line checked below depends on it.
    PumpFor(50);
    Cancel(d);
  });
  // The 2 in "closed rc=2" is IDCANCEL, the result of closing through Cancel.
  for (const char* line : {"show: enter", "show: DialogBoxParamW", "init: begin", "init: end total=", "visible +", "first-paint +",
                           "closed rc=2"})
    EXPECT_TRUE(log.Has(line)) << line;
  EXPECT_EQ(log.Count("page mouse create="), 1u);
  EXPECT_EQ(log.Count("page general create="), 1u);
  EXPECT_EQ(log.Count("page decor create="), 1u);  // tried, no window
}

TEST_F(Container, ALanguageChangeRelocalisesTheOpenDialogAndSurvivesCancel) {
  UseLanguage(L"ko");
  const std::wstring koreanTitle = Lang("Options.Title");
  // If the Korean title were missing or equal to the English one, the later check for "Options"
  // would pass without any switch having happened.
  ASSERT_NE(koreanTitle, L"Options");
  Run([&](HWND d) {
    EXPECT_EQ(TextOf(d, 0), koreanTitle);
    ShowRow(d, kGeneral);
    HWND page = ShownPage(d);
    // The combo row is found by looking for the id in Languages(), so the test does not depend on
    // where English stands in that list. It does rely on the combo using the same order.
    int english = -1;
    for (size_t i = 0; i < foundation::Languages().size(); ++i)
      if (foundation::Languages()[i].id == L"en") english = static_cast<int>(i);
    ASSERT_GE(english, 0);
    // The choice takes effect as it is picked, before any OK. The checks that follow cover the
    // dialog's title, its page list and the open page.
    Pick(page, 1030, english);
    EXPECT_EQ(TextOf(d, 0), L"Options");
    wchar_t row[64] = {};
    SendDlgItemMessageW(d, kList, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(row));
    EXPECT_STREQ(row, L"General");
    EXPECT_EQ(TextOf(page, 1019), L"Remember the window position");
    // Combo entries are not window texts, so they have to be replaced separately from the labels.
    EXPECT_EQ(ComboText(page, 1027, 1), L"Minimise");
    Cancel(d);
  });
  EXPECT_EQ(foundation::CurrentId(), L"en");
  EXPECT_EQ(StringValue(L"Language"), L"en");
  // The owner must be told exactly once; neither the later Cancel nor the redrawing of the dialog
  // may send the message again.
  EXPECT_EQ(std::count(ownerMessages.begin(), ownerMessages.end(), static_cast<UINT>(WM_APP + 9)), 1);
}

TEST_F(Container, ResizingMovesTheButtonsAndGrowsThePagesButNeverShrinksBelowTheStart) {
  Run([&](HWND d) {
    ShowRow(d, kNav);
    HWND page = ShownPage(d);
    PumpFor(50);  // the size the window manager gave the shown dialog is laid out first
    // Rectangles in the dialog's client coordinates: the frame may move the client area.
    auto at = [d](HWND w, RECT* r) {
      GetWindowRect(w, r);
      POINT a{r->left, r->top}, b{r->right, r->bottom};
      ScreenToClient(d, &a);
      ScreenToClient(d, &b);
      *r = RECT{a.x, a.y, b.x, b.y};
    };
    RECT window{}, client0{}, ok0{}, page0{}, list0{};
    // SetWindowPos takes the outer size, so the window rectangle is kept along with the client
    // one, which the layout follows.
    GetWindowRect(d, &window);
    GetClientRect(d, &client0);
    at(GetDlgItem(d, IDOK), &ok0);
    at(page, &page0);
    at(GetDlgItem(d, kList), &list0);
    const int w = window.right - window.left, h = window.bottom - window.top;
    SetWindowPos(d, nullptr, 0, 0, w + 100, h + 60, SWP_NOMOVE | SWP_NOZORDER);
    PumpFor(30);
    RECT client1{};
    GetClientRect(d, &client1);
    // The growth is measured instead of taken as 100 by 60, because the window manager may grant a
    // slightly different size. The two asserts only make sure that it really grew.
    const int dw = client1.right - client0.right, dh = client1.bottom - client0.bottom;
    ASSERT_GT(dw, 90);
    ASSERT_GT(dh, 50);
    RECT ok1{}, page1{}, list1{};
    at(GetDlgItem(d, IDOK), &ok1);
    at(page, &page1);
    at(GetDlgItem(d, kList), &list1);
    // The button is anchored to the bottom right corner, so it moves by the full growth in both
    // directions and keeps its size.
    EXPECT_EQ(ok1.left - ok0.left, dw);
    EXPECT_EQ(ok1.top - ok0.top, dh);
    RECT cancel1{};
    at(GetDlgItem(d, IDCANCEL), &cancel1);
    EXPECT_EQ(page1.left, page0.left);
    EXPECT_EQ(page1.right, cancel1.right);  // the page reaches the buttons' right margin
    EXPECT_EQ(ok1.top - page1.bottom, ok0.top - page0.bottom);  // and keeps its gap above them
    EXPECT_GT(page1.right - page1.left, page0.right - page0.left + 90);
    // The list takes up the extra height but none of the width, all of which goes to the page.
    EXPECT_EQ((list1.bottom - list1.top) - (list0.bottom - list0.top), dh);
    EXPECT_EQ(list1.right - list1.left, list0.right - list0.left);
    // A page made after the resize gets the current page rectangle.
    ShowRow(d, kMouse);
    RECT made{};
    // Screen coordinates are good enough here because only the width is compared.
    GetWindowRect(ShownPage(d), &made);
    EXPECT_EQ(made.right - made.left, page1.right - page1.left);
    MINMAXINFO info{};
    // Sent directly, so the limits can be read from `info` without dragging the frame.
    SendMessageW(d, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The smallest size is the size right after initialisation, never less than the template's.
    EXPECT_GT(info.ptMinTrackSize.x, w - 20);
    // The window is now about 100 wider than `w`, so a minimum that followed the current size
    // would fail here. The checks accept anything up to 20 below the starting size.
    EXPECT_LE(info.ptMinTrackSize.x, w);
    EXPECT_GT(info.ptMinTrackSize.y, h - 20);
    EXPECT_LE(info.ptMinTrackSize.y, h);
  });
}

TEST_F(Container, ResetAllWithNoChangesNothing) {
  // A value that must survive, so that a reset carried out despite the answer would show.
  SetDword(L"CacheCapMB", 300);
  AnswerBoxes("no");
  Run([&](HWND d) {
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(2003, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(d));
    EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Options.ResetAllConfirm"));
    Cancel(d);
  });
  EXPECT_EQ(DwordValue(L"CacheCapMB"), 300u);
  // An empty list means that the owner was not asked to close either.
  EXPECT_TRUE(ownerMessages.empty());
}

// Reset-all suppresses every later write of the process, so each case runs in a child.
TEST_F(Container, ResetAllEmptiesTheStoreAndRestartsOnlyWhenTheNewViewerStarts) {
  // In this style the child process runs the test binary again from its start instead of
  // continuing from a fork, so it gets a fixture of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The parent sees only the child's exit code, so all the conditions are folded into 0 or 1. The
  // child also saves settings after the reset and then expects the values to be absent, which
  // shows that later writes are dropped.
  EXPECT_EXIT(
      {
        SetDword(L"CacheCapMB", 300);
        plat::ClearRecordedLaunches();
        AnswerBoxes("yes");
        const bool result = Run([&](HWND d) { SendMessageW(d, WM_COMMAND, MAKEWPARAM(2003, BN_CLICKED), 0); });
        const auto launches = plat::RecordedLaunches();
        const bool restarted = launches.size() == 1 && launches[0].kind == "start" && launches[0].arguments.empty();
        const bool closed = ownerMessages == std::vector<UINT>{WM_CLOSE};
        settings.values.WindowX = 77;
        settings.Save();
        settings.SaveWindowPlacement();
        std::exit(!result && restarted && closed && !HasValue(L"CacheCapMB") && !HasValue(L"WindowX") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The other outcome: the new viewer cannot be started. The store is emptied all the same, but
  // the owner gets no WM_CLOSE, so the running viewer stays open, and the user is told.
  EXPECT_EXIT(
      {
        setenv("PELLAVO_TEST_SHELL_FAIL", "start", 1);
        AnswerBoxes("yes");
        Run([&](HWND d) { SendMessageW(d, WM_COMMAND, MAKEWPARAM(2003, BN_CLICKED), 0); });
        const bool told = plat::LastTestMessageBox().text == Lang("Options.ResetAllRestartFail");
        settings.values.CacheCapMB = 999;
        settings.Save();
        std::exit(ownerMessages.empty() && told && !HasValue(L"CacheCapMB") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Container, JoinWorkersCountsTheWorkers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each case has its own process because JoinWorkers leaves the process in the closing state,
  // which must not reach the second case or other tests.
  EXPECT_EXIT(
      {
        LogCapture log;
        options::JoinWorkers();
        std::exit(log.Has("workers joined n=0") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // `ran` is a local that the workers hold by reference, so JoinWorkers must not return before all
  // three have finished. The number in the log line is left open here; ran == 3 is the proof.
  EXPECT_EXIT(
      {
        LogCapture log;
        std::atomic<int> ran{0};
        for (int i = 0; i < 3; ++i) options::StartWorker([&ran] { ++ran; });
        options::JoinWorkers();
        std::exit(ran == 3 && log.Has("workers joined n=") && options::WorkersClosing() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace optionstest
