#pragma once
// The browser over the real main window with a playlist store of its own: q0.jpg .. q4.jpg in
// a folder, the playlist "trip" of q0 .. q3 and one missing file, the viewer playing it or
// showing the folder, the browser open without its tree; menus answered inside their loop.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "platform/window/messages.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/foundation/sqlite_store.h"
#include "viewer/views/popup_menu.h"
#include "viewer/window/app_window.h"

namespace pltest {

using enginetest::Wide;
using testwin::Pump;

inline bool MenuHas(HMENU m, UINT id) { return GetMenuState(m, id, MF_BYCOMMAND) != 0xFFFFFFFFu; }
inline bool MenuGrayed(HMENU m, UINT id) { return MenuHas(m, id) && (GetMenuState(m, id, MF_BYCOMMAND) & MF_GRAYED); }
inline bool MenuChecked(HMENU m, UINT id) { return MenuHas(m, id) && (GetMenuState(m, id, MF_BYCOMMAND) & MF_CHECKED); }
inline HMENU MenuSub(HMENU m, UINT id) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_SUBMENU;
  return GetMenuItemInfoW(m, id, FALSE, &info) ? info.hSubMenu : nullptr;
}
inline std::wstring MenuText(HMENU m, UINT id) {
  wchar_t b[512] = {};
  GetMenuStringW(m, id, b, 512, MF_BYCOMMAND);
  return b;
}
// The ids in menu order, 0 for a separator.
inline std::vector<UINT> MenuIds(HMENU m) {
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_FTYPE;
    GetMenuItemInfoW(m, static_cast<UINT>(i), TRUE, &info);
    ids.push_back((info.fType & MFT_SEPARATOR) ? 0 : info.wID);
  }
  return ids;
}

// Runs SQL on the store's file beside the store's own connection (triggers that refuse writes).
inline void StoreSql(const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(plat::WideToUtf8(foundation::DbPath(L"playlist.db")).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

inline void FailEveryWrite(bool on) {
  static const char* kTables[] = {"playlists", "items"};
  static const char* kOps[] = {"INSERT", "UPDATE", "DELETE"};
  std::string sql;
  for (const char* t : kTables)
    for (const char* op : kOps) {
      const std::string name = std::string("refuse_") + op + "_" + t;
      sql += on ? "CREATE TRIGGER IF NOT EXISTS " + name + " BEFORE " + op + " ON " + t +
                      " BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                : "DROP TRIGGER IF EXISTS " + name + ";";
    }
  StoreSql(sql.c_str());
}

class PlaylistBrowser : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::HookedViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    views::CreateResources(L"/tmp/pellavo");
    FailEveryWrite(false);
    for (const foundation::playlistdb::Playlist& p : foundation::playlistdb::LoadAll())
      foundation::playlistdb::Delete(p.name);
    dir = testenv::MakeTempDir("browser-playlist");
    for (int i = 0; i < 5; ++i) enginetest::WriteFile(dir, Name(i), enginetest::MakeJpeg(40 + i, 30));
    ASSERT_EQ(foundation::playlistdb::Create(L"trip"), L"trip");
    std::vector<std::wstring> items;
    for (int i = 0; i < 4; ++i) items.push_back(Path(i));
    items.push_back(Wide(dir + "/gone.jpg"));
    ASSERT_EQ(foundation::playlistdb::AddItems(L"trip", items), 5);
    ctx->settings.values.BrowserTreeVisible = false;
    ctx->settings.values.BrowserThumbSize = 128;
  }

  void TearDown() override {
    plat::SetMenuShownHook(nullptr);
    unsetenv("PELLAVO_TEST_MSGBOX_ANSWER");
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    FailEveryWrite(false);
    views::DeleteFont();
    testwin::HookedViewerWindowTest::TearDown();
  }

  static std::string Name(int i) { return "q" + std::to_string(i) + ".jpg"; }
  std::wstring Path(int i) const { return Wide(dir + "/" + Name(i)); }

  // The viewer plays "trip" from its first item, as the viewer's Playlists menu does, and the
  // browser opens on it.
  void PlayTripAndBrowse() {
    ctx->dispatch.playlistToOpen = L"trip";
    window::PlaySelectedPlaylist(*ctx, 0);
    ASSERT_TRUE(Shows(Path(0), 0));
    OpenBrowser();
    ASSERT_TRUE(ctx->browser.playlistView);
  }

  // The viewer shows q0 in its folder and the browser opens on the folder.
  void ShowFolderAndBrowse(int index = 0) {
    window::OpenFile(*ctx, Path(index), window::OpenIntent::User);
    ASSERT_TRUE(Shows(Path(index), index));
    ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == 5; }));
    OpenBrowser();
    ASSERT_TRUE(Pump([&] { return ctx->browser.folderTilesToken == 0; }));
  }

  void OpenBrowser() {
    browser::BrowserWindow::Open(*ctx);
    ASSERT_NE(ctx->browser.frameWnd, nullptr);
    // Five tiles a row: every tile of the folder and of "trip" on the first row or two.
    ASSERT_GE(Layout().columns, 5);
  }

  std::vector<std::wstring> Items(const std::wstring& name = L"trip") {
    for (const foundation::playlistdb::Playlist& p : foundation::playlistdb::LoadAll())
      if (p.name == name) return p.items;
    return {};
  }

  browser::TileLayout Layout() {
    browser::TileLayout l;
    browser::BrowserWindow::ComputeTileLayout(l, *ctx);
    return l;
  }

  // The centre of position t's square, in view pixels.
  POINT Centre(int t) {
    const browser::TileLayout l = Layout();
    return POINT{static_cast<LONG>(l.leftX + (t % l.columns) * (l.cell + l.gap) + l.cell / 2),
                 static_cast<LONG>(64 + (t / l.columns) * l.rowPitch - ctx->browser.scrollY + l.cell / 2)};
  }

  void Mouse(UINT msg, POINT p, WPARAM keys = 0) {
    SendMessageW(ctx->browser.viewWnd, msg, keys, MAKELPARAM(p.x, p.y));
  }

  void Command(int id) { SendMessageW(ctx->browser.frameWnd, WM_COMMAND, static_cast<WPARAM>(id), 0); }
  void Key(int vk) { SendMessageW(ctx->browser.frameWnd, WM_APP + 22, 6, vk); }
  std::wstring Toast() { return ctx->browser.toast.toastText; }

  // Right click at view point p with the menu inspected and answered inside its loop.
  int RightClick(POINT p, std::function<void(HMENU)> inspect, UINT choose = 0) {
    int shown = 0;
    plat::SetMenuShownHook([&](HMENU menu, POINT) {
      ++shown;
      if (inspect) inspect(menu);
      plat::ChooseTrackedMenuItem(choose);
    });
    Mouse(WM_RBUTTONUP, p);
    plat::SetMenuShownHook(nullptr);
    return shown;
  }

  std::string dir;
};

}  // namespace pltest
