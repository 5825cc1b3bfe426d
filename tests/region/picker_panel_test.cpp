// The colour picker panel's place: beside the anchor, flipped at the target's right and bottom
// edges, kept inside the target, its height following the lines and the history row, and every
// length scaled with the dpi.
#include <gtest/gtest.h>

#include "viewer/region/picker_panel.h"

namespace {

using region::colorpicker::PanelBox;
using region::colorpicker::PlacePanel;

TEST(PickerPanel, ThePanelSitsBesideTheAnchorAndFlipsAtTheEdges) {
  // Height of 5 lines with history: 10 + 104 + 8 + 85 + 20 + 15 + 10 = 252.
  struct Case {
    const char* name;
    float ax, ay, tw, th;
    int lines;
    bool history;
    float scale;
    PanelBox want;
  } cases[] = {
      {"right-below", 100, 50, 1000, 800, 5, true, 1, {128, 78, 248, 252}},
      {"no history: 20 shorter", 100, 50, 1000, 800, 5, false, 1, {128, 78, 248, 232}},
      {"seven lines", 100, 50, 1000, 800, 7, true, 1, {128, 78, 248, 286}},
      {"flipped left at the right edge", 900, 50, 1000, 800, 5, true, 1, {900 - 28 - 248, 78, 248, 252}},
      {"flipped above at the bottom", 100, 700, 1000, 800, 5, true, 1, {128, 700 - 28 - 252, 248, 252}},
      {"flipped both ways", 990, 790, 1000, 800, 6, true, 1, {990 - 28 - 248, 790 - 28 - 269, 248, 269}},
      {"flipped and kept inside a narrow target", 100, 100, 300, 300, 5, true, 1, {0, 0, 248, 252}},
      {"an anchor past the target", 1100, 50, 1000, 800, 5, true, 1, {752, 78, 248, 252}},
      {"a target smaller than the panel", 50, 50, 200, 200, 5, true, 1, {0, 0, 248, 252}},
      {"144 dpi", 100, 50, 2000, 2000, 5, true, 1.5f, {142, 92, 372, 378}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PanelBox p = PlacePanel(c.ax, c.ay, c.tw, c.th, c.lines, c.history, c.scale);
    EXPECT_FLOAT_EQ(p.left, c.want.left);
    EXPECT_FLOAT_EQ(p.top, c.want.top);
    EXPECT_FLOAT_EQ(p.width, c.want.width);
    EXPECT_FLOAT_EQ(p.height, c.want.height);
    if (c.tw >= p.width && c.th >= p.height) {
      EXPECT_GE(p.left, 0);
      EXPECT_LE(p.left + p.width, c.tw);
      EXPECT_LE(p.top + p.height, c.th);
    }
  }
}

}  // namespace
