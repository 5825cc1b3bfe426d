#include "viewer/metadata/panel/panel_shapes.h"

#include <algorithm>
#include <cmath>

#include "viewer/render/gfx_device.h"

using plat::gfx::BitmapOptions;
using plat::gfx::DeviceContext;
using plat::gfx::Matrix;
using plat::gfx::RectF;
using plat::gfx::SolidColorBrush;

namespace exifpanel {

namespace {

// The pixels a shape's drawing may touch, with a pixel to spare for its antialiased edge.
RectF Bounds(const Shape& s) {
  switch (s.kind) {
    case Shape::Kind::Disc:
      return {s.a - s.c, s.b - s.d, s.a + s.c, s.b + s.d};
    case Shape::Kind::Line:
      return {std::min(s.a, s.c) - s.width, std::min(s.b, s.d) - s.width, std::max(s.a, s.c) + s.width,
              std::max(s.b, s.d) + s.width};
    case Shape::Kind::Frame:
      return {s.a - s.width, s.b - s.width, s.c + s.width, s.d + s.width};
    case Shape::Kind::RoundedFill:
      break;
  }
  return {s.a, s.b, s.c, s.d};
}

void DrawStraight(DeviceContext& dc, const Shape& s, const SolidColorBrush& brush) {
  switch (s.kind) {
    case Shape::Kind::Disc:
      dc.FillEllipse(s.a, s.b, s.c, s.d, brush);
      break;
    case Shape::Kind::Line:
      dc.DrawLine(s.a, s.b, s.c, s.d, brush, s.width);
      break;
    case Shape::Kind::Frame:
      dc.DrawRectangle(RectF{s.a, s.b, s.c, s.d}, brush, s.width);
      break;
    case Shape::Kind::RoundedFill:
      dc.FillRoundedRectangle(RectF{s.a, s.b, s.c, s.d}, s.width, s.width, brush);
      break;
  }
}

}  // namespace

void DrawShape(DeviceContext& dc, GfxDevice& gfx, const Shape& shape) {
  if (SolidColorBrush* brush = gfx.SolidBrush(shape.colour)) DrawStraight(dc, shape, *brush);
}

bool KeptShapes::Suits(DeviceContext& dc) {
  const plat::gfx::BitmapPtr& target = dc.GetTarget();
  const Matrix t = dc.GetTransform();
  return target && target->Format() == plat::gfx::PixelFormat::Bgra8Premultiplied && t.m11 == 1 && t.m22 == 1 &&
         t.m12 == 0 && t.m21 == 0 && t.dx == std::floor(t.dx) && t.dy == std::floor(t.dy);
}

bool KeptShapes::Render(DeviceContext& dc, GfxDevice& gfx, const Shape& shape, Kept& kept) {
  kept.bitmap.reset();
  const RectF b = Bounds(shape);
  if (!(b.right > b.left) || !(b.bottom > b.top) || std::fabs(b.left) > 1e6f || std::fabs(b.top) > 1e6f ||
      b.right - b.left > 16000 || b.bottom - b.top > 16000)
    return false;
  kept.left = static_cast<int>(std::floor(b.left)) - 2;
  kept.top = static_cast<int>(std::floor(b.top)) - 2;
  const auto w = static_cast<std::uint32_t>(std::ceil(b.right) + 2 - kept.left);
  const auto h = static_cast<std::uint32_t>(std::ceil(b.bottom) + 2 - kept.top);
  BitmapOptions options;
  options.target = true;
  plat::gfx::BitmapPtr bitmap;
  if (FAILED(dc.CreateBitmap({w, h}, nullptr, 0, plat::gfx::PixelFormat::Bgra8Premultiplied, options, nullptr,
                             bitmap)) ||
      !bitmap)
    return false;
  SolidColorBrush* brush = gfx.SolidBrush(shape.colour);
  if (!brush) return false;
  // The same primitive moved by whole pixels onto a cleared bitmap: the painter's coverage
  // of each pixel is the same, and a blend of colour times coverage over the frame then
  // writes what the straight fill writes.
  const plat::gfx::BitmapPtr saved = dc.GetTarget();
  const Matrix savedTransform = dc.GetTransform();
  const bool outside = !dc.IsDrawing();
  dc.SetTarget(bitmap);
  if (outside) dc.BeginDraw();
  dc.SetTransform(Matrix::Translation(static_cast<float>(-kept.left), static_cast<float>(-kept.top)));
  DrawStraight(dc, shape, *brush);
  if (outside) dc.EndDraw();
  dc.SetTarget(saved);
  dc.SetTransform(savedTransform);
  const std::uint8_t* pixels = nullptr;
  std::uint32_t pitch = 0;
  if (!bitmap->Map(pixels, pitch)) return false;
  kept.spans.assign(h, {});
  plat::gfx::FindRowSpans(pixels, pitch, w, h, kept.spans.data());
  kept.shape = shape;
  kept.domain = dc.Domain();
  kept.generation = gfx.deviceGeneration;
  kept.linear = gfx.LinearOutput();
  kept.bitmap = std::move(bitmap);
  ++renders_;
  return true;
}

void KeptShapes::Draw(DeviceContext& dc, GfxDevice& gfx, const std::vector<Shape>& shapes) {
  if (kept_.size() < shapes.size()) kept_.resize(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    Kept& k = kept_[i];
    const bool current = k.bitmap && k.shape == shapes[i] && k.domain == dc.Domain() &&
                         k.generation == gfx.deviceGeneration && k.linear == gfx.LinearOutput();
    if (!current && !Render(dc, gfx, shapes[i], k)) {
      DrawShape(dc, gfx, shapes[i]);
      continue;
    }
    // The kept pixels lie at (left, top) of the space the shape was given in.
    const float x = static_cast<float>(k.left), y = static_cast<float>(k.top);
    const RectF dest{x, y, x + static_cast<float>(k.bitmap->Width()), y + static_cast<float>(k.bitmap->Height())};
    dc.DrawSparseBitmap(k.bitmap, dest, 1.0f, plat::gfx::Interpolation::NearestNeighbor, nullptr, k.spans.data(),
                        k.spans.size());
  }
  if (kept_.size() > shapes.size()) kept_.resize(shapes.size());
}

}  // namespace exifpanel
