/*
 * Turns the region tool's selection, held as floats in source pixels, into a client rectangle,
 * whole pixels, a size label, screen axes and copied rows. The functions up to PixelRectOf work on
 * their arguments alone; most later ones fetch the shown picture, the view matrix or the shared
 * Region() selection and hand them on. SourceSize decides whether there is a picture to measure,
 * and without one SelectionFrame fails and SnapSelection changes nothing. SnapSelection is the one
 * function here that writes the selection. CopyPixels takes pixels of the decoded bitmap, the
 * space SelectionPixelRect converts to.
 */
#include "viewer/region/region_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/base/perf_log.h"
#include "viewer/region/region_state.h"

using app::AppContext;

namespace region::search {
namespace {

int Round(float v) { return static_cast<int>(std::lroundf(v)); }

// Zero counts as positive, so an axis sign is 1 or -1 and never 0.
float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }

struct Point {
  float x, y;
};

// m11 and m12 tell where a step along the picture's x goes on screen, m21 and m22 a step along its
// y.
Point Apply(const region::host::ViewAffine& m, float x, float y) {
  return {m.m11 * x + m.m21 * y + m.dx, m.m12 * x + m.m22 * y + m.dy};
}

}  // namespace

ImageFrame FrameOf(float sourceWidth, float sourceHeight, const region::host::PartRect* comicPart) {
  ImageFrame f;
  f.sourceWidth = sourceWidth;
  f.sourceHeight = sourceHeight;
  if (!comicPart) {
    f.boundsRight = sourceWidth;
    f.boundsBottom = sourceHeight;
    return f;
  }
  f.comic = true;
  f.originX = static_cast<float>(comicPart->left);
  f.originY = static_cast<float>(comicPart->top);
  // The bounds round inward, so they hold only pixels lying wholly in the part: 10.4 to 20.6 gives
  // 11 to 20, while the origin stays at 10.4. A part too thin for a whole pixel gives empty
  // bounds, not reversed ones.
  f.boundsLeft = static_cast<float>(std::ceil(comicPart->left));
  f.boundsTop = static_cast<float>(std::ceil(comicPart->top));
  f.boundsRight = std::max(f.boundsLeft, static_cast<float>(std::floor(comicPart->right)));
  f.boundsBottom = std::max(f.boundsTop, static_cast<float>(std::floor(comicPart->bottom)));
  return f;
}

// The result has whole-number sides inside the bounds and is at least one pixel wide and high,
// even for an empty selection.
SelRect SnapRect(const SelRect& sel, const ImageFrame& frame, int mode) {
  const int bx0 = Round(frame.boundsLeft), by0 = Round(frame.boundsTop);
  // Empty bounds are widened to one pixel, so the clamps below have a valid range.
  const int bx1 = std::max(bx0 + 1, Round(frame.boundsRight)), by1 = std::max(by0 + 1, Round(frame.boundsBottom));
  int x0, y0, x1, y1;
  // Mode 1 rounds the size once and then shifts the rectangle, so moving it to a border does not
  // shrink it. In bounds 0 to 100, 95.6 to 105.6 becomes 90 to 100; mode 0 cuts it to 96 to 100.
  if (mode == 1) {
    const int w = std::clamp(Round(sel.right - sel.left), 0, bx1 - bx0);
    const int h = std::clamp(Round(sel.bottom - sel.top), 0, by1 - by0);
    x0 = std::clamp(Round(sel.left), bx0, bx1 - w);
    y0 = std::clamp(Round(sel.top), by0, by1 - h);
    x1 = x0 + w;
    y1 = y0 + h;
  } else {
    x0 = std::clamp(Round(sel.left), bx0, bx1);
    x1 = std::clamp(Round(sel.right), bx0, bx1);
    y0 = std::clamp(Round(sel.top), by0, by1);
    y1 = std::clamp(Round(sel.bottom), by0, by1);
  }
  // An empty side grows to the right, or to the left at the far bound: 100 to 100 in bounds 0 to
  // 100 becomes 99 to 100.
  if (x1 - x0 < 1) {
    if (x0 < bx1) x1 = x0 + 1;
    else x0 = x1 - 1;
  }
  if (y1 - y0 < 1) {
    if (y0 < by1) y1 = y0 + 1;
    else y0 = y1 - 1;
  }
  return SelRect{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
}

bool AxesOf(const region::host::ViewAffine& m, AxisMap* out) {
  // A matrix that collapses either picture axis has no usable direction. The negated comparisons
  // refuse NaN as well, and out is left untouched.
  if (!m.valid || !(m.m11 * m.m11 + m.m12 * m.m12 > 0) || !(m.m21 * m.m21 + m.m22 * m.m22 > 0)) return false;
  AxisMap a;
  // Straight means that the screen's x comes mainly from the picture's x; a tie at 45 degrees
  // counts as straight. A quarter turn clockwise (m12 = 1, m21 = -1) is not straight and has signX
  // -1 and signY 1.
  if (std::fabs(m.m11) >= std::fabs(m.m21)) {
    a.straight = true;
    a.signX = static_cast<std::int32_t>(Sign(m.m11));
    a.signY = static_cast<std::int32_t>(Sign(m.m22));
  } else {
    a.straight = false;
    a.signX = static_cast<std::int32_t>(Sign(m.m21));
    a.signY = static_cast<std::int32_t>(Sign(m.m12));
  }
  if (out) *out = a;
  return true;
}

EdgeSides EdgeSidesOf(const region::host::ViewAffine& m, const SelRect& sel) {
  EdgeSides e;
  if (!m.valid) return e;
  const Point tl = Apply(m, sel.left, sel.top), tr = Apply(m, sel.right, sel.top), bl = Apply(m, sel.left, sel.bottom);
  // The picture's top edge runs more up and down than across on screen, so its left and right
  // edges show at the top and bottom.
  const bool turned = std::fabs(tr.x - tl.x) < std::fabs(tr.y - tl.y);
  if (!turned) {
    e.left = tr.x >= tl.x ? 0 : 2;
    e.top = bl.y >= tl.y ? 1 : 3;
  } else {
    // After a quarter turn clockwise the bottom edge (3) shows at the left and the left edge (0)
    // at the top.
    e.left = bl.x >= tl.x ? 1 : 3;
    e.top = tr.y >= tl.y ? 0 : 2;
  }
  // Opposite edges are two apart in the numbering, so 3 at the left puts 1 at the right.
  e.right = (e.left + 2) % 4;
  e.bottom = (e.top + 2) % 4;
  e.valid = true;
  return e;
}

// Each end is rounded by itself, as snapping each edge does: 10.4 to 20.6 gives 21 - 10 = 11,
// where rounding the difference would give 10.
int ClampedExtent(float a, float b, float lo, float hi) {
  return Round(std::clamp(b, lo, hi)) - Round(std::clamp(a, lo, hi));
}

void PixelRectOf(std::uint32_t decodedWidth, std::uint32_t decodedHeight, float sourceWidth, float sourceHeight,
                 float left, float top, float right, float bottom, int* x0, int* y0, int* x1, int* y1) {
  const double sx = sourceWidth > 0 ? static_cast<double>(decodedWidth) / sourceWidth : 1.0;
  const double sy = sourceHeight > 0 ? static_cast<double>(decodedHeight) / sourceHeight : 1.0;
  // The rectangle is rounded outward, so a partly covered pixel is included, then held to the
  // bitmap. With 4000 source pixels decoded to 1000, 10 to 21 becomes 2.5 to 5.25 and so 2 to 6.
  // Edges given in reverse order are sorted first.
  const double w = decodedWidth, h = decodedHeight;
  *x0 = static_cast<int>(std::clamp(std::floor(std::min(left, right) * sx), 0.0, w));
  *y0 = static_cast<int>(std::clamp(std::floor(std::min(top, bottom) * sy), 0.0, h));
  *x1 = static_cast<int>(std::clamp(std::ceil(std::max(left, right) * sx), 0.0, w));
  *y1 = static_cast<int>(std::clamp(std::ceil(std::max(top, bottom) * sy), 0.0, h));
}

// On false the outputs are not written. A side whose source size is unknown takes its decoded
// size, independently of the other.
bool SourceSize(AppContext& ctx, float* w, float* h) {
  const vrellcore::ImageData& img = region::host::ShownImage(ctx);
  if (!img.pixels || img.width == 0 || img.height == 0) return false;
  const float sw = static_cast<float>(img.srcWidth ? img.srcWidth : img.width);
  const float sh = static_cast<float>(img.srcHeight ? img.srcHeight : img.height);
  if (!(sw > 0) || !(sh > 0)) return false;
  *w = sw;
  *h = sh;
  return true;
}

bool SelectionFrame(AppContext& ctx, ImageFrame* frame) {
  float w = 0, h = 0;
  if (!SourceSize(ctx, &w, &h)) return false;
  region::host::PartRect part;
  const bool comic = region::host::ComicPart(ctx, part);
  *frame = FrameOf(w, h, comic ? &part : nullptr);
  return true;
}

bool SelectionClientRect(AppContext& ctx, float out[4]) {
  const RegionState& s = Region();
  ImageFrame f;
  float ox = 0, oy = 0;
  // With a comic part shown, the mapping expects coordinates counted from the part's corner, while
  // the selection counts from the whole picture's.
  if (SelectionFrame(ctx, &f) && f.comic) ox = f.originX, oy = f.originY;
  float ax, ay, bx, by;
  if (!region::host::ImageToClient(ctx, s.sel.left - ox, s.sel.top - oy, ax, ay) ||
      !region::host::ImageToClient(ctx, s.sel.right - ox, s.sel.bottom - oy, bx, by))
    return false;
  // A turned or mirrored view can swap the two mapped corners, so the sides are sorted.
  out[0] = std::min(ax, bx);
  out[1] = std::min(ay, by);
  out[2] = std::max(ax, bx);
  out[3] = std::max(ay, by);
  return true;
}

bool MapAxes(AppContext& ctx, AxisMap* out) { return AxesOf(region::host::Matrix(ctx), out); }

EdgeSides MapEdgeSides(AppContext& ctx) { return EdgeSidesOf(region::host::Matrix(ctx), Region().sel); }

void SelectionLabel(AppContext& ctx, int* shownFirst, int* shownSecond, int* w, int* h, bool* swapped) {
  const SelRect& sel = Region().sel;
  const vrellcore::ImageData& img = region::host::ShownImage(ctx);
  int iw, ih;
  float sw = 0, sh = 0;
  // What lies outside the picture is not counted when its size is known; otherwise the plain
  // rounded size is shown.
  if (img.pixels && img.width && img.height && SourceSize(ctx, &sw, &sh)) {
    iw = ClampedExtent(sel.left, sel.right, 0, sw);
    ih = ClampedExtent(sel.top, sel.bottom, 0, sh);
  } else {
    iw = Round(sel.right - sel.left);
    ih = Round(sel.bottom - sel.top);
  }
  AxisMap axes;
  const bool turned = MapAxes(ctx, &axes) && !axes.straight;
  if (w) *w = iw;
  if (h) *h = ih;
  if (swapped) *swapped = turned;
  // The shown pair follows the screen: 300 by 200 under a quarter turn reads 200 x 300, while w
  // and h stay 300 and 200. Any output may be null.
  if (shownFirst) *shownFirst = turned ? ih : iw;
  if (shownSecond) *shownSecond = turned ? iw : ih;
}

void SelectionPixelRect(const vrellcore::ImageData& image, float left, float top, float right, float bottom, int* x0,
                        int* y0, int* x1, int* y1) {
  const float sw = static_cast<float>(image.srcWidth ? image.srcWidth : image.width);
  const float sh = static_cast<float>(image.srcHeight ? image.srcHeight : image.height);
  PixelRectOf(image.width, image.height, sw, sh, left, top, right, bottom, x0, y0, x1, y1);
}

bool CopyPixels(const vrellcore::ImageData& image, int x0, int y0, int x1, int y1, std::vector<std::uint8_t>& out) {
  // The signs are checked before the casts, since a negative value would turn into a huge unsigned
  // one.
  if (x1 - x0 <= 0 || y1 - y0 <= 0 || !image.pixels || x0 < 0 || y0 < 0 ||
      static_cast<std::uint32_t>(x1) > image.width || static_cast<std::uint32_t>(y1) > image.height)
    return false;
  // Sizes in 64 bits: (x1 − x0)·(y1 − y0)·4 overflows int for large pictures.
  const std::uint64_t w = static_cast<std::uint64_t>(x1 - x0), h = static_cast<std::uint64_t>(y1 - y0);
  if (!vrellcore::ImageSizeAllowed(w, h)) return false;
  const size_t row = static_cast<size_t>(w) * 4;
  // Rows appended to reserved room: each byte is written once, not zeroed first.
  try {
    out.clear();
    out.reserve(static_cast<size_t>(w * h * 4));
    vrellcore::AdviseHugePages(out.data(), w * h * 4);
    for (std::uint64_t y = 0; y < h; ++y) {
      // Source rows are stride bytes apart, which may be more than width times 4; the copied rows
      // follow each other without gaps.
      const std::uint8_t* p = image.pixels.get() + (static_cast<std::uint64_t>(y0) + y) * image.stride +
                              static_cast<std::uint64_t>(x0) * 4;
      out.insert(out.end(), p, p + row);
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory gives back the vector's room too, so the caller is left with an empty
    // one.
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  return true;
}

// True means the selection changed; false covers both a selection already on whole pixels and no
// picture.
bool SnapSelection(AppContext& ctx, int mode, const char* why) {
  ImageFrame f;
  if (!SelectionFrame(ctx, &f)) return false;
  RegionState& s = Region();
  const SelRect from = s.sel;
  s.sel = SnapRect(from, f, mode);
  int first = 0, second = 0;
  SelectionLabel(ctx, &first, &second, nullptr, nullptr, nullptr);
  perf::Log("region", "snap why=%s from=(%.2f,%.2f,%.2f,%.2f) to=(%d,%d,%d,%d) label=%dx%d", why, from.left,
            from.top, from.right, from.bottom, static_cast<int>(s.sel.left), static_cast<int>(s.sel.top),
            static_cast<int>(s.sel.right), static_cast<int>(s.sel.bottom), first, second);
  return from.left != s.sel.left || from.top != s.sel.top || from.right != s.sel.right || from.bottom != s.sel.bottom;
}

}  // namespace region::search
