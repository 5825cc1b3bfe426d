// GDI+ bitmaps, pens, brushes and shapes over QPainter.
#include <QPolygonF>
#include <cmath>
#include <new>

#include "platform/gdiplus/gdiplus_private.h"

namespace Gdiplus {
namespace {

// The channels go over unpremultiplied and with alpha last, where MakeARGB takes alpha first.
QColor ToQColor(const Color& c) { return QColor(c.GetR(), c.GetG(), c.GetB(), c.GetA()); }

// Qt has no triangular cap, so LineCapTriangle ends flat like LineCapFlat.
Qt::PenCapStyle ToCap(LineCap cap) {
  switch (cap) {
    case LineCapRound: return Qt::RoundCap;
    case LineCapSquare: return Qt::SquareCap;
    default: return Qt::FlatCap;
  }
}

Qt::PenJoinStyle ToJoin(LineJoin join) {
  switch (join) {
    case LineJoinRound: return Qt::RoundJoin;
    case LineJoinBevel: return Qt::BevelJoin;
    default: return Qt::MiterJoin;
  }
}

// One cap shape for each end when the two ends differ (Qt's pen has a single cap).
QPen ToQPen(const Pen& pen, bool sameCaps) {
  QPen p(ToQColor(pen.GetColor()));
  p.setWidthF(pen.GetWidth());
  // The width is in world units, so the world transform scales the stroke: a width of 1.5 under a
  // scale of 2 is 3 pixels wide.
  p.setCosmetic(false);
  // When the ends differ the line is stroked flat, because a Qt cap would show at both ends;
  // DrawLines then adds the round one itself.
  p.setCapStyle(sameCaps ? ToCap(pen.GetStartCap()) : Qt::FlatCap);
  p.setJoinStyle(ToJoin(pen.GetLineJoin()));
  return p;
}

bool Finite(REAL v) { return std::isfinite(v); }

}  // namespace

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) : impl_(std::make_unique<Impl>()) {
  // A row needs at least 4 bytes a pixel, so a width of 100 needs a stride of 400 or more, and a
  // negative stride is refused. The product is taken in long long because 4 * width can overflow
  // an int.
  if (width <= 0 || height <= 0 || !scan0 || stride < 4 * static_cast<long long>(width) ||
      (format != PixelFormat32bppPARGB && format != PixelFormat32bppARGB)) {
    status_ = InvalidParameter;
    return;
  }
  // The QImage draws straight into scan0 and does not own it, so the caller's memory has to
  // outlive this Bitmap and a Graphics drawing on it.
  impl_->image = QImage(scan0, width, height, stride,
                        format == PixelFormat32bppPARGB ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
  if (impl_->image.isNull()) status_ = OutOfMemory;
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) : impl_(std::make_unique<Impl>()) {
  if (width <= 0 || height <= 0 || (format != PixelFormat32bppPARGB && format != PixelFormat32bppARGB)) {
    status_ = InvalidParameter;
    return;
  }
  impl_->image = QImage(width, height,
                        format == PixelFormat32bppPARGB ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
  if (impl_->image.isNull()) {
    status_ = OutOfMemory;
    return;
  }
  // A new QImage has uninitialised pixels; zero makes them fully transparent in both formats.
  impl_->image.fill(0);
}

Bitmap::~Bitmap() = default;
// A bitmap that failed to construct holds a null image, so its width and height read as 0.
UINT Bitmap::GetWidth() const { return static_cast<UINT>(impl_->image.width()); }
UINT Bitmap::GetHeight() const { return static_cast<UINT>(impl_->image.height()); }

// The painter's state is derived from world, smoothing and hint, so a method that changes one of
// these calls Apply afterwards to make it take effect.
void Graphics::Impl::Apply() {
  if (!active) return;
  // In Qt's row-vector order the left factor acts first, so the half pixel is added after the
  // world and is not scaled by it: under a scale of 2 the point (3, 3) goes to (6, 6) and then to
  // (6.5, 6.5).
  painter.setTransform(world * QTransform::fromTranslate(0.5, 0.5));
  // The default smoothing mode leaves shapes aliased, while the default text hint below leaves
  // text antialiased; just the two single-bit hints turn that off.
  painter.setRenderHint(QPainter::Antialiasing,
                        smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeHighQuality);
  painter.setRenderHint(QPainter::TextAntialiasing, hint != TextRenderingHintSingleBitPerPixel &&
                                                        hint != TextRenderingHintSingleBitPerPixelGridFit);
}

Graphics::Graphics(Bitmap* bitmap) : impl_(std::make_unique<Impl>()) {
  if (!bitmap || bitmap->GetLastStatus() != Ok || bitmap->impl()->image.isNull()) {
    status_ = InvalidParameter;
    return;
  }
  // Qt lets one painter at a time draw on an image, so this fails while another Graphics is still
  // active on the same bitmap. The painter keeps a pointer to the image, so the bitmap has to
  // outlive the Graphics.
  if (!impl_->painter.begin(&bitmap->impl()->image)) {
    status_ = GenericError;
    return;
  }
  impl_->active = true;
  impl_->painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  impl_->Apply();
}

Graphics::~Graphics() {
  if (impl_->active) impl_->painter.end();
}

// The mode is recorded even when no painter is active; Apply then returns at once and the call
// still gives Ok.
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  impl_->smoothing = mode;
  impl_->Apply();
  return Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  impl_->hint = hint;
  impl_->Apply();
  return Ok;
}

GraphicsState Graphics::Save() {
  impl_->saved.push_back({impl_->world, impl_->smoothing, impl_->hint});
  // The state is the depth of the stack after the push: the first Save gives 1, a nested one 2. So
  // 0 is free to mean no state, and Restore refuses it.
  return static_cast<GraphicsState>(impl_->saved.size());
}

Status Graphics::Restore(GraphicsState state) {
  if (state == 0 || state > impl_->saved.size()) return Keep(InvalidParameter);
  // Copied before the resize, which destroys the entry.
  const Impl::Saved s = impl_->saved[state - 1];
  // Drops the restored state and those saved after it: with three saved, Restore(2) leaves one,
  // and states 2 and 3 can no longer be restored.
  impl_->saved.resize(state - 1);
  impl_->world = s.world;
  impl_->smoothing = s.smoothing;
  impl_->hint = s.hint;
  impl_->Apply();
  return Ok;
}

Status Graphics::ResetTransform() {
  impl_->world = QTransform();
  impl_->Apply();
  return Ok;
}

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
  // Refused before world is touched, since one NaN or infinity would spread through later products
  // and stay until ResetTransform or Restore.
  if (!Finite(dx) || !Finite(dy)) return Keep(InvalidParameter);
  const QTransform t = QTransform::fromTranslate(dx, dy);
  // Prepend makes the new step act on points before the existing world. With a world scale of 2
  // and a translation by 10, x = 1 becomes (1 + 10) * 2 = 22 when prepended and 1 * 2 + 10 = 12
  // when appended.
  impl_->world = order == MatrixOrderPrepend ? t * impl_->world : impl_->world * t;
  impl_->Apply();
  return Ok;
}

Status Graphics::RotateTransform(REAL degrees, MatrixOrder order) {
  if (!Finite(degrees)) return Keep(InvalidParameter);
  QTransform r;
  // fmod is exact and keeps the sign, so 450 turns by 90 and -450 by -90.
  r.rotate(std::fmod(static_cast<double>(degrees), 360.0));
  impl_->world = order == MatrixOrderPrepend ? r * impl_->world : impl_->world * r;
  impl_->Apply();
  return Ok;
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
  if (!Finite(sx) || !Finite(sy)) return Keep(InvalidParameter);
  const QTransform s = QTransform::fromScale(sx, sy);
  impl_->world = order == MatrixOrderPrepend ? s * impl_->world : impl_->world * s;
  impl_->Apply();
  return Ok;
}

void Graphics::Flush() {}

Status Graphics::SetClip(const RectF& rect) {
  if (!impl_->active) return Keep(WrongState);
  // The clip is set without the half-pixel offset so that its edges fall on pixel edges: with an
  // identity world, a rectangle from 0 to 10 lets through pixels 0 to 9. Apply puts the offset
  // back for the drawing that follows.
  impl_->painter.setTransform(impl_->world);
  impl_->painter.setClipRect(QRectF(rect.X, rect.Y, rect.Width, rect.Height), Qt::ReplaceClip);
  impl_->Apply();
  return Ok;
}

Status Graphics::ResetClip() {
  // The clip lives in the painter alone, so unlike the transform it cannot be recorded without an
  // active one.
  if (!impl_->active) return Keep(WrongState);
  impl_->painter.setClipping(false);
  return Ok;
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  const PointF pts[2] = {{x1, y1}, {x2, y2}};
  return DrawLines(pen, pts, 2);
}

Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count) {
  // Arguments are checked before the painter, so a null pen gives InvalidParameter even on a
  // Graphics that could not start.
  if (!pen || !points || count < 2) return Keep(InvalidParameter);
  if (!impl_->active) return Keep(WrongState);
  try {
    QPolygonF poly;
    poly.reserve(count);
    for (INT i = 0; i < count; ++i) poly.append(QPointF(points[i].X, points[i].Y));
    const bool same = pen->GetStartCap() == pen->GetEndCap();
    impl_->painter.setPen(ToQPen(*pen, same));
    impl_->painter.setBrush(Qt::NoBrush);
    impl_->painter.drawPolyline(poly);
    if (!same) {
      // The ends' caps drawn apart: a round cap is a disc as wide as the pen.
      const REAL r = pen->GetWidth() / 2;
      // No outline here, or the disc would grow past its radius. With a width of 6 the radius is
      // 3, which reaches as far past the end point as Qt's own round cap.
      impl_->painter.setPen(Qt::NoPen);
      impl_->painter.setBrush(ToQColor(pen->GetColor()));
      if (pen->GetStartCap() == LineCapRound) impl_->painter.drawEllipse(poly.first(), r, r);
      if (pen->GetEndCap() == LineCapRound) impl_->painter.drawEllipse(poly.last(), r, r);
    }
  } catch (const std::bad_alloc&) {
    return Keep(OutOfMemory);
  }
  return Ok;
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
  if (!pen) return Keep(InvalidParameter);
  if (!impl_->active) return Keep(WrongState);
  QRectF r(x, y, width, height);
  // A stroke straddles its path, so moving the sides in by half the pen width puts its outer edge
  // on the given rectangle: from 0 to 10 with a width of 2, the path runs from 1 to 9 and the
  // stroke covers 0 to 10.
  if (pen->GetAlignment() == PenAlignmentInset) {
    const REAL m = pen->GetWidth() / 2;
    r.adjust(m, m, -m, -m);
  }
  impl_->painter.setPen(ToQPen(*pen, true));
  impl_->painter.setBrush(Qt::NoBrush);
  impl_->painter.drawRect(r);
  return Ok;
}

Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
  if (!pen) return Keep(InvalidParameter);
  if (!impl_->active) return Keep(WrongState);
  QRectF r(x, y, width, height);
  if (pen->GetAlignment() == PenAlignmentInset) {
    const REAL m = pen->GetWidth() / 2;
    r.adjust(m, m, -m, -m);
  }
  impl_->painter.setPen(ToQPen(*pen, true));
  impl_->painter.setBrush(Qt::NoBrush);
  impl_->painter.drawEllipse(r);
  return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  if (!brush) return Keep(InvalidParameter);
  if (!impl_->active) return Keep(WrongState);
  // fillRect takes its colour directly and leaves the painter's pen and brush as they were.
  impl_->painter.fillRect(QRectF(x, y, width, height), ToQColor(brush->GetColor()));
  return Ok;
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  if (!brush) return Keep(InvalidParameter);
  if (!impl_->active) return Keep(WrongState);
  // The painter keeps the pen of the previous call, which would otherwise outline the filled
  // shape.
  impl_->painter.setPen(Qt::NoPen);
  impl_->painter.setBrush(ToQColor(brush->GetColor()));
  impl_->painter.drawEllipse(QRectF(x, y, width, height));
  return Ok;
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode) {
  if (!brush || !points || count < 3) return Keep(InvalidParameter);
  if (!impl_->active) return Keep(WrongState);
  try {
    QPolygonF poly;
    poly.reserve(count);
    for (INT i = 0; i < count; ++i) poly.append(QPointF(points[i].X, points[i].Y));
    impl_->painter.setPen(Qt::NoPen);
    impl_->painter.setBrush(ToQColor(brush->GetColor()));
    // The modes differ where the outline crosses itself: the middle of a five-pointed star drawn
    // in one stroke stays empty with the alternate mode and is filled with the winding mode.
    impl_->painter.drawPolygon(poly, mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
  } catch (const std::bad_alloc&) {
    return Keep(OutOfMemory);
  }
  return Ok;
}

}  // namespace Gdiplus
