#pragma once
// The layer's device context and GDI object kinds, shared by the window paint path, the
// drawing calls and the popup menus (private to platform/window).
#include <memory>

#include "platform/window/gdi.h"
#include "platform/window/window.h"

class QPainter;
class QImage;
class QFontMetrics;
class QString;

struct HDC__ {
  QPainter* painter = nullptr;
  double scale = 1.0;  // physical pixels per painter unit
  HWND hwnd = nullptr;
  // Drawing state of the context.
  HGDIOBJ font = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ bitmap = nullptr;  // memory contexts: the selected bitmap
  int bkMode = OPAQUE;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  POINT position{0, 0};
  bool memory = false;
  int stretchMode = BLACKONWHITE;
  POINT brushOrigin{0, 0};
  int saveDepth = 0;  // SaveDC levels pushed on the painter
  // Printer contexts: the device (the layer's printer, owned), its resolution, the paper in
  // device pixels and the printable origin.
  std::shared_ptr<void> device;
  bool printer = false;
  int dpiX = 0, dpiY = 0, physicalWidth = 0, physicalHeight = 0, offsetX = 0, offsetY = 0;
  int printableWidth = 0, printableHeight = 0;
  std::unique_ptr<QPainter> ownPainter;  // a memory context's painter over its bitmap
  // Every context is known to the layer while it lives, so that deleting an object takes it
  // out of the contexts that still hold it.
  HDC__();
  HDC__(const HDC__&) = delete;
  HDC__& operator=(const HDC__&) = delete;
  ~HDC__();
};

namespace plat::detail {
constexpr unsigned kSolidBrushKind = 1;
constexpr unsigned kPenKind = 2;
constexpr unsigned kFontKind = 3;
constexpr unsigned kBitmapKind = 4;
constexpr unsigned kRegionKind = 5;
// Registers an object created by the drawing calls so DeleteObject knows it.
void RegisterGdiObject(const HGDIOBJ__* object);
bool IsGdiObject(const HGDIOBJ__* object);
// Frees an object of any kind (called by DeleteObject once it is unregistered): first every
// context still holding it lets go of it (a bitmap's painter ends), so no context keeps a handle
// whose memory a later object may take.
void FreeGdiObject(HGDIOBJ__* object);
// The stock brushes GetStockObject hands out.
bool IsStockObject(const HGDIOBJ__* object);
// The picture of a bitmap object; null for anything else.
QImage* BitmapImage(HGDIOBJ object);
// DT_PATH_ELLIPSIS: a text wider than `width` keeps what follows its last '/' or '\\' (the last
// folder of a path) and loses characters before it to an ellipsis; a text without a separator,
// or whose last part alone is too wide, is cut at its end.
QString PathElidedText(const QFontMetrics& metrics, const QString& text, int width);
}  // namespace plat::detail
