// What hangs on the shown picture is closed when the viewer leaves it: every open that leaves
// its source and the load-error page cancel the region selection, settle the region zoom
// animation, empty the zoom history and dismiss the text layer and the colour picker. The
// region tool is the real one, its size editor left open so that its cancel shows in the log
// where it closes the editor first, and its zoom animation's settle in its log line; the text
// layer and the colour picker are the real ones too, bound to the shown picture, and their
// dismissals show in their own log lines among the tool's.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/region/picker_state.h"
#include "viewer/region/region_state.h"
#include "viewer/region/text_layer.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/opening/opening.h"

namespace {

using enginetest::Wide;
using testwin::Pump;

// The steps in the order of the log: the selection's cancel, which closes the open size editor
// with "cancel" before anything else, the zoom's settle, the layer's and the picker's dismissal.
std::vector<std::string> Sequence(LogCapture& log) {
  std::vector<std::string> out;
  std::istringstream lines(log.Text());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("size-edit close field=w why=cancel result=drop") != std::string::npos)
      out.push_back("CancelSelection");
    else if (line.find("zoom settle depth=") != std::string::npos)
      out.push_back("SettleZoom");
    else if (line.find("[textocr] layer dismiss") != std::string::npos)
      out.push_back("DismissLayer");
    else if (line.find("[picker] dismiss") != std::string::npos)
      out.push_back("Dismiss");
  }
  return out;
}

}  // namespace


namespace {

class LeavingThePicture : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    region::search::ZoomStack().clear();
    region::search::ZoomAnimationRunning(*ctx) = false;
  }
  void TearDown() override {
    region::search::Region().edit.field = -1;
    region::search::Region().mode = region::search::RegionMode::Idle;
    region::search::ZoomStack().clear();
    region::search::ZoomAnimationRunning(*ctx) = false;
    region::ocr::DismissLayer(*ctx);
    region::colorpicker::Dismiss(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }
  // A selection being adjusted, a running zoom animation and a zoom history of `depth` steps.
  void ArmTools(int depth) {
    region::search::Region().mode = region::search::RegionMode::Adjust;
    region::search::Region().edit.field = 0;
    region::search::ZoomAnimationRunning(*ctx) = true;
    region::search::ZoomStack().assign(static_cast<size_t>(depth), region::search::ZoomStackEntry{});
    ArmLayer();
  }
  // The text layer and the colour picker on the shown picture.
  void ArmLayer() {
    region::ocr::TextLayer& L = region::ocr::Layer();
    L.active = true;
    L.listIndex = region::ocr::CurrentIndexNow(*ctx);
    L.path = region::ocr::CurrentPathNow(*ctx);
    L.pendingId = 7;
    region::colorpicker::PickerState& p = region::colorpicker::State();
    p.active = true;
    p.imageIndex = L.listIndex;
    p.imagePath = L.path;
  }
  const std::vector<std::string> kAllClosed = {"CancelSelection", "SettleZoom", "DismissLayer", "Dismiss"};
};

TEST_F(LeavingThePicture, EveryOpenThatLeavesItsSourceClosesTheTools) {
  const std::string dir = testwin::MakeJpegFolder("leave-open", 3);
  const std::wstring first = Wide(dir + "/" + testwin::JpegName(1));
  StartEngine();
  struct Case {
    const char* why;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {"open-file", [&] { window::OpenFile(*ctx, first, window::OpenIntent::User); }},
      {"open-folder", [&] { window::OpenFolder(*ctx, Wide(dir), filelist::Recurse::Off, window::OpenIntent::User); }},
      {"open-explicit",
       [&] { window::StartExplicitCore(*ctx, {first}, {0}, first, L"", filelist::ExplicitKind::PathList, false); }},
  };
  for (const Case& c : cases) {
    ArmTools(2);
    LogCapture log;
    c.open();
    EXPECT_EQ(Sequence(log), kAllClosed) << c.why;
    EXPECT_TRUE(region::search::ZoomStack().empty()) << c.why;
    EXPECT_FALSE(region::search::ZoomAnimationRunning(*ctx)) << c.why;
    EXPECT_TRUE(log.Has(std::string("zoom clear depth=2 why=") + c.why)) << c.why;
    ASSERT_TRUE(Pump([&] { return !ctx->fileList.IsEnumerating() && !ctx->opening.anchorWait; })) << c.why;
  }
  // Nothing running: the selection and the animation are left alone, the layers still go.
  ArmLayer();
  {
    LogCapture log;
    window::OpenFile(*ctx, first, window::OpenIntent::User);
    EXPECT_EQ(Sequence(log), (std::vector<std::string>{"DismissLayer", "Dismiss"}));
  }
  EXPECT_FALSE(region::colorpicker::State().active);
  ASSERT_TRUE(Pump([&] { return !ctx->fileList.IsEnumerating() && !ctx->opening.anchorWait; }));
  // The same list opened again keeps what hangs on its picture.
  ArmTools(1);
  {
    LogCapture log;
    window::StartExplicitCore(*ctx, {first}, {0}, first, L"", filelist::ExplicitKind::PathList, true);
    EXPECT_TRUE(Sequence(log).empty());
  }
  EXPECT_TRUE(region::colorpicker::State().active);
  EXPECT_TRUE(region::ocr::Layer().active);
  EXPECT_EQ(region::search::State(*ctx), region::search::RegionMode::Adjust);
  EXPECT_EQ(region::search::ZoomStack().size(), 1u);
  ASSERT_TRUE(Pump([&] { return !ctx->fileList.IsEnumerating() && !ctx->opening.anchorWait; }));
}

// The shown picture vanished from its list: the viewer lands on a neighbour, or on nothing
// when the list emptied, and a zoom history recorded on the lost picture goes either way.
TEST_F(LeavingThePicture, LosingTheShownPictureFromItsListClosesTheTools) {
  const std::string dir = testwin::MakeJpegFolder("leave-lost", 2);
  StartEngine();
  window::OpenFolder(*ctx, Wide(dir), filelist::Recurse::Off, window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return !ctx->fileList.IsEnumerating() && !ctx->opening.anchorWait; }));
  ArmTools(2);
  LogCapture log;
  EXPECT_TRUE(window::HandleReenumKeepLost(*ctx, 1, 0));
  EXPECT_EQ(Sequence(log), kAllClosed);
  EXPECT_TRUE(region::search::ZoomStack().empty());
  EXPECT_TRUE(log.Has("zoom clear depth=2 why=reenum-keep-lost"));
}

TEST_F(LeavingThePicture, TheLoadErrorPageClosesTheTools) {
  ArmTools(3);
  LogCapture log;
  window::ShowLoadErrorPage(ctx.get(), hwnd, L"/nowhere/broken.jpg", "decode");
  EXPECT_EQ(Sequence(log), kAllClosed);
  EXPECT_TRUE(region::search::ZoomStack().empty());
  EXPECT_TRUE(log.Has("zoom clear depth=3 why=load-error"));
  EXPECT_EQ(ctx->opening.errorPagePath, L"/nowhere/broken.jpg");
}

}  // namespace
