// Navigation through the real window over a generated folder: steps, the list's ends, going
// to an index, jumps by ten, the shuffled order, a folder not yet listed, and what the view
// keeps across a step.
#include <gtest/gtest.h>

#include <set>

#include "tests/commands/navigation/window_fixture.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/path_utils.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_tools.h"

using foundation::Lang;
using views::Notification;

namespace {

using enginetest::Wide;

// The number is the one in the file name, which counts from 1, so image n sits at list index n -
// 1. The format pads to two digits: 3 gives "/img03.jpg", which also keeps name order and number
// order the same.
std::wstring Img(const std::string& dir, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "/img%02d.jpg", number);
  return Wide(dir + name);
}

class Navigation : public cmdtest::WindowTest {};

TEST_F(Navigation, StepsGoToAndTheEndsOfTheList) {
  const std::string dir = cmdtest::MakeFolder("nav-steps", 8);
  // Opens img03.jpg, which is index 2; the step forward then has to give index 3 and the step back
  // index 2 again.
  OpenAndSettle(dir, 3);
  commands::NavigateBy(*ctx, +1);
  // Read straight after the call: the index must already have moved when NavigateBy returns,
  // before the picture is checked.
  EXPECT_EQ(ctx->nav.currentIndex, 3);
  ASSERT_TRUE(Shows(Img(dir, 4), 3));
  commands::NavigateBy(*ctx, -1);
  ASSERT_TRUE(Shows(Img(dir, 3), 2));

  commands::NavigateTo(*ctx, 50);  // clamped to the last entry
  ASSERT_TRUE(Shows(Img(dir, 8), 7));
  // The capture starts after the last real navigation, so a "navigate seq=" line found in it can
  // only come from one of the three calls below.
  enginetest::LogCapture log;
  commands::NavigateBy(*ctx, +1);  // the last entry: the list stops
  commands::NavigateTo(*ctx, 7);   // the current entry: nothing happens
  commands::NavigateTo(*ctx, -1);  // ignored
  // The condition never becomes true, so only the time limit ends this wait. It gives a navigation
  // that was wrongly queued the time to reach the log.
  cmdtest::Pump([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(ctx->nav.currentIndex, 7);
  EXPECT_EQ(log.Text().find("navigate seq="), std::string::npos) << log.Text();

  commands::NavigateTo(*ctx, 0);
  ASSERT_TRUE(Shows(Img(dir, 1), 0));
  // A step back from the first entry stays at 0 and does not wrap round to index 7.
  commands::NavigateBy(*ctx, -1);
  EXPECT_EQ(ctx->nav.currentIndex, 0);
}

TEST_F(Navigation, ALoneShellTempCopySaysItCannotBeBrowsed) {
  // The state is set by hand instead of opening a folder: the refusal needs an explicit list whose
  // single path lies under a shell temp root.
  ctx->fileList.isExplicit = true;
  ctx->fileList.paths = {commands::ShellTempRoots().back() + L"/{dev}/photo.jpg"};
  ctx->nav.currentIndex = 0;
  EXPECT_TRUE(commands::RefuseBrowseFromTempCopy(*ctx, +1));
  EXPECT_EQ(ctx->notification.toastText, Lang("Cmd.TempCopyNoBrowse"));
  EXPECT_EQ(ctx->notification.toastDuration, 2500u);
  EXPECT_EQ(ctx->notification.toastCategory, Notification::Transient);
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  // The listed photo was never created on disk, so the list and index are emptied again before the
  // fixture is torn down.
  ctx->fileList.paths.clear();
  ctx->fileList.isExplicit = false;
  ctx->nav.currentIndex = -1;
}

TEST_F(Navigation, FourPageViewStepsByFour) {
  const std::string dir = cmdtest::MakeFolder("nav-quad", 8);
  OpenAndSettle(dir, 1);
  // With the flag set a step is four entries: 0 goes to 4, then 4 + 4 = 8 is past the end and
  // becomes 7. Back from 7 gives 3, so the steps count from the current entry and not from
  // multiples of four.
  ctx->quadView.active = true;
  commands::NavigateBy(*ctx, +1);
  ASSERT_TRUE(Shows(Img(dir, 5), 4));
  commands::NavigateBy(*ctx, +1);  // fewer than four left: the last entry
  ASSERT_TRUE(Shows(Img(dir, 8), 7));
  commands::NavigateBy(*ctx, -1);
  ASSERT_TRUE(Shows(Img(dir, 4), 3));
  ctx->quadView.active = false;
}

TEST_F(Navigation, JumpsByTenClampToTheList) {
  const std::string dir = cmdtest::MakeFolder("nav-jump", 8);
  // Starts at index 3. Forward gives 13, cut to 7; a second jump stays at 7; back gives -3, cut to
  // 0. A list shorter than ten entries therefore reaches both limits.
  OpenAndSettle(dir, 4);
  commands::JumpByTen(*ctx, +1);
  ASSERT_TRUE(Shows(Img(dir, 8), 7));
  commands::JumpByTen(*ctx, +1);
  EXPECT_EQ(ctx->nav.currentIndex, 7);
  commands::JumpByTen(*ctx, -1);
  ASSERT_TRUE(Shows(Img(dir, 1), 0));
}

TEST_F(Navigation, RandomOrderVisitsEveryEntryThenStartsAnew) {
  const std::string dir = cmdtest::MakeFolder("nav-random", 5);
  OpenAndSettle(dir, 2);
  enginetest::LogCapture log;
  commands::NavigateRandom(*ctx, -1);  // the first place of a new order: nothing before it
  EXPECT_NE(log.Text().find("random-prev at-start cursor=0 (count=5)"), std::string::npos);
  EXPECT_EQ(ctx->nav.currentIndex, 1);

  // Seeded with index 1, the entry already shown, because the order begins with the current entry.
  // Four steps must then add the other four indices, and a repeat would leave the set smaller than
  // five.
  std::set<int> seen{1};
  for (int i = 0; i < 4; ++i) {
    commands::NavigateRandom(*ctx, +1);
    seen.insert(ctx->nav.currentIndex);
    ASSERT_TRUE(Shows(ctx->fileList.PathAt(static_cast<std::uint64_t>(ctx->nav.currentIndex)), ctx->nav.currentIndex));
  }
  EXPECT_EQ(seen.size(), 5u);  // each entry once
  EXPECT_EQ(ctx->notification.toastDuration, 1200u);
  EXPECT_NE(ctx->notification.toastText.find(L"/5]"), std::wstring::npos);

  // The order is used up: a new one begins with the current entry and goes to its second.
  const int last = ctx->nav.currentIndex;
  commands::NavigateRandom(*ctx, +1);
  // A reference, not a copy, so it reads the live order. Its cursor and places are checked before
  // the step back below moves the cursor again.
  const filelist::RandomOrder& shuffle = ctx->nav.randomOrder;
  EXPECT_EQ(shuffle.cursor, 1);
  EXPECT_EQ(shuffle.order[0], last);
  EXPECT_EQ(ctx->nav.currentIndex, shuffle.order[1]);
  // Back goes to where the new order started.
  commands::NavigateRandom(*ctx, -1);
  EXPECT_EQ(ctx->nav.currentIndex, last);
}

TEST_F(Navigation, AStepBeforeTheFolderIsListedIsIgnored) {
  // Two paths are present, yet both calls must be refused: the enumerating flag and the open in
  // flight mark the list as unfinished. The index stays at -1, and each refusal leaves its own log
  // line.
  ctx->fileList.paths = {L"/x/a.jpg", L"/x/b.jpg"};
  ctx->fileList.enumerating = true;
  ctx->nav.openInFlight = true;
  enginetest::LogCapture log;
  commands::NavigateBy(*ctx, +1);
  commands::NavigateTo(*ctx, 1);
  EXPECT_EQ(ctx->nav.currentIndex, -1);
  EXPECT_NE(log.Text().find("navigate-by ignored dir=1 (list not yet published)"), std::string::npos);
  EXPECT_NE(log.Text().find("navigate-to ignored idx=1 (list not yet published)"), std::string::npos);
  ctx->fileList.enumerating = false;
  ctx->fileList.paths.clear();
  ctx->nav.openInFlight = false;
}

TEST_F(Navigation, ViewKeptOrResetByTheSettings) {
  // One row for each combination of the two settings, with the zoom, rotation and horizontal flip
  // expected after the reset.
  struct Case {
    bool keepZoom, keepTransform;
    float zoom;
    int rotation;
    bool flipH;
  } cases[] = {
      {false, false, 1.0f, 0, false},
      {true, false, 2.0f, 0, false},
      {false, true, 1.0f, 90, true},
      {true, true, 2.0f, 90, true},
  };
  enginetest::LogCapture log;
  for (const auto& c : cases) {
    // A region zoom never outlives its picture, whatever is kept.
    region::search::ZoomStack().assign(2, region::search::ZoomStackEntry{});
    // The call returns a reference to the flag, so the test can set it here and see below that the
    // reset cleared it.
    region::search::ZoomAnimationRunning(*ctx) = true;
    ctx->settings.values.KeepZoom = c.keepZoom;
    ctx->settings.values.KeepTransform = c.keepTransform;
    // Every row starts from the same altered view, since the reset in the row before may have
    // cleared parts of it.
    ctx->viewport.SetZoom(2.0f);
    ctx->viewport.SetPan(30, -20);
    ctx->viewport.SetRotation(90);
    ctx->viewport.SetFlips(true, false);
    commands::ResetViewForNavigation(*ctx);
    EXPECT_FLOAT_EQ(ctx->viewport.zoom, c.zoom) << c.keepZoom << c.keepTransform;
    // The pan follows KeepZoom, not KeepTransform: the offset is kept or dropped together with the
    // zoom.
    EXPECT_FLOAT_EQ(ctx->viewport.panX, c.keepZoom ? 30.0f : 0.0f);
    EXPECT_EQ(ctx->viewport.rotation, c.rotation);
    EXPECT_EQ(ctx->viewport.flipH, c.flipH);
    EXPECT_TRUE(region::search::ZoomStack().empty());
    EXPECT_FALSE(region::search::ZoomAnimationRunning(*ctx));
  }
  // The capture spans the whole loop. Each of the four rows puts two entries on the stack, so the
  // line with depth=2 must appear once per row.
  EXPECT_EQ(log.Count("zoom clear depth=2 why=navigate"), 4u);
}

}  // namespace
