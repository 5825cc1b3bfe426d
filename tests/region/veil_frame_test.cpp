// The region tool's frames in the program's own window, drawn with the clear and the picture
// held for the veil and laid with it band by band, against the same frames drawn whole and
// veiled after: a selection inside the picture, one at the window's edges, a zoomed view, a
// quarter turn, a transparent picture, and the veil alone before the drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gfx/device.h"
#include "platform/text/text.h"
#include "tests/support/file_helpers.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/region/region_state.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/notification.h"

using views::Notification;

using namespace region::search;

namespace {

using testwin::Pump;

struct Case {
  const char* name;
  const char* picture;  // ImageMagick arguments before the output name
  unsigned command;     // a view command before the drag, 0 for none
  bool drag;
  float from[2], to[2];  // the drag in shares of the client area
};

class VeilFrame : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    StartEngine();
    ctx->settings.values.RegionTipDismissed = true;
  }
  void TearDown() override {
    plat::gfx::Faults().noVeilHold = false;
    CancelSelection(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }
};

TEST_F(VeilFrame, FramesLaidBandByBandEqualFramesVeiledAfter) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_FAIL() << "install the Debian package imagemagick";
  const Case cases[] = {
      {"inside", "-size 800x600 gradient:red-blue", 0, true, {0.3f, 0.3f}, {0.7f, 0.65f}},
      {"edges", "-size 800x600 gradient:yellow-navy", 0, true, {0.0f, 0.0f}, {0.999f, 0.5f}},
      {"zoomed", "-size 800x600 gradient:red-blue", cmdid::kZoomIn, true, {0.2f, 0.25f}, {0.6f, 0.8f}},
      {"turned", "-size 900x500 gradient:green-white", cmdid::kRotateCw90, true, {0.35f, 0.2f}, {0.65f, 0.7f}},
      {"transparent", "-size 700x500 gradient:none-red", 0, true, {0.25f, 0.3f}, {0.75f, 0.7f}},
      {"armed", "-size 800x600 gradient:red-blue", 0, false, {}, {}},
  };
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const int w = rc.right, h = rc.bottom;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each picture alone in its folder: it is the first of its list.
    const std::string folder = testenv::MakeTempDir(c.name), file = folder + "/picture.png";
    ASSERT_EQ(std::system(("convert " + std::string(c.picture) + " " + file + " 2>/dev/null").c_str()), 0);
    const std::wstring path = testfiles::W(file);
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, 0));
    if (c.command) {
      // The view's change (and any animation of it) settles before the tool starts.
      commands::ExecuteCommand(*ctx, c.command);
      Pump([] { return false; }, std::chrono::milliseconds(400));
    }
    commands::ExecuteCommand(*ctx, cmdid::kRegionSearch);
    ASSERT_EQ(State(*ctx), RegionMode::Armed);
    if (c.drag) {
      const int x0 = static_cast<int>(c.from[0] * w), y0 = static_cast<int>(c.from[1] * h);
      const int x1 = static_cast<int>(c.to[0] * w), y1 = static_cast<int>(c.to[1] * h);
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
      SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((x0 + x1) / 2, (y0 + y1) / 2));
      SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, y1));
      SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
      ASSERT_EQ(State(*ctx), RegionMode::Adjust);
    }
    // The hint's fading would differ between the two frames.
    Notification::DismissTransient(hwnd);
    ctx->notification.toastText.clear();
    Pump([] { return false; }, std::chrono::milliseconds(100));
    testenv::PngImage frames[2];
    for (int banded = 0; banded < 2; ++banded) {
      plat::gfx::Faults().noVeilHold = banded == 0;
      const uint64_t before = ctx->gfx.context->VeiledDraws();
      frames[banded] = CapturedFrame();
      ASSERT_FALSE(frames[banded].IsNull());
      if (banded) EXPECT_GT(ctx->gfx.context->VeiledDraws(), before) << "the picture waited for the veil";
      else EXPECT_EQ(ctx->gfx.context->VeiledDraws(), before);
    }
    ASSERT_EQ(frames[0].width, frames[1].width);
    ASSERT_EQ(frames[0].height, frames[1].height);
    int worst = 0, differing = 0;
    for (int y = 0; y < frames[0].height; ++y)
      for (int x = 0; x < frames[0].width; ++x) {
        const std::uint32_t a = frames[0].Pixel(x, y), b = frames[1].Pixel(x, y);
        for (int shift = 0; shift < 32; shift += 8) {
          const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
          worst = std::max(worst, d);
          differing += d != 0;
        }
      }
    EXPECT_EQ(worst, 0) << differing << " channels differ";
    CancelSelection(*ctx);
  }
}

}  // namespace
