// Stretched, turned and alpha-blended blits, the saved drawing states and the clip of a drawing context,
// through its painter (a memory context's over its bitmap, a printer context's over the page).
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>

#include "platform/window/gdi_dc.h"

using plat::detail::BitmapImage;

namespace {

double Scale(HDC dc) { return dc && dc->scale > 0 ? dc->scale : 1.0; }

void UseStretchMode(HDC dest, QPainter& p) {
  p.setRenderHint(QPainter::SmoothPixmapTransform, dest->stretchMode == HALFTONE);
}

// Whether every pixel of a 32-bit picture in memory order B, G, R, A has its alpha at 255.
bool EveryAlphaFull(const QImage& image) {
  const qsizetype rowBytes = static_cast<qsizetype>(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    uchar all = 255;
    for (qsizetype x = 3; x < rowBytes; x += 4) all &= row[x];
    if (all != 255) return false;
  }
  return true;
}

// The part of a source a printer gets smoothed. Qt's smoothing scales RGB32 and premultiplied
// pixels in place and first copies any other 32-bit form whole into one of those; a picture
// whose alpha is full everywhere is therefore read as RGB32 (the same pixels), so printing a
// large picture holds no second full-size copy of it.
QImage PrinterPart(const QImage& src, int sx, int sy, int sw, int sh) {
  const uchar* first = src.constBits() + static_cast<qsizetype>(sy) * src.bytesPerLine() + sx * 4;
  QImage part(first, sw, sh, src.bytesPerLine(), src.format());
  const QImage::Format f = src.format();
  if ((f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied) && EveryAlphaFull(part))
    part = QImage(first, sw, sh, src.bytesPerLine(), QImage::Format_RGB32);
  return part;
}

}  // namespace

int SetStretchBltMode(HDC dc, int mode) {
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = dc->stretchMode;
  dc->stretchMode = mode;
  return previous;
}

int GetStretchBltMode(HDC dc) { return dc ? dc->stretchMode : 0; }

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop) {
  if (!dest || !source || rop != SRCCOPY || width == 0 || height == 0 || sw <= 0 || sh <= 0) return FALSE;
  QPainter* p = dest->painter;
  QImage* src = BitmapImage(source->bitmap);
  if (!p || !p->isActive() || !src || sx < 0 || sy < 0 || sx + sw > src->width() || sy + sh > src->height())
    return FALSE;
  const double s = Scale(dest);
  p->save();
  UseStretchMode(dest, *p);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (dest->printer && dest->stretchMode == HALFTONE && src->depth() == 32 && width > 0 && height > 0 && (width < sw || height < sh)) {
    // A printer gets the picture at its own resolution, smoothed there as the halftone mode asks,
    // rather than the whole source for the spooler to carry and scale.
    const QImage part = PrinterPart(*src, sx, sy, sw, sh);
    const QImage fitted = part.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p->drawImage(QRectF(x / s, y / s, width / s, height / s), fitted);
  } else {
    p->drawImage(QRectF(x / s, y / s, width / s, height / s), *src, QRectF(sx, sy, sw, sh));
  }
  p->restore();
  return TRUE;
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
  if (!dest || !source || blend.BlendOp != AC_SRC_OVER || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
    return FALSE;
  QPainter* p = dest->painter;
  QImage* src = BitmapImage(source->bitmap);
  if (!p || !p->isActive() || !src || sx < 0 || sy < 0 || sx + sw > src->width() || sy + sh > src->height())
    return FALSE;
  // The same bytes read as premultiplied pixels (per-pixel alpha) or as opaque ones.
  QImage view;
  if (src->depth() == 32) {
    const QImage::Format format = (blend.AlphaFormat & AC_SRC_ALPHA) ? QImage::Format_ARGB32_Premultiplied
                                                                     : QImage::Format_RGB32;
    view = QImage(src->constBits(), src->width(), src->height(), src->bytesPerLine(), format);
  } else {
    view = src->convertToFormat(QImage::Format_RGB32);
  }
  const double s = Scale(dest);
  p->save();
  UseStretchMode(dest, *p);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->setOpacity(blend.SourceConstantAlpha / 255.0);
  p->drawImage(QRectF(x / s, y / s, width / s, height / s), view, QRectF(sx, sy, sw, sh));
  p->restore();
  return TRUE;
}

BOOL GdiAlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                   BLENDFUNCTION blend) {
  return AlphaBlend(dest, x, y, width, height, source, sx, sy, sw, sh, blend);
}

BOOL PlgBlt(HDC dest, const POINT* points, HDC source, int sx, int sy, int width, int height, HBITMAP mask, int,
            int) {
  if (!dest || !points || !source || mask || width <= 0 || height <= 0) return FALSE;
  QPainter* p = dest->painter;
  QImage* src = BitmapImage(source->bitmap);
  if (!p || !p->isActive() || !src || sx < 0 || sy < 0 || sx + width > src->width() || sy + height > src->height())
    return FALSE;
  const double s = Scale(dest);
  const double x0 = points[0].x / s, y0 = points[0].y / s;
  const QTransform turn((points[1].x / s - x0) / width, (points[1].y / s - y0) / width,
                        (points[2].x / s - x0) / height, (points[2].y / s - y0) / height, x0, y0);
  p->save();
  UseStretchMode(dest, *p);
  p->setWorldTransform(turn, true);
  p->drawImage(QRectF(0, 0, width, height), *src, QRectF(sx, sy, width, height));
  p->restore();
  return TRUE;
}

int SaveDC(HDC dc) {
  if (!dc || !dc->painter || !dc->painter->isActive()) return 0;
  dc->painter->save();
  return ++dc->saveDepth;
}

BOOL RestoreDC(HDC dc, int saved) {
  if (!dc || !dc->painter || !dc->painter->isActive()) return FALSE;
  const int target = saved < 0 ? dc->saveDepth + saved : saved - 1;
  if (target < 0 || target >= dc->saveDepth) return FALSE;
  while (dc->saveDepth > target) {
    dc->painter->restore();
    --dc->saveDepth;
  }
  return TRUE;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!dc || !dc->painter || !dc->painter->isActive()) return ERROR;
  QPainter* p = dc->painter;
  const double s = Scale(dc);
  const QRectF r(left / s, top / s, (right - left) / s, (bottom - top) / s);
  p->setClipRect(r.normalized(), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  return p->clipBoundingRect().isEmpty() ? NULLREGION : SIMPLEREGION;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto* r = new HRGN__;
  r->kind = plat::detail::kRegionKind;
  r->rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  plat::detail::RegisterGdiObject(r);
  return r;
}

int SelectClipRgn(HDC dc, HRGN region) {
  if (!dc || !dc->painter || !dc->painter->isActive()) return ERROR;
  QPainter* p = dc->painter;
  if (!region) {
    p->setClipping(false);
    return SIMPLEREGION;
  }
  if (region->kind != plat::detail::kRegionKind || !plat::detail::IsGdiObject(region)) return ERROR;
  const double s = Scale(dc);
  const RECT& r = region->rect;
  p->setClipRect(QRectF(r.left / s, r.top / s, (r.right - r.left) / s, (r.bottom - r.top) / s), Qt::ReplaceClip);
  return r.right > r.left && r.bottom > r.top ? SIMPLEREGION : NULLREGION;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return FALSE;
  if (previous) *previous = dc->brushOrigin;
  dc->brushOrigin = POINT{x, y};
  if (dc->painter && dc->painter->isActive()) dc->painter->setBrushOrigin(x / Scale(dc), y / Scale(dc));
  return TRUE;
}

// Every call draws at once; nothing is batched.
BOOL GdiFlush() { return TRUE; }
