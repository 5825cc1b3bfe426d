/*
 * Gives each test a real explorer frame in a known state and clears up behind it. The suite loads
 * its texts once from a temporary copy of en.ini, then every test starts with a fresh pane state
 * and no stored chrome values. Size needs a frame window, so a test calls AttachAs first and Size
 * after it. The same values are cleared again at the end, so that what one test stores does not
 * reach the next.
 */
#pragma once
// The explorer chrome's tests share this fixture: a real frame over the main window with the
// English texts loaded and the chrome's stored settings cleared.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/window/toolbar.h"
#include "platform/window/window.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/lang.h"

namespace chrometest {

// Opens the key without creating it. A missing key or value simply means there is nothing to
// clear.
inline void ClearExplorerValue(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

// A chrome setting that is stored but not listed here would carry over from one test to the next.
inline const wchar_t* const kChromeValues[] = {L"ColorTheme", L"MenuBarUah", L"ToolbarLabels", L"WindowX", L"WindowY",
                                        L"WindowW", L"WindowH", L"WindowMaximized"};

// Lists the buttons from left to right, with 0 for a separator and hidden ones left out: 10, a
// hidden 11, a separator and 12 give 10, 0, 12.
inline std::vector<int> VisibleCommands(HWND tb) {
  std::vector<int> out;
  const int n = static_cast<int>(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    TBBUTTON b{};
    SendMessageW(tb, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
    if (!(b.fsState & TBSTATE_HIDDEN)) out.push_back((b.fsStyle & BTNS_SEP) ? 0 : b.idCommand);
  }
  return out;
}

class ChromeTest : public testwin::ViewerWindowTest {
 protected:
  // The English texts, as the program shows them: the slot widths are measured on them.
  static void SetUpTestSuite() {
    ViewerWindowTest::SetUpTestSuite();
    namespace fs = std::filesystem;
    const std::string folder = testenv::MakeTempDir("chrome-lang");
    fs::copy_file(fs::path(PELLAVO_SOURCE_DIR) / "resources/Language/en.ini", fs::path(folder) / "en.ini",
                  fs::copy_options::overwrite_existing);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      plat::RegSetString(key, L"Language", L"en");
      RegCloseKey(key);
    }
    foundation::ResetForTesting(plat::Utf8ToWide(folder));
    foundation::Initialize();
  }

  static void TearDownTestSuite() {
    foundation::ResetForTesting(L"");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"Language");
      RegCloseKey(key);
    }
    ViewerWindowTest::TearDownTestSuite();
  }

  void SetUp() override {
    ViewerWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    explorer::Pane() = explorer::PaneState{};
    for (const wchar_t* name : kChromeValues) ClearExplorerValue(name);
  }

  void TearDown() override {
    // ctx may be null when the set-up failed. The viewer is detached before the frame is
    // destroyed.
    if (ctx && ctx->attach.framed) explorer::Detach(*ctx, -1);
    HWND frame = explorer::Frame().frameWindow;
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    for (const wchar_t* name : kChromeValues) ClearExplorerValue(name);
    ViewerWindowTest::TearDown();
  }

  // The frame at a client width and height, laid out.
  void Size(int width, int height) {
    HWND frame = explorer::Frame().frameWindow;
    ASSERT_TRUE(frame);
    RECT outer{}, inner{};
    GetWindowRect(frame, &outer);
    GetClientRect(frame, &inner);
    // Borders, caption and menu take the difference between the outer and client sizes. With 1616
    // outside and 1600 inside, dx is 16 and a client width of 450 asks for 466.
    const int dx = (outer.right - outer.left) - inner.right, dy = (outer.bottom - outer.top) - inner.bottom;
    SetWindowPos(frame, nullptr, 0, 0, width + dx, height + dy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    // Lets messages run until the client has the new width, for two seconds at most, before the
    // layout reads it.
    testwin::Pump(
        [&] {
          RECT r{};
          GetClientRect(frame, &r);
          return r.right == width;
        },
        std::chrono::seconds(2));
    explorer::Layout(*ctx);
  }

  bool AttachAs(views::UiState state) { return explorer::Attach(*ctx, 1, true, state); }
};

}  // namespace chrometest
