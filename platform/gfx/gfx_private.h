#pragma once
// Qt side of the software device; included only by platform/gfx sources.
#include <QFont>
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/gfx/bitmap.h"

namespace plat::gfx {

struct SwapChainState;

struct BitmapImpl {
  QImage image;                        // the pixels (wrapping external memory or owning them)
  std::shared_ptr<const void> keepAlive;  // the external buffer `image` points into
  std::weak_ptr<SwapChainState> chain;    // for a swap chain's buffer 0: resolves to the current back buffer
  bool chainSurface = false;
  mutable int8_t opaque = -1;  // -1 not known yet
  // Shared by the bitmaps reading the same region of one external buffer: -1 not known yet.
  std::shared_ptr<std::atomic<int8_t>> sharedOpaque;
};

QImage::Format QtFormat(PixelFormat f);

// The pixels to draw from or into: a chain surface resolves to its current back buffer.
QImage* ResolveImage(const Bitmap& b);

uint64_t NextSerial();

struct TextFormat;
// The font of a text format: one builder for drawing and for layouts, so a line drawn with
// DeviceContext::DrawText has exactly the advance a TextLayout measured.
QFont FontOfFormat(const TextFormat& format);

}  // namespace plat::gfx
