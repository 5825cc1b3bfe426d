#pragma once
// The real main window in this process (the viewer-window fixture, engine not started) with the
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
#include "tests/support/viewer_window_test.h"
#include "tests/window/device/test_pictures.h"
#include "tests/window/hooks/test_doubles.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/window/app_window.h"

namespace hooktest {

using testwin::Pump;

class HookWindowTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    Reset();
    testwin::ViewerWindowTest::SetUp();
  }

  void TearDown() override {
    if (GetCapture() == hwnd) ReleaseCapture();
    testwin::ViewerWindowTest::TearDown();
  }

  // A shown picture of w x h decoded from a source of srcW x srcH, with its bitmap.
  void ShowPicture(uint32_t w, uint32_t h, uint32_t srcW, uint32_t srcH) {
    ctx->shown.shownImage = testpic::Solid(w, h, 10, 20, 30);
    ctx->shown.shownImage.srcWidth = srcW;
    ctx->shown.shownImage.srcHeight = srcH;
    ctx->shown.shownBitmap = render::UploadBitmap(ctx->gfx.context.get(), ctx->shown.shownImage);
    ctx->shown.shownDeviceGeneration = ctx->gfx.deviceGeneration;
    ASSERT_NE(ctx->shown.shownBitmap, nullptr);
  }

  LRESULT Timer(UINT_PTR id) { return SendMessageW(hwnd, WM_TIMER, id, 0); }
  LRESULT App(UINT msg, WPARAM w, LPARAM l) { return SendMessageW(hwnd, msg, w, l); }
};

}  // namespace hooktest
