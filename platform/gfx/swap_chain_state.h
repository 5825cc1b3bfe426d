#pragma once
// Buffers of a swap chain (private to platform/gfx).
#include <QImage>
#include <array>

#include "platform/gfx/gfx_types.h"

namespace plat::gfx {

struct SwapChainState {
  std::array<QImage, 2> buffers;  // flip model: the back buffer alternates
  // The mapping under each fresh buffer when it is a mapped one (device.cpp's block), else
  // null; set when the buffers are made, cleared by the buffer's first present.
  std::array<void*, 2> mapped{};
  int back = 0;
  bool presentedOnce = false;
  PixelFormat format = PixelFormat::Bgra8Premultiplied;
  HWND shownIn = nullptr;  // window whose composition shows this chain (set by a commit)

  QImage* BackImage() { return buffers[back].isNull() ? nullptr : &buffers[back]; }
  const QImage& FrontImage() const { return buffers[1 - back]; }
};

}  // namespace plat::gfx
