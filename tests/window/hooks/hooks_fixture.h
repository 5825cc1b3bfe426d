#pragma once
// The real main window in this process, with an engine that is not started and the
// recording stand-ins of test_doubles.cpp in place of the subsystems it calls.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/window/window.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/window/device/test_pictures.h"
#include "tests/window/hooks/test_doubles.h"
#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"
#include "viewer/window/gpu_upload.h"
#include "viewer/window/mw/mw_ids.h"

namespace hooktest {

using testwin::Pump;

class HookWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testenv::EnsureQtApp();
    static bool registered = false;
    if (!registered) registered = appwindow::RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(registered);
  }

  void SetUp() override {
    Reset();
    ctx = std::make_unique<AppContext>();
    ctx->settings.values.RecentFilesEnabled = false;
    hwnd = appwindow::CreateMainWindow(nullptr, ctx.get());
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(ctx->gfx.Init(hwnd));
    ShowWindow(hwnd, SW_SHOW);
    ctx->engine = std::make_unique<vrellcore::Engine>(appwindow::PostEngineWake, hwnd);
  }

  void TearDown() override {
    if (GetCapture() == hwnd) ReleaseCapture();
    if (IsWindow(hwnd)) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      DestroyWindow(hwnd);
    }
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ctx->engine.reset();
    ctx.reset();
  }

  // A shown picture of w x h decoded from a source of srcW x srcH, with its bitmap.
  void ShowPicture(uint32_t w, uint32_t h, uint32_t srcW, uint32_t srcH) {
    ctx->shown.shownImage = testpic::Solid(w, h, 10, 20, 30);
    ctx->shown.shownImage.srcWidth = srcW;
    ctx->shown.shownImage.srcHeight = srcH;
    ctx->shown.shownBitmap = UploadBitmap(ctx->gfx.context.get(), ctx->shown.shownImage);
    ctx->shown.shownDeviceGeneration = ctx->gfx.deviceGeneration;
    ASSERT_NE(ctx->shown.shownBitmap, nullptr);
  }

  LRESULT Timer(UINT_PTR id) { return SendMessageW(hwnd, WM_TIMER, id, 0); }
  LRESULT App(UINT msg, WPARAM w, LPARAM l) { return SendMessageW(hwnd, msg, w, l); }

  std::unique_ptr<AppContext> ctx;
  HWND hwnd = nullptr;
};

}  // namespace hooktest
