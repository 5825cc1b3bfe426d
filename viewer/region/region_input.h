#pragma once
// The region tool's pointer input beyond what region_tools.h declares: what a click is tested
// against (the bar, its size boxes, the eight handles and the selection), the replay of a fast
// second click against the layout the user saw, the cursor kinds and the magnifier cursor.
#include <cstdint>

#include "platform/win/types.h"
#include "platform/window/window.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {

// What a point hits: 0 a size box (index 0 or 1), 1 a bar button (0..8), 2 the bar panel,
// 3 a handle (0..7, clockwise from the top-left corner), 4 inside the selection, 5 outside it,
// 6 nothing (no selection rectangle).
enum HitKind : std::int32_t { kHitBox = 0, kHitButton = 1, kHitPanel = 2, kHitHandle = 3, kHitInside = 4,
                              kHitOutside = 5, kHitNone = 6 };
struct Hit {
  std::int32_t kind = kHitNone;
  std::int32_t index = -1;
};

// The geometry a click is tested against (client px; left, top, right, bottom).
struct HitLayout {
  bool barValid = false;
  float panel[4] = {};
  float buttons[9][4] = {};  // an empty rectangle (left not less than right) is no button
  bool boxesValid = false;
  float boxes[2][4] = {};
  bool selValid = false;
  float selRect[4] = {};
};

// Cursor kinds: 0 arrow, 1 move, 2 NW-SE resize, 3 NE-SW resize, 4 W-E resize, 5 N-S resize,
// 6 hand (the bar), 7 zoom (inside the selection), 8 text beam (a size box).
enum CursorKind : std::int32_t { kCursorArrow = 0, kCursorMove = 1, kCursorNwse = 2, kCursorNesw = 3,
                                 kCursorWe = 4, kCursorNs = 5, kCursorHand = 6, kCursorZoom = 7,
                                 kCursorBeam = 8 };

HitLayout SnapshotHitLayout(app::AppContext& ctx);
Hit HitTestLayout(const HitLayout& layout, bool withPanel, float x, float y);
// The handle of the selection's client rectangle within 10 px of the point, -1 none.
int HitHandle(const float sel[4], float x, float y);
int HitTestCursor(app::AppContext& ctx, float x, float y, LPCWSTR* cursorId);
bool HitLayoutDiffers(const HitLayout& a, const HitLayout& b);
// 0 use the fresh hit, 1 proceed (the hit may have been replaced by the one the user aimed
// at), 2 the click is consumed.
int ResolveStaleClick(app::AppContext& ctx, Hit& hit, bool withPanel, int x, int y, unsigned time, bool doubleClick);
// The log name of a hit: "box-w", "btn3", "panel", "handle5", "inside", "outside", "none".
const char* HitName(const Hit& hit, char* buffer, std::size_t size);
// Keys that never end or feed the size editor (modifiers, locks, system and media keys).
bool IsModifierKey(unsigned vk);

// The magnifier cursor's size at a dpi, and its pixels (premultiplied BGRA, top-down).
int ZoomCursorSize(int dpi);
void DrawZoomCursor(int size, std::uint8_t* bgra);
// One magnifier cursor per dpi; null when it cannot be made.
HCURSOR ZoomCursor(int dpi);
// Frees the magnifier cursors (at exit).
void FreeZoomCursors();

// The window lost the mouse capture: a running resize, or a move that has started, is snapped
// (mode 0 and 1) and repainted; true when an operation ended.
bool OnCaptureLost(app::AppContext& ctx);

}  // namespace region::search
