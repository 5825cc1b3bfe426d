#pragma once
// The real main window over a generated JPEG folder, with one picture on screen, for the
// zoom, fit, rotation and pan commands.
#include <cstdio>
#include <string>

#include "tests/support/viewer_window_test.h"
#include "viewer/commands/view_commands.h"
#include "viewer/foundation/lang.h"

namespace viewtest {

using testwin::Pump;

inline std::wstring Img(const std::string& dir, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "/img%02d.jpg", number);
  return enginetest::Wide(dir + name);
}

class ViewTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    StartEngine();
  }

  // Opens picture `number` (1-based) of a fresh folder and waits until it is on screen.
  void ShowPicture(const char* hint, int count = 3, int number = 1) {
    dir = testwin::MakeJpegFolder(hint, count);
    OpenAndSettle(dir, number);
  }

  // Small pictures enlarged to the window (or not), in the setting and the viewport's copy.
  void SetUpscale(bool on) {
    ctx->settings.values.FitUpscaleSmall = on;
    ctx->viewport.upscaleSmall = on;
    ctx->viewport.Invalidate();
  }

  // The zoom factor that draws the shown picture at `percent`.
  float ZoomForPercent(float percent) {
    ctx->viewport.SetZoom(1.0f);
    const float fit = commands::CurrentDisplayScale(*ctx);
    EXPECT_GT(fit, 0.0f);
    return percent / 100.0f / fit;
  }

  void ClearToast() {
    ctx->notification.toastText.clear();
    ctx->notification.toastDuration = 0;
  }

  void ExpectToast(const std::wstring& text, unsigned duration, views::Notification::Category category) {
    EXPECT_EQ(ctx->notification.toastText, text);
    EXPECT_EQ(ctx->notification.toastDuration, duration);
    EXPECT_EQ(ctx->notification.toastCategory, category);
  }

  std::string dir;
};

}  // namespace viewtest
