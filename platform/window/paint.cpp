// Invalidation, BeginPaint/EndPaint, the small GDI surface and the hand-over of a
// finished frame from the graphics device to the window.
#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <set>

#include "platform/win/last_error.h"
#include "platform/window/gdi_dc.h"
#include "platform/window/present.h"
#include "platform/window/window_core.h"


using namespace plat::detail;

namespace {

constexpr unsigned kSolidBrush = kSolidBrushKind;
constexpr unsigned kPen = kPenKind;

std::mutex& GdiMutex() {
  static std::mutex m;
  return m;
}
// Live brushes, pens and other registered objects, guarded by GdiMutex. The set is never
// destroyed, so handles can still be deleted while statics are torn down.
std::set<const HGDIOBJ__*>& GdiObjects() {
  static auto* s = new std::set<const HGDIOBJ__*>;
  return *s;
}

// Stock brushes, indexed by stock object number and recognised by address. They are never entered
// in GdiObjects, which is why DeleteObject leaves them alone.
HBRUSH__ g_stock[6];

// True when the calling thread's queue is the window's own; false for a window without a queue.
bool OnOwner(const std::shared_ptr<WindowObj>& obj) { return obj->queue && obj->queue == CurrentQueueIfAny(); }

// Schedules a repaint of `rect`, given in device pixels of the client area, or of the whole widget
// when it is null. The menu bar's height is added because a top-level widget also contains the
// bar.
void WidgetUpdate(const std::shared_ptr<WindowObj>& obj, const RECT* rect) {
  QWidget* w = obj->widget.data();
  if (!w) return;
  const double r = PixelRatio(w);
  const int bar = w->isWindow() ? MenuBarPixels(obj->handle) : 0;
  QRect area;
  if (rect) {
    // Origins are truncated and sizes rounded up plus one, so the area never falls short. At ratio
    // 1.5, left 10 and right 20 give x 6 and width 7 + 1 = 8, covering 6 to 14 where the exact
    // span is 6.67 to 13.33.
    area = QRect(static_cast<int>(rect->left / r), static_cast<int>((rect->top + bar) / r),
                 static_cast<int>(std::ceil((rect->right - rect->left) / r)) + 1,
                 static_cast<int>(std::ceil((rect->bottom - rect->top) / r)) + 1);
  }
  if (OnOwner(obj)) {
    rect ? w->update(area) : w->update();
  } else {
    // QWidget::update belongs to the GUI thread, so other threads queue it; the area is captured
    // by value because the caller's rect may be gone by then.
    QPointer<QWidget> guard(w);
    QMetaObject::invokeMethod(
        w, [guard, area, whole = rect == nullptr] {
          if (guard) whole ? guard->update() : guard->update(area);
        },
        Qt::QueuedConnection);
  }
}

}  // namespace

// Invalidity is one flag for the whole window; `rect` only narrows what the widget repaints. With
// `erase` FALSE, an erase requested earlier stays pending.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  obj->invalid = true;
  if (erase) obj->eraseNeeded = true;
  if (obj->widget) {
    WidgetUpdate(obj, rect);
  } else if (obj->queue) {
    // Headless windows are painted from the queue.
    {
      std::lock_guard<std::mutex> lock(obj->queue->m);
      ++obj->queue->generation;
    }
    obj->queue->Wake();
  }
  return TRUE;
}

// Since no region is kept, only a rectangle covering the whole client area validates. For an 800 ×
// 600 client, validating (0, 0, 800, 300) returns TRUE and leaves the window invalid.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) return FALSE;
  if (!rect) {
    obj->invalid = false;
    obj->eraseNeeded = false;
    return TRUE;
  }
  RECT c{};
  GetClientRect(hwnd, &c);
  if (rect->left <= c.left && rect->top <= c.top && rect->right >= c.right && rect->bottom >= c.bottom) {
    obj->invalid = false;
    obj->eraseNeeded = false;
  }
  return TRUE;
}

// Reports the full client area for an invalid window, even if a smaller rectangle was invalidated,
// and an empty one otherwise.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) return FALSE;
  if (rect) {
    if (obj->invalid) {
      GetClientRect(hwnd, rect);
    } else {
      *rect = RECT{0, 0, 0, 0};
    }
  }
  return obj->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) return FALSE;
  // A call from another thread paints nothing and still returns TRUE; the window stays invalid.
  if (!OnOwner(obj) || !obj->invalid) return TRUE;
  if (QWidget* w = obj->widget.data()) {
    PaintContext* ctx = CurrentPaint();
    // A window already inside its own paint is skipped, since repainting it from there would
    // recurse.
    if (w->isVisible() && !(ctx && ctx->hwnd == hwnd)) w->repaint();
    // Qt does not paint a window the window system has not exposed yet; the procedure
    // still gets its synchronous WM_PAINT, as UpdateWindow promises.
    if (obj->invalid && !(ctx && ctx->hwnd == hwnd)) SendOnOwnThread(hwnd, WM_PAINT, 0, 0);
  } else if (!obj->messageOnly) {
    SendOnOwnThread(hwnd, WM_PAINT, 0, 0);
  }
  return TRUE;
}

// The order lets RDW_INVALIDATE with RDW_UPDATENOW mark and paint in a single call. RDW_ERASENOW
// also goes through UpdateWindow, so it brings a full paint and not just an erase.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void*, UINT flags) {
  if (!IsWindow(hwnd)) return FALSE;
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return TRUE;
}

// Allocates a DC that EndPaint frees, so the two calls must be paired. Inside the widget's own
// paint the DC borrows that paint's painter and rectangle; otherwise the rectangle is the whole
// client area.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  auto* dc = new HDC__;
  dc->hwnd = hwnd;
  PaintContext* ctx = CurrentPaint();
  if (ctx && ctx->hwnd == hwnd) {
    dc->painter = ctx->painter;
    dc->scale = PixelRatio(obj->widget.data());
    ps->rcPaint = ctx->rect;
    ctx->begun = true;
  } else {
    GetClientRect(hwnd, &ps->rcPaint);
  }
  ps->hdc = dc;
  // Both flags are cleared before WM_ERASEBKGND goes out, so an InvalidateRect made by its handler
  // is not lost.
  const bool erase = obj->eraseNeeded;
  obj->eraseNeeded = false;
  obj->invalid = false;
  ps->fErase = FALSE;
  if (erase) {
    // fErase tells the painter that the background still needs painting.
    ps->fErase = SendOnOwnThread(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  }
  return dc;
}

// Only frees the DC; BeginPaint has already validated the window. Call it once for each
// BeginPaint, because the structure keeps the pointer.
BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  delete ps->hdc;
  return TRUE;
}

// ---------------------------------------------------------------- GDI

namespace {

// A role of the toolkit's palette, or `fallback` before the toolkit runs.
DWORD PaletteColor(QPalette::ColorRole role, DWORD fallback) {
  if (!QGuiApplication::instance()) return fallback;
  const QColor c = QGuiApplication::palette().color(QPalette::Active, role);
  return RGB(c.red(), c.green(), c.blue());
}

}  // namespace

// Window, text and face colours are fixed; the others follow the Qt palette once the application
// object exists. An unknown index gives white.
DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_HIGHLIGHT: return PaletteColor(QPalette::Highlight, RGB(0, 120, 215));
    case COLOR_HIGHLIGHTTEXT: return PaletteColor(QPalette::HighlightedText, RGB(255, 255, 255));
    case COLOR_BTNSHADOW: return PaletteColor(QPalette::Mid, RGB(160, 160, 160));
    case COLOR_GRAYTEXT: return PaletteColor(QPalette::PlaceholderText, RGB(109, 109, 109));
    case COLOR_BTNTEXT: return PaletteColor(QPalette::ButtonText, RGB(0, 0, 0));
    default: return RGB(255, 255, 255);
  }
}

// The mask drops the top byte of the colour, leaving 0x00BBGGRR. The caller owns the brush until
// DeleteObject.
HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new HBRUSH__;
  b->kind = kSolidBrush;
  b->color = color & 0xFFFFFF;
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObjects().insert(b);
  return b;
}

HPEN CreatePen(int, int width, COLORREF color) {
  auto* p = new HPEN__;
  p->kind = kPen;
  p->color = color & 0xFFFFFF;
  p->width = width;
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObjects().insert(p);
  return p;
}

// Returns the same address for the same number on each call. NULL_BRUSH gets kind 0, so BrushColor
// refuses it and FillRect returns 0 without painting.
HGDIOBJ GetStockObject(int object) {
  if (object < 0 || object > NULL_BRUSH) return nullptr;
  static const COLORREF colors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64),    RGB(0, 0, 0),       0};
  HBRUSH__& b = g_stock[object];
  b.kind = object == NULL_BRUSH ? 0 : kSolidBrush;
  b.color = colors[object];
  return &b;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  // The lookup compares addresses only, so an unknown handle is rejected without being
  // dereferenced.
  auto it = GdiObjects().find(object);
  if (it == GdiObjects().end()) return FALSE;  // stock objects and unknown handles stay
  GdiObjects().erase(it);
  FreeGdiObject(object);
  return TRUE;
}

namespace plat::detail {
void RegisterGdiObject(const HGDIOBJ__* object) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObjects().insert(object);
}
bool IsGdiObject(const HGDIOBJ__* object) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  return GdiObjects().count(object) != 0;
}
bool IsStockObject(const HGDIOBJ__* object) {
  for (const auto& s : g_stock)
    if (&s == object) return true;
  return false;
}
}  // namespace plat::detail

namespace plat {
// Resolves a brush to its colour, false if it has none. Small values must be tested first, as they
// are colour indices and not pointers: (HBRUSH)6 means index 5, COLOR_WINDOW.
bool BrushColor(HBRUSH brush, COLORREF& color) {
  const auto v = reinterpret_cast<std::uintptr_t>(brush);
  if (v > 0 && v <= 64) {  // (HBRUSH)(COLOR_x + 1)
    color = GetSysColor(static_cast<int>(v) - 1);
    return true;
  }
  for (auto& s : g_stock) {
    if (&s == brush) {
      if (s.kind != kSolidBrush) return false;
      color = s.color;
      return true;
    }
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  // The set is consulted before `kind` is read, so a null or deleted brush is not dereferenced.
  if (!GdiObjects().count(brush) || brush->kind != kSolidBrush) return false;
  color = brush->color;
  return true;
}
}  // namespace plat

// The rectangle is in device pixels and the painter works in logical units: at scale 1.5 a width
// of 150 fills 100. A DC without a painter draws nothing but still reports success.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  COLORREF c;
  if (!dc || !rect || !plat::BrushColor(brush, c)) return 0;
  if (dc->painter) {
    const double s = dc->scale > 0 ? dc->scale : 1.0;
    dc->painter->fillRect(QRectF(rect->left / s, rect->top / s, (rect->right - rect->left) / s,
                                 (rect->bottom - rect->top) / s),
                          QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  }
  return 1;
}

// A printer DC answers from its stored metrics. Any other takes its DPI from the window, or from
// the system without one, and its resolution from the client area, 0 without a window.
int GetDeviceCaps(HDC dc, int index) {
  if (dc && dc->printer) {
    switch (index) {
      case LOGPIXELSX: return dc->dpiX;
      case LOGPIXELSY: return dc->dpiY;
      case PHYSICALWIDTH: return dc->physicalWidth;
      case PHYSICALHEIGHT: return dc->physicalHeight;
      case PHYSICALOFFSETX: return dc->offsetX;
      case PHYSICALOFFSETY: return dc->offsetY;
      case HORZRES: return dc->printableWidth;
      case VERTRES: return dc->printableHeight;
      default: return 0;
    }
  }
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return static_cast<int>(dc && dc->hwnd ? GetDpiForWindow(dc->hwnd) : GetDpiForSystem());
    case HORZRES:
    case VERTRES: {
      RECT r{};
      if (dc && dc->hwnd) GetClientRect(dc->hwnd, &r);
      return index == HORZRES ? r.right : r.bottom;
    }
    default:
      return 0;
  }
}

// A null hwnd is accepted and gives a DC tied to no window. The caller must free the DC with
// ReleaseDC.
HDC GetDC(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  auto* dc = new HDC__;
  dc->hwnd = hwnd;
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  delete dc;
  return 1;
}

// ---------------------------------------------------------------- presentation

namespace plat::detail {

bool PresentToWindow(HWND hwnd, const QImage& frame, bool synchronous) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || !obj->widget) return false;
  {
    // The lock covers only the buffer swap and is released before any painting starts.
    std::lock_guard<std::mutex> lock(TableMutex());
    obj->frontBuffer = frame;  // implicitly shared: no copy
  }
  QWidget* w = obj->widget.data();
  if (!w) return false;
  if (!w->isVisible()) {
    // Kept for the show: unless the window is invalidated or resized meanwhile, its first
    // paint shows this frame without asking the procedure to draw it again.
    obj->presentPaintPending = true;
    return false;
  }
  PaintContext* ctx = CurrentPaint();
  if (ctx && ctx->hwnd == hwnd && ctx->painter) {
    // Presented from inside this window's own paint: draw it right here.
    const double r = PixelRatio(w);
    // The target size is logical, so the frame maps pixel for pixel: 1200 pixels at ratio 1.5 span
    // 800 units.
    ctx->painter->drawImage(QRectF(0, 0, frame.width() / r, frame.height() / r), frame);
    return true;
  }
  // Set before the repaint, which may run at once. A synchronous request from a thread that does
  // not own the window is only scheduled.
  obj->presentPaintPending = true;
  if (synchronous && OnOwner(obj)) {
    w->repaint();
  } else {
    WidgetUpdate(obj, nullptr);
  }
  return true;
}

// Client rectangles start at (0, 0), so right and bottom are the size. The outputs stay untouched
// on failure.
bool ClientPixelSize(HWND hwnd, int& width, int& height) {
  RECT r{};
  if (!GetClientRect(hwnd, &r)) return false;
  width = r.right;
  height = r.bottom;
  return true;
}

}  // namespace plat::detail
