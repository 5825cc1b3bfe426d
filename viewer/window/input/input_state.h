#pragma once
// What the main window's keyboard and pointer handlers remember between messages: the Enter
// latch and key repeat, the control bar's slider scrub, the loupe hold, the canvas gestures
// (pan drag, click navigation, plain-drag candidate, region zoom click), the last pointer
// position and the wheel's partial notches. One record in AppContext.
#include "platform/win/types.h"

namespace window {

struct InputState {
  bool enterLatch = false;
  bool keyRepeat = false;
  // The entry shown when the control bar's slider was pressed (-1 none).
  int scrubStartIndex = -1;
  bool loupeArmed = false;
  bool loupeActive = false;
  // The loupe hold's window-drag permission and had-capture flag, cleared with it.
  bool loupeDragAllowed = false;
  bool loupeHadCapture = false;
  bool loupeLongDelay = false;  // the arming press also armed click navigation (500 ms hold)
  POINT loupePressPoint{};
  POINT loupePoint{};
  // Canvas gestures of the pointer: pan drag, click navigation, plain-drag candidate.
  struct PanDrag {
    bool active = false;
    POINT last{};
  } panDrag;
  struct ClickNav {
    bool armed = false;
    bool dragAllowed = false;
    POINT press{};
    DWORD pressTick = 0;
  } clickNav;
  struct PlainDrag {
    bool candidate = false;
    POINT press{};
  } plainDrag;
  // A drag-and-drop of the viewer's file to another program is in progress.
  bool dragDropActive = false;
  // A right press cancelled the region selection: its release does nothing else.
  bool swallowRightButtonUp = false;
  // The last pointer position the move handler saw (tells real moves from repeats).
  POINT lastMouse{-32768, -32768};
  bool lastMouseValid = false;
  // A press while the region tool's zoom stack is not empty: a quick click pops it.
  struct RegionZoomClick {
    bool armed = false;
    POINT press{};
    DWORD pressTick = 0;
  } regionZoomClick;
  // Live scrubbing of the control bar's slider (the first index is scrubStartIndex).
  struct LiveScrub {
    int lastIssued = -1;
    int issued = 0;
    double lastIssueMs = 0;
    double lastStepMs = 0;  // the live-scrub timer's last step (perf::NowMs)
  } liveScrub;
  // Wheel deltas not yet worth a whole 120-unit notch, per kind of use (navigation, zoom,
  // adjust rows); a turn in the other direction starts afresh.
  struct WheelRest {
    int navigate = 0;
    int zoom = 0;
    int adjust = 0;
  } wheelRest;
};

}  // namespace window
