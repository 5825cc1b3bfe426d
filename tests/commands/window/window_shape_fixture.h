#pragma once
// The real main window over the real engine, for the window-shape commands: a picture of a
// chosen size opened and on screen, the window placed at a known rectangle, the monitor read.
#include <string>

#include "platform/sys/monitors.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/window_commands.h"
#include "viewer/window/opening/opening.h"

namespace shapetest {

using testwin::Pump;

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ShapeTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    commands::AutoFitState(*ctx) = commands::AutoFitMemory{};
    StartEngine();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info));
    monitor = info.rcMonitor;
    work = info.rcWork;
  }

  // Moves the window to (x, y, w, h) and checks it got there.
  void Place(int x, int y, int w, int h) {
    ShowWindow(hwnd, SW_RESTORE);
    SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    Pump([] { return false; }, std::chrono::milliseconds(10));
    ASSERT_TRUE(SameRect(Rect(), RECT{x, y, x + w, y + h}));
  }

  RECT Rect() {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
  }
  int Width() { return Rect().right - Rect().left; }
  int Height() { return Rect().bottom - Rect().top; }

  // A w x h JPEG of its own folder, opened and on screen.
  std::wstring OpenPicture(int w, int h, const char* name = "pic.jpg") {
    const std::string dir = testenv::MakeTempDir("shape");
    const std::wstring path = enginetest::Wide(enginetest::WriteFile(dir, name, enginetest::MakeJpeg(w, h)));
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    EXPECT_TRUE(
        Pump([&] { return ctx->shownPath == path && !ctx->opening.stage1Shown && ctx->shown.shownImage.IsValid(); }));
    return path;
  }

  RECT monitor{};
  RECT work{};
};

}  // namespace shapetest
