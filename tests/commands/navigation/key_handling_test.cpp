// Keys posted to the real window over a generated folder: the fixed navigation keys, held-key
// pacing (repeats dropped while the next picture decodes, a fresh press always goes), keys that
// ran a command count as handled, and unbound keys fall through.
#include <gtest/gtest.h>

#include "core/base/perf_log.h"
#include "platform/window/vkeys.h"
#include "tests/commands/navigation/window_fixture.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/key_handling.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_state.h"
#include "viewer/region/region_tools.h"

using foundation::Lang;

namespace {

using enginetest::Wide;

std::wstring Img(const std::string& dir, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "/img%02d.jpg", number);
  return Wide(dir + name);
}

constexpr LPARAM kRepeat = LPARAM(1) << 30;

class KeyHandling : public cmdtest::WindowTest {
 protected:
  void Key(UINT vk, LPARAM flags = 0) {
    PostMessageW(hwnd, WM_KEYDOWN, vk, 1 | flags);
    cmdtest::Pump([] { return false; }, std::chrono::milliseconds(5));
  }
};

TEST_F(KeyHandling, FixedKeysNavigateThroughTheWindow) {
  const std::string dir = cmdtest::MakeFolder("keys-nav", 6);
  OpenAndSettle(dir, 2);
  Key(VK_RIGHT);
  ASSERT_TRUE(Shows(Img(dir, 3), 2));
  Key(VK_SPACE);
  ASSERT_TRUE(Shows(Img(dir, 4), 3));
  Key(VK_LEFT);
  ASSERT_TRUE(Shows(Img(dir, 3), 2));
  Key(VK_END);
  ASSERT_TRUE(Shows(Img(dir, 6), 5));
  Key(VK_HOME);
  ASSERT_TRUE(Shows(Img(dir, 1), 0));
}

TEST_F(KeyHandling, RepeatsWhileTheNextPictureDecodesAreDroppedNotQueued) {
  const std::string dir = cmdtest::MakeFolder("keys-held", 8);
  OpenAndSettle(dir, 1);
  enginetest::LogCapture log;
  // The press steps at once; the repeats that follow before entry 2 is on screen are dropped.
  ctx->input.keyRepeat = false;
  EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_RIGHT, 0));
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  ctx->input.keyRepeat = true;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_RIGHT, 0));
  ctx->input.keyRepeat = false;
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  ASSERT_TRUE(Shows(Img(dir, 2), 1));
  // A fresh press while the picture is not shown yet still goes.
  EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_RIGHT, 0));
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_RIGHT, 0));
  EXPECT_EQ(ctx->nav.currentIndex, 3);
  ASSERT_TRUE(Shows(Img(dir, 4), 3));

  // A repeat arriving right after the picture came up waits for the dwell.
  ctx->input.keyRepeat = true;
  ctx->opening.lastShowChangeMs = perf::NowMs();
  EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_RIGHT, 0));
  ctx->input.keyRepeat = false;
  EXPECT_EQ(ctx->nav.currentIndex, 3);
  // The log is read once, at the end.
  EXPECT_EQ(log.Count("show-every absorb (ui=1 shown=0)"), 5u);
  EXPECT_TRUE(log.Has("show-every press idx=2 (unshown 1)"));
  EXPECT_TRUE(log.Has("show-every dwell idx=3"));
}

TEST_F(KeyHandling, AutoRepeatFlagComesFromTheMessage) {
  const std::string dir = cmdtest::MakeFolder("keys-flag", 6);
  OpenAndSettle(dir, 1);
  Key(VK_RIGHT);
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  // Posted as a repeat before entry 2 is shown: dropped.
  if (ctx->opening.lastShownIndex != 1) {
    Key(VK_RIGHT, kRepeat);
    EXPECT_EQ(ctx->nav.currentIndex, 1);
  }
  ASSERT_TRUE(Shows(Img(dir, 2), 1));
  EXPECT_FALSE(ctx->input.keyRepeat);
}

TEST_F(KeyHandling, KeysThatRanACommandAreHandledOthersFallThrough) {
  struct Case {
    unsigned vk, mods;
    bool handled;
  } cases[] = {
      {'B', 0, true},             // grid toggle: executed, and not run again by the binding
      {'G', 2, true},             // the region tool's key
      {'T', 1 | 2, true},         // swallowed
      {VK_ESCAPE, 0, true},       // the Escape cascade always takes it
      {VK_UP, 0, false},          // nothing to pan
      {VK_NUMPAD5, 0, false},     // no pan range
      {0x7B, 1 | 2 | 4, false},   // unbound chord
  };
  region::search::Region().mode = region::search::RegionMode::Idle;
  enginetest::LogCapture arming;
  for (const auto& c : cases) EXPECT_EQ(commands::HandleKeyDown(*ctx, c.vk, c.mods), c.handled) << c.vk << "/" << c.mods;
  EXPECT_EQ(arming.Count("hint show key=drag"), 1u);  // Shift+G arms the region tool
  EXPECT_EQ(region::search::State(*ctx), region::search::RegionMode::Idle);  // and Escape left it
  // The sys-key road: Alt+digit rates, Alt+arrow rotates, an unbound Alt chord falls through.
  EXPECT_TRUE(commands::HandleSysKeyDown(*ctx, '3', true));
  EXPECT_TRUE(commands::HandleSysKeyDown(*ctx, VK_LEFT, true));
  EXPECT_FALSE(commands::HandleSysKeyDown(*ctx, 0x7B, true));
  // Numpad 0 resets zoom and pan without the dispatcher, the region zoom history with them.
  ctx->viewport.SetZoom(3.0f);
  ctx->viewport.SetPan(10, 10);
  region::search::ZoomStack().push_back({});
  EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_NUMPAD0, 0));
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 1.0f);
  EXPECT_FLOAT_EQ(ctx->viewport.panX, 0.0f);
  EXPECT_TRUE(region::search::ZoomStack().empty());
}

TEST_F(KeyHandling, ExitKeyWaitsWhileTheExplorersFileOperationRuns) {
  ctx->attach.framed = true;
  ctx->attach.frameHwnd = hwnd;
  explorer::Pane().fileOpBusy = true;
  enginetest::LogCapture log;
  const bool handled = commands::RunKeyCommand(*ctx, cmdid::kExit, 'Q');
  explorer::Pane().fileOpBusy = false;
  ctx->attach.framed = false;
  ctx->attach.frameHwnd = nullptr;
  EXPECT_TRUE(handled);
  EXPECT_EQ(ctx->notification.toastText, Lang("Explorer.FileOpBusy"));
  EXPECT_EQ(ctx->notification.toastDuration, 2200u);
  EXPECT_TRUE(log.Has("app-exit key denied:busy"));
  EXPECT_FALSE(log.Has("app-exit request"));
}

TEST_F(KeyHandling, BackspaceInTheExplorerFrameGoesToTheList) {
  ctx->attach.framed = true;
  ctx->attach.frameHwnd = hwnd;
  const bool plain = commands::HandleKeyDown(*ctx, VK_BACK, 0);
  const bool withCtrl = commands::HandleKeyDown(*ctx, VK_BACK, 1);
  ctx->attach.framed = false;
  ctx->attach.frameHwnd = nullptr;
  EXPECT_TRUE(plain);
  EXPECT_FALSE(withCtrl);  // unbound: default handling
  EXPECT_FALSE(commands::HandleKeyDown(*ctx, VK_BACK, 0));  // the viewer alone leaves it alone
}

TEST_F(KeyHandling, SysKeyWithoutAltIsIgnoredWhileTheFrameIsMinimised) {
  HWND frame = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  ShowWindow(frame, SW_MINIMIZE);
  ctx->attach.framed = true;
  ctx->attach.frameHwnd = frame;
  enginetest::LogCapture log;
  const bool handled = commands::HandleSysKeyDown(*ctx, VK_RIGHT, false);
  ctx->attach.framed = false;
  ctx->attach.frameHwnd = nullptr;
  DestroyWindow(frame);
  EXPECT_FALSE(handled);
  EXPECT_TRUE(log.Has("syskey without alt vk=39 -> ignored (iconic)"));
}

TEST(KeyPacing, EstimateFollowsTheSampleRing) {
  commands::PaceState pace;
  auto add = [&](double t, int progress) {
    pace.ring[pace.ringWrite] = {t, progress};
    pace.ringWrite = (pace.ringWrite + 1) % 64;
    pace.ringFill = std::min(pace.ringFill + 1, 64);
  };
  add(1000, 0);
  commands::UpdatePaceEstimate(pace, 1000);
  EXPECT_EQ(pace.tauMs, 0);  // one sample
  add(1300, 2);
  commands::UpdatePaceEstimate(pace, 1300);
  EXPECT_EQ(pace.tauMs, 0);  // span below 400 ms
  add(1600, 4);              // 600 ms for 4 pictures: 150 per picture
  commands::UpdatePaceEstimate(pace, 1600);
  EXPECT_DOUBLE_EQ(pace.tauMs, 0.3 * 150 + 0.7 * 150);
  add(2600, 5);  // samples older than 1500 ms drop out: 1300..2600, 3 pictures
  commands::UpdatePaceEstimate(pace, 2600);
  EXPECT_DOUBLE_EQ(pace.tauMs, 0.3 * (1300.0 / 3) + 0.7 * 150);
}

TEST_F(KeyHandling, EndOfListCardChoosesWithUpDownAndGoesWithEnter) {
  const std::string dir = cmdtest::MakeFolder("keys-card", 3);
  OpenAndSettle(dir, 2);
  const int shown = ctx->nav.currentIndex;
  ctx->notification.ShowBoundaryPrompt(hwnd, +1, L"", L"next.zip");
  enginetest::LogCapture log;
  // No previous container: Up keeps the card and its choice.
  EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_UP, 0));
  EXPECT_EQ(ctx->notification.promptSelectedDir, +1);
  ctx->notification.promptSelectedDir = 0;
  EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_DOWN, 0));
  EXPECT_EQ(ctx->notification.promptSelectedDir, +1);
  EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_RETURN, 0));
  EXPECT_TRUE(ctx->input.enterLatch);  // the held Enter must not run again in the next folder
  // Enter hands the step to the next folder's command (a toast when there is none): the shown
  // picture is unchanged when the key returns.
  EXPECT_EQ(ctx->nav.currentIndex, shown);
  EXPECT_TRUE(log.Has("arcpanel select dir=1"));
  EXPECT_TRUE(log.Has("arcpanel enter dir=1"));
  EXPECT_FALSE(log.Has("arcpanel select dir=-1"));
}

}  // namespace
