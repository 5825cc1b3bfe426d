// The UI-mode switch while explorer mode cannot create its frame: the switch fails, says so,
// stores nothing and queues no guide; the list's way into a slideshow does nothing outside it.
#include <gtest/gtest.h>

#include "core/base/regsettings.h"
#include "tests/window_commands/window_shape_fixture.h"
#include "viewer/region/region_tools.h"

namespace {

class UiMode : public shapetest::ShapeTest {};

TEST_F(UiMode, FailedSwitchToExplorerLeavesTheModeAndStoresNothing) {
  regionsearch::ZoomStack().resize(2);
  enginetest::LogCapture log;
  EXPECT_FALSE(commands::ToggleUiMode(*ctx));
  EXPECT_FALSE(ctx->framed);
  DWORD stored = 7;
  EXPECT_FALSE(regsettings::ReadDword(L"UiMode", stored));
  EXPECT_TRUE(log.Has("toggle to=explorer FAILED ms="));
  EXPECT_FALSE(log.Has("guide queued"));
  EXPECT_FALSE(ctx->windowShape.modeGuideQueued);
  // The region zoom history does not survive the switch attempt.
  EXPECT_TRUE(log.Has("zoom clear depth=2 why=uimode-toggle"));
  EXPECT_TRUE(regionsearch::ZoomStack().empty());
}

TEST_F(UiMode, SlideshowFromListNeedsTheExplorerList) {
  OpenPicture(400, 300);
  commands::EnterSlideshowFromList(*ctx);
  EXPECT_FALSE(ctx->fullscreen);
}

}  // namespace
