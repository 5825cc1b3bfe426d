// Hand-over records of a second start, relocalisation of the owned windows and the playlist
// start, driven through the real main window's messages and read back from the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/viewer_window_test.h"
#include "platform/window/menu.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/window/app_window.h"

using app::AppContext;

using namespace std::chrono_literals;

namespace {

using Services = testwin::ViewerWindowTest;

// The buffer and the byte count are kept apart, so a record can claim a length that does not fit
// its text. The units must outlive the hand-over, which only points at them.
struct Record {
  DWORD dwData = 1;
  std::vector<char16_t> units;
  DWORD bytes = 0;
};

// A path of `chars` characters with its NUL, `bytes` long in the record.
Record PathRecord(size_t chars, DWORD bytes, bool nul = true) {
  Record r;
  r.units.assign(chars + 1, u'a');
  r.units[0] = u'/';
  // With chars = 0 this is the same unit as the slash above, which it overwrites, so the empty
  // case holds no path at all.
  r.units[chars] = nul ? u'\0' : u'b';
  // The buffer gets at least one unit more than the claimed bytes cover, so reading the claimed
  // length stays inside it. For 5 characters and 12 bytes that is 7 units: the record ends at unit
  // 5, and unit 6 is a NUL beyond it. Without its own NUL the record still has to be refused,
  // although a zero follows.
  r.units.resize(std::max<size_t>(r.units.size(), bytes / 2 + 1), u'\0');
  r.bytes = bytes;
  return r;
}

// Calls the handler directly, with the same window in both window arguments, and returns its
// verdict: 1 for accepted, 0 for refused. The structure points into r, so r has to live through
// the call.
LRESULT Hand(AppContext* ctx, HWND hwnd, Record& r) {
  COPYDATASTRUCT cds{};
  cds.dwData = r.dwData;
  cds.cbData = r.bytes;
  cds.lpData = r.units.data();
  return window::HandleCopyData(ctx, hwnd, hwnd, &cds);
}

// These are globals because a window procedure is a plain function that cannot capture a test's
// locals. The test clears both before it sends the message.
int g_relocalized = 0;
std::vector<HWND> g_relocalizedWindows;
LRESULT OwnedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == window::kMsgRelocalize) {
    ++g_relocalized;
    g_relocalizedWindows.push_back(hwnd);
    return 0;
  }
  // Creation messages have to reach the default procedure, or CreateWindowExW would return null
  // for these windows.
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

TEST_F(Services, AHandOverIsAcceptedOnlyWithItsExactShapeAndOpensLater) {
  struct Case {
    const char* what;
    Record record;
    LRESULT result;
  };
  std::vector<Case> cases;
  // 32767 characters and the NUL are 32768 units, or 65536 bytes. The next case is one character
  // longer and is refused, so the two together pin the limit.
  cases.push_back({"65536 bytes with the NUL", PathRecord(32767, 65536), 1});
  cases.push_back({"65538 bytes", PathRecord(32768, 65538), 0});
  // Five characters and the NUL take 12 bytes; 11 would cut the last UTF-16 unit in half.
  cases.push_back({"odd byte count", PathRecord(5, 11), 0});
  cases.push_back({"no NUL at the end", PathRecord(5, 12, false), 0});
  cases.push_back({"empty", PathRecord(0, 0), 0});
  Record wrongKind = PathRecord(5, 12);
  wrongKind.dwData = 2;
  cases.push_back({"another record kind", wrongKind, 0});
  enginetest::LogCapture log;
  for (Case& c : cases) EXPECT_EQ(Hand(ctx.get(), hwnd, c.record), c.result) << c.what;
  Record nullData = PathRecord(5, 12);
  // Kind and length are those of a good record, so the null pointer alone is the reason for the
  // refusal.
  COPYDATASTRUCT cds{1, 12, nullptr};
  EXPECT_EQ(window::HandleCopyData(ctx.get(), hwnd, hwnd, &cds), 0);
  EXPECT_EQ(window::HandleCopyData(nullptr, hwnd, hwnd, &cds), 0);
  // Only the accepted record is logged; its path is not opened inside the call.
  const std::string text = log.Text();
  // The first count shows that a single record was logged in all, the second that it was the
  // 32767-character one; len leaves out the NUL.
  EXPECT_EQ(log.Count("copydata recv forwarded-open"), 1u) << text;
  EXPECT_EQ(log.Count("copydata recv forwarded-open len=32767"), 1u) << text;
  EXPECT_EQ(text.find("[shell] forwarded-open"), std::string::npos) << text;
}

TEST_F(Services, RelocalisationReachesEveryOtherOwnedWindowOfTheThread) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OwnedProc;
  wc.lpszClassName = L"PellavoServicesOwned";
  RegisterClassExW(&wc);
  // For a WS_POPUP window the parent argument names the owner, which is how this window and the
  // next come to belong to the main window. The third passes null and stays unowned.
  const HWND owned1 = CreateWindowExW(0, wc.lpszClassName, L"a", WS_POPUP, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
  const HWND owned2 = CreateWindowExW(0, wc.lpszClassName, L"b", WS_POPUP, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
  const HWND loose = CreateWindowExW(0, wc.lpszClassName, L"c", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owned1 && owned2 && loose);
  EXPECT_EQ(GetWindow(owned1, GW_OWNER), hwnd);
  EXPECT_EQ(GetWindow(loose, GW_OWNER), nullptr);
  g_relocalized = 0;
  g_relocalizedWindows.clear();
  SendMessageW(hwnd, window::kMsgRelocalize, 0, 0);
  testwin::Pump([] { return g_relocalized >= 2; }, 2000ms);
  // The condition is never met, so this goes on pumping for a while after the second notice. A
  // repeated notice, or one to the unowned window, then still gets counted below.
  testwin::Pump([] { return false; }, 50ms);
  // Two notices in all, with both owned windows among the receivers, mean one for each and none
  // for the loose window.
  EXPECT_EQ(g_relocalized, 2);
  EXPECT_NE(std::find(g_relocalizedWindows.begin(), g_relocalizedWindows.end(), owned1), g_relocalizedWindows.end());
  EXPECT_NE(std::find(g_relocalizedWindows.begin(), g_relocalizedWindows.end(), owned2), g_relocalizedWindows.end());
  DestroyWindow(owned1);
  DestroyWindow(owned2);
  DestroyWindow(loose);
  // A window class can be unregistered only once its windows are gone, hence after the three calls
  // above.
  UnregisterClassW(wc.lpszClassName, nullptr);
}

TEST_F(Services, APlaylistStartClampsItsIndexAndAMissingOneIsOnlyLogged) {
  StartEngine();
  const std::string dir = testwin::MakeJpegFolder("playlist-start", 3);
  const std::wstring name = foundation::playlistdb::Create(L"Three pictures");
  ASSERT_FALSE(name.empty());
  std::vector<std::wstring> items;
  for (int i = 1; i <= 3; ++i) items.push_back(enginetest::Wide(dir + "/" + testwin::JpegName(i)));
  ASSERT_EQ(foundation::playlistdb::AddItems(name, items), 3);
  enginetest::LogCapture log;
  // The message carries no name; the handler takes it from this field, so it is set before each
  // send.
  ctx->dispatch.playlistToOpen = L"No such list";
  SendMessageW(hwnd, window::kMsgPlayPlaylist, 0, 0);
  ctx->dispatch.playlistToOpen = name;
  // The wanted index travels in wParam. With three items the highest index is 2, so 99 becomes 2
  // and the third picture opens.
  SendMessageW(hwnd, window::kMsgPlayPlaylist, 99, 0);
  EXPECT_TRUE(Shows(items[2], 2));
  EXPECT_EQ(ctx->nav.playlistName, name);
  const std::string text = log.Text();
  EXPECT_EQ(log.Count("play ignored (missing/empty) No such list"), 1u) << text;
  EXPECT_EQ(log.Count("play start idx=2 Three pictures"), 1u) << text;
  foundation::playlistdb::Delete(name);
}

TEST_F(Services, APopupMenuLoopIsReportedAsMenuModeAndDefersFolderChanges) {
  GUITHREADINFO before;
  ASSERT_TRUE(GetGUIThreadInfo(0, &before));
  EXPECT_EQ(before.flags, 0u);
  GUITHREADINFO wrong;
  // A size that is not the structure's own has to make the call fail.
  wrong.cbSize = 3;
  EXPECT_FALSE(GetGUIThreadInfo(0, &wrong));
  ctx->settings.values.WatchFolder = true;
  StartEngine();
  DWORD inside = 0;
  enginetest::LogCapture log;
  // The hook runs while TrackPopupMenu is still inside its loop, the one moment at which the menu
  // flags can be seen.
  plat::SetMenuShownHook([&](HMENU, POINT) {
    GUITHREADINFO gti;
    if (GetGUIThreadInfo(GetCurrentThreadId(), &gti)) inside = gti.flags;
    ctx->deferred.folderChangeGeneration = ctx->engine->openGeneration.load();
    window::ApplyPendingFolderChanges(*ctx, hwnd);
    // Picking an item ends the menu loop; the test has no user to do it.
    plat::ChooseTrackedMenuItem(0);
  });
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 7, L"Item");
  // No owner: the window's own menu-loop count stays out of it.
  TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr);
  // The hook holds references to this test's locals, so it must not outlast them.
  plat::SetMenuShownHook(nullptr);
  DestroyMenu(menu);
  EXPECT_EQ(inside, GUI_INMENUMODE | GUI_POPUPMENUMODE);
  GUITHREADINFO after;
  ASSERT_TRUE(GetGUIThreadInfo(0, &after));
  EXPECT_EQ(after.flags, 0u);
  EXPECT_EQ(log.Count("defer (menu open)"), 1u) << log.Text();
}
