// HDR output switching, the HDR decode parameters with their once-only re-decode, the
// monitor profile and the decode target of an attached explorer frame, through the real
// main window; and the HDR split seen from the window's test hooks.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/decode/decode_context.h"
#include "platform/sys/monitors.h"
#include "platform/text/text.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/window/app_window.h"

namespace {

using enginetest::Wide;
using testwin::Pump;

// Runs the HDR output switch, the decode boost, the monitor profile and the decode target on a
// real main window and reads the outcome from context fields, engine counters, log lines and dump
// files. The fixture presents the display as HDR before each test; a test then sets settings or
// display values and calls the window function that must react. The engine's sequence and epoch
// counters show whether a call asked for a new decode or dropped pictures, so they are read before
// and after. Threads are started only where a test calls StartEngine.
vrellcore::ImageData HdrPicture(bool hdr) {
  vrellcore::ImageData p = enginetest::Picture(64, 48, 64, 48);
  if (hdr) {
    p.hdr = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[64 * 48 * 8]());
    p.hdrWidth = 64;
    p.hdrHeight = 48;
  }
  return p;
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Profiles written here differ in name but describe the same colour space, so a test that switches
// between two of them shows that a change is noticed without any difference in colour.
std::string WriteSrgbProfile(const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name;
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsSaveProfileToFile(p, path.c_str());
  cmsCloseProfile(p);
  return path;
}

// Display capabilities are overridden per window, while the profile variable and the HDR decode
// parameters belong to the process. That is why SetUp prepares the former and TearDown has to undo
// the latter.
class HdrPolicy : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // The override has to be in place before the refresh, which turns it into the displayHdr value
    // the tests rely on.
    ctx->gfx.capsOverride = 1;
    ctx->gfx.RefreshDisplayCaps(true);
  }
  void TearDown() override {
    // Both settings outlive the window; left as they are, they would reach whichever test runs
    // next in this process.
    unsetenv("PELLAVO_MONITOR_ICC");
    vrellcore::SetHdrDecode(false, 4.0f);
    testwin::ViewerWindowTest::TearDown();
  }
  void Show(bool hdr) { ctx->shown.shownImage = HdrPicture(hdr); }
};

}  // namespace

TEST_F(HdrPolicy, AutomaticModeKeepsHdrThroughAShortSdrPictureAndLeavesItLater) {
  ctx->settings.values.HdrDisplayOutput = 1;
  ASSERT_TRUE(ctx->gfx.displayHdr);
  Show(true);
  // False stands for a change of picture, which may delay leaving HDR; the last step of this test
  // passes true for a change of mode.
  window::ApplyHdrOutputMode(*ctx, false);
  EXPECT_TRUE(ctx->gfx.hdrOutput);
  Show(false);
  window::ApplyHdrOutputMode(*ctx, false);
  EXPECT_TRUE(ctx->gfx.hdrOutput);  // not at once
  EXPECT_TRUE(ctx->window.hdrOffPending);
  Show(true);
  window::ApplyHdrOutputMode(*ctx, false);
  EXPECT_TRUE(ctx->gfx.hdrOutput);
  EXPECT_FALSE(ctx->window.hdrOffPending);  // the HDR picture within the delay cancels the switch
  Show(false);
  window::ApplyHdrOutputMode(*ctx, false);
  ASSERT_TRUE(ctx->window.hdrOffPending);
  // Sending the timer message by hand ends the delay at once, so the test does not have to wait
  // for the real timer.
  SendMessageW(hwnd, WM_TIMER, window::kTimerHdrOff, 0);  // the delay ran out
  EXPECT_FALSE(ctx->gfx.hdrOutput);
  EXPECT_FALSE(ctx->window.hdrOffPending);
  // An explicit mode change switches at once.
  Show(true);
  // Output went back to SDR above, so it is switched to HDR again here; otherwise the explicit
  // change would have nothing to switch off.
  window::ApplyHdrOutputMode(*ctx, false);
  Show(false);
  window::ApplyHdrOutputMode(*ctx, true);
  EXPECT_FALSE(ctx->gfx.hdrOutput);
  EXPECT_FALSE(ctx->window.hdrOffPending);
}

TEST_F(HdrPolicy, BoostsFollowTheDisplayAndAChangeReDecodesOnce) {
  struct Case {
    float peak, white, boost;
  };
  // The boost is peak over SDR white, held between 1 and 16: 1000/250 gives 4, 4000/80 gives 50
  // and is cut to 16, 100/400 gives 0.25 and is raised to 1.
  const Case cases[] = {{1000, 250, 4.0f}, {4000, 80, 16.0f}, {100, 400, 1.0f}};
  ctx->settings.values.HdrDisplayOutput = 1;
  for (const Case& c : cases) {
    ctx->gfx.maxNits = c.peak;
    ctx->gfx.sdrWhiteNits = c.white;
    window::UpdateHdrDecodeBoost(*ctx);
    EXPECT_TRUE(vrellcore::hdrDecodeOn.load());
    EXPECT_FLOAT_EQ(vrellcore::hdrDecodeBoost.load(), c.boost) << c.peak << "/" << c.white;
  }
  // Mode 2 on an SDR display decodes HDR planes with boost 4.
  ctx->gfx.capsOverride = 0;
  ctx->gfx.RefreshDisplayCaps(true);
  ctx->settings.values.HdrDisplayOutput = 2;
  window::UpdateHdrDecodeBoost(*ctx);
  EXPECT_TRUE(vrellcore::hdrDecodeOn.load());
  EXPECT_FLOAT_EQ(vrellcore::hdrDecodeBoost.load(), 4.0f);

  // The shown index asked again by the engine is not navigated a second time; unchanged
  // parameters ask for nothing.
  const std::string dir = testwin::MakeJpegFolder("hdr-gate", 2);
  enginetest::FillList(ctx->fileList, {dir + "/img01.jpg", dir + "/img02.jpg"});
  StartEngine();
  // Engine and window agree on index 0, which is the case where the engine's own re-request is
  // enough and a navigation would decode the picture twice.
  ctx->engine->shownIndex.store(0);
  ctx->nav.currentIndex = 0;
  // The HDR parameters have not changed since the last update, so it is the cleared gate that lets
  // the next call ask once; the call after it finds nothing to do.
  ctx->window.decodeGate = false;
  enginetest::LogCapture log;
  const std::uint32_t before = ctx->engine->sequence.load();
  window::UpdateHdrDecodeBoost(*ctx);
  EXPECT_EQ(ctx->engine->sequence.load(), before + 1);
  window::UpdateHdrDecodeBoost(*ctx);
  EXPECT_EQ(ctx->engine->sequence.load(), before + 1);
  ctx->nav.currentIndex = 1;  // another current index than the engine's: navigated to
  // Flipping this setting gives the next update a changed parameter to act on.
  ctx->settings.values.PqAbsoluteLuminance = !ctx->settings.values.PqAbsoluteLuminance;
  window::UpdateHdrDecodeBoost(*ctx);
  // Two more than after the first request: one for the engine's re-request of its own index and
  // one for the navigation to index 1. The log line about skipping the navigation therefore still
  // counts only once.
  EXPECT_EQ(ctx->engine->sequence.load(), before + 3);
  EXPECT_EQ(log.Count("decode gate re-request once idx=0 (engine re-requested — no second navigate)"), 1u)
      << log.Text();
}

TEST_F(HdrPolicy, AChangedMonitorProfileDropsTheDecodedPicturesOnce) {
  const std::string dir = testenv::MakeTempDir("monitor-icc");
  const std::string a = WriteSrgbProfile(dir, "a.icc");
  const std::string b = WriteSrgbProfile(dir, "b.icc");
  ctx->settings.values.ColorManagement = 2;
  setenv("PELLAVO_MONITOR_ICC", a.c_str(), 1);
  enginetest::LogCapture log;
  const std::uint64_t e0 = ctx->engine->epoch.load();
  window::UpdateMonitorProfile(*ctx, true);
  const std::uint64_t e1 = ctx->engine->epoch.load();
  EXPECT_GT(e1, e0);
  EXPECT_EQ(window::LastAppliedMonitorProfile(), Wide(a));
  window::UpdateMonitorProfile(*ctx, true);   // the same profile: nothing
  window::UpdateMonitorProfile(*ctx, false);  // the same monitor: not even looked at
  EXPECT_EQ(ctx->engine->epoch.load(), e1);
  setenv("PELLAVO_MONITOR_ICC", b.c_str(), 1);
  // The variable already names the other file, yet a call with false leaves the epoch alone; the
  // new profile is picked up only by the call with true below.
  window::UpdateMonitorProfile(*ctx, false);
  EXPECT_EQ(ctx->engine->epoch.load(), e1);
  window::UpdateMonitorProfile(*ctx, true);
  EXPECT_GT(ctx->engine->epoch.load(), e1);
  // Colour management off: sRGB, and the pictures stay.
  ctx->settings.values.ColorManagement = 0;
  const std::uint64_t e2 = ctx->engine->epoch.load();
  window::UpdateMonitorProfile(*ctx, true);
  EXPECT_EQ(ctx->engine->epoch.load(), e2);
  EXPECT_TRUE(window::LastAppliedMonitorProfile().empty());
  EXPECT_TRUE(log.Has("monitor icm " + a)) << log.Text();
  EXPECT_TRUE(log.Has("monitor icm " + b));
}

TEST_F(HdrPolicy, AnAttachedFrameDecodesForItsMonitor) {
  ctx->attach.framed = true;
  // The window plays its own explorer frame, so the frame's monitor is known without a second
  // window.
  ctx->attach.frameHwnd = hwnd;
  window::UpdateDecodeTargetSize(*ctx);
  MONITORINFO mi{};
  // GetMonitorInfoW fails unless the size is filled in first.
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi));
  // Width is right minus left because a monitor's rectangle need not start at 0 on a multi-monitor
  // desktop. A client rectangle does start at 0, so further down its right edge alone is the
  // width.
  EXPECT_EQ(ctx->engine->clientWidth, static_cast<std::uint32_t>(mi.rcMonitor.right - mi.rcMonitor.left));
  EXPECT_EQ(ctx->engine->clientHeight, static_cast<std::uint32_t>(mi.rcMonitor.bottom - mi.rcMonitor.top));
  ctx->attach.framed = false;
  ctx->attach.frameHwnd = nullptr;
  window::UpdateDecodeTargetSize(*ctx);
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(ctx->engine->clientWidth, static_cast<std::uint32_t>(client.right));
}

TEST_F(HdrPolicy, TheSplitUltraHdrPictureEndsInLinearFp16Output) {
  enginetest::LogCapture log;
  SendMessageW(hwnd, window::kMsgTestDisplayHook, 7, 7);
  // This hook writes the gain-map JPEG that is opened below, so it has to run before OpenFile.
  SendMessageW(hwnd, window::kMsgTestDisplayHook, 2, 0);
  SendMessageW(hwnd, window::kMsgTestDisplayHook, 3, 1);
  SendMessageW(hwnd, window::kMsgTestDisplayHook, 1, 2);
  const std::wstring picture = window::TestDumpPath(L"xq-uhdr-synth.jpg");
  StartEngine();
  window::OpenFile(*ctx, picture, window::OpenIntent::User);
  // The path alone is not enough: the picture may be shown before its HDR plane is attached, so
  // the wait also asks for the 512-wide plane.
  ASSERT_TRUE(Pump([&] {
    const vrellcore::ImageData& s = ctx->shown.shownImage;
    return ctx->shownPath == picture && s.hdr && s.hdrWidth == 512;
  }));
  // Each round paints what is pending, has the state file written anew and reads it, until a frame
  // is reported as linear. Without the repaint the dump could go on describing an older frame.
  ASSERT_TRUE(Pump([&] {
    UpdateWindow(hwnd);
    SendMessageW(hwnd, window::kMsgTestDisplayHook, 0, 0);
    return ReadText(plat::WideToUtf8(window::TestDumpPath(L"xq-hdr-state.txt"))).find("frameLinear=1\n") !=
           std::string::npos;
  }));
  const std::string dump = ReadText(plat::WideToUtf8(window::TestDumpPath(L"xq-hdr-state.txt")));
  EXPECT_NE(dump.find("outputFp16=1\n"), std::string::npos) << dump;
  // The threads are ended before the log is searched, so that the lines they write are already in
  // it.
  ctx->fileList.JoinThreads();
  ctx->engine->Shutdown();
  EXPECT_TRUE(log.Has("engine kinds=7 (api)")) << log.Text();
  EXPECT_TRUE(log.Has("sdr-publish seq="));
  EXPECT_TRUE(log.Has("tag=jpeg-gainmap") && log.Has("attached=1 hdr=512x512"));
}
