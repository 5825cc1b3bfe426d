#pragma once
// The pictures of an image list as the layer's controls draw them (platform/window only).
#include <string>

#include <QImage>

#include "platform/window/image_list.h"

namespace plat::detail {

struct ListPicture {
  QImage image;
  std::string themeIcon;
};

// Picture `index` of the list at the list's size; null outside it or without a picture.
QImage ListImage(HIMAGELIST list, int index);

}  // namespace plat::detail
