#pragma once
// The real main window over the real engine and file list, headless: the base of the
// suites that drive the program's own window (link pellavo_viewer_app and pellavo_test_qt).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/message_pump.h"
#include "tests/support/png_read.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/window/app_window.h"
#include "viewer/window/opening/opening.h"

namespace testwin {

inline std::string JpegName(int i) {
  char b[32];
  std::snprintf(b, sizeof b, "img%02d.jpg", i);
  return b;
}

// A folder of n small JPEGs img01.jpg .. imgNN.jpg, each of its own width (40 + i).
inline std::string MakeJpegFolder(const char* hint, int n) {
  const std::string dir = testenv::MakeTempDir(hint);
  for (int i = 1; i <= n; ++i) enginetest::WriteFile(dir, JpegName(i), enginetest::MakeJpeg(40 + i, 30));
  return dir;
}

class ViewerWindowTest : public ::testing::Test {
 protected:
  // The window class is registered once per process: a suite that finds it registered
  // uses it, one that registers it gives it back so the next suite can register it again.
  static void SetUpTestSuite() {
    testenv::EnsureQtApp();
    ownsClass = window::RegisterMainWindowClass(nullptr);
  }

  static void TearDownTestSuite() {
    if (ownsClass) UnregisterClassW(L"PellavoStd", nullptr);
    ownsClass = false;
  }

  static inline bool ownsClass = false;

  // A shown window with its device, and an engine sized to it that is not started yet.
  void SetUp() override {
    // A wake posted to the previous test's window died with it; the flag that coalesces
    // wake-ups would otherwise keep this window from ever being woken.
    window::EngineWakeFlag().store(false);
    ctx = std::make_unique<app::AppContext>();
    ctx->settings.values.RecentFilesEnabled = false;
    // The one-time Ctrl-drag tip would come into captured frames 1.5 s after the first
    // picture; the tests of the tip turn it back on.
    ctx->settings.values.RegionTipDismissed = true;
    hwnd = window::CreateMainWindow(nullptr, ctx.get());
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(ctx->gfx.Init(hwnd));
    ShowWindow(hwnd, SW_SHOW);
    ctx->engine = std::make_unique<engine::Engine>(window::PostEngineWake, hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    ctx->engine->clientWidth = static_cast<std::uint32_t>(client.right);
    ctx->engine->clientHeight = static_cast<std::uint32_t>(client.bottom);
    ctx->engine->UpdateTargetSize(true, "size");
  }

  void StartEngine() { ctx->engine->Start(&ctx->fileList); }

  void TearDown() override {
    ctx->fileList.JoinThreads();
    if (ctx->engine) ctx->engine->Shutdown();
    if (IsWindow(hwnd)) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      DestroyWindow(hwnd);
    }
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The window's WM_DESTROY posted WM_QUIT, and taking it ends this thread's message loop:
    // sends from other threads are refused until GetMessageW runs again. One GetMessageW for a
    // posted WM_NULL opens it for the next test, as a fresh process would find it.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    GetMessageW(&msg, nullptr, 0, 0);
    ctx->engine.reset();
    ctx.reset();
  }

  // The entry at `index` is on screen with its listing in place.
  bool Shows(const std::wstring& path, int index) {
    return Pump([&] { return ctx->shownPath == path && ctx->nav.currentIndex == index && !ctx->opening.anchorWait; });
  }

  // Opens file `number` (1-based) of a MakeJpegFolder folder and waits until it is on screen
  // in its listing.
  void OpenAndSettle(const std::string& dir, int number) {
    const std::wstring path = enginetest::Wide(dir + "/" + JpegName(number));
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, number - 1));
  }

  // The window's next frame as the capture message writes it (link pellavo_test_png).
  testenv::PngImage CapturedFrame() {
    const std::string frame = plat::WideToUtf8(plat::AppDataDir()) + "/frame.png";
    std::remove(frame.c_str());
    SendMessageW(hwnd, window::kMsgCaptureFrame, 0, 0);
    Pump([&] { return !testenv::ReadPng(frame).IsNull(); });
    return testenv::ReadPng(frame);
  }

  // Sizes the window and waits until its client area is w x h.
  void Resize(int w, int h) {
    SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    Pump([&] {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      return rc.right == w && rc.bottom == h;
    });
  }

  std::unique_ptr<app::AppContext> ctx;
  HWND hwnd = nullptr;
};

// The window with its engine running and the program's test hooks on, for the suites whose
// commands reach pickers, dialogs and message boxes: the hooks answer them in place of a user.
class HookedViewerWindowTest : public ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    StartEngine();
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
  }
};

}  // namespace testwin
