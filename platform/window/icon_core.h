#pragma once
// The layer's icon record (platform/window only): a cursor shape or picture, or an icon of
// the icon theme taken from an image list.
#include <string>

class QCursor;
class QImage;

struct HICON__ {
  int resourceId = 0;
  bool cursor = false;
  QCursor* custom = nullptr;  // a cursor of its own picture (CreateIconIndirect), else a standard shape
  std::string themeIcon;      // an image list's picture: the theme icon's name
  std::string themeFile;      // and its file, when the picture came from one
  QImage* picture = nullptr;  // an icon resource drawn at its size (LoadImageW), premultiplied
  bool shared = false;        // LR_SHARED: kept for the process, never destroyed
};
