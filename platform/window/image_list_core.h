#pragma once
// The pictures of an image list as the layer's controls draw them (platform/window only).
#include <string>

#include <QIcon>
#include <QImage>

#include "platform/window/image_list.h"

namespace plat::detail {

struct ListPicture {
  QImage image;
  std::string themeIcon;
};

// Picture `index` of the list at the list's size; null outside it or without a picture.
QImage ListImage(HIMAGELIST list, int index);

// The icon of an index of the shell's icon list from the icon themes' files (its MIME type's
// icon); where no theme draws that one, the generic icon of the media type ("image-x-generic"),
// as file managers show a type without an icon of its own. Null when there is neither.
QIcon ShellThemeIcon(int index);

}  // namespace plat::detail
