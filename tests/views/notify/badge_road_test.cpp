// The badges through the real road: putting the first or the last entry of a listed folder
// on screen shows its badge for 2 s; the badge's layout starts anew each time it appears.
#include <gtest/gtest.h>

#include "tests/commands/navigation/window_fixture.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/navigation.h"

using views::Notification;

namespace {

class BadgeRoad : public cmdtest::WindowTest {};

TEST_F(BadgeRoad, TheEndsOfTheListShowTheirBadges) {
  const std::string dir = cmdtest::MakeFolder("badge-road", 3);
  OpenAndSettle(dir, 2);
  Notification& n = ctx->notification;
  EXPECT_FALSE(n.firstBadgeShown);
  EXPECT_FALSE(n.lastBadgeShown);
  enginetest::LogCapture log;
  commands::NavigateBy(*ctx, +1);
  ASSERT_TRUE(Shows(enginetest::Wide(dir + "/img03.jpg"), 2));
  ASSERT_TRUE(cmdtest::Pump([&] { return n.lastBadgeShown; }));
  EXPECT_FALSE(n.firstBadgeShown);
  EXPECT_TRUE(log.Has("boundary-notice last idx=2 why=file")) << log.Text();
  // Leaving the entry takes the badge with it.
  commands::NavigateTo(*ctx, 0);
  EXPECT_FALSE(n.lastBadgeShown);
  ASSERT_TRUE(Shows(enginetest::Wide(dir + "/img01.jpg"), 0));
  ASSERT_TRUE(cmdtest::Pump([&] { return n.firstBadgeShown; }));
  SendMessageW(hwnd, WM_TIMER, 110, 0);
  EXPECT_FALSE(n.firstBadgeShown);
}

}  // namespace
