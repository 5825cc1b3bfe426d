#pragma once
// Qt side of the software device; included only by platform/gfx sources.
#include <QFont>
#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/gfx/bitmap.h"

class QTextLayout;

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

// The layout DeviceContext::DrawText shapes and keeps for `shown` in `font` before placing
// its lines: its glyphs kept with it, its lines `width` wide when it wraps.
std::unique_ptr<QTextLayout> MakeDrawnLayout(const QString& shown, const QFont& font, float width, bool wrap);

// A layout made by MakeDrawnLayout for `text` in `format` (not trimming, not wrapping) and a
// box `width` wide, offered to the next DrawText of exactly these on this thread: a text laid
// out for its measures is then not shaped again to be drawn. DrawText takes `*layout` when it
// has none kept for them.
struct DrawnLayoutOffer {
  const std::wstring* text = nullptr;
  const TextFormat* format = nullptr;
  float width = 0;
  std::unique_ptr<QTextLayout>* layout = nullptr;
};
// Sets this thread's offer (null withdraws it).
void OfferDrawnLayout(const DrawnLayoutOffer* offer);

}  // namespace plat::gfx
