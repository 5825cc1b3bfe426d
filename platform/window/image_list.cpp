// Image lists over QImage: each picture is drawn once at the list's size from its theme
// icon file; the system lists read the shell's icon table by index.
#include "platform/window/image_list.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/window/gdi_dc.h"
#include "platform/window/icon_core.h"
#include "platform/window/image_list_core.h"

// Keeps picture lists and hands their entries out as images, icons or direct draws. An ordinary
// list stores premultiplied copies, filled through ImageList_ReplaceIcon and ImageList_Add; a
// system list stores none and turns an index into a theme icon name and file at each lookup. One
// mutex covers the picture vectors of all lists, while the size and the system flag are set before
// a list is handed out and then read without it.
struct _IMAGELIST {
  int cx = 16, cy = 16;
  bool system = false;
  std::vector<plat::detail::ListPicture> pictures;
};

namespace plat::detail {
namespace {

// Not recursive: code that holds it must not call ListImage, ImageList_Draw or
// ImageList_GetImageCount, which lock it again.
std::mutex g_listMutex;

QImage PictureOfFile(const std::string& file, int cx, int cy) {
  if (file.empty()) return QImage();
  const QIcon icon(QString::fromStdString(file));
  QImage image = icon.pixmap(cx, cy).toImage();
  // QIcon may yield no pixmap for a file, so the file is then read directly as an image.
  if (image.isNull()) image = QImage(QString::fromStdString(file));
  if (image.isNull()) return QImage();
  // QIcon can return less than the size asked for, hence the scaling. The aspect ratio is kept, so
  // a 48x24 picture in a 16x16 list becomes 16x8, smaller than the list's cell.
  if (image.width() != cx || image.height() != cy)
    image = image.scaled(cx, cy, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

QImage ListImage(HIMAGELIST list, int index) {
  if (!list || index < 0) return QImage();
  std::lock_guard<std::mutex> lock(g_listMutex);
  if (list->system) {
    const std::string name = plat::ShellIconName(index);
    if (name.empty()) return QImage();
    return PictureOfFile(plat::ShellIconFile(name, list->cx), list->cx, list->cy);
  }
  if (static_cast<std::size_t>(index) >= list->pictures.size()) return QImage();
  // The returned QImage shares its pixels by reference count, so it stays valid after the lock is
  // released and even after the list is destroyed.
  return list->pictures[static_cast<std::size_t>(index)].image;
}

namespace {

// The icon of a name from the themes' files at the sizes a list row takes; null when no theme
// has the name.
QIcon ThemeFilesIcon(const std::string& name) {
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    const std::string file = plat::ShellIconFile(name, size);
    // Sizes without a file are skipped; if none has one the icon stays null, which ShellThemeIcon
    // tests.
    if (!file.empty()) icon.addFile(QString::fromStdString(file), QSize(size, size));
  }
  return icon;
}

}  // namespace

QIcon ShellThemeIcon(int index) {
  const std::string name = plat::ShellIconName(index);
  if (name.empty()) return QIcon();
  QIcon icon = ThemeFilesIcon(name);
  // Falls back to the generic icon of the part before the first dash: "text-x-python" gives
  // "text-x-generic". With no dash, find returns npos and the whole name is kept before the
  // suffix.
  if (icon.isNull()) icon = ThemeFilesIcon(name.substr(0, name.find('-')) + "-x-generic");
  return icon;
}

}  // namespace plat::detail

using plat::detail::g_listMutex;

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int initial, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* list = new _IMAGELIST;
  list->cx = cx;
  list->cy = cy;
  // Reserves capacity only; the list still starts with no pictures.
  if (initial > 0) list->pictures.reserve(static_cast<std::size_t>(initial));
  return list;
}

// System lists are refused because SystemImageList hands the same two to every caller.
BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!list || list->system) return FALSE;
  delete list;
  return TRUE;
}

// Gives 0 for a system list, although its indexes still resolve through the shell's table.
int ImageList_GetImageCount(HIMAGELIST list) {
  if (!list) return 0;
  std::lock_guard<std::mutex> lock(g_listMutex);
  return static_cast<int>(list->pictures.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!list) return FALSE;
  if (cx) *cx = list->cx;
  if (cy) *cy = list->cy;
  return TRUE;
}

// Index -1 appends; another index must already exist. The file is decoded before the lock is
// taken, and the theme name is stored so that ImageList_GetIcon can build an icon from the entry.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON__* icon) {
  if (!list || list->system || !icon || icon->themeFile.empty()) return -1;
  const QImage image = plat::detail::PictureOfFile(icon->themeFile, list->cx, list->cy);
  if (image.isNull()) return -1;
  std::lock_guard<std::mutex> lock(g_listMutex);
  if (index == -1) {
    list->pictures.push_back({image, icon->themeIcon});
    return static_cast<int>(list->pictures.size()) - 1;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= list->pictures.size()) return -1;
  list->pictures[static_cast<std::size_t>(index)] = {image, icon->themeIcon};
  return index;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
  if (!list || list->system || !image) return -1;
  const QImage* source = plat::detail::BitmapImage(image);
  if (!source || source->isNull()) return -1;
  // A 32-bit bitmap's bytes are premultiplied pixels with their own alpha, read as they stand;
  // a wider bitmap is a strip of pictures.
  QImage strip = source->format() == QImage::Format_ARGB32
                     ? QImage(source->constBits(), source->width(), source->height(), source->bytesPerLine(),
                              QImage::Format_ARGB32_Premultiplied)
                           .copy()
                     : source->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Scales the strip to the list's height, width in proportion: 64x32 in a 16x16 list becomes
  // 32x16, which gives two pictures.
  if (strip.height() != list->cy) strip = strip.scaled(strip.width() * list->cy / std::max(1, strip.height()), list->cy);
  // Leftover columns narrower than a picture are dropped. A strip narrower than one picture still
  // counts as one, and copy fills the part outside it with transparent pixels.
  const int count = std::max(1, strip.width() / list->cx);
  std::lock_guard<std::mutex> lock(g_listMutex);
  const int first = static_cast<int>(list->pictures.size());
  for (int i = 0; i < count; ++i) list->pictures.push_back({strip.copy(i * list->cx, 0, list->cx, list->cy), std::string()});
  return first;
}

// The caller owns the new icon and frees it with DestroyIcon. Entries made by ImageList_Add have
// no theme name, so they give null.
HICON__* ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  if (!list || index < 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_listMutex);
  std::string name;
  if (list->system) {
    name = plat::ShellIconName(index);
    if (name.empty()) return nullptr;
  } else {
    if (static_cast<std::size_t>(index) >= list->pictures.size()) return nullptr;
    name = list->pictures[static_cast<std::size_t>(index)].themeIcon;
    if (name.empty()) return nullptr;
  }
  auto* icon = new HICON__;
  icon->themeIcon = name;
  icon->themeFile = plat::ShellIconFile(name, list->cx);
  return icon;
}

BOOL DestroyIcon(HICON__* icon) {
  // An icon resource drawn at its size (LoadImageW) is freed unless it is shared.
  if (icon && icon->picture) {
    if (icon->shared) return FALSE;
    delete icon->picture;
    delete icon;
    return TRUE;
  }
  // Cursors and loaded icons are shared by the process; only image-list icons are freed.
  if (!icon || icon->cursor || icon->custom || icon->resourceId || icon->themeIcon.empty()) return FALSE;
  delete icon;
  return TRUE;
}

// Position and size are divided by the context's scale: at 1.5, x = 30 lands at 20 and a 24-pixel
// picture covers 16 units.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT) {
  if (!dc || !dc->painter || !dc->painter->isActive()) return FALSE;
  const QImage picture = plat::detail::ListImage(list, index);
  if (picture.isNull()) return FALSE;
  const double s = dc->scale > 0 ? dc->scale : 1.0;
  QPainter* p = dc->painter;
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->drawImage(QRectF(x / s, y / s, picture.width() / s, picture.height() / s), picture);
  p->restore();
  return TRUE;
}

// Both lists are built once, on the first call, and live as long as the process; a value other
// than SHIL_LARGE gets the 16-pixel one.
HIMAGELIST SystemImageList(int which) {
  static _IMAGELIST* small = [] {
    auto* l = new _IMAGELIST;
    l->system = true;
    return l;
  }();
  static _IMAGELIST* large = [] {
    auto* l = new _IMAGELIST;
    l->cx = l->cy = 32;
    l->system = true;
    return l;
  }();
  return which == SHIL_LARGE ? large : small;
}
