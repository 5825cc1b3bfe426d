// The point handles of a selected line, arrow, rectangle, ellipse or stroke: the frame they
// sit on, which are offered, the one under the pointer, and a drag that rebuilds the points
// from the state at the press on every step and commits them once at the release.
#include <algorithm>
#include <cmath>

#include "editor/base/editor_log.h"
#include "editor/ui/canvas/canvas_geometry.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "platform/sys/metrics.h"

namespace {

// Rounds to the nearest whole number, halves away from zero. The clamp keeps the value inside the
// 32-bit range of LONG, which a large offset divided by a small zoom could leave.
LONG Rnd(double v) { return static_cast<LONG>(std::lround(std::clamp(v, -2e9, 2e9))); }

// These four tests define the handle numbers: 0 to 3 are the corners clockwise from the top left,
// 5 to 8 the top, right, bottom and left sides. A corner moves two edges, a side one, and the line
// ends 9 and 10 none.
bool MovesLeft(int h) { return h == 0 || h == 3 || h == 8; }
bool MovesRight(int h) { return h == 1 || h == 2 || h == 6; }
bool MovesTop(int h) { return h == 0 || h == 1 || h == 5; }
bool MovesBottom(int h) { return h == 2 || h == 3 || h == 7; }

// Right and bottom are the largest coordinates themselves, not one past them, so a single point
// has width and height 0.
struct Box {
  LONG left, top, right, bottom;
};

// The list must not be empty, since the first point seeds all four edges. Points (5, 9) and (2, 4)
// give (2, 4, 5, 9).
Box BoxOf(const std::vector<POINT>& pts) {
  Box b{pts.front().x, pts.front().y, pts.front().x, pts.front().y};
  for (const POINT& p : pts) {
    b.left = std::min(b.left, p.x);
    b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

}  // namespace

// Positions are in image coordinates. Side handles keep the half when a span is odd, and 9 and 10
// are the first and last points. There is no handle 4; for it and other unknown numbers x and y
// stay unset and the result is false.
bool ShapeFrame::HandlePosition(int handle, float& x, float& y) const {
  const float cx = (static_cast<float>(left) + static_cast<float>(right)) / 2;
  const float cy = (static_cast<float>(top) + static_cast<float>(bottom)) / 2;
  switch (handle) {
    case 0: x = left; y = top; return true;
    case 1: x = right; y = top; return true;
    case 2: x = right; y = bottom; return true;
    case 3: x = left; y = bottom; return true;
    case 5: x = cx; y = top; return true;
    case 6: x = right; y = cy; return true;
    case 7: x = cx; y = bottom; return true;
    case 8: x = left; y = cy; return true;
    case 9: x = first.x; y = first.y; return true;
    case 10: x = last.x; y = last.y; return true;
    default: return false;
  }
}

bool CEditorCanvas::ShapeGeometry(ShapeFrame& out) const {
  const int category = SelectionCategory();
  if (category < 3 || category > 5) return false;
  // During a handle drag the frame follows the preview in dragPoints, since the document keeps its
  // old points until EndShapeHandleDrag.
  const std::vector<POINT>& pts = handleDrag != -1 && !dragPoints.empty()
                                      ? dragPoints
                                      : document->annotations[static_cast<std::size_t>(selected)].points;
  if (pts.empty()) return false;
  const Box b = BoxOf(pts);
  out.first = pts.front();
  out.last = pts.back();
  out.left = b.left;
  out.top = b.top;
  out.right = b.right;
  out.bottom = b.bottom;
  // While the whole shape is being moved, the points read above are still the stored ones, so the
  // distance moved so far is added to every part of the frame.
  if (moving && handleDrag == -1) {
    const LONG dx = dragCurX - dragStartX, dy = dragCurY - dragStartY;
    out.first.x += dx;
    out.first.y += dy;
    out.last.x += dx;
    out.last.y += dy;
    out.left += dx;
    out.right += dx;
    out.top += dy;
    out.bottom += dy;
  }
  return true;
}

// Category 3 offers only its two ends. Categories 4 and 5 always offer the corners, and the sides
// only under the conditions below.
bool CEditorCanvas::ShapeHandleShown(int category, const ShapeFrame& f, int handle) const {
  if (category == 3) return handle == 9 || handle == 10;
  if (category != 4 && category != 5) return false;
  if (handle >= 0 && handle <= 3) return true;
  if (handle < 5 || handle > 8) return false;
  // The side being dragged stays offered even when the drag makes its edge too short, so it does
  // not vanish under the pointer.
  if (handle == handleDrag) return true;
  const double z = zoom > 0 ? zoom : 1.0;
  const bool horizontalEdge = handle == 5 || handle == 7;
  // The length is measured on screen. An edge of 40 image pixels at zoom 0.5 is 20 pixels long,
  // under the 30 needed at 96 DPI, so its handle is hidden.
  const double length = horizontalEdge ? (f.right - f.left) * z : (f.bottom - f.top) * z;
  if (length < Dip(30)) return false;
  // A flat shape has no span to scale across its thin direction, and DragShapeHandle leaves such
  // an axis alone, so a handle that could do nothing is not offered.
  if (category == 5) return horizontalEdge ? f.top != f.bottom : f.left != f.right;
  return true;
}

int CEditorCanvas::ShapeHandleAt(POINT client) const {
  const int category = SelectionCategory();
  ShapeFrame f;
  if (!ShapeGeometry(f)) return -1;
  const double z = zoom > 0 ? zoom : 1.0;
  const int hs = Dip(10);
  // Half the handle plus half of a 1.5 DIP border: 5.75 at 96 DPI, rounded up to 6 in ri.
  const double rv = hs / 2.0 + 1.5 * Dip(96) / 96.0 / 2.0;
  const int ri = static_cast<int>(std::ceil(rv));
  long long o = Dip(3) + hs / 2;
  const double extent = category == 3 ? std::hypot(static_cast<double>(f.last.x - f.first.x),
                                                   static_cast<double>(f.last.y - f.first.y))
                                      : static_cast<double>(std::min(f.right - f.left, f.bottom - f.top));
  const double small = z * extent * 0.25;
  // The reach, 8 pixels at 96 DPI, shrinks to a quarter of the shape's extent on screen so that
  // the handles of a small shape leave room between them, but not below ri. An extent of 28 pixels
  // gives 7; one of 16 gives 4, raised to 6.
  if (static_cast<double>(o) > small) o = std::max<long long>(ri, static_cast<long long>(small));
  static const int kLine[] = {9, 10};
  static const int kBox[] = {0, 1, 2, 3, 5, 6, 7, 8};
  const int* candidates = category == 3 ? kLine : kBox;
  const int count = category == 3 ? 2 : 8;
  const RECT r = ImageRectInClient();
  int best = -1;
  long long bestD2 = 0;
  for (int i = 0; i < count; ++i) {
    const int h = candidates[i];
    if (!ShapeHandleShown(category, f, h)) continue;
    float hx = 0, hy = 0;
    f.HandlePosition(h, hx, hy);
    const long long dx = client.x - (Rnd(hx * z) + r.left), dy = client.y - (Rnd(hy * z) + r.top);
    const long long d2 = dx * dx + dy * dy;
    // Boxes also accept the handle's square, whose corners lie slightly outside the circle when
    // the reach is small. Line ends use the circle alone.
    const bool hit = d2 <= o * o || (category != 3 && std::llabs(dx) <= rv && std::llabs(dy) <= rv);
    if (!hit) continue;
    const bool corner = h <= 3 || h >= 9;
    // The nearest handle wins. On equal distance a corner replaces what was found before, while a
    // side replaces only another side. On a line the last point wins over the first.
    if (best < 0 || d2 < bestD2 || (d2 == bestD2 && (corner || best >= 5))) {
      best = h;
      bestD2 = d2;
    }
  }
  return best;
}

// Rebuilds the preview from handleOrig, the annotation as it was at the press, so rounding does
// not add up over the steps. The document is not touched here.
void CEditorCanvas::DragShapeHandle(POINT client, bool shift) {
  const std::vector<POINT>& orig = handleOrig.points;
  if (orig.empty()) return;
  const double z = zoom > 0 ? zoom : 1.0;
  const RECT r = ImageRectInClient();
  // grabOffset is the distance between pointer and handle, in image pixels; taking it off keeps
  // the shape from jumping to the pointer.
  POINT q{Rnd((client.x - r.left) / z - grabOffset[0]), Rnd((client.y - r.top) / z - grabOffset[1])};
  const int h = handleDrag;
  const bool ml = MovesLeft(h), mr = MovesRight(h), mt = MovesTop(h), mb = MovesBottom(h);
  const bool corner = (ml || mr) && (mt || mb);
  const int kind = handleOrig.kind;
  std::vector<POINT> next;
  if (kind == kToolPen || kind == kToolHighlighter) {
    const Box b = BoxOf(orig);
    double sx = 1, sy = 1, ax = b.left, ay = b.top;
    // An axis without span keeps the scale 1, which also avoids dividing by zero.
    if ((ml || mr) && b.right - b.left >= 1) {
      const double span = static_cast<double>(b.right - b.left);
      if (ml) {
        // Scaling is about the opposite edge, which stays put. Dragging the left edge of 10 to 110
        // to 60 gives (110 - 60) / 100 = 0.5, and point 10 becomes (10 - 110) * 0.5 + 110 = 60.
        // Stopping 1 pixel short of that edge keeps the scale positive, so a stroke never flips.
        sx = (b.right - std::min<double>(q.x, b.right - 1)) / span;
        ax = b.right;
      } else {
        sx = (std::max<double>(q.x, b.left + 1) - b.left) / span;
        ax = b.left;
      }
    }
    if ((mt || mb) && b.bottom - b.top >= 1) {
      const double span = static_cast<double>(b.bottom - b.top);
      if (mt) {
        sy = (b.bottom - std::min<double>(q.y, b.bottom - 1)) / span;
        ay = b.bottom;
      } else {
        sy = (std::max<double>(q.y, b.top + 1) - b.top) / span;
        ay = b.top;
      }
    }
    if (shift && corner && b.right - b.left > 0 && b.bottom - b.top > 0) sx = sy = std::max(sx, sy);
    next.reserve(orig.size());
    for (const POINT& p : orig) next.push_back(POINT{Rnd((p.x - ax) * sx + ax), Rnd((p.y - ay) * sy + ay)});
  } else if (kind == kToolRect || kind == kToolEllipse) {
    const Box b = BoxOf(orig);
    // The moved edge stops 1 pixel before the opposite one, so the box is never empty or turned
    // over by the drag.
    LONG nl = ml ? std::min(b.right - 1, q.x) : b.left;
    LONG nr = mr ? std::max(q.x, b.left + 1) : b.right;
    LONG nt = mt ? std::min(b.bottom - 1, q.y) : b.top;
    LONG nb = mb ? std::max(q.y, b.top + 1) : b.bottom;
    if (shift && corner) {
      // Shift makes a square from the longer side, anchored at the edges not being dragged: 30 x
      // 50 becomes 50 x 50.
      const LONG side = std::max(nr - nl, nb - nt);
      if (ml) nl = b.right - side; else nr = b.left + side;
      if (mt) nt = b.bottom - side; else nb = b.top + side;
    }
    // The points are stored as top left and bottom right, whichever corners the original held.
    // EndShapeHandleDrag therefore compares boxes for these kinds.
    next = {POINT{nl, nt}, POINT{nr, nb}};
  } else if (kind == kToolLine || kind == kToolArrow) {
    if (h != 9 && h != 10) return;
    const POINT fixed = h == 9 ? orig.back() : orig.front();
    if (shift) q = SnapTo45(fixed, q);
    // The larger of the two axis distances in screen pixels, measured after snapping. A step that
    // is too close returns and leaves the last valid preview in place.
    const double reach = std::max(std::labs(q.x - fixed.x), std::labs(q.y - fixed.y)) * z;
    if (reach < std::max(GetSystemMetrics(SM_CXDRAG), 2)) return;  // the end never lands on the other
    next = orig;
    (h == 9 ? next.front() : next.back()) = q;
  } else {
    return;
  }
  // An unchanged preview is not repainted.
  if (next.size() == dragPoints.size() &&
      std::equal(next.begin(), next.end(), dragPoints.begin(), [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; }))
    return;
  dragPoints = std::move(next);
  Repaint();
}

void CEditorCanvas::EndShapeHandleDrag() {
  // The preview is taken and emptied first, so every return below leaves no drag points behind. It
  // is empty here when no step of the drag produced a shape.
  std::vector<POINT> pts = std::move(dragPoints);
  dragPoints.clear();
  if (pts.empty() || !document || selected < 0 || static_cast<std::size_t>(selected) >= document->annotations.size()) {
    Repaint();
    return;
  }
  const SAnnotation& a = document->annotations[static_cast<std::size_t>(selected)];
  if (a.points.empty()) {
    Repaint();
    return;
  }
  bool changed = false;
  const Box nb = BoxOf(pts);
  if (a.kind == kToolRect || a.kind == kToolEllipse) {
    const Box ob = BoxOf(a.points);
    changed = nb.left != ob.left || nb.top != ob.top || nb.right != ob.right || nb.bottom != ob.bottom;
  } else {
    changed = pts.size() != a.points.size() ||
              !std::equal(pts.begin(), pts.end(), a.points.begin(), [](POINT x, POINT y) { return x.x == y.x && x.y == y.y; });
  }
  // A line whose ends coincide is not committed, and the document keeps the old one.
  if ((a.kind == kToolLine || a.kind == kToolArrow) && pts.front().x == pts.back().x && pts.front().y == pts.back().y)
    changed = false;
  if (changed) {
    // The kind is copied before the edit, so the log does not rely on the reference a after the
    // document has changed.
    const int kind = a.kind;
    document->SetShapePoints(static_cast<std::size_t>(selected), pts);
    editorlog::Log(L"[Editor] 도형 편집 도구=%d 점=%d (%d,%d)-(%d,%d)", kind, static_cast<int>(pts.size()),
                   static_cast<int>(nb.left), static_cast<int>(nb.top), static_cast<int>(nb.right), static_cast<int>(nb.bottom));
    if (listener) listener->OnDocumentChanged();
  }
  Repaint();
}
