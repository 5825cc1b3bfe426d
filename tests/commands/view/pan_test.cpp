// Arrow-key panning: the range the zoom allows, the steps, the edges and where the keys
// fall through.
#include <gtest/gtest.h>

#include "platform/window/vkeys.h"
#include "tests/commands/view/view_fixture.h"
#include "viewer/app/app_context.h"

namespace {

using testwin::Pump;
using viewtest::ViewTest;

class Pan : public ViewTest {
 protected:
  // A picture drawn larger than the window both ways.
  void Magnify() {
    SetUpscale(true);
    ctx->viewport.SetZoom(3.0f);
    ctx->viewport.SetPan(0, 0);
  }
  float Step() const { return static_cast<float>(ctx->dpi) * 60.0f / 96.0f; }
};

TEST_F(Pan, LimitsFollowTheZoomAndOnlyTheSingleView) {
  commands::PanRange range;
  EXPECT_FALSE(commands::ArrowPanLimits(*ctx, range));  // nothing shown
  ShowPicture("pan-limits");
  SetUpscale(false);
  ctx->viewport.SetZoom(1.0f);
  ASSERT_TRUE(commands::ArrowPanLimits(*ctx, range));
  EXPECT_FALSE(range.canPanX || range.canPanY);  // a small picture fits
  Magnify();
  ctx->settings.values.AlignTopWhenTaller = false;
  ASSERT_TRUE(commands::ArrowPanLimits(*ctx, range));
  EXPECT_TRUE(range.canPanX && range.canPanY);
  EXPECT_GT(range.maxX, 0.0f);
  EXPECT_FLOAT_EQ(range.minX, -range.maxX);
  EXPECT_FLOAT_EQ(range.minY, -range.maxY);
  // The viewport's copy of the top alignment follows the setting: the range is then below 0.
  ctx->settings.values.AlignTopWhenTaller = true;
  ASSERT_TRUE(commands::ArrowPanLimits(*ctx, range));
  EXPECT_TRUE(ctx->viewport.alignTop);
  EXPECT_FLOAT_EQ(range.maxY, 0.0f);
  EXPECT_LT(range.minY, 0.0f);
  ctx->settings.values.AlignTopWhenTaller = false;
  bool* modes[] = {&ctx->gridView.active, &ctx->webtoonView.active, &ctx->dualView.active, &ctx->quadView.active,
                   &ctx->slideshow.running};
  for (bool* mode : modes) {
    *mode = true;
    EXPECT_FALSE(commands::ArrowPanLimits(*ctx, range));
    EXPECT_FALSE(commands::ArrowPan(*ctx, VK_UP, true));
    *mode = false;
  }
}

TEST_F(Pan, ArrowsStepToTheEdgesAndStopThere) {
  ShowPicture("pan-edges");
  Magnify();
  commands::PanRange range;
  ASSERT_TRUE(commands::ArrowPanLimits(*ctx, range));
  ASSERT_GT(range.maxX, 3 * Step());  // room for several steps
  enginetest::LogCapture log;
  EXPECT_FALSE(commands::ArrowPan(*ctx, VK_LEFT, false));  // ArrowKeyScroll off, not forced
  EXPECT_TRUE(commands::ArrowPan(*ctx, VK_LEFT, true));
  EXPECT_FLOAT_EQ(ctx->viewport.panX, Step());
  EXPECT_FLOAT_EQ(ctx->viewport.panY, 0.0f);
  ctx->settings.values.ArrowKeyScroll = 1;
  EXPECT_TRUE(commands::ArrowPan(*ctx, VK_RIGHT, false));
  EXPECT_FLOAT_EQ(ctx->viewport.panX, 0.0f);
  EXPECT_TRUE(commands::ArrowPan(*ctx, VK_UP, false));
  EXPECT_FLOAT_EQ(ctx->viewport.panY, Step());
  EXPECT_TRUE(commands::ArrowPan(*ctx, VK_DOWN, false));
  EXPECT_FLOAT_EQ(ctx->viewport.panY, 0.0f);

  // Held at each edge: the pan stops on the limit, every key is used up, and the edge line
  // is written once however often the key repeats.
  struct Edge {
    UINT vk;
    const float* value;
    float limit;
  } edges[] = {{VK_LEFT, &ctx->viewport.panX, range.maxX},
               {VK_RIGHT, &ctx->viewport.panX, range.minX},
               {VK_UP, &ctx->viewport.panY, range.maxY},
               {VK_DOWN, &ctx->viewport.panY, range.minY}};
  for (const Edge& e : edges) {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(commands::ArrowPan(*ctx, e.vk, false)) << e.vk;
    EXPECT_FLOAT_EQ(*e.value, e.limit) << e.vk;
    EXPECT_GE(*e.value, std::min(range.minX, range.minY));
  }
  EXPECT_EQ(log.Count("arrow-pan edge vk="), 1u);
  char line[96];
  std::snprintf(line, sizeof line, "arrow-pan vk=37 force=1 pan=(%.0f,0) x[%.0f,%.0f]", static_cast<double>(Step()),
                static_cast<double>(range.minX), static_cast<double>(range.maxX));
  EXPECT_TRUE(log.Has(line)) << line;
}

TEST_F(Pan, KeysFallThroughOrAreUsedUpWhenThePictureFits) {
  ShowPicture("pan-fits");
  SetUpscale(false);
  ctx->viewport.SetZoom(1.0f);
  enginetest::LogCapture log;
  // Left and Right go on to navigation; Up and Down have nothing else to do.
  EXPECT_FALSE(commands::ArrowPan(*ctx, VK_LEFT, true));
  EXPECT_FALSE(commands::ArrowPan(*ctx, VK_RIGHT, true));
  EXPECT_TRUE(commands::ArrowPan(*ctx, VK_UP, true));
  EXPECT_TRUE(commands::ArrowPan(*ctx, VK_DOWN, true));
  EXPECT_FLOAT_EQ(ctx->viewport.panY, 0.0f);
  EXPECT_TRUE(log.Has("arrow-pan noop vk=38 (y not pannable)"));
  EXPECT_TRUE(log.Has("arrow-pan noop vk=40 (y not pannable)"));
}

TEST_F(Pan, ArrowKeysPanThroughTheWindowWhenArrowScrollIsOn) {
  ShowPicture("pan-window", 3, 2);
  Magnify();
  ctx->settings.values.ArrowKeyScroll = 1;
  PostMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 1);
  ASSERT_TRUE(Pump([&] { return ctx->viewport.panY != 0.0f; }));
  EXPECT_FLOAT_EQ(ctx->viewport.panY, -Step());
  PostMessageW(hwnd, WM_KEYDOWN, VK_RIGHT, 1);
  ASSERT_TRUE(Pump([&] { return ctx->viewport.panX != 0.0f; }));
  EXPECT_FLOAT_EQ(ctx->viewport.panX, -Step());
  EXPECT_EQ(ctx->nav.currentIndex, 1);  // panned, not navigated
}

}  // namespace
