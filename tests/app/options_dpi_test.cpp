// The real program on a 144-dpi desktop (Xft.dpi 144) with a window manager: the options
// dialog, opened with its key as a person opens it, draws its page list's titles at the
// screen's scale, as large as the rest of the dialog's text, not at the 96-dpi size.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/app/gray_capture.h"
#include "tests/app/viewer_process.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace std::chrono_literals;

namespace {

using testapp::GrayPicture;

// The height of the first line of dark text from the top within columns [left, right): the
// page list's first title ("View") in the options dialog.
int FirstTextHeight(const GrayPicture& p, int left, int right) {
  int first = -1, last = -1;
  for (int y = 0; y < p.height; ++y) {
    bool dark = false;
    for (int x = left; x < right && !dark; ++x) dark = p.At(x, y) < 100;
    if (dark && first < 0) first = y;
    if (dark) last = y;
    if (!dark && first >= 0) break;
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST(OptionsAt144Dpi, ThePageListTitlesAreDrawnAtTheScreensScale) {
  ASSERT_TRUE(testtool::RequireTool("xrdb"));
  ASSERT_TRUE(testtool::RequireTool("convert"));
  testapp::X11Desktop desktop;
  ASSERT_TRUE(desktop.Start(1600, 1000));
  const std::string dir = testenv::MakeTempDir("options-dpi");
  std::ofstream(dir + "/dpi.Xresources") << "Xft.dpi: 144\n";
  desktop.Run("xrdb -merge " + dir + "/dpi.Xresources");
  testtool::Run("convert -size 64x48 xc:gray " + dir + "/p.png");
  testapp::ViewerProcess viewer =
      testapp::StartViewer({dir + "/p.png"}, testenv::MakeTempDir("options-dpi-data"), {}, desktop.Display());
  ASSERT_TRUE(viewer.WaitForLog("window shown (after first present)", 20s)) << viewer.PerfLog();
  const unsigned long main = desktop.WindowOf(viewer.pid, 10s);
  ASSERT_NE(main, 0u);
  desktop.Run("xdotool windowactivate --sync " + std::to_string(main) + " sleep 0.3 key F5");
  unsigned long dialog = 0;
  ASSERT_TRUE(testapp::X11Desktop::WaitFor(
      [&] {
        for (unsigned long id : desktop.ShownWindows(viewer.pid))
          if (id != main && desktop.Box(id).width > 600) dialog = id;
        return dialog != 0;
      },
      10s))
      << "F5 opened no options dialog";
  // The titles sit in the left fifth of the dialog, clear of the page list's scroll bar.
  int height = 0;
  testapp::X11Desktop::WaitFor(
      [&] {
        const GrayPicture picture = testapp::CaptureGray(desktop, std::to_string(dialog));
        height = picture.width > 0 ? FirstTextHeight(picture, picture.width * 3 / 100, picture.width / 5) : 0;
        // A dialog mapped but not painted yet reads as one dark block: wait for a line of text.
        return height >= 12 && height < picture.height / 4;
      },
      5s);
  // "View" in the 9-point message font is 13 or 14 pixels high at 144 dpi; in the 96-dpi font, 10.
  EXPECT_GE(height, 12);
  EXPECT_LE(height, 16);
  viewer.Terminate(SIGTERM);
}

}  // namespace
