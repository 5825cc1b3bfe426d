#pragma once
// The frame hit test of the captionless main window, as a function of what it looks at.
#include "platform/win/types.h"

namespace window {

struct FrameHitFacts {
  int x = 0, y = 0;  // client coordinates
  int width = 0, height = 0;
  int dpi = 96;
  bool framed = false;
  bool fullscreenOrMaximized = false;
  LRESULT defaultAnswer = 1;  // HTCLIENT
  int titleButton = -1;       // title-bar button under the point (13: maximise), -1 none
  // A docked film strip whose cells do not fit: 1 vertical (right), 2 horizontal (bottom).
  int scrollingStrip = 0;
  float stripTop = 0;
};

constexpr int kTitleButtonMaximize = 13;

// Resize border a and the top strip s at `dpi`.
int ResizeBorder(int dpi);
int TopResizeStrip(int dpi);
LRESULT HitTestFrameAt(const FrameHitFacts& facts);

}  // namespace window
