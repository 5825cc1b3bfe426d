// The region tool's hit tests: the bar, its size boxes, the handles and the selection, the
// replay of a fast second click against the layout the user saw, and the cursor kind of a point.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "viewer/region/bar_layout.h"
#include "viewer/region/region_state.h"

using app::AppContext;

namespace region::search {
namespace {

// All four borders count as inside, so a point on an edge shared by two rectangles belongs to
// whichever is tested first.
bool In(const float r[4], float x, float y) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; }

void Copy(const plat::gfx::RectF& r, float out[4]) {
  out[0] = r.left, out[1] = r.top, out[2] = r.right, out[3] = r.bottom;
}

// Half a pixel of tolerance keeps rounding noise from counting as a moved layout.
bool Differs(const float* a, const float* b, int n) {
  for (int i = 0; i < n; ++i)
    if (std::fabs(a[i] - b[i]) > 0.5f) return true;
  return false;
}

}  // namespace

// Everything a hit test needs is copied into one value, so a click can be tested later against
// this layout after the screen has changed. The size boxes need a bar, but the selection is
// recorded with or without one.
HitLayout SnapshotHitLayout(AppContext& ctx) {
  HitLayout out;
  BarLayout bar;
  if (LayoutBar(ctx, &bar)) {
    out.barValid = true;
    Copy(bar.panel, out.panel);
    for (int b = 0; b < kBarButtons; ++b) Copy(bar.buttons[b], out.buttons[b]);
    SizeRowLayout row;
    if (LayoutSizeBoxes(ctx, bar, &row)) {
      out.boxesValid = true;
      Copy(row.firstBox, out.boxes[0]);
      Copy(row.secondBox, out.boxes[1]);
    }
  }
  out.selValid = SelectionClientRect(ctx, out.selRect);
  return out;
}

// Handles are numbered clockwise from the top left, corners even and sides odd, each reaching 10
// pixels both ways. The first match wins where they overlap: on a selection 12 wide, the middle of
// the top side is 6 from the corner and gives 0, not 1.
int HitHandle(const float sel[4], float x, float y) {
  const float cx = (sel[0] + sel[2]) / 2, cy = (sel[1] + sel[3]) / 2;
  const float points[8][2] = {{sel[0], sel[1]}, {cx, sel[1]}, {sel[2], sel[1]}, {sel[2], cy},
                              {sel[2], sel[3]}, {cx, sel[3]}, {sel[0], sel[3]}, {sel[0], cy}};
  for (int i = 0; i < 8; ++i)
    if (std::fabs(x - points[i][0]) <= 10 && std::fabs(y - points[i][1]) <= 10) return i;
  return -1;
}

// The order is the stacking on screen: the bar hides the selection under it, and its boxes and
// buttons come before the bare panel. Without withPanel the bar is ignored.
Hit HitTestLayout(const HitLayout& l, bool withPanel, float x, float y) {
  if (withPanel && l.barValid && In(l.panel, x, y)) {
    if (l.boxesValid)
      for (int b = 0; b < 2; ++b)
        if (In(l.boxes[b], x, y)) return {kHitBox, b};
    // A button with no width is skipped, since the inclusive test could still match its edge.
    for (int b = 0; b < kBarButtons; ++b)
      if (l.buttons[b][0] < l.buttons[b][2] && In(l.buttons[b], x, y)) return {kHitButton, b};
    return {kHitPanel, -1};
  }
  if (!l.selValid) return {kHitNone, -1};
  // Handles are asked before the inside because their reach extends into the selection as well as
  // out of it.
  const int handle = HitHandle(l.selRect, x, y);
  if (handle >= 0) return {kHitHandle, handle};
  if (In(l.selRect, x, y)) return {kHitInside, -1};
  return {kHitOutside, -1};
}

// The flags are compared first, so rectangles are compared only when both layouts have them.
bool HitLayoutDiffers(const HitLayout& a, const HitLayout& b) {
  if (a.barValid != b.barValid || a.boxesValid != b.boxesValid || a.selValid != b.selValid) return true;
  if (a.selValid && Differs(a.selRect, b.selRect, 4)) return true;
  if (a.barValid && (Differs(a.panel, b.panel, 4) || Differs(&a.buttons[0][0], &b.buttons[0][0], 36))) return true;
  return a.boxesValid && Differs(&a.boxes[0][0], &b.boxes[0][0], 8);
}

// Returns the caller's buffer for use straight in a log call; two names in one call need two
// buffers.
const char* HitName(const Hit& hit, char* buffer, std::size_t size) {
  switch (hit.kind) {
    case kHitBox: std::snprintf(buffer, size, "box-%c", hit.index == 0 ? 'w' : 'h'); break;
    case kHitButton: std::snprintf(buffer, size, "btn%d", hit.index); break;
    case kHitPanel: std::snprintf(buffer, size, "panel"); break;
    case kHitHandle: std::snprintf(buffer, size, "handle%d", hit.index); break;
    case kHitInside: std::snprintf(buffer, size, "inside"); break;
    case kHitOutside: std::snprintf(buffer, size, "outside"); break;
    default: std::snprintf(buffer, size, "none"); break;
  }
  return buffer;
}

// Returns 0 when no earlier layout applies and hit stands, 1 when the click goes on with hit,
// which may now be a size box, and 2 when it is to be swallowed because the two layouts disagree.
int ResolveStaleClick(AppContext&, Hit& hit, bool withPanel, int x, int y, unsigned time, bool doubleClick) {
  RegionState& s = Region();
  if (!s.staleValid) return 0;
  // Unsigned subtraction stays right when the tick count wraps: 5 after 0xFFFFFFF0 is 21 ms.
  const unsigned long dt = static_cast<unsigned>(time - static_cast<unsigned>(s.staleTime));
  const int dx = x - s.staleX, dy = y - s.staleY;
  const bool inTime = dt <= GetDoubleClickTime();
  // The system metrics give the full width and height of the double-click area, so half counts to
  // each side.
  const bool near = std::abs(dx) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                    std::abs(dy) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  if (!inTime || !near) {
    s.staleValid = false;
    perf::Log("region", "size-edit stale-snap drop why=%s dt=%lu d=(%d,%d)", inTime ? "dist" : "time", dt, dx, dy);
    return 0;
  }
  const Hit snap = HitTestLayout(s.staleLayout, withPanel, static_cast<float>(x), static_cast<float>(y));
  // A box is answered by open instead, and a click on the bare panel is never passed on as the
  // same target.
  const bool same = snap.kind != kHitBox && snap.kind != kHitPanel && snap.kind == hit.kind && snap.index == hit.index;
  const bool open = snap.kind == kHitBox;
  char a[16], b[16];
  perf::Log("region", "size-edit stale-click why=%s snap=%s now=%s -> %s dt=%lu d=(%d,%d)",
            doubleClick ? "dblclk" : "fast", HitName(snap, a, sizeof a), HitName(hit, b, sizeof b),
            open ? "open" : same ? "same" : "consume", dt, dx, dy);
  // The next click is measured from this one, so a run of quick clicks keeps using the stored
  // layout.
  s.staleTime = static_cast<std::int32_t>(time);
  s.staleX = x, s.staleY = y;
  if (open) {
    hit = snap;
    return 1;
  }
  return same ? 1 : 2;
}

int HitTestCursor(AppContext& ctx, float x, float y, LPCWSTR* cursorId) {
  // The arrow is set first for the paths that return without calling set. That includes the zoom
  // kind, whose cursor the caller supplies.
  if (cursorId) *cursorId = IDC_ARROW;
  const HitLayout l = SnapshotHitLayout(ctx);
  auto set = [&](LPCWSTR id, int kind) {
    if (cursorId) *cursorId = id;
    return kind;
  };
  if (l.barValid && In(l.panel, x, y)) {
    if (l.boxesValid && (In(l.boxes[0], x, y) || In(l.boxes[1], x, y))) return set(IDC_IBEAM, kCursorBeam);
    return set(IDC_HAND, kCursorHand);
  }
  if (!l.selValid) return kCursorArrow;
  // The selection rectangle is already in client pixels, so handle numbers are screen positions
  // and a turned picture needs no mapping. Opposite handles share an arrow.
  switch (HitHandle(l.selRect, x, y)) {
    case 0: case 4: return set(IDC_SIZENWSE, kCursorNwse);
    case 2: case 6: return set(IDC_SIZENESW, kCursorNesw);
    case 3: case 7: return set(IDC_SIZEWE, kCursorWe);
    case 1: case 5: return set(IDC_SIZENS, kCursorNs);
    default: break;
  }
  if (In(l.selRect, x, y)) return kCursorZoom;
  return kCursorArrow;
}

// Beyond Shift, Ctrl and Alt this takes in the Windows keys, the lock keys, Print Screen, Sleep
// and the browser, volume, media and launch keys.
bool IsModifierKey(unsigned vk) {
  if (vk >= 16 && vk <= 18) return true;
  if (vk >= 160 && vk <= 183) return true;
  switch (vk) {
    case 20: case 44: case 91: case 92: case 95: case 144: case 145: return true;
    default: return false;
  }
}

}  // namespace region::search
