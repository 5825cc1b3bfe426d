#pragma once
// The real main window over the real engine and file list, headless, for the command tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/window/window.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/app_context.h"
#include "viewer/window/app_window.h"
#include "viewer/window/opening/opening.h"

namespace cmdtest {

inline bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  MSG msg{};
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// A folder of n small JPEGs img01.jpg .. imgNN.jpg, each of its own width (40 + i).
inline std::string MakeFolder(const char* hint, int n) {
  const std::string dir = testenv::MakeTempDir(hint);
  for (int i = 1; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "img%02d.jpg", i);
    enginetest::WriteFile(dir, name, enginetest::MakeJpeg(40 + i, 30));
  }
  return dir;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testenv::EnsureQtApp();
    static bool registered = appwindow::RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(registered);
  }

  void SetUp() override {
    ctx = std::make_unique<AppContext>();
    ctx->settings.values.RecentFilesEnabled = false;
    hwnd = appwindow::CreateMainWindow(nullptr, ctx.get());
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(ctx->gfx.Init(hwnd));
    ShowWindow(hwnd, SW_SHOW);
    ctx->engine = std::make_unique<vrellcore::Engine>(appwindow::PostEngineWake, hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    ctx->engine->clientWidth = static_cast<std::uint32_t>(client.right);
    ctx->engine->clientHeight = static_cast<std::uint32_t>(client.bottom);
    ctx->engine->UpdateTargetSize(true, "size");
    ctx->engine->Start(&ctx->fileList);
  }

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
    ctx->engine.reset();
    ctx.reset();
  }

  // Opens file `index` (1-based) of the folder and waits until it is on screen in its listing.
  void OpenAndSettle(const std::string& dir, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "/img%02d.jpg", number);
    const std::wstring path = enginetest::Wide(dir + name);
    appwindow::OpenFile(*ctx, path, appwindow::OpenIntent::User);
    ASSERT_TRUE(Shows(path, number - 1));
  }

  bool Shows(const std::wstring& path, int index) {
    return Pump([&] { return ctx->shownPath == path && ctx->currentIndex == index && !ctx->anchorWait; });
  }

  std::unique_ptr<AppContext> ctx;
  HWND hwnd = nullptr;
};

}  // namespace cmdtest
