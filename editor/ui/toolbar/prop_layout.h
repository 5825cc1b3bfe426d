#pragma once
// The property bar's layout for one tool: labels, separators and control rectangles along the
// band, and the refitting that drops parts level by level until the content fits.
#include <string>
#include <vector>

#include "editor/ui/toolbar/editor_toolbar.h"

struct SPropBarInput {
  int tool = 14;
  int dpi = 96;
  int left = 0, top = 0, right = 0, bottom = 0;
  HDC dc = nullptr;
  int nextNumber = 1;
  int cropWidth = 0, cropHeight = 0;
  int thickness = 4, thicknessMax = 24, thicknessScale = 1;
  int opacity = 255, fillOpacity = 0;
  bool fillMode = false;
  int level = 0;
};

struct SPropLabel {
  RECT rect{};
  std::wstring text;
  int fontStyle = 0;
  int colorIndex = 12;
  UINT format = 0;
};

struct SPropBarLayout {
  std::vector<SPropLabel> labels;
  std::vector<int> separators;
  SPropBarRects rects;
  bool compactAlign = false;
  bool textBgCaptionHidden = false;
  bool overflow = false;
  int level = 0;
};

namespace edtoolbar {

// The eight palette colours, in order.
extern const COLORREF kPalette[8];

// One pass at the input's level.
SPropBarLayout LayoutPropertyBand(const SPropBarInput& in);
// Level 0, raised while the content overflows (up to 5 for Text, 2 for the others).
SPropBarLayout LayoutWithRefit(SPropBarInput in);
// The control id under the point, -1 for none.
int PropertyAt(const SPropBarRects& r, POINT p);
// The value of a slider of the rectangle at x: min..max.
int SliderValue(const RECT& r, int x, int min, int max, int dpi);

}  // namespace edtoolbar
