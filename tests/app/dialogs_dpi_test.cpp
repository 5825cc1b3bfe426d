// The real program on a desktop of 96 and of 144 dpi (Xft.dpi) with a window manager, used with
// the pointer and keys: the context menu's and the explorer's File menu's rows and text are as
// large as the screen's scale asks, the batch dialog opened from it shows the delete-source check box's whole text and
// every column of its file list in view on both tabs, and the options dialog's page list has a
// scroll bar as wide as that scale's. Places are read from the program's dialog map, pixels
// from the X server.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "core/base/regsettings.h"
#include "tests/app/gray_capture.h"
#include "tests/app/viewer_process.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace std::chrono_literals;

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string f;
  while (std::getline(in, f, '\t')) out.push_back(f);
  return out;
}

std::vector<std::vector<std::string>> MapLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(Fields(line));
  return lines;
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};
Box BoxAt(const std::vector<std::string>& f, size_t first) {
  return Box{std::stoi(f[first]), std::stoi(f[first + 1]), std::stoi(f[first + 2]), std::stoi(f[first + 3])};
}

// The first line of `kind` whose fields 1 and 2 are `a` and `b` (dialog and control, or a
// menu item's id and anything when `b` is empty).
const std::vector<std::string>* Find(const std::vector<std::vector<std::string>>& map, const std::string& kind,
                                     const std::string& a, const std::string& b) {
  for (const auto& f : map)
    if (f.size() > 3 && f[0] == kind && f[1] == a && (b.empty() || f[2] == b)) return &f;
  return nullptr;
}

using testapp::GrayPicture;

// Rows of the box holding a pixel that `ink` accepts: the height of a line of text.
template <typename Ink>
int InkHeight(const GrayPicture& p, const Box& b, Ink ink) {
  int first = -1, last = -1;
  for (int y = std::max(0, b.y); y < std::min(p.height, b.y + b.h); ++y)
    for (int x = std::max(0, b.x); x < std::min(p.width, b.x + b.w); ++x)
      if (ink(p.At(x, y))) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

// The rightmost column of the box holding dark text, -1 when none.
int RightmostInk(const GrayPicture& p, const Box& b) {
  for (int x = std::min(p.width, b.x + b.w) - 1; x >= std::max(0, b.x); --x)
    for (int y = std::max(0, b.y); y < std::min(p.height, b.y + b.h); ++y)
      if (p.At(x, y) < 100) return x;
  return -1;
}

// True when the box holds the light face of a painted dialog.
bool Painted(const GrayPicture& p, const Box& b) {
  for (int y = std::max(0, b.y); y < std::min(p.height, b.y + b.h); ++y)
    for (int x = std::max(0, b.x); x < std::min(p.width, b.x + b.w); ++x)
      if (p.At(x, y) > 200) return true;
  return false;
}

// The open menu's item whose text starts with `label`.
const std::vector<std::string>* MenuItem(const std::vector<std::vector<std::string>>& map, const std::string& label) {
  for (const auto& f : map)
    if (f.size() >= 8 && f[0] == "item" && f[7].rfind(label, 0) == 0) return &f;
  return nullptr;
}

class DialogsAtDpi : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testtool::RequireTool("xrdb"));
    ASSERT_TRUE(testtool::RequireTool("convert"));
    ASSERT_TRUE(desktop.Start(2400, 1500));
    dir = testenv::MakeTempDir("dialogs-dpi");
    std::ofstream(dir + "/dpi.Xresources") << "Xft.dpi: " << GetParam() << "\n";
    desktop.Run("xrdb -merge " + dir + "/dpi.Xresources");
    testtool::Run("convert -size 64x48 xc:gray " + dir + "/p.png");
    map = dir + "/map.txt";
  }
  void TearDown() override {
    if (viewer) viewer->Terminate(SIGTERM);
    if (explorer) regsettings::WriteDword(L"UiMode", 0);
  }

  // Starts the program on the picture, in the viewer or in explorer mode, and finds its window.
  void StartProgram(bool inExplorer) {
    explorer = inExplorer;
    if (explorer) ASSERT_TRUE(regsettings::WriteDword(L"UiMode", 1));
    // The program started here inherits the hooks; this process's own calls read none.
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    setenv("PELLAVO_TEST_DIALOG_MAP", map.c_str(), 1);
    // Made in place: a copy's end would end the program.
    viewer.reset(new testapp::ViewerProcess(
        testapp::StartViewer({dir + "/p.png"}, testenv::MakeTempDir("dialogs-dpi-data"), {}, desktop.Display())));
    unsetenv("PELLAVO_TEST_DIALOG_MAP");
    unsetenv("PELLAVO_TEST_HOOKS");
    const char* shown = explorer ? "frame shown at start cmd=" : "window shown (after first present)";
    ASSERT_TRUE(viewer->WaitForLog(shown, 20s)) << viewer->PerfLog();
    main = desktop.WindowOf(viewer->pid, 10s);
    ASSERT_NE(main, 0u);
  }

  int Scaled(int px96) const { return px96 * GetParam() / 96; }

  // Waits until the map holds what `ready` looks for.
  bool WaitForMap(const std::function<bool(const std::vector<std::vector<std::string>>&)>& ready,
                  std::chrono::milliseconds limit = 10s) {
    return testapp::X11Desktop::WaitFor([&] { return ready(MapLines(map)); }, limit);
  }
  // The map once it holds what `ready` looks for and has stayed the same for a quarter of a
  // second: the window manager places a dialog after it is mapped, and it moves meanwhile.
  bool SettledMap(const std::function<bool(const std::vector<std::vector<std::string>>&)>& ready,
                  std::vector<std::vector<std::string>>& out, std::chrono::milliseconds limit = 15s) {
    std::vector<std::vector<std::string>> last;
    return testapp::X11Desktop::WaitFor(
        [&] {
          std::vector<std::vector<std::string>> now = MapLines(map);
          if (!ready(now)) return false;
          std::this_thread::sleep_for(250ms);
          last = MapLines(map);
          if (last != now) return false;
          out = std::move(last);
          return true;
        },
        limit);
  }
  // The fields of the open menu's item whose text starts with `label`; empty when no menu
  // shows it within 10 s.
  std::vector<std::string> WaitForMenuItem(const std::string& label) {
    std::vector<std::string> found;
    WaitForMap([&](const auto& m) {
      const auto* item = MenuItem(m, label);
      if (item) found = *item;
      return item != nullptr;
    });
    return found;
  }
  void ClickAt(int x, int y, int button = 1) {
    desktop.Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click " +
                std::to_string(button));
  }

  testapp::X11Desktop desktop;
  std::string dir, map;
  std::unique_ptr<testapp::ViewerProcess> viewer;
  unsigned long main = 0;
  bool explorer = false;
};

TEST_P(DialogsAtDpi, TheContextMenuAndTheBatchDialogFollowTheScreensScale) {
  StartProgram(false);
  if (HasFatalFailure()) return;
  const testapp::WindowBox window = desktop.Box(main);
  desktop.Run("xdotool windowactivate --sync " + std::to_string(main));
  ClickAt(window.x + window.width / 3, window.y + window.height / 3, 3);
  const std::vector<std::string> convertItem = WaitForMenuItem("Convert images");
  ASSERT_FALSE(convertItem.empty()) << "the right click opened no context menu";
  // Rows of the menu: 20 px at 96 dpi, scaled by the screen's DPI and by at most 1.2 for room.
  const Box row = BoxAt(convertItem, 2);
  EXPECT_GE(row.h, Scaled(20));
  EXPECT_LE(row.h, Scaled(24));
  // Its light text is as tall as the scale asks: "Convert images…" spans 9 to 13 px at 96 dpi.
  int text = 0;
  testapp::X11Desktop::WaitFor(
      [&] {
        const GrayPicture screen = testapp::CaptureGray(desktop, "root");
        text = InkHeight(screen, Box{row.x + row.h, row.y, row.w / 2, row.h}, [](int v) { return v > 150; });
        return text > 0;
      },
      5s);
  EXPECT_GE(text, Scaled(9));
  EXPECT_LE(text, Scaled(14));

  ClickAt(row.x + row.w / 3, row.y + row.h / 2);
  const std::string files = "2600", check = "2623", tabs = "2640";
  std::vector<std::vector<std::string>> settled;
  ASSERT_TRUE(SettledMap(
      [&](const auto& m) {
        return Find(m, "ctl", "205", files) && Find(m, "ctl", "205", check) && Find(m, "row", "205", files);
      },
      settled))
      << "no batch dialog with its queue, or one that never held still";
  const std::vector<std::string> list = *Find(settled, "ctl", "205", files);
  std::vector<std::string> queueRow = *Find(settled, "row", "205", files);
  // Every column of the queue ends inside the list: the row spans them all.
  const Box listBox = BoxAt(list, 4), rowBox = BoxAt(queueRow, 4);
  EXPECT_LE(rowBox.x + rowBox.w, listBox.x + listBox.w) << "a column of the file list is out of view";
  EXPECT_EQ(queueRow.size(), 11u + 3u);  // the name, size and folder cells
  // The check box's text ends inside its box: it is not cut at the box's edge. The box is read
  // again after each capture, so a dialog that moved meanwhile is captured once more.
  Box checkBox;
  int rightmost = -1;
  testapp::X11Desktop::WaitFor(
      [&] {
        const auto first = MapLines(map);
        const auto* before = Find(first, "ctl", "205", check);
        if (!before) return false;
        checkBox = BoxAt(*before, 4);
        const GrayPicture screen = testapp::CaptureGray(desktop, "root");
        rightmost = RightmostInk(screen, checkBox);
        const auto second = MapLines(map);
        const auto* after = Find(second, "ctl", "205", check);
        // A dialog mapped before its first paint reads as one dark block: wait for its face.
        return after && *after == *before && rightmost >= 0 && Painted(screen, checkBox);
      },
      5s);
  ASSERT_GE(rightmost, 0) << "the delete-source check box shows no text";
  EXPECT_LT(rightmost, checkBox.x + checkBox.w - 3) << "the delete-source text runs to the box's edge";

  // The rename tab adds its new-name column, in view as well.
  std::vector<std::string> renameTab;
  for (const auto& f : settled)
    if (f.size() > 10 && f[0] == "row" && f[1] == "205" && f[2] == tabs && f[3] == "1") renameTab = f;
  ASSERT_FALSE(renameTab.empty()) << "the batch dialog has no rename tab";
  const Box tab = BoxAt(renameTab, 4);
  ClickAt(tab.x + tab.w / 2, tab.y + tab.h / 2);
  std::vector<std::string> renameList;
  ASSERT_TRUE(WaitForMap([&](const auto& m) {
    const auto* r = Find(m, "row", "205", files);
    const auto* l = Find(m, "ctl", "205", files);
    if (r) queueRow = *r;
    if (l) renameList = *l;
    return r && l && r->size() == 11u + 4u;
  })) << "the rename tab shows no new-name column";
  const Box renamed = BoxAt(queueRow, 4), renamedList = BoxAt(renameList, 4);
  EXPECT_LE(renamed.x + renamed.w, renamedList.x + renamedList.w) << "a column of the rename list is out of view";
  EXPECT_EQ(queueRow.back(), "p.png");
}

TEST_P(DialogsAtDpi, TheOptionsPageListsScrollBarIsAsWideAsTheScaleAsks) {
  StartProgram(false);
  if (HasFatalFailure()) return;
  desktop.Run("xdotool windowactivate --sync " + std::to_string(main) + " sleep 0.3 key F5");
  std::vector<std::string> list, row;
  ASSERT_TRUE(WaitForMap([&](const auto& m) {
    const auto* l = Find(m, "ctl", "130", "2001");
    const auto* r = Find(m, "row", "130", "2001");
    if (l) list = *l;
    if (r) row = *r;
    return l && r;
  })) << "F5 opened no options dialog with its page list";
  // The rows span the client area, which the bar and the list's border take from the box.
  const int taken = BoxAt(list, 4).w - BoxAt(row, 4).w;
  EXPECT_GE(taken, Scaled(17));
  EXPECT_LE(taken, Scaled(17) + 6);
}

// The explorer's light menus are the layer's plain items: their rows follow the scale too.
TEST_P(DialogsAtDpi, TheExplorersMenuBarMenuFollowsTheScreensScale) {
  StartProgram(true);
  if (HasFatalFailure()) return;
  // Alt+F opens the menu bar's File menu.
  desktop.Run("xdotool windowactivate --sync " + std::to_string(main) + " sleep 0.3 key alt+f");
  const std::vector<std::string> item = WaitForMenuItem("Convert images");
  ASSERT_FALSE(item.empty()) << "Alt+F opened no menu with Convert images";
  const Box row = BoxAt(item, 2);
  EXPECT_GE(row.h, Scaled(20));
  EXPECT_LE(row.h, Scaled(26));
  desktop.Run("xdotool key Escape");
}

INSTANTIATE_TEST_SUITE_P(Dpi, DialogsAtDpi, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param); });

}  // namespace
