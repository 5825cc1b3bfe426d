#pragma once
// The distances the hit test of annotations measures, in image pixels.
#include <vector>

#include "platform/win/types.h"

namespace annot {

struct PointF {
  float x = 0;
  float y = 0;
};

// Point to segment (the projection clamped to it; a segment under 0.01 px is its start point).
float SegmentDistance(PointF p, PointF a, PointF b);
// Point to polyline: the nearest of its segments; one point measures to it; 1e9 without points.
float PolylineDistance(PointF p, const std::vector<POINT>& points);
// Point to the four edges of the box.
float RectOutlineDistance(PointF p, float left, float top, float right, float bottom);
// An arrow of stroke width w from tail to tip: within w / 2 + margin of the tail, or within
// margin of its shaft's rectangle (half-width w / 2, ending 0.6 head lengths before the tip).
bool ArrowHit(PointF p, PointF tail, PointF tip, float w, float margin);
// Its head: the triangle of length L = 4 + 3w and base L, inside or within margin of an edge.
bool ArrowHeadHit(PointF p, PointF tail, PointF tip, float w, float margin);
// Distance from the point to the outline of the ellipse with centre c and radii rx, ry (both
// at least 1), measured on a polyline of its quarter; inside tells whether the point is within.
float EllipseOutlineDistance(PointF p, PointF c, float rx, float ry, bool& inside);

}  // namespace annot
