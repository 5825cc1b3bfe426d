// The real program on a desktop with a window manager, driven through the pointer as a person
// drives it: maximise and restore through the title bar, and caption clicks and drags.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "tests/app/viewer_process.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/test_env.h"

using namespace std::chrono_literals;

namespace {

constexpr int kScreenW = 1280, kScreenH = 800;
const testapp::WindowBox kScreen{0, 0, kScreenW, kScreenH};
const testapp::WindowBox kPlaced{100, 100, 600, 400};
// The title bar at 96 DPI: its middle line, the maximise button's centre from the right edge,
// and a spot of the caption (on the program's name).
constexpr int kBarY = 19, kMaxButtonFromRight = 56, kCaptionX = 66;

class UnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop_.Start(kScreenW, kScreenH));
    testapp::ViewerProcess started = testapp::StartViewer({}, testenv::MakeTempDir("data"), {}, desktop_.Display());
    viewer_ = started;
    started.pid = -1;  // the member owns the process now
    ASSERT_TRUE(viewer_.WaitForLog("window shown (after first present)", 20s)) << viewer_.PerfLog();
    window_ = desktop_.WindowOf(viewer_.pid, 10s);
    ASSERT_NE(window_, 0u) << "no visible window of the program on " << desktop_.Display();
    Xdotool("windowsize " + Id() + " 600 400 windowmove " + Id() + " 100 100");
    ASSERT_TRUE(WaitForBox(kPlaced, 5s)) << desktop_.Box(window_);
  }
  void TearDown() override {
    viewer_.Terminate(SIGTERM);
    viewer_.Wait(10s);
  }

  std::string Id() const { return std::to_string(window_); }
  void Xdotool(const std::string& commands) const { desktop_.Run("xdotool " + commands); }
  bool WaitForBox(const testapp::WindowBox& box, std::chrono::milliseconds limit) const {
    return testapp::X11Desktop::WaitFor([&] { return desktop_.Box(window_) == box; }, limit);
  }
  bool MovesWithin(const testapp::WindowBox& from, std::chrono::milliseconds limit) const {
    return testapp::X11Desktop::WaitFor([&] { return !(desktop_.Box(window_) == from); }, limit);
  }
  // Moves the pointer onto the window at (x, y) and runs the rest of the xdotool commands at once.
  void At(int x, int y, const std::string& then) const {
    Xdotool("mousemove --window " + Id() + " " + std::to_string(x) + " " + std::to_string(y) + " " + then);
  }

  testapp::X11Desktop desktop_;
  testapp::ViewerProcess viewer_;
  unsigned long window_ = 0;
};

struct ToggleCase {
  const char* name;
  bool captionDoubleClick;  // else the maximise (then restore) button
};

void PrintTo(const ToggleCase& c, std::ostream* out) { *out << c.name; }

class MaximiseToggle : public UnderWindowManager, public ::testing::WithParamInterface<ToggleCase> {
 protected:
  void Toggle() const {
    if (GetParam().captionDoubleClick) {
      At(kCaptionX, kBarY, "click --repeat 2 --delay 80 1");
    } else {
      At(desktop_.Box(window_).width - kMaxButtonFromRight, kBarY, "click 1");
    }
  }
};

TEST_P(MaximiseToggle, FillsTheScreenAndReturnsToItsPlaceAndSize) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Toggle();
    ASSERT_TRUE(testapp::X11Desktop::WaitFor(
        [&] { return desktop_.Maximized(window_) && desktop_.Box(window_) == kScreen; }, 5s))
        << desktop_.Box(window_) << " maximised=" << desktop_.Maximized(window_) << "\n" << viewer_.PerfLog();
    // The program leaves the maximised window to the window manager: it stays maximised.
    EXPECT_FALSE(testapp::X11Desktop::WaitFor([&] { return !desktop_.Maximized(window_); }, 1500ms))
        << desktop_.Box(window_);
    Toggle();
    ASSERT_TRUE(testapp::X11Desktop::WaitFor(
        [&] { return !desktop_.Maximized(window_) && desktop_.Box(window_) == kPlaced; }, 5s))
        << desktop_.Box(window_) << " maximised=" << desktop_.Maximized(window_) << "\n" << viewer_.PerfLog();
  }
}

INSTANTIATE_TEST_SUITE_P(TitleBar, MaximiseToggle,
                         ::testing::Values(ToggleCase{"MaximiseButton", false}, ToggleCase{"CaptionDoubleClick", true}),
                         [](const ::testing::TestParamInfo<ToggleCase>& info) { return info.param.name; });

TEST_F(UnderWindowManager, QuickClickOnTheCaptionLeavesTheWindowWhereItIs) {
  // Spots of the caption at the window's width: the name, the free band, near the bar's foot.
  const struct {
    int x, y;
  } spots[] = {{kCaptionX, kBarY}, {150, 8}, {170, 32}};
  for (const auto& spot : spots) {
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(::testing::Message() << "spot " << spot.x << "," << spot.y << " run " << run);
      At(spot.x, spot.y, "click 1 mousemove_relative 150 120");
      EXPECT_FALSE(MovesWithin(kPlaced, 1500ms)) << desktop_.Box(window_);
      Xdotool("mousemove_relative -- 90 -70");
      EXPECT_FALSE(MovesWithin(kPlaced, 500ms)) << desktop_.Box(window_);
      ASSERT_TRUE(WaitForBox(kPlaced, 1s)) << desktop_.Box(window_);
    }
  }
}

TEST_F(UnderWindowManager, DragOnTheCaptionMovesTheWindowUntilTheRelease) {
  At(kCaptionX, kBarY, "mousedown 1");
  for (int step = 0; step < 8; ++step) Xdotool("sleep 0.1 mousemove_relative 15 10");
  Xdotool("sleep 0.2 mouseup 1");
  ASSERT_TRUE(MovesWithin(kPlaced, 3s)) << desktop_.Box(window_);
  const testapp::WindowBox moved = desktop_.Box(window_);
  EXPECT_GT(moved.x, kPlaced.x);
  EXPECT_GT(moved.y, kPlaced.y);
  EXPECT_EQ(moved.width, kPlaced.width);
  Xdotool("mousemove_relative 120 90");
  EXPECT_FALSE(MovesWithin(moved, 1500ms)) << desktop_.Box(window_);
}

TEST_F(UnderWindowManager, ReleaseRightAfterTheDragStartsEndsTheMove) {
  // The release follows the move past the drag distance at once, while the move is starting.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const testapp::WindowBox before = desktop_.Box(window_);
    At(kCaptionX, kBarY, "mousedown 1 mousemove_relative 40 30 mouseup 1");
    std::this_thread::sleep_for(300ms);  // a move, if one runs, has taken the drag's motion
    const testapp::WindowBox after = desktop_.Box(window_);
    Xdotool("mousemove_relative 150 120");
    EXPECT_FALSE(MovesWithin(after, 1500ms)) << before << " -> " << after << " -> " << desktop_.Box(window_);
    Xdotool("windowmove " + Id() + " 100 100");
    ASSERT_TRUE(WaitForBox(kPlaced, 5s)) << desktop_.Box(window_);
  }
}

}  // namespace

// Explorer mode is remembered for the next start: a test that enters it keeps its settings
// in a store of its own, so the tests after it start in the viewer as theirs expect.
class UnderWindowManagerOwnSettings : public UnderWindowManager {
 protected:
  void SetUp() override {
    config_.emplace("XDG_CONFIG_HOME", testenv::MakeTempDir("wm-config"));
    UnderWindowManager::SetUp();
  }
  void TearDown() override {
    UnderWindowManager::TearDown();
    config_.reset();
  }
  std::optional<testenv::ScopedEnv> config_;
};

// The explorer-mode guide that the first Ctrl+M shows is a modal dialog over the frame; the
// window manager activates the frame as it maps it, and the frame hands the activation to the
// guide, so the Return typed next closes it through its default button.
TEST_F(UnderWindowManagerOwnSettings, ReturnClosesTheExplorerModeGuide) {
  Xdotool("windowactivate --sync " + Id() + " key ctrl+m");
  ASSERT_TRUE(viewer_.WaitForLog("guide shown mode=explorer", 20s)) << viewer_.PerfLog();
  std::this_thread::sleep_for(500ms);
  Xdotool("key Return");
  EXPECT_TRUE(viewer_.WaitForLog("guide closed dontshow=1", 10s)) << viewer_.PerfLog();
}
