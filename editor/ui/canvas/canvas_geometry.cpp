// Annotation bounds, the 45-degree snap, the drag threshold, resize cursors, and the search for
// annotations that draw nothing, which the eraser shares.
#include "editor/ui/canvas/canvas_geometry.h"

#include <algorithm>
#include <cmath>

#include "editor/document/annot_render.h"
#include "platform/sys/metrics.h"

namespace annot {

// Kinds 7, 8 and 10 are placed by their first point alone; the other kinds enclose all their
// points and add a margin for the stroke.
RECT Bounds(const SAnnotation& a) {
  if (a.points.empty()) return RECT{0, 0, 0, 0};
  const LONG x = a.points.front().x, y = a.points.front().y;
  if (a.kind == 7) {
    const LONG r = a.width + 13;
    return RECT{x - r, y - r, x + r, y + r};
  }
  if (a.kind == 8) {
    const Gdiplus::RectF box = MeasureTextBox(a, nullptr);
    if (a.angle == 0) {
      return RECT{x, y, x + static_cast<LONG>(std::ceil(box.Width)), y + static_cast<LONG>(std::ceil(box.Height))};
    }
    // The four corners are turned about the box's centre and the smallest upright box around them
    // is taken, rounded outward so that no partly covered pixel is lost.
    const float cx = box.X + box.Width / 2, cy = box.Y + box.Height / 2;
    const float rad = a.angle * 3.14159265f / 180.0f, c = std::cos(rad), s = std::sin(rad);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    const float xs[2] = {box.X, box.X + box.Width}, ys[2] = {box.Y, box.Y + box.Height};
    for (float px : xs)
      for (float py : ys) {
        const float u = px - cx, v = py - cy;
        const float rx = cx + u * c - v * s, ry = cy + u * s + v * c;
        minX = std::min(minX, rx);
        maxX = std::max(maxX, rx);
        minY = std::min(minY, ry);
        maxY = std::max(maxY, ry);
      }
    return RECT{static_cast<LONG>(std::floor(minX)), static_cast<LONG>(std::floor(minY)),
                static_cast<LONG>(std::ceil(maxX)), static_cast<LONG>(std::ceil(maxY))};
  }
  if (a.kind == 10) {
    const LONG s = a.size > 0 ? a.size : 16;
    if (a.angle == 0) return RECT{x, y, x + s, y + s};
    const LONG cx = x + s / 2, cy = y + s / 2;
    // Half the diagonal of the square, s × √2 / 2, holds it at any angle: a size of 100 gives 71.
    // The box is therefore the same for every non-zero angle.
    const LONG e = static_cast<LONG>(std::ceil(static_cast<float>(s) * 0.70710677f));
    return RECT{cx - e, cy - e, cx + e, cy + e};
  }
  RECT r{x, y, x, y};
  for (const POINT& p : a.points) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  // The margin follows the kind. For a width of 5 it is 3 by default, 8 for kind 2 and 10 for kind
  // 4.
  LONG d = a.width / 2 + 1;
  if (a.kind == 2) d = a.width * 3 / 2 + 1;
  if (a.kind == 4) d = (3 * a.width + 4) / 2 + 1;
  return RECT{r.left - d, r.top - d, r.right + d, r.bottom + d};
}

}  // namespace annot

// The angle is rounded to a multiple of 45 degrees and the length kept: from (0,0), the end (10,8)
// is 12.8 away at 38.7 degrees and becomes (9,9).
POINT SnapTo45(POINT start, POINT end) {
  const double dx = static_cast<double>(end.x) - start.x, dy = static_cast<double>(end.y) - start.y;
  const double length = std::hypot(dx, dy);
  // With whole coordinates this means both points are equal, so there is no direction to round.
  if (length < 1) return end;
  const double quarter = 3.14159265358979323846 / 4;
  const double angle = std::round(std::atan2(dy, dx) / quarter) * quarter;
  return POINT{static_cast<LONG>(start.x + std::lround(std::cos(angle) * length)),
               static_cast<LONG>(start.y + std::lround(std::sin(angle) * length))};
}

bool PassedDragThreshold(POINT a, POINT b) {
  int tx = GetSystemMetrics(SM_CXDRAG), ty = GetSystemMetrics(SM_CYDRAG);
  if (tx < 3) tx = 2;
  if (ty < 3) ty = 2;
  const long long ddx = std::llabs(static_cast<long long>(b.x) - a.x), ddy = std::llabs(static_cast<long long>(b.y) - a.y);
  // Either axis is enough. With thresholds of 4, a move of (3,3) is still a click and (4,0) is a
  // drag.
  return !(ddx < tx && ddy < ty);
}

// A two-way cursor looks the same after half a turn, so angles are reduced to 0 up to 180: 45 + 90
// = 135 picks IDC_SIZENESW, and 170 wraps round to IDC_SIZEWE.
LPCWSTR ResizeCursorForAngle(float baseDeg, float rotationDeg) {
  float a = std::fmod(baseDeg + rotationDeg, 180.0f);
  // fmod keeps the sign, so -45 becomes 135 here.
  if (a < 0) a += 180.0f;
  if (!(a >= 0)) a = 0;  // NaN
  if (a < 22.5f || a >= 157.5f) return IDC_SIZEWE;
  if (a < 67.5f) return IDC_SIZENWSE;
  if (a < 112.5f) return IDC_SIZENS;
  return IDC_SIZENESW;
}

// degenerate means the first and last points share a column or a row. That alone empties kind 5,
// while kind 6 loses just its fill and still draws if opacity is not 0.
bool SAnnotation::DrawsNothing() const {
  const bool degenerate = !points.empty() && (points.front().x == points.back().x || points.front().y == points.back().y);
  switch (kind) {
    case 3:
    case 4: return opacity == 0;
    case 5: return !points.empty() && (degenerate || (opacity == 0 && fillOpacity == 0));
    case 6: return !points.empty() && opacity == 0 && (fillOpacity == 0 || degenerate);
    default: return false;
  }
}

// Searches from the last annotation down, and the first one hit decides. If that one is visible
// the answer is -1, even with an invisible one beneath it.
int CEditorDocument::HitTestInvisible(POINT p) const {
  if (std::none_of(annotations.begin(), annotations.end(), [](const SAnnotation& a) { return a.DrawsNothing(); }))
    return -1;
  annot::MeasureContext measure;
  for (std::size_t i = annotations.size(); i-- > 0;) {
    if (annotations[i].HitTest(static_cast<float>(p.x), static_cast<float>(p.y), &measure, -1.0f))
      return annotations[i].DrawsNothing() ? static_cast<int>(i) : -1;
  }
  return -1;
}

// Each pass removes one annotation and searches again, because a removal shifts the indices.
// Visible hits go first and invisible ones are the fallback; the starting count bounds the passes.
bool CEditorDocument::EraseAt(float x, float y, float tolerance) {
  bool removed = false;
  const std::size_t n = annotations.size();
  for (std::size_t pass = 0; pass < n; ++pass) {
    int i = HitTestAnnotation(x, y, tolerance);
    // floor keeps negative positions in their own pixel: -0.5 becomes -1, where a plain cast would
    // give 0.
    if (i < 0) i = HitTestInvisible(POINT{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))});
    if (i < 0) break;
    RemoveAnnotation(static_cast<std::size_t>(i), true);
    removed = true;
  }
  return removed;
}
