// The browser window under a window manager comes back where and as large as it was left: the
// place it keeps is its frame's, and the frame the window manager draws on reopening is that
// same frame, not one grown around it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/app/viewer_process.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/test_env.h"

using namespace std::chrono_literals;

namespace {

// A 1 x 1 red PNG.
constexpr char kPng[] =
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08"
    "\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\xDA\x63\xF8\xCF\xC0\x00\x00\x03"
    "\x01\x01\x00\xF7\x03\x41\x43\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82";

class BrowserPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop_.Start(1280, 800));
    const std::string pics = testenv::MakeTempDir("placement-pics");
    std::ofstream(pics + "/p.png", std::ios::binary).write(kPng, sizeof kPng - 1);
    testapp::ViewerProcess started =
        testapp::StartViewer({pics + "/p.png"}, testenv::MakeTempDir("placement-data"), {}, desktop_.Display());
    viewer_ = started;
    started.pid = -1;  // the member owns the process now
    ASSERT_TRUE(viewer_.WaitForLog("window shown (after first present)", 20s)) << viewer_.PerfLog();
    main_ = desktop_.WindowOf(viewer_.pid, 20s);  // a loaded machine maps the window late
    ASSERT_NE(main_, 0u);
  }
  void TearDown() override {
    viewer_.Terminate(SIGTERM);
    viewer_.Wait(10s);
  }

  // G in the viewer opens the browser, or closes it when it is open.
  void PressG() const { desktop_.Run("xdotool windowactivate --sync " + std::to_string(main_) + " key g"); }
  // The program's visible window other than the viewer's, 0 when there is none within `limit`.
  unsigned long BrowserWindow(std::chrono::milliseconds limit) const {
    unsigned long found = 0;
    testapp::X11Desktop::WaitFor(
        [&] {
          for (unsigned long id : desktop_.ShownWindows(viewer_.pid))
            if (id != main_) found = id;
          return found != 0;
        },
        limit);
    return found;
  }
  // Waits until the box has stayed the same for half a second: the window manager has framed it.
  testapp::WindowBox SettledBox(unsigned long window) const {
    testapp::WindowBox last = desktop_.Box(window);
    auto since = std::chrono::steady_clock::now();
    testapp::X11Desktop::WaitFor(
        [&] {
          const testapp::WindowBox now = desktop_.Box(window);
          if (!(now == last)) {
            last = now;
            since = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - since >= 500ms;
        },
        5s);
    return last;
  }
  std::size_t Count(const std::string& text) const {
    const std::string log = viewer_.PerfLog();
    std::size_t n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // G twice: the browser closes, then opens again; its window, 0 when it did not come back.
  unsigned long Reopen() const {
    const std::size_t closes = Count("[browser] close"), opens = Count("[browser] open sel=");
    PressG();
    EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return Count("[browser] close") > closes; }, 10s));
    PressG();
    EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return Count("[browser] open sel=") > opens; }, 10s));
    return BrowserWindow(10s);
  }

  testapp::X11Desktop desktop_;
  testapp::ViewerProcess viewer_;
  unsigned long main_ = 0;
};

TEST_F(BrowserPlacement, ReopensAtTheSizeAndPlaceItWasClosedAt) {
  PressG();
  unsigned long browser = BrowserWindow(10s);
  ASSERT_NE(browser, 0u) << viewer_.PerfLog();
  const testapp::WindowBox first = SettledBox(browser);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    browser = Reopen();
    ASSERT_NE(browser, 0u) << viewer_.PerfLog();
    EXPECT_EQ(SettledBox(browser), first) << viewer_.PerfLog();
  }
}

TEST_F(BrowserPlacement, KeepsTheSizeThePersonGaveIt) {
  PressG();
  unsigned long browser = BrowserWindow(10s);
  ASSERT_NE(browser, 0u) << viewer_.PerfLog();
  SettledBox(browser);
  desktop_.Run("xdotool windowsize " + std::to_string(browser) + " 700 500");
  ASSERT_TRUE(testapp::X11Desktop::WaitFor([&] {
    const testapp::WindowBox b = desktop_.Box(browser);
    return b.width == 700 && b.height == 500;
  }, 5s)) << desktop_.Box(browser);
  const testapp::WindowBox sized = SettledBox(browser);
  browser = Reopen();
  ASSERT_NE(browser, 0u) << viewer_.PerfLog();
  EXPECT_EQ(SettledBox(browser), sized) << viewer_.PerfLog();
}

}  // namespace
