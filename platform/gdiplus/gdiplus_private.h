#pragma once
// What the GDI+ drawing and text share: the bitmap's image and the graphics' painter.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <vector>

#include "platform/gdiplus/gdiplus.h"

namespace Gdiplus {

struct Bitmap::Impl {
  QImage image;
};

struct Graphics::Impl {
  struct Saved {
    QTransform world;
    SmoothingMode smoothing;
    TextRenderingHint hint;
  };
  QPainter painter;
  QTransform world;
  SmoothingMode smoothing = SmoothingModeDefault;
  TextRenderingHint hint = TextRenderingHintSystemDefault;
  std::vector<Saved> saved;
  bool active = false;
  // The painter's transform: the world, then GDI+'s pixel centres onto Qt's.
  void Apply();
};

// The Qt font of a GDI+ font (pixel sizes; the family as fontconfig resolves it).
QFont ToQFont(const Font& font);

}  // namespace Gdiplus
