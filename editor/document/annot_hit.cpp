// Whether a point lies on an annotation, with a margin by kind, size and visibility.
#include <algorithm>
#include <cmath>

#include "editor/document/annot_geometry.h"
#include "editor/document/annot_render.h"
#include "editor/document/editor_document.h"

namespace {

using annot::PointF;

PointF First(const SAnnotation& a) { return {static_cast<float>(a.points.front().x), static_cast<float>(a.points.front().y)}; }
PointF Last(const SAnnotation& a) { return {static_cast<float>(a.points.back().x), static_cast<float>(a.points.back().y)}; }

// The point relative to centre, turned by -angle degrees.
PointF Unrotated(float x, float y, PointF centre, float angle) {
  // Undoes the rotation the renderer applies about the same centre, so the caller can test against
  // an upright box. With angle 90, a point 10 below the centre comes back as (10, 0), 10 to its
  // right.
  float dx = x - centre.x, dy = y - centre.y;
  if (angle != 0) {
    const double r = -static_cast<double>(angle) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double rx = dx * c - dy * s, ry = dx * s + dy * c;
    dx = static_cast<float>(rx);
    dy = static_cast<float>(ry);
  }
  return {dx, dy};
}

}  // namespace

// A negative tolerance selects a separate, wider set of margins; from zero up it is the distance
// in pixels allowed around the drawn shape. A null measure still works, as MeasureTextBox then
// makes a context of its own for the call.
bool SAnnotation::HitTest(float x, float y, annot::MeasureContext* measure, float tolerance) const {
  if (points.empty()) return false;
  const PointF p{x, y};
  // Kind 2 is drawn three times as wide as its width, so it is hit that wide: width 4 with
  // tolerance 3 gives w = 12 and a reach of 9 either side of the path.
  const float w = static_cast<float>(width) * (kind == 2 ? 3.0f : 1.0f);
  const bool negative = tolerance < 0;
  const float reach = negative ? w + 6 : w / 2 + tolerance;
  float margin = negative ? 6.0f : tolerance;
  const bool invisible = !negative && opacity == 0 && kind >= 3 && kind <= 6;
  const bool filled = fillOpacity != 0;
  switch (kind) {
    case 1:
    case 2:
    case 3:
      if (kind == 3 && invisible) return false;
      return annot::PolylineDistance(p, points) <= reach;
    case 4: {
      if (negative) return annot::PolylineDistance(p, points) <= reach;
      if (invisible) return false;
      return annot::ArrowHit(p, First(*this), Last(*this), w, margin) ||
             annot::ArrowHeadHit(p, First(*this), Last(*this), w, margin);
    }
    case 5: {
      const PointF a = First(*this), b = Last(*this);
      const float l = std::min(a.x, b.x), r = std::max(a.x, b.x), t = std::min(a.y, b.y), bo = std::max(a.y, b.y);
      if (!negative && (r == l || bo == t)) return false;
      if (filled && x >= l && x <= r && y >= t && y <= bo) return true;
      const float d = annot::RectOutlineDistance(p, l, t, r, bo);
      // With an invisible outline the stroke width no longer counts: what is left is the filled
      // body and the plain margin around it.
      return invisible ? filled && d <= margin : d <= reach;
    }
    case 6: {
      const PointF a = First(*this), b = Last(*this);
      const float l = std::min(a.x, b.x), r = std::max(a.x, b.x), t = std::min(a.y, b.y), bo = std::max(a.y, b.y);
      if (invisible && (!filled || r == l || bo == t)) return false;
      if (!invisible || negative) margin = reach;
      const float rx = (r - l) / 2, ry = (bo - t) / 2;
      // Radii under 1 are measured as a box, which keeps the divisions below away from zero and
      // meets what EllipseOutlineDistance asks of its radii.
      if (rx < 1 || ry < 1) return annot::RectOutlineDistance(p, l, t, r, bo) <= margin;
      const PointF c{l + rx, t + ry};
      // Distance from the centre in units of the radii: 1 on the outline, less inside.
      const float d = std::sqrt(((x - c.x) / rx) * ((x - c.x) / rx) + ((y - c.y) / ry) * ((y - c.y) / ry));
      if (filled && d <= 1) return true;
      if (negative) return std::fabs(d - 1) * std::min(rx, ry) <= reach;
      // The chords cut slightly inside the true curve, by about 0.2 px at radius 100; this slack
      // makes up for it.
      margin += 0.25f;
      if (x < l - margin || x > r + margin || y < t - margin || y > bo + margin) return false;
      bool inside = false;
      const float dist = annot::EllipseOutlineDistance(p, c, rx, ry, inside);
      return (filled && inside) || dist <= margin;
    }
    case 7: {
      const PointF c = First(*this);
      // width + 13 is the disc radius DrawNumber uses.
      return std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) <= static_cast<float>(width) + 13 + margin;
    }
    case 8: {
      const Gdiplus::RectF box = annot::MeasureTextBox(*this, measure ? measure->Graphics() : nullptr);
      const PointF d = Unrotated(x, y, PointF{box.X + box.Width / 2, box.Y + box.Height / 2}, angle);
      return std::fabs(d.x) <= box.Width / 2 + margin && std::fabs(d.y) <= box.Height / 2 + margin;
    }
    case 10: {
      const float s = size <= 0 ? 1.0f : static_cast<float>(size);
      const PointF corner = First(*this);
      const float m = negative ? 2.0f : tolerance;
      const PointF d = Unrotated(x, y, PointF{corner.x + s / 2, corner.y + s / 2}, angle);
      return std::fabs(d.x) <= s / 2 + m && std::fabs(d.y) <= s / 2 + m;
    }
    default: return false;
  }
}

int CEditorDocument::HitTestAnnotation(float x, float y, float tolerance) const {
  // Written as a negation so that NaN becomes 0 as well; the negative mode of HitTest is therefore
  // never reached from here.
  if (!(tolerance >= 0)) tolerance = 0;
  annot::MeasureContext measure;
  // Runs from the end of the list, so where annotations overlap the one with the highest index
  // wins.
  for (std::size_t i = annotations.size(); i-- > 0;) {
    if (annotations[i].HitTest(x, y, &measure, tolerance)) return static_cast<int>(i);
  }
  return -1;
}
