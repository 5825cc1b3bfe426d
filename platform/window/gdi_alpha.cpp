// The program's registered resources, icons drawn from them, and the grab of a
// window's client area.
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstring>
#include <map>
#include <tuple>
#include <mutex>

#include "platform/imaging/svg_icon.h"
#include "platform/win/last_error.h"
#include "platform/window/gdi_dc.h"
#include "platform/window/icon_core.h"
#include "platform/window/resources.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/window_core.h"

namespace {

constexpr DWORD kResourceNotFound = 1814;  // ERROR_RESOURCE_NAME_NOT_FOUND

// Guards the three maps below. Drawing an icon runs outside it, so a slow picture does not hold up
// other lookups.
std::mutex g_resourceMutex;
// Made on first use, so a registration that runs while the program's static objects are still
// being built finds the map ready.
std::map<int, std::string>& DataResources() {
  static std::map<int, std::string> m;
  return m;
}
std::map<int, std::string>& IconResources() {
  static std::map<int, std::string> m;
  return m;
}
// Keyed by resource id, width and height, so one icon at 16 × 16 and at 32 × 32 has two entries.
// The map holds bare pointers: erasing an entry frees no icon.
std::map<std::tuple<int, int, int>, HICON__*>& SharedIcons() {
  static std::map<std::tuple<int, int, int>, HICON__*> m;
  return m;
}

// The icon document drawn at w × h: a PNG scaled smoothly, an SVG rendered at that size.
QImage IconPicture(const std::string& bytes, int w, int h) {
  static const char kPng[] = "\x89PNG";
  if (bytes.compare(0, 4, kPng) == 0) {
    QImage png;
    if (!png.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG"))
      return QImage();
    // Premultiplied before scaling, so that the colour hidden in fully transparent pixels does not
    // bleed into the smoothed edges.
    return png.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  std::vector<std::uint8_t> pixels;
  if (!plat::imaging::RenderSvgIcon(bytes, w, h, pixels)) return QImage();
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) std::memcpy(out.scanLine(y), pixels.data() + static_cast<std::size_t>(y) * w * 4, w * 4);
  return out;
}

}  // namespace

namespace plat {

void RegisterDataResource(int id, std::string bytes) {
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  DataResources()[id] = std::move(bytes);
}

void RegisterIconResource(int id, std::string bytes) {
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  IconResources()[id] = std::move(bytes);
  // Shared icons drawn from the old bytes stay valid for their holders but are no longer handed out.
  for (auto it = SharedIcons().begin(); it != SharedIcons().end();) {
    it = std::get<0>(it->first) == id ? SharedIcons().erase(it) : std::next(it);
  }
}

// The view points into the stored string, not at a copy: registering the same id again replaces
// the bytes under it. An unknown id gives an empty view.
std::string_view FindDataResource(int id) {
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  const auto it = DataResources().find(id);
  return it == DataResources().end() ? std::string_view() : std::string_view(it->second);
}

int SmallIconSize() { return 16; }

// Works on the GUI thread alone, as widgets can be painted only there. On failure the vector is
// empty and both sizes are zero. The pixels come row by row, top first, as 0xAARRGGBB and not
// premultiplied.
bool GrabWindowPixels(HWND hwnd, std::vector<std::uint32_t>& pixels, int& width, int& height) {
  pixels.clear();
  width = height = 0;
  if (!plat::detail::QtGuiThread()) return false;
  QWidget* w = plat::detail::WidgetOf(hwnd);
  if (!w) return false;
  const QImage image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  width = image.width();
  height = image.height();
  pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width, image.constScanLine(y), width * 4);
  return true;
}

}  // namespace plat

HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_ICON || !IS_INTRESOURCE(name)) {
    SetLastError(kResourceNotFound);
    return nullptr;
  }
  // The pointer itself is the id, a small number in the shape of a pointer, and is not read as
  // text.
  const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
  // Filled in before the lookup, so a shared request for size 0 and one for 32 meet in the same
  // entry.
  if (cx <= 0) cx = 32;
  if (cy <= 0) cy = 32;
  std::string bytes;
  {
    std::lock_guard<std::mutex> lock(g_resourceMutex);
    if (flags & LR_SHARED) {
      const auto it = SharedIcons().find({id, cx, cy});
      if (it != SharedIcons().end()) return reinterpret_cast<HANDLE>(it->second);
    }
    const auto it = IconResources().find(id);
    // Copied out, so the drawing below needs no lock and a registration meanwhile cannot change
    // the bytes.
    if (it != IconResources().end()) bytes = it->second;
  }
  if (bytes.empty()) {
    SetLastError(kResourceNotFound);
    return nullptr;
  }
  QImage picture = IconPicture(bytes, cx, cy);
  if (picture.isNull()) {
    SetLastError(kResourceNotFound);
    return nullptr;
  }
  auto* icon = new HICON__;
  icon->resourceId = id;
  icon->picture = new QImage(std::move(picture));
  icon->shared = (flags & LR_SHARED) != 0;
  if (icon->shared) {
    std::lock_guard<std::mutex> lock(g_resourceMutex);
    SharedIcons()[{id, cx, cy}] = icon;
  }
  return reinterpret_cast<HANDLE>(icon);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT) {
  if (!dc || !icon || !icon->picture) return FALSE;
  QPainter* p = dc->painter;
  if (!p || !p->isActive()) return FALSE;
  if (cx <= 0) cx = icon->picture->width();
  if (cy <= 0) cy = icon->picture->height();
  // The caller's lengths are device pixels, the painter's are not: at scale 2 an icon at x 10 and
  // 32 wide is drawn at 5 and 16 wide.
  const double s = dc->scale > 0 ? dc->scale : 1.0;
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  p->drawImage(QRectF(x / s, y / s, cx / s, cy / s), *icon->picture);
  p->restore();
  return TRUE;
}
