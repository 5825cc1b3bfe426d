// Colour glyphs for the editor's emoji: QPainter text into a premultiplied bitmap, and the
// bitmap drawn back through a graphics.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <algorithm>
#include <memory>

#include "platform/gdiplus/gdiplus_private.h"

namespace Gdiplus {

namespace {

QFont GlyphFont(const std::wstring& family, qreal pixels) {
  QFont font(QString::fromStdWString(family));
  // Rounds to the nearest whole pixel, with at least 1 because Qt refuses a pixel size of zero.
  font.setPixelSize(std::max(1, static_cast<int>(pixels + 0.5)));
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  // Keeps Qt from taking glyphs the family lacks from other fonts.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

}  // namespace

// Qt quietly substitutes another font for an unknown family, so the family it actually matched is
// compared with the one asked for.
bool FontFamilyResolves(const std::wstring& family) {
  const QFont font(QString::fromStdWString(family));
  return QFontInfo(font).family().compare(QString::fromStdWString(family), Qt::CaseInsensitive) == 0;
}

// The caller owns the returned bitmap; on failure the result is null and the reason goes to
// *status, which may be null.
Bitmap* RenderColorGlyph(const std::wstring& text, INT size, const std::wstring& family, Status* status) {
  auto fail = [status](Status s) -> Bitmap* {
    if (status) *status = s;
    return nullptr;
  };
  if (text.empty() || size < 1 || size > 4096) return fail(InvalidParameter);
  auto bitmap = std::make_unique<Bitmap>(size, size, PixelFormat32bppPARGB);
  if (bitmap->GetLastStatus() != Ok) return fail(OutOfMemory);
  const QString glyph = QString::fromStdWString(text);
  const qreal s = size;
  QFont font = GlyphFont(family, 0.78 * s);
  QRectF ink = QFontMetricsF(font).tightBoundingRect(glyph);
  const qreal extent = std::max(ink.width(), ink.height());
  // Shrinks the font once when the ink overflows the square, leaving about 2% spare. For size 100
  // the font starts at 78 px; ink 120 wide gives k = 0.817 and a 64 px font.
  if (extent > s) {
    const qreal k = s / extent * 0.98;
    if (k > 0 && k < 1) {
      font = GlyphFont(family, 0.78 * s * k);
      ink = QFontMetricsF(font).tightBoundingRect(glyph);
    }
  }
  QPainter painter;
  if (!painter.begin(&bitmap->impl()->image)) return fail(GenericError);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setFont(font);
  // This dark grey shows only in glyphs that carry no colours of their own.
  painter.setPen(QColor::fromRgbF(0.12f, 0.12f, 0.12f, 1.0f));
  // Ink centred: the baseline origin moved so that the tight box sits in the middle.
  const QPointF origin((s - ink.width()) / 2 - ink.left(), (s - ink.height()) / 2 - ink.top());
  painter.drawText(origin, glyph);
  painter.end();
  if (status) *status = Ok;
  return bitmap.release();
}

Status Graphics::DrawImage(const Bitmap* image, INT x, INT y, INT width, INT height, BYTE alpha) {
  if (!image || !image->impl() || image->impl()->image.isNull() || width <= 0 || height <= 0) return Keep(InvalidParameter);
  if (!impl_->active) return Keep(WrongState);
  if (alpha == 0) return Ok;
  impl_->painter.save();
  // Replaces the painter's transform with the world transform; the save and restore around it keep
  // transform, hint and opacity from leaking into later drawing.
  impl_->painter.setTransform(impl_->world);
  impl_->painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Maps 0..255 to 0..1, so 128 draws at about 0.5.
  impl_->painter.setOpacity(alpha / 255.0);
  impl_->painter.drawImage(QRectF(x, y, width, height), image->impl()->image);
  impl_->painter.restore();
  return Ok;
}

}  // namespace Gdiplus
