// The region tool's mouse: drawing a new selection, the press on the bar, a size box, a handle,
// inside or outside the selection, the resize, move and pan that follow, and the release that
// snaps, zooms or commits the drawn rectangle.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/bar_layout.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_state.h"
#include "viewer/region/size_edit.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

// Turns raw mouse messages into changes of the one shared state that Region() returns, according
// to its mode: Idle ignores the mouse, Armed waits for a press, Dragging stretches a client-pixel
// rectangle, Adjust edits the finished selection. In Adjust the press picks an adjustOp and takes
// the capture, moves act on that op, and the release or a lost capture ends it. The rectangle
// being drawn stays in client pixels until EnterAdjust receives it, while an existing selection is
// edited in source pixels, so those paths go through PointToImage.
constexpr int kCloseApply = 0, kCloseDrop = 2;

void Repaint(AppContext& ctx) {
  if (HWND hwnd = region::host::Window(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

// With the capture held, moves and the release still arrive once the pointer leaves the window.
// OnMouseUp gives it back.
void Capture(AppContext& ctx) {
  if (HWND hwnd = region::host::Window(ctx)) SetCapture(hwnd);
}

// The client point in source pixels of the shown picture (the comic part's origin added).
bool PointToImage(AppContext& ctx, int x, int y, float& ix, float& iy) {
  if (!region::host::ClientToImage(ctx, static_cast<float>(x), static_cast<float>(y), ix, iy)) return false;
  ImageFrame f;
  if (SelectionFrame(ctx, &f) && f.comic) ix += f.originX, iy += f.originY;
  return true;
}

// Handles are numbered by screen position, but the selection's edges belong to the picture, which
// may be turned or flipped. The table gives the screen sides of a handle, and e names the picture
// edge (0 left, 1 top, 2 right, 3 bottom) lying on each. If e.left is 3, handle 7 (screen left)
// sets resizeBottom. Edge numbers outside 0..3 are skipped; handle itself is not checked and must
// be 0..7.
void SetResizeFlags(RegionState& s, int handle, const EdgeSides& e) {
  // The screen sides each handle drags: left, top, right, bottom.
  static const bool kSides[8][4] = {{true, true, false, false},  {false, true, false, false},
                                    {false, true, true, false},  {false, false, true, false},
                                    {false, false, true, true},  {false, false, false, true},
                                    {true, false, false, true},  {true, false, false, false}};
  bool edge[4] = {};
  const int sideEdge[4] = {e.left, e.top, e.right, e.bottom};
  for (int side = 0; side < 4; ++side)
    if (kSides[handle][side] && sideEdge[side] >= 0 && sideEdge[side] < 4) edge[sideEdge[side]] = true;
  s.resizeLeft = edge[0], s.resizeTop = edge[1], s.resizeRight = edge[2], s.resizeBottom = edge[3];
}

void ClientRectInts(AppContext& ctx, int out[4]) {
  float rc[4] = {};
  SelectionClientRect(ctx, rc);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int>(std::lround(rc[i]));
}

void LogEnd(AppContext& ctx, const char* what) {
  const RegionState& s = Region();
  int c[4];
  ClientRectInts(ctx, c);
  perf::Log("region", "adjust %s end img=(%.1f,%.1f,%.1f,%.1f) client=(%d,%d,%d,%d)", what, s.sel.left, s.sel.top,
            s.sel.right, s.sel.bottom, c[0], c[1], c[2], c[3]);
}

void Resize(AppContext& ctx, RegionState& s, int x, int y) {
  float ix = 0, iy = 0;
  ImageFrame f;
  if (!PointToImage(ctx, x, y, ix, iy) || !SelectionFrame(ctx, &f)) return;
  // The pointer may be far outside the picture during a captured drag; the clamp stops the edge at
  // the bounds.
  ix = std::clamp(ix, f.boundsLeft, f.boundsRight);
  iy = std::clamp(iy, f.boundsTop, f.boundsBottom);
  if (s.resizeLeft) s.sel.left = ix;
  if (s.resizeRight) s.sel.right = ix;
  if (s.resizeTop) s.sel.top = iy;
  if (s.resizeBottom) s.sel.bottom = iy;
  // Dragging an edge past its opposite keeps left <= right by swapping both the values and the
  // flags. With 100..200 and the left edge dragged to 250, the result is 200..250 and resizeRight
  // is now set, so the next move goes on with the edge under the pointer. Without the flag swap it
  // would move the wrong edge.
  if (s.sel.left > s.sel.right) {
    std::swap(s.sel.left, s.sel.right);
    std::swap(s.resizeLeft, s.resizeRight);
  }
  if (s.sel.top > s.sel.bottom) {
    std::swap(s.sel.top, s.sel.bottom);
    std::swap(s.resizeTop, s.resizeBottom);
  }
  Repaint(ctx);
}

void Move(AppContext& ctx, RegionState& s, int x, int y) {
  float ix = 0, iy = 0;
  ImageFrame f;
  if (!PointToImage(ctx, x, y, ix, iy) || !SelectionFrame(ctx, &f)) return;
  const float w = s.sel.right - s.sel.left, h = s.sel.bottom - s.sel.top;
  // Only the position is clamped, so the size survives. With bounds 0..1000, width 300, grab
  // offset 50 and the pointer at 900, 850 is cut to 700 and right becomes 1000. The inner max
  // covers a selection wider than the bounds, since std::clamp needs its low limit not above its
  // high one; such a selection sticks to boundsLeft.
  s.sel.left = std::clamp(ix - s.grabOffset.x, f.boundsLeft, std::max(f.boundsLeft, f.boundsRight - w));
  s.sel.right = s.sel.left + w;
  s.sel.top = std::clamp(iy - s.grabOffset.y, f.boundsTop, std::max(f.boundsTop, f.boundsBottom - h));
  s.sel.bottom = s.sel.top + h;
  Repaint(ctx);
}

// Each step pans by the distance since the previous one, so panLast must be advanced every time or
// the distance would be counted again.
void PanStep(AppContext& ctx, RegionState& s, int x, int y) {
  region::host::PanView(ctx, static_cast<float>(x - s.panLast.x), static_cast<float>(y - s.panLast.y));
  s.panLast = {x, y};
  Repaint(ctx);
}

// A press outside the selection is undecided until it has moved. It then becomes a pan if the
// picture overflows the view, or a new selection if it fits and a single picture is shown
// fullscreen or framed. Otherwise nothing happens and later moves ask again. pressMoved marks a
// pan already running, which skips the decision.
void Outside(AppContext& ctx, RegionState& s, int x, int y, bool moved) {
  if (s.pressMoved) {
    PanStep(ctx, s, x, y);
    return;
  }
  if (!moved) return;
  if (region::host::ContentOverflows(ctx)) {
    // Starting from the press point makes the first step include the pixels used up by the
    // movement threshold.
    s.panLast = s.pressPoint;
    s.pressMoved = true;
    PanStep(ctx, s, x, y);
    return;
  }
  const bool fs = region::host::Fullscreen(ctx), framed = region::host::Framed(ctx);
  if (!(fs || framed) || !region::host::SingleImageView(ctx)) return;
  perf::Log("region", "plain-drag begin (adjust outside) fs=%d framed=%d start=(%ld,%ld)", fs ? 1 : 0, framed ? 1 : 0,
            static_cast<long>(s.pressPoint.x), static_cast<long>(s.pressPoint.y));
  const IntPair press = s.pressPoint;
  s.adjustOp = AdjustOp::None;
  BeginDrag(ctx, press.x, press.y);
  // These two must follow BeginDrag, which clears plainDrag and sets dragCurrent to the press
  // point. plainDrag later makes a too-small result end without a notice.
  s.plainDrag = true;
  s.dragCurrent = {x, y};
  Repaint(ctx);
}

}  // namespace

void BeginDrag(AppContext& ctx, int x, int y) {
  RegionState& s = Region();
  CloseSizeEdit(ctx, kCloseDrop, "new-drag", "-");
  // A negative first entry means no size label is recorded for this drag; OnMouseUp logs the label
  // only when it is 0 or more.
  s.dragLabel[0] = -1;
  region::colorpicker::Dismiss(ctx);
  vrellcore::Settings& settings = region::host::Settings(ctx);
  // The tip counts as learned at the first drag, and the settings are saved only that once.
  if (!settings.values.RegionTipDismissed) {
    settings.values.RegionTipDismissed = true;
    settings.Save();
    perf::Log("region", "tip auto-dismiss (drag used)");
  }
  region::host::HideDragTip(ctx);
  s.mode = RegionMode::Dragging;
  s.adjustOp = AdjustOp::None;
  s.plainDrag = false;
  s.staleValid = false;
  s.dragAnchor = s.dragCurrent = {x, y};
  Capture(ctx);
  Repaint(ctx);
}

bool OnMouseDown(AppContext& ctx, int x, int y, bool doubleClick) {
  RegionState& s = Region();
  if (s.mode == RegionMode::Armed || s.mode == RegionMode::Dragging) {
    s.mode = RegionMode::Dragging;
    s.dragLabel[0] = -1;
    s.dragAnchor = s.dragCurrent = {x, y};
    Capture(ctx);
    return true;
  }
  if (s.mode != RegionMode::Adjust) return false;
  // The high bit of GetKeyState means the key is down. Ctrl starts a new selection wherever the
  // press lands, even on the bar or a handle.
  if (GetKeyState(VK_CONTROL) & 0x8000) {
    BeginDrag(ctx, x, y);
    return true;
  }
  const bool withPanel = s.adjustOp == AdjustOp::None;
  // Taken before anything reacts to the click, because opening or closing the size editor can
  // shift the bar. It is compared with the layout afterwards.
  const HitLayout before = SnapshotHitLayout(ctx);
  Hit hit = HitTestLayout(before, withPanel, static_cast<float>(x), static_cast<float>(y));
  // GetMessageTime describes the last message taken from the queue, so for a sent message the
  // current tick count is used instead.
  const unsigned time = InSendMessage() ? GetTickCount() : GetMessageTime();
  const int r = ResolveStaleClick(ctx, hit, withPanel, x, y, time, doubleClick);
  if (r == 2) return true;
  char name[16];
  HitName(hit, name, sizeof name);
  // The editor is dealt with before the switch, so a move started below measures its grab offset
  // from the selection as the close left it.
  if (hit.kind == kHitBox) ClickSizeBox(ctx, hit.index);
  else if (IsSizeEditOpen(ctx)) CloseSizeEdit(ctx, kCloseApply, "click", name);
  switch (hit.kind) {
    case kHitButton:
      perf::Log("region", "bar click btn=%d", hit.index);
      OnBarButton(ctx, static_cast<unsigned>(hit.index));
      break;
    case kHitHandle: {
      s.pressPoint = {x, y};
      s.pressMoved = false;
      const EdgeSides e = MapEdgeSides(ctx);
      // Without a valid edge mapping no resize starts: adjustOp stays as it was and the capture is
      // not taken.
      if (e.valid) {
        SetResizeFlags(s, hit.index, e);
        s.adjustOp = AdjustOp::Resize;
        Capture(ctx);
      }
      break;
    }
    case kHitInside: {
      s.pressPoint = {x, y};
      s.pressMoved = false;
      float ix = 0, iy = 0;
      if (PointToImage(ctx, x, y, ix, iy)) {
        s.adjustOp = AdjustOp::Move;
        // The offset is in source pixels and keeps the grabbed spot under the pointer: with left
        // at 100 and a press at 130 it is 30, so a move to 200 puts left at 170.
        s.grabOffset = {ix - s.sel.left, iy - s.sel.top};
        Capture(ctx);
      }
      break;
    }
    case kHitOutside:
      s.pressPoint = {x, y};
      s.pressMoved = false;
      s.adjustOp = AdjustOp::Outside;
      s.panLast = {x, y};
      Capture(ctx);
      break;
    case kHitNone:
      s.pressPoint = {x, y};
      s.pressMoved = false;
      break;
    default: break;  // the panel and the size boxes
  }
  // The click may have ended Adjust, for example through a bar button, and a kept layout would
  // then describe a bar that no longer applies.
  if (s.mode != RegionMode::Adjust) {
    s.staleValid = false;
    return true;
  }
  // Only a click that used the fresh hit may store a layout; one settled by ResolveStaleClick does
  // not start another round.
  if (r != 0) return true;
  const HitLayout after = SnapshotHitLayout(ctx);
  // This click itself moved the targets. The old layout is kept with its time and place, so that
  // ResolveStaleClick can judge a quick second click by what was on screen before.
  if (HitLayoutDiffers(before, after)) {
    s.staleLayout = before;
    s.staleTime = static_cast<std::int32_t>(time);
    s.staleX = x, s.staleY = y;
    s.staleValid = true;
    perf::Log("region", "size-edit stale-snap keep at=(%d,%d) on=%s", x, y, name);
  }
  return true;
}

bool OnMouseMove(AppContext& ctx, int x, int y) {
  RegionState& s = Region();
  switch (s.mode) {
    case RegionMode::Idle: return false;
    case RegionMode::Armed: return true;
    case RegionMode::Dragging:
      s.dragCurrent = {x, y};
      Repaint(ctx);
      return true;
    case RegionMode::Adjust: break;
  }
  // More than 4 pixels on either axis counts as movement: 4 is still a click, 5 is a drag.
  const bool moved = std::abs(x - s.pressPoint.x) > 4 || std::abs(y - s.pressPoint.y) > 4;
  if (moved && s.adjustOp != AdjustOp::None) s.staleValid = false;
  switch (s.adjustOp) {
    case AdjustOp::None: {
      UpdateBarHover(ctx, static_cast<float>(x), static_cast<float>(y));
      const int kind = HitTestCursor(ctx, static_cast<float>(x), static_cast<float>(y), nullptr);
      if (kind != s.hoverKind) {
        s.hoverKind = kind;
        perf::Log("region", "adjust hover kind=%d", kind);
      }
      break;
    }
    // A resize has no threshold and follows the first pixel.
    case AdjustOp::Resize: Resize(ctx, s, x, y); break;
    case AdjustOp::Move:
      // Once started, the move goes on even when the pointer returns to within 4 pixels of the
      // press.
      if (!moved && !s.pressMoved) break;
      s.pressMoved = true;
      Move(ctx, s, x, y);
      break;
    case AdjustOp::Outside: Outside(ctx, s, x, y, moved); break;
  }
  return true;
}

bool OnMouseUp(AppContext& ctx, int x, int y) {
  RegionState& s = Region();
  switch (s.mode) {
    case RegionMode::Idle: return false;
    case RegionMode::Armed: ReleaseCapture(); return true;
    case RegionMode::Adjust: {
      const bool moved = s.pressMoved;
      const AdjustOp op = s.adjustOp;
      // The op is copied and cleared before ReleaseCapture, which makes Windows send the
      // capture-change message at once. If that leads to OnCaptureLost, it finds no op and does
      // not snap a second time.
      s.adjustOp = AdjustOp::None;
      s.pressMoved = false;
      if (op == AdjustOp::None) return true;
      ReleaseCapture();
      if (op == AdjustOp::Resize) {
        SnapSelection(ctx, 0, "resize");
        Repaint(ctx);
        LogEnd(ctx, "resize");
      } else if (op == AdjustOp::Move && !moved) {
        ZoomToSelection(ctx, "click");
      } else if (op == AdjustOp::Move) {
        SnapSelection(ctx, 1, "move");
        Repaint(ctx);
        LogEnd(ctx, "move");
      } else if (moved) {
        region::host::CanvasView v;
        region::host::ReadCanvasView(ctx, v);
        perf::Log("region", "adjust pan end pan=(%.0f,%.0f)", v.panX, v.panY);
      }
      return true;
    }
    case RegionMode::Dragging: break;
  }
  s.dragCurrent = {x, y};
  ReleaseCapture();
  const int l = std::min(s.dragAnchor.x, s.dragCurrent.x), r = std::max(s.dragAnchor.x, s.dragCurrent.x);
  const int t = std::min(s.dragAnchor.y, s.dragCurrent.y), b = std::max(s.dragAnchor.y, s.dragCurrent.y);
  // Both sides need at least 4 client pixels, so 200 x 3 is refused. A refused drag ends in Idle,
  // even if it was begun from Adjust.
  if (r - l >= 4 && b - t >= 4) {
    if (s.dragLabel[0] >= 0)
      perf::Log("region", "drag label last=%dx%d img=%dx%d swap=%d", s.dragLabel[0], s.dragLabel[1], s.dragLabel[2],
                s.dragLabel[3], s.dragLabel[4]);
    EnterAdjust(ctx, l, t, r, b);
    return true;
  }
  s.mode = RegionMode::Idle;
  if (s.plainDrag) perf::Log("region", "plain-drag too-small (silent)");
  else
    Notification::Show(region::host::Window(ctx), Lang("Region.ErrTooSmall"), 2000, Notification::Ordinary);
  s.plainDrag = false;
  Repaint(ctx);
  return true;
}

// Unlike a release, this never zooms: a press inside that has not moved just ends, with no snap or
// repaint, as does an outside press or pan. A selection still being drawn is left alone and false
// is returned.
bool OnCaptureLost(AppContext& ctx) {
  RegionState& s = Region();
  if (s.mode != RegionMode::Adjust) return false;
  const AdjustOp op = s.adjustOp;
  const bool moved = s.pressMoved;
  s.adjustOp = AdjustOp::None;
  s.pressMoved = false;
  if (op == AdjustOp::Resize) SnapSelection(ctx, 0, "capture");
  else if (op == AdjustOp::Move && moved) SnapSelection(ctx, 1, "capture");
  else return op != AdjustOp::None;
  Repaint(ctx);
  return true;
}

// The pending click is remembered both in the region state and by the window, so both are cleared.
void ClearPendingPress(AppContext& ctx) {
  Region().clickPopArmed = false;
  region::host::ForgetZoomClick(ctx);
}

}  // namespace region::search
