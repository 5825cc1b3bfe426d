// The playlist manager's items view under real keys: Tab brings the focus in with no row
// focused, and the first Down selects the first entry, as the list layer's navigation says.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/x11_window/x11_window_fixture.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/foundation/sqlite_store.h"
#include "viewer/output/playlist_manager.h"

namespace {

std::vector<int> Selected(HWND view) {
  std::vector<int> rows;
  for (int i = -1; (i = static_cast<int>(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
    rows.push_back(i);
  return rows;
}

class PlaylistKeys : public x11win::X11ViewerWindowTest {
 protected:
  void SetUp() override {
    X11ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    foundation::playlistdb::CloseForTesting();
    std::remove(plat::WideToUtf8(foundation::DbPath(L"playlist.db")).c_str());
    const std::string dir = testenv::MakeTempDir("x11plist");
    std::vector<std::wstring> items;
    for (const char* name : {"1.png", "2.png", "3.png"}) {
      std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
      ASSERT_TRUE(f);
      std::fputs("x", f);
      std::fclose(f);
      items.push_back(plat::Utf8ToWide(dir + "/" + name));
    }
    ASSERT_EQ(foundation::playlistdb::Create(L"Trip"), L"Trip");
    ASSERT_EQ(foundation::playlistdb::AddItems(L"Trip", items), 3);
    ctx->settings.values.PlaylistMgrX = ctx->settings.values.PlaylistMgrY = -1;
    ctx->settings.values.PlaylistMgrW = ctx->settings.values.PlaylistMgrH = -1;
  }
  void TearDown() override {
    if (HWND m = Manager(); m && IsWindow(m)) DestroyWindow(m);
    X11ViewerWindowTest::TearDown();
    foundation::playlistdb::CloseForTesting();
  }
  static HWND Manager() { return static_cast<HWND>(output::playlistmgr::WindowHandle()); }
  static HWND Items() { return GetDlgItem(Manager(), output::playlistmgr::kItemsViewId); }
  static HWND Lists() { return GetDlgItem(Manager(), output::playlistmgr::kListsViewId); }
};

TEST_F(PlaylistKeys, TabThenDownSelectsTheFirstEntry) {
  output::playlistmgr::Open(*ctx);
  ASSERT_TRUE(Manager());
  ASSERT_TRUE(testwin::Pump([] { return SendMessageW(Items(), LVM_GETITEMCOUNT, 0, 0) == 3; }));
  Settle(std::chrono::milliseconds(500));
  ASSERT_TRUE(Selected(Items()).empty());
  // Tab from the playlists to the items view, as a person moves through the window.
  for (int i = 0; i < 12 && GetFocus() != Items(); ++i) Keys("Tab");
  ASSERT_EQ(GetFocus(), Items());
  Keys("Down");
  EXPECT_EQ(Selected(Items()), std::vector<int>{0});
  EXPECT_EQ(SendMessageW(Items(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 0);
  // The next Down is the widget's own again: the second entry.
  Keys("Down");
  EXPECT_EQ(Selected(Items()), std::vector<int>{1});
}

}  // namespace
