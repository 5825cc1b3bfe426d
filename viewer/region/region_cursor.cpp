// The region tool's cursor: a cross while drawing, the resize arrows of the edges being dragged,
// the move cross while moving or panning, and over the selection the hand, the text beam or a
// magnifier drawn for the window's dpi.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/region/region_state.h"

using app::AppContext;

namespace region::search {
namespace {

// Two slots, so that going back and forth between two dpi values reuses both cursors instead of
// drawing one each time.
struct ZoomCursors {
  HCURSOR current = nullptr, previous = nullptr;
  int currentDpi = 0, previousDpi = 0;
};

ZoomCursors& Cursors() {
  static ZoomCursors c;
  return c;
}

// The point is projected on the line and t is held to the segment's ends. For (5, 4) and the
// segment (0, 0) to (2, 0), t is 2.5, held to 1, and the distance is 5. A segment of no length
// takes t = 0, the distance to its one point.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  const float len2 = vx * vx + vy * vy;
  float t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// The cursor of a resize from the edges whose flags are set, as they show on screen.
int ResizeKind(AppContext& ctx, const RegionState& s, LPCWSTR* id) {
  const EdgeSides e = MapEdgeSides(ctx);
  if (!e.valid) {
    *id = IDC_ARROW;
    return kCursorArrow;
  }
  const bool flags[4] = {s.resizeLeft, s.resizeTop, s.resizeRight, s.resizeBottom};
  // The flags name picture edges, while the arrow must follow the screen. With the picture's left
  // edge showing at the top, dragging it sets top here and gives the vertical arrow.
  auto moves = [&](int edge) { return edge >= 0 && edge < 4 && flags[edge]; };
  const bool left = moves(e.left), right = moves(e.right), top = moves(e.top), bottom = moves(e.bottom);
  const bool horizontal = left || right, vertical = top || bottom;
  if (horizontal && vertical) {
    // The screen's top-left and bottom-right corners share one diagonal; the other two corners
    // take the opposite one.
    const bool nwse = (left && top) || (right && bottom);
    *id = nwse ? IDC_SIZENWSE : IDC_SIZENESW;
    return nwse ? kCursorNwse : kCursorNesw;
  }
  if (horizontal) {
    *id = IDC_SIZEWE;
    return kCursorWe;
  }
  *id = IDC_SIZENS;
  return kCursorNs;
}

HCURSOR MakeZoomCursor(int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size;
  // A negative height makes the bitmap top-down, which is the row order DrawZoomCursor writes.
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  HCURSOR cursor = nullptr;
  if (colour && mask && bits) {
    DrawZoomCursor(size, static_cast<std::uint8_t*>(bits));
    // The hot spot is the centre of the lens, at 0.4 of the size as in DrawZoomCursor: 13 for a
    // size of 32.
    const DWORD hot = static_cast<DWORD>(std::lround(0.4 * size));
    ICONINFO icon{FALSE, hot, hot, mask, colour};
    cursor = CreateIconIndirect(&icon);
  }
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not a cursor was
  // made.
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return cursor;
}

}  // namespace

// 32 pixels at 96 dpi, scaled in proportion, so 144 dpi gives 48. A dpi below 96, zero included,
// counts as 96.
int ZoomCursorSize(int dpi) { return std::max(16, (std::max(dpi, 96) * 32 + 48) / 96); }

// For each pixel, d is the smallest signed distance to the ring, the two bars of the plus and the
// handle, negative inside a shape. The handle starts where the ring crosses the diagonal.
void DrawZoomCursor(int size, std::uint8_t* bgra) {
  const float s = static_cast<float>(size);
  const float c = 0.4f * s;
  const float handleX = c + 0.26f * s * 0.7071f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      float d = std::fabs(std::hypot(px - c, py - c) - 0.26f * s) - 0.045f * s;
      d = std::min(d, SegmentDistance(px, py, c, 0.28f * s, c, 0.52f * s) - 0.035f * s);
      d = std::min(d, SegmentDistance(px, py, 0.28f * s, c, 0.52f * s, c) - 0.035f * s);
      d = std::min(d, SegmentDistance(px, py, handleX, handleX, 0.88f * s, 0.88f * s) - 0.06f * s);
      // Coverage a is the shape grown by 1.5 pixels at size 32, ink the shape itself, so a white
      // rim surrounds black lines. At that size d = -1 is opaque black, d = 1 opaque white and d =
      // 2.5 transparent.
      const float a = std::clamp(0.5f - (d - 1.5f * s / 32), 0.0f, 1.0f);
      const float ink = std::clamp(0.5f - d, 0.0f, 1.0f);
      std::uint8_t* p = bgra + (static_cast<std::size_t>(y) * size + x) * 4;
      // The grey is already multiplied by the coverage, so it never exceeds the alpha byte.
      const auto level = static_cast<std::uint8_t>(std::lround(255 * a * (1 - ink)));
      p[0] = p[1] = p[2] = level;
      p[3] = static_cast<std::uint8_t>(std::lround(255 * a));
    }
  }
}

// The cache keeps ownership of the returned handle, so callers must not destroy it. The one in use
// is always in the current slot.
HCURSOR ZoomCursor(int dpi) {
  ZoomCursors& z = Cursors();
  if (z.current && z.currentDpi == dpi) return z.current;
  if (z.previous && z.previousDpi == dpi) {
    std::swap(z.current, z.previous);
    std::swap(z.currentDpi, z.previousDpi);
    return z.current;
  }
  const int size = ZoomCursorSize(dpi);
  HCURSOR made = MakeZoomCursor(size);
  // On failure both slots stay as they were.
  if (!made) return nullptr;
  perf::Log("region", "zoom cursor created dpi=%d size=%d", dpi, size);
  // Only the older cursor is destroyed. The one handed out last may still be on screen and moves
  // to the second slot.
  if (z.previous) DestroyCursor(z.previous);
  z.previous = z.current, z.previousDpi = z.currentDpi;
  z.current = made, z.currentDpi = dpi;
  return made;
}

void FreeZoomCursors() {
  ZoomCursors& z = Cursors();
  if (z.current) DestroyCursor(z.current);
  if (z.previous) DestroyCursor(z.previous);
  // Clearing the slots makes the next ZoomCursor draw again instead of returning a destroyed
  // handle.
  z = ZoomCursors{};
}

// False leaves the cursor to the caller; true means it has been set here.
bool UpdateCursor(AppContext& ctx, int x, int y) {
  RegionState& s = Region();
  if (s.mode == RegionMode::Idle) return false;
  LPCWSTR id = IDC_CROSS;
  int kind = -1;
  HCURSOR cursor = nullptr;
  if (s.mode == RegionMode::Adjust) {
    if (s.adjustOp == AdjustOp::Resize) {
      kind = ResizeKind(ctx, s, &id);
    } else if ((s.adjustOp == AdjustOp::Move || s.adjustOp == AdjustOp::Outside) && s.pressMoved) {
      // Until the press has moved, the hit test below still chooses the cursor.
      id = IDC_SIZEALL;
      kind = kCursorMove;
    } else {
      kind = HitTestCursor(ctx, static_cast<float>(x), static_cast<float>(y), &id);
      if (kind == kCursorZoom) {
        cursor = ZoomCursor(region::host::Dpi(ctx));
        if (!cursor) id = IDC_HAND;
      }
    }
  }
  SetCursor(cursor ? cursor : LoadCursorW(nullptr, id));
  // This runs on every cursor update, so only a change of kind is logged. Drawing leaves kind at
  // -1 and keeps the last one.
  if (kind >= 0 && kind != s.cursorKind) {
    s.cursorKind = kind;
    perf::Log("region", "adjust cursor kind=%d", kind);
  }
  return true;
}

}  // namespace region::search
