// Text, lines, rounded rectangles, menu glyphs and bitmaps on a device context, over QPainter.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "platform/text/text.h"
#include "platform/window/gdi_dc.h"

using namespace plat::detail;

namespace {

// Guards the set of live contexts. It is not recursive, so nothing done while walking the set may
// create or delete a context.
std::mutex& ContextMutex() {
  static std::mutex m;
  return m;
}
// Allocated once and not freed, so a context destroyed while the program ends still finds the set
// to leave.
std::unordered_set<HDC__*>& Contexts() {
  static auto* s = new std::unordered_set<HDC__*>;
  return *s;
}

// What a context holds of each kind before anything of that kind is selected into it. The first
// SelectObject of a kind hands it back, and selecting it again empties the slot, so the usual
// "select, draw, select the old one back" lets go of the caller's object. Never registered and
// never freed. They live in static storage, so no freed object's address can become theirs
// (a deleted handle compared with them before they exist would otherwise match).
template <typename Object, unsigned Kind>
HGDIOBJ DefaultObject() {
  alignas(Object) static unsigned char storage[sizeof(Object)];
  static Object* object = [] {
    auto* o = new (storage) Object;
    o->kind = Kind;
    return o;
  }();
  return object;
}

// Brushes share the last case, whose object has kind 0; SelectObject puts kind 0 into the brush
// slot, so the default brush finds its way back there.
HGDIOBJ DefaultOf(unsigned kind) {
  switch (kind) {
    case kFontKind: return DefaultObject<HFONT__, kFontKind>();
    case kPenKind: return DefaultObject<HPEN__, kPenKind>();
    case kBitmapKind: return DefaultObject<HBITMAP__, kBitmapKind>();
    default: return DefaultObject<HBRUSH__, 0>();
  }
}

// Compares addresses and reads nothing of the object, so it can be asked about a handle that was
// already deleted.
bool IsDefault(const HGDIOBJ__* object) {
  return object == DefaultOf(kFontKind) || object == DefaultOf(kPenKind) || object == DefaultOf(kBitmapKind) ||
         object == DefaultOf(0);
}

// Ends a memory context's painter over its bitmap; the context then draws nothing until a
// bitmap is selected again.
void EndBitmapPainter(HDC dc) {
  // The painter must end before its picture is deleted or drawn on by another context. The saved
  // levels belong to that painter, so their count starts again at zero.
  if (dc->ownPainter) {
    if (dc->ownPainter->isActive()) dc->ownPainter->end();
    if (dc->painter == dc->ownPainter.get()) dc->painter = nullptr;
    dc->ownPainter.reset();
    dc->saveDepth = 0;
  }
}

// Every context still holding the object lets go of it.
void ReleaseFromContexts(const HGDIOBJ__* object) {
  std::lock_guard<std::mutex> lock(ContextMutex());
  for (HDC__* dc : Contexts()) {
    if (dc->font == object) dc->font = nullptr;
    if (dc->pen == object) dc->pen = nullptr;
    if (dc->brush == object) dc->brush = nullptr;
    if (dc->bitmap == object) {
      EndBitmapPainter(dc);
      dc->bitmap = nullptr;
    }
  }
}

}  // namespace

HDC__::HDC__() {
  std::lock_guard<std::mutex> lock(ContextMutex());
  Contexts().insert(this);
}

HDC__::~HDC__() {
  {
    std::lock_guard<std::mutex> lock(ContextMutex());
    Contexts().erase(this);
  }
  // The selected bitmap is not freed with the context; what ends is the drawing on it, which lets
  // another context draw there.
  if (ownPainter && ownPainter->isActive()) ownPainter->end();
}

namespace {

// A COLORREF has red in its lowest byte, the reverse of Qt's order: 0x0000FF is pure red.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A negative count means the text runs to its terminator; otherwise exactly count characters are
// taken, terminator or not. Null gives an empty string.
QString ToQString(LPCWSTR text, int count) {
  if (!text) return {};
  const size_t n = count < 0 ? std::wcslen(text) : static_cast<size_t>(count);
  return QString::fromStdString(plat::WideToUtf8(std::wstring(text, n)));
}

// The context's font with its size in device pixels; code that paints with it divides the size by
// the scale, code that measures uses it as it is.
QFont FontOf(HDC dc) {
  QFont f;
  if (dc && dc->font && dc->font->kind == kFontKind) {
    const LOGFONTW& lf = static_cast<const HFONT__*>(dc->font)->logFont;
    std::wstring face(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
    if (!face.empty()) f.setFamily(QString::fromStdString(plat::WideToUtf8(face)));
    // A negative height is the character size itself, a positive one the whole cell, of which
    // three quarters are taken: -16 gives 16 pixels, 20 gives 15, and 0 gives 12.
    const int h = lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight > 0 ? lf.lfHeight * 3 / 4 : 12);
    f.setPixelSize(std::max(1, h));
    if (lf.lfWeight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
    f.setItalic(lf.lfItalic != 0);
  } else {
    f.setPixelSize(12);
  }
  return f;
}

// The painter of a context, scaled to device pixels; null when the context draws nothing.
QPainter* Painter(HDC dc) { return dc ? dc->painter : nullptr; }

double Scale(HDC dc) { return dc && dc->scale > 0 ? dc->scale : 1.0; }

void UsePen(HDC dc, QPainter& p) {
  if (dc->pen && dc->pen->kind == kPenKind && IsGdiObject(dc->pen)) {
    QPen pen(ToQColor(dc->pen->color));
    // Width 0 still draws one device pixel. It is divided by the scale because the painter
    // multiplies it again: 3 at scale 2 becomes 1.5 units.
    pen.setWidthF(std::max(1, dc->pen->width) / Scale(dc));
    // Flat caps add nothing past the end points, which LineTo relies on to leave out its last
    // pixel.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
  } else {
    QPen pen(ToQColor(0));
    pen.setWidthF(1.0 / Scale(dc));
    p.setPen(pen);
  }
}

// The context's solid brush fills the shape; without one, or with one that is not solid (a
// hollow brush), the shape is only outlined.
void UseBrush(HDC dc, QPainter& p) {
  COLORREF fill = 0;
  if (dc->brush && plat::BrushColor(static_cast<HBRUSH>(dc->brush), fill))
    p.setBrush(ToQColor(fill));
  else
    p.setBrush(Qt::NoBrush);
}

// Removes the mnemonic marks of a text drawn without DT_NOPREFIX: "&x" draws x, "&&" one '&'.
QString StripPrefix(const QString& s) {
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('&')) {
      // The second '&' of a pair is skipped as well, so it cannot start a new mark: "Cut &&
      // &Paste" becomes "Cut & Paste". A single '&' at the end disappears.
      if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) out += QLatin1Char('&');
      ++i;
      if (i < s.size() && s[i] != QLatin1Char('&')) out += s[i];
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace

namespace plat::detail {

QString PathElidedText(const QFontMetrics& metrics, const QString& text, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  // The separator stays with the last part: "/home/user/docs" splits into "/home/user" and
  // "/docs", and the first is shortened to the width the second leaves.
  const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
  if (cut <= 0) return metrics.elidedText(text, Qt::ElideRight, width);
  const QString tail = text.mid(cut);
  const QString head = metrics.elidedText(text.left(cut), Qt::ElideRight, width - metrics.horizontalAdvance(tail));
  // Not even an ellipsis fits before the last part: the last part is cut at its end instead.
  if (head.isEmpty()) return metrics.elidedText(QString(QChar(0x2026)) + tail, Qt::ElideRight, width);
  return head + tail;
}

void FreeGdiObject(HGDIOBJ__* object) {
  // Contexts let go first, because a painter must end before the picture it draws on is deleted
  // below.
  ReleaseFromContexts(object);
  // HGDIOBJ__ has no virtual destructor, so each object is deleted as the type its kind names; a
  // wrong kind would free it as another type.
  switch (object->kind) {
    case kFontKind: delete static_cast<HFONT__*>(object); return;
    case kBitmapKind: {
      auto* b = static_cast<HBITMAP__*>(object);
      delete static_cast<QImage*>(b->image);
      delete b;
      return;
    }
    case kPenKind: delete static_cast<HPEN__*>(object); return;
    case kRegionKind: delete static_cast<HRGN__*>(object); return;
    default: delete static_cast<HBRUSH__*>(object); return;
  }
}

QImage* BitmapImage(HGDIOBJ object) {
  if (!object || object->kind != kBitmapKind || !IsGdiObject(object)) return nullptr;
  return static_cast<QImage*>(static_cast<HBITMAP__*>(object)->image);
}

}  // namespace plat::detail

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto* f = new HFONT__;
  f->kind = kFontKind;
  f->logFont = *font;
  // Cuts a name that fills the whole array to 31 characters, so later reads find an end.
  f->logFont.lfFaceName[LF_FACESIZE - 1] = L'\0';
  RegisterGdiObject(f);
  return f;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  if (QImage* image = BitmapImage(object)) {
    BITMAP b{};
    b.bmType = 0;
    b.bmWidth = image->width();
    b.bmHeight = image->height();
    b.bmWidthBytes = static_cast<LONG>(image->bytesPerLine());
    b.bmPlanes = 1;
    b.bmBitsPixel = static_cast<WORD>(static_cast<HBITMAP__*>(object)->bitsPerPixel);
    // CreateBitmap's pictures are RGB32 and report no pixels; those of CreateDIBSection and
    // DibOverPixels are ARGB32 and do.
    b.bmBits = image->format() == QImage::Format_ARGB32 ? image->bits() : nullptr;
    // A caller with a smaller structure gets its first bytes. With a null out nothing is copied,
    // but the count still comes back.
    const int n = std::min<int>(size, static_cast<int>(sizeof(BITMAP)));
    if (out && n > 0) std::memcpy(out, &b, static_cast<size_t>(n));
    return n;
  }
  if (!object || object->kind != kFontKind || !IsGdiObject(object)) return 0;
  const int n = std::min<int>(size, static_cast<int>(sizeof(LOGFONTW)));
  if (out && n > 0) std::memcpy(out, &static_cast<const HFONT__*>(object)->logFont, static_cast<size_t>(n));
  return n;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  // Handles below 65 are system colour brushes, which only fill.
  if (!dc || reinterpret_cast<std::uintptr_t>(object) <= 64) return nullptr;
  const bool isDefault = IsDefault(object);
  // A deleted handle selects nothing: its memory may already be another object's.
  if (!isDefault && !IsGdiObject(object) && !IsStockObject(object)) return nullptr;
  HGDIOBJ previous = nullptr;
  switch (object->kind) {
    case kFontKind: previous = dc->font; dc->font = isDefault ? nullptr : object; break;
    case kPenKind: previous = dc->pen; dc->pen = isDefault ? nullptr : object; break;
    case kBitmapKind: {
      if (!dc->memory) return nullptr;
      QImage* image = isDefault ? nullptr : BitmapImage(object);
      if (!isDefault && !image) return nullptr;
      previous = dc->bitmap;
      // Ended before paintingActive is asked below: selecting the same bitmap again would
      // otherwise find this context's own painter and leave the context unable to draw.
      EndBitmapPainter(dc);
      dc->bitmap = nullptr;
      dc->scale = 1.0;
      if (image) {
        // A bitmap is drawn on by one context at a time: while another context draws on it,
        // this one only reads it as the source of its blits.
        if (!image->paintingActive()) {
          dc->ownPainter = std::make_unique<QPainter>(image);
          dc->painter = dc->ownPainter.get();
        }
        dc->bitmap = object;
      }
      break;
    }
    default: previous = dc->brush; dc->brush = isDefault ? nullptr : object; break;
  }
  // An empty slot is reported as the default object of its kind, so null is left to mean failure.
  return previous ? previous : DefaultOf(object->kind);
}

int SetBkMode(HDC dc, int mode) {
  if (!dc) return 0;
  const int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!dc) return 0xFFFFFFFFu;
  const COLORREF old = dc->bkColor;
  // Stored colours keep 24 bits, so the 0xFFFFFFFF returned for a null context cannot be mistaken
  // for an earlier colour.
  dc->bkColor = color & 0xFFFFFF;
  return old;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!dc) return 0xFFFFFFFFu;
  const COLORREF old = dc->textColor;
  dc->textColor = color & 0xFFFFFF;
  return old;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int*) {
  if (!dc) return FALSE;
  QPainter* p = Painter(dc);
  // A context outside a paint, or a memory context without a bitmap, has no painter: the call
  // succeeds and draws nothing.
  if (!p) return TRUE;
  const double s = Scale(dc);
  // The fill does not depend on the text, so a call with count 0 serves to paint a rectangle in
  // the background colour.
  if ((options & ETO_OPAQUE) && rect)
    p->fillRect(QRectF(rect->left / s, rect->top / s, (rect->right - rect->left) / s, (rect->bottom - rect->top) / s),
                ToQColor(dc->bkColor));
  if (text && count > 0) {
    p->save();
    QFont f = FontOf(dc);
    f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() / s)));
    p->setFont(f);
    p->setPen(ToQColor(dc->textColor));
    const QFontMetrics m(f);
    // y names the top of the text while Qt places the baseline, so the ascent, measured with the
    // already scaled font, is added after the division.
    p->drawText(QPointF(x / s, y / s + m.ascent()), ToQString(text, static_cast<int>(count)));
    p->restore();
  }
  return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (!dc || !rect) return 0;
  QString str = ToQString(text, count);
  if (!(format & DT_NOPREFIX)) str = StripPrefix(str);
  const QFont f = FontOf(dc);
  const QFontMetrics m(f);
  const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  // Measuring needs no painter and uses the unscaled font, so the rectangle comes back in the
  // device pixels the caller works in.
  if (format & DT_CALCRECT) {
    if (wrap) {
      // The rectangle's width, at least one pixel, sets the line breaks; the height is made so
      // large that it does not limit the text.
      const QRect r = m.boundingRect(QRect(0, 0, std::max(1, static_cast<int>(rect->right - rect->left)), 1 << 20),
                                     Qt::TextWordWrap, str);
      rect->right = rect->left + r.width();
      rect->bottom = rect->top + r.height();
      return r.height();
    }
    rect->right = rect->left + m.horizontalAdvance(str);
    rect->bottom = rect->top + m.height();
    return m.height();
  }
  QPainter* p = Painter(dc);
  if (!p) return m.height();
  const double s = Scale(dc);
  const QRectF box(rect->left / s, rect->top / s, (rect->right - rect->left) / s, (rect->bottom - rect->top) / s);
  p->save();
  QFont scaled = f;
  scaled.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() / s)));
  p->setFont(scaled);
  if (dc->bkMode == OPAQUE) p->fillRect(box, ToQColor(dc->bkColor));
  p->setPen(ToQColor(dc->textColor));
  int align = wrap ? Qt::TextWordWrap : Qt::TextSingleLine;
  align |= (format & DT_RIGHT) ? Qt::AlignRight : (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
  align |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
  if (format & DT_PATH_ELLIPSIS) {
    // Shortened with the scaled font, since box is in painter units; unscaled metrics at scale 2
    // would cut the text at about half the room.
    str = PathElidedText(QFontMetrics(scaled), str, static_cast<int>(box.width()));
  } else if (format & DT_END_ELLIPSIS) {
    str = QFontMetrics(scaled).elidedText(str, Qt::ElideRight, static_cast<int>(box.width()));
  }
  p->setClipRect(box, Qt::IntersectClip);
  p->drawText(box, align, str);
  p->restore();
  return m.height();
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  if (!dc || !size || count < 0) return FALSE;
  const QFontMetrics m(FontOf(dc));
  size->cx = m.horizontalAdvance(ToQString(text, count));
  size->cy = m.height();
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return FALSE;
  if (previous) *previous = dc->position;
  // The position is kept in the context in device pixels, not in the painter, so it also moves
  // where nothing can be drawn.
  dc->position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!dc) return FALSE;
  if (QPainter* p = Painter(dc)) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    UsePen(dc, *p);
    const double s = Scale(dc);
    const POINT a = dc->position;
    // The end point is not drawn: stop one pixel short along the major axis.
    const int dx = x - a.x, dy = y - a.y;
    const int len = std::max(std::abs(dx), std::abs(dy));
    if (len > 0) {
      // From (0, 0) to (10, 4) the length is 10 and the line stops at (9, 3.6), nine tenths of the
      // way. The division by the length is why a line of no length is left out.
      const double ex = a.x + dx * (len - 1) / static_cast<double>(len);
      const double ey = a.y + dy * (len - 1) / static_cast<double>(len);
      p->drawLine(QPointF((a.x + 0.5) / s, (a.y + 0.5) / s), QPointF((ex + 0.5) / s, (ey + 0.5) / s));
    }
    p->restore();
  }
  dc->position = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!dc || !points || count < 2) return FALSE;
  if (QPainter* p = Painter(dc)) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    UsePen(dc, *p);
    p->setBrush(Qt::NoBrush);
    const double s = Scale(dc);
    QPolygonF poly;
    for (int i = 0; i < count; ++i) poly << QPointF((points[i].x + 0.5) / s, (points[i].y + 0.5) / s);
    p->drawPolyline(poly);
    p->restore();
  }
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (!dc || !rect || rect->right <= rect->left || rect->bottom <= rect->top) return FALSE;
  if (QPainter* p = Painter(dc)) {
    p->save();
    const double s = Scale(dc);
    QPen pen(QColor(GetRValue(dc->textColor), GetGValue(dc->textColor), GetBValue(dc->textColor)));
    pen.setStyle(Qt::DotLine);
    pen.setWidthF(1.0 / s);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // A rectangle from 0 to 10 becomes an outline from 0.5 to 9.5, which a one-pixel pen draws in
    // the first and last pixel inside it.
    p->drawRect(QRectF((rect->left + 0.5) / s, (rect->top + 0.5) / s, (rect->right - rect->left - 1) / s,
                       (rect->bottom - rect->top - 1) / s));
    p->restore();
  }
  return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  if (!dc || right <= left || bottom <= top) return FALSE;
  if (QPainter* p = Painter(dc)) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    UsePen(dc, *p);
    UseBrush(dc, *p);
    const double s = Scale(dc);
    const QRectF box((left + 0.5) / s, (top + 0.5) / s, (right - left - 1) / s, (bottom - top - 1) / s);
    // The caller gives the whole corner ellipse, Qt takes radii: a width of 8 rounds with 4
    // pixels.
    p->drawRoundedRect(box, width / 2.0 / s, height / 2.0 / s);
    p->restore();
  }
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (!dc || right <= left || bottom <= top) return FALSE;
  if (QPainter* p = Painter(dc)) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    UsePen(dc, *p);
    // Read back after UsePen, so it is the width in painter units with the one-pixel minimum
    // applied.
    const double penWidth = p->pen().widthF();
    UseBrush(dc, *p);
    const double s = Scale(dc);
    // The pen's stroke stays inside the rectangle, as the platform draws an inside frame.
    const double inset = penWidth / 2;
    // At scale 1 a rectangle from 0 to 20 with a pen of 2 gives a box from 1 to 19, and the stroke
    // reaches 0 and 20 but not beyond.
    const QRectF box(left / s + inset, top / s + inset, (right - left) / s - penWidth, (bottom - top) / s - penWidth);
    p->drawEllipse(box);
    p->restore();
  }
  return TRUE;
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
  if (!dc || !rect || type != DFC_MENU) return FALSE;
  QPainter* p = Painter(dc);
  if (!p) return TRUE;
  const double s = Scale(dc);
  const double l = rect->left / s, t = rect->top / s;
  const double w = (rect->right - rect->left) / s, h = (rect->bottom - rect->top) / s;
  p->save();
  // Without antialiasing the edges get no greys, so a glyph held in a monochrome bitmap keeps its
  // shape when BitBlt splits it into two colours.
  p->setRenderHint(QPainter::Antialiasing, false);
  p->fillRect(QRectF(l, t, w, h), Qt::white);
  p->setPen(Qt::NoPen);
  p->setBrush(Qt::black);
  if (state == DFCS_MENUCHECK) {
    // A tick three pixels thick across the box.
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, h / 6.0));
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawPolyline(QPolygonF{QPointF(l + w * 0.25, t + h * 0.5), QPointF(l + w * 0.42, t + h * 0.68),
                              QPointF(l + w * 0.75, t + h * 0.32)});
  } else {
    // A small right-pointing triangle in the middle.
    const double cx = l + w / 2, cy = t + h / 2, r = std::max(2.0, h / 4.0);
    // A height of 16 gives r 4: a triangle 4 wide and 8 tall. The floor of 2 keeps it visible in a
    // tiny box.
    p->drawPolygon(QPolygonF{QPointF(cx - r / 2, cy - r), QPointF(cx + r / 2, cy), QPointF(cx - r / 2, cy + r)});
  }
  p->restore();
  return TRUE;
}

HDC CreateCompatibleDC(HDC) {
  // It starts with no bitmap and no painter, so it draws nothing until SelectObject puts a bitmap
  // in. The caller frees it with DeleteDC.
  auto* dc = new HDC__;
  dc->memory = true;
  return dc;
}

BOOL DeleteDC(HDC dc) {
  if (!dc) return FALSE;
  // The destructor ends the painter; the selected objects stay alive and remain the caller's to
  // delete.
  delete dc;
  return TRUE;
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void*) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto* b = new HBITMAP__;
  b->kind = kBitmapKind;
  // Both kinds are held as 32-bit pictures; the recorded depth is what tells BitBlt to recolour a
  // monochrome one.
  b->bitsPerPixel = bitsPerPixel == 1 ? 1 : 32;
  auto* image = new QImage(width, height, QImage::Format_RGB32);
  image->fill(b->bitsPerPixel == 1 ? Qt::white : Qt::black);
  b->image = image;
  RegisterGdiObject(b);
  return b;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A biHeight of -480 gives 480 rows. A bottom-up layout has a positive one, turns negative here
  // and is refused below.
  const LONG height = -h.biHeight;
  if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || height <= 0 || h.biWidth > 16384 ||
      height > 16384)
    return nullptr;
  auto* b = new HBITMAP__;
  b->kind = kBitmapKind;
  b->bitsPerPixel = 32;
  // ARGB32 keeps B, G, R, A in memory on this little-endian machine, rows without padding.
  auto* image = new QImage(static_cast<int>(h.biWidth), static_cast<int>(height), QImage::Format_ARGB32);
  image->fill(0);
  b->image = image;
  RegisterGdiObject(b);
  // This is the picture's own memory, so it ends with the bitmap and must not be used after
  // DeleteObject.
  if (bits) *bits = image->bits();
  return b;
}

namespace plat {
HBITMAP NewTopDownDib(int width, int height, void** bits) {
  if (!bits) return nullptr;
  *bits = nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  if (bitmap && !*bits) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

HBITMAP DibOverPixels(int width, int height, void* bits, void (*release)(void*), void* context) {
  if (!bits || width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto* b = new HBITMAP__;
  b->kind = kBitmapKind;
  b->bitsPerPixel = 32;
  // The picture works on the caller's memory without a copy and calls release when its data is
  // dropped, so the pixels must stay in place until then.
  b->image = new QImage(static_cast<uchar*>(bits), width, height, static_cast<qsizetype>(width) * 4,
                        QImage::Format_ARGB32, release, context);
  RegisterGdiObject(b);
  return b;
}
}  // namespace plat

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  QImage* image = BitmapImage(bitmap);
  if (!image || !info || usage != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth != image->width()) return 0;
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (height != image->height() || start >= static_cast<UINT>(height)) return 0;
  // Without a buffer nothing is copied and the number asked for comes back unclipped.
  if (!bits) return static_cast<int>(lines);
  const UINT count = std::min<UINT>(lines, static_cast<UINT>(height) - start);
  const QImage source = image->format() == QImage::Format_ARGB32 || image->format() == QImage::Format_RGB32
                            ? *image
                            : image->convertToFormat(QImage::Format_ARGB32);
  const size_t row = static_cast<size_t>(h.biWidth) * 4;
  for (UINT i = 0; i < count; ++i) {
    const UINT line = start + i;  // the destination's line
    const int y = h.biHeight < 0 ? static_cast<int>(line) : static_cast<int>(height - 1 - line);
    std::memcpy(static_cast<std::uint8_t*>(bits) + static_cast<size_t>(i) * row, source.constScanLine(y), row);
  }
  return static_cast<int>(count);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return CreateBitmap(width, height, 1, 32, nullptr); }

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  if (!dest || width <= 0 || height <= 0) return FALSE;
  QPainter* p = Painter(dest);
  if (!p) return TRUE;
  // The destination rectangle is scaled; the source one counts the bitmap's pixels as they are,
  // since a selected bitmap has scale 1.
  const double s = Scale(dest);
  const QRectF target(x / s, y / s, width / s, height / s);
  p->save();
  // Inverting needs no source, so it is settled before the source is looked up; the white of the
  // fill has no influence on the result.
  if (rop == DSTINVERT) {
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    p->fillRect(target, Qt::white);
    p->restore();
    return TRUE;
  }
  // The source context serves as the holder of its bitmap and needs no painter, so one that merely
  // reads a bitmap another context draws on works too.
  QImage* src = source ? BitmapImage(source->bitmap) : nullptr;
  if (!src) {
    p->restore();
    return FALSE;
  }
  const auto* bits = static_cast<const HBITMAP__*>(source->bitmap);
  // A plain copy out of an opaque picture is drawn from it in place: a copy of the part first
  // costs a new block of memory the size of the part at every paint (a band of the chrome is
  // most of a megabyte). A part that reaches outside the picture, or a picture the destination
  // draws on itself, goes through the copy, which fills what lies outside and keeps the source
  // from changing under the draw.
  if (rop == SRCCOPY && bits->bitsPerPixel == 32 && src->format() == QImage::Format_RGB32 && sx >= 0 && sy >= 0 &&
      sx <= src->width() - width && sy <= src->height() - height && p->device() != src) {
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(target, *src, QRectF(sx, sy, width, height));
    p->restore();
    return TRUE;
  }
  QImage part = src->copy(sx, sy, width, height).convertToFormat(QImage::Format_RGB32);
  const bool destMono = dest->bitmap && static_cast<const HBITMAP__*>(dest->bitmap)->bitsPerPixel == 1;
  if (bits->bitsPerPixel == 1 && !destMono) {
    // White becomes the destination's background colour, black its text colour.
    const QRgb bk = ToQColor(dest->bkColor).rgb(), fg = ToQColor(dest->textColor).rgb();
    for (int row = 0; row < part.height(); ++row) {
      auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
      // Greys go to the nearer side: 200 becomes the background colour, 60 the text colour.
      for (int col = 0; col < part.width(); ++col) line[col] = qGray(line[col]) >= 128 ? bk : fg;
    }
  }
  switch (rop) {
    // ANDing with white keeps the destination and with black clears it; ORing with black keeps it
    // and with white turns it white.
    case SRCAND: p->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case SRCPAINT: p->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    default: p->setCompositionMode(QPainter::CompositionMode_Source); break;
  }
  p->drawImage(target, part);
  p->restore();
  return TRUE;
}
