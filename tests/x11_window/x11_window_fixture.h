#pragma once
// The real main window of this process on an X server of its own with a window manager: the
// toolkit is started there before any window exists, and the tests press keys and click with
// xdotool, so what reaches the controls is what X11 delivers for a person's input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/base/regsettings.h"
#include "platform/window/dialog.h"
#include "platform/window/list_view.h"
#include "platform/window/window.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/message_pump.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/options_apply.h"
#include "viewer/options/options_templates.h"

namespace x11win {

// The page the options dialog shows: its one visible child dialog.
inline HWND ShownPage(HWND dialog) {
  for (HWND c = FindWindowExW(dialog, nullptr, L"#32770", nullptr); c; c = FindWindowExW(dialog, c, L"#32770", nullptr))
    if (IsWindowVisible(c)) return c;
  return nullptr;
}

// The text of a list view's cell.
inline std::wstring Cell(HWND list, int row, int column) {
  wchar_t cell[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = cell;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return cell;
}

class X11ViewerWindowTest : public testwin::HookedViewerWindowTest {
 protected:
  // One server for the process: the toolkit keeps the display it started on.
  static void SetUpTestSuite() {
    static testapp::X11Desktop* desktop = nullptr;
    if (!desktop) {
      desktop = new testapp::X11Desktop;  // ends its server when the process exits
      const ::testing::AssertionResult started = desktop->Start(1280, 900);
      if (!started) {
        startFailure = started.message();
      } else {
        setenv("DISPLAY", desktop->Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
      }
      Desk() = desktop;
    }
    testwin::HookedViewerWindowTest::SetUpTestSuite();
  }

  void SetUp() override {
    ASSERT_TRUE(startFailure.empty()) << startFailure;
    testwin::HookedViewerWindowTest::SetUp();
  }

  static testapp::X11Desktop*& Desk() {
    static testapp::X11Desktop* desktop = nullptr;
    return desktop;
  }

  // Runs the xdotool commands while the window takes what they send (a person's keys arrive
  // while the program runs, not all at once after them), then lets it settle.
  static void Xdotool(const std::string& commands) {
    std::atomic<bool> done{false};
    std::thread run([&] {
      Desk()->Run("xdotool " + commands);
      done = true;
    });
    testwin::Pump([&] { return done.load(); }, std::chrono::seconds(30));
    run.join();
    Settle();
  }
  // Delivers the window's messages for a moment: X11 events come in on their own time.
  static void Settle(std::chrono::milliseconds forMs = std::chrono::milliseconds(300)) {
    const auto end = std::chrono::steady_clock::now() + forMs;
    testwin::Pump([&] { return std::chrono::steady_clock::now() >= end; }, forMs + std::chrono::seconds(1));
  }
  // A left click in the middle of the control (or at `dx`, `dy` from its top left).
  static void Click(HWND control, int dx = -1, int dy = -1) {
    RECT r{};
    GetWindowRect(control, &r);
    const int x = dx >= 0 ? r.left + dx : (r.left + r.right) / 2;
    const int y = dy >= 0 ? r.top + dy : (r.top + r.bottom) / 2;
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 click 1");
  }
  // The window manager activates the process's visible window, as a click on it would: the
  // keys that follow go there.
  static void Activate() {
    const unsigned long window = Desk()->WindowOf(getpid(), std::chrono::seconds(5));
    if (window) Xdotool("windowactivate --sync " + std::to_string(window) + " windowfocus --sync " + std::to_string(window));
  }
  // Keys as X11 key symbols ("Return", "ctrl+a", "Tab Down").
  static void Keys(const std::string& keys) { Xdotool("key --delay 40 " + keys); }
  static void Type(const std::string& text) { Xdotool("type --delay 30 '" + text + "'"); }

  // Opens the options dialog on the page `pageId` as the last page seen, and runs `use` with
  // the dialog and that page once both are on screen, then ends the dialog if `use` left it
  // open. False when the dialog never came up.
  bool OnOptionsPage(const wchar_t* pageId, const std::function<void(HWND dialog, HWND page)>& use) {
    regsettings::WriteString(L"OptionsLastPageId", pageId);
    bool ran = false;
    plat::SetDialogShownHook([&](HWND dialog) {
      if (ran || !GetDlgItem(dialog, options::kPageList)) return;
      ran = true;
      Settle(std::chrono::milliseconds(500));
      // A failed check inside `use` returns early: the dialog is ended here all the same.
      if (HWND page = ShownPage(dialog)) use(dialog, page);
      if (IsWindow(dialog)) EndDialog(dialog, IDCANCEL);
    });
    commands::ShowOptions(*ctx);
    plat::SetDialogShownHook(nullptr);
    return ran;
  }

  static inline std::string startFailure;
};

}  // namespace x11win
