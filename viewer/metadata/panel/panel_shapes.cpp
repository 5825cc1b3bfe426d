#include "viewer/metadata/panel/panel_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "viewer/render/gfx_device.h"

namespace metadata {

using plat::gfx::BitmapOptions;
using plat::gfx::DeviceContext;
using plat::gfx::Matrix;
using plat::gfx::RectF;
using plat::gfx::SolidColorBrush;
using render::GfxDevice;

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

// The kept bitmap reaches this far beyond the shape's origin and bounds, for its antialiased edge.
constexpr int kMargin = 2;

bool KeptShapes::FormOf(const Shape& shape, Shape& form, Origin& origin) {
  const RectF b = Bounds(shape);
  if (!(b.right > b.left) || !(b.bottom > b.top) || std::fabs(b.left) > 1e6f || std::fabs(b.top) > 1e6f ||
      b.right - b.left > 16000 || b.bottom - b.top > 16000)
    return false;
  origin.x = static_cast<int>(std::floor(b.left));
  origin.y = static_cast<int>(std::floor(b.top));
  // A float less a whole number below it is exact here, so the form holds the shape's own
  // place within its pixels and the painter is given the same coordinates wherever it lies.
  const auto ox = static_cast<float>(origin.x), oy = static_cast<float>(origin.y);
  form = shape;
  form.a -= ox;
  form.b -= oy;
  if (shape.kind != Shape::Kind::Disc) {  // a disc's c and d are its radii
    form.c -= ox;
    form.d -= oy;
  }
  return true;
}

bool KeptShapes::Render(DeviceContext& dc, GfxDevice& gfx, const Shape& form, Kept& kept) {
  const RectF b = Bounds(form);
  const auto w = static_cast<std::uint32_t>(std::ceil(b.right) + 2 * kMargin);
  const auto h = static_cast<std::uint32_t>(std::ceil(b.bottom) + 2 * kMargin);
  SolidColorBrush* brush = gfx.SolidBrush(form.colour);
  if (!brush) return false;
  // Without a context of its own the shape is not kept: the caller draws it straight.
  if (!own_ && gfx.d2dDevice && FAILED(gfx.d2dDevice->CreateDeviceContext(own_))) own_.reset();
  if (!own_ || own_->Domain() != dc.Domain()) return false;
  // A tall rounded fill (the scroll track and thumb) has rows that lie wholly between its
  // corners, on its two straight sides alone: the painter covers each of them alike, and
  // each of its other rows as the edges crossing that row alone decide. So the same fill
  // with its bottom raised by whole pixels, to a few straight rows, is drawn (the painter
  // hands a fill of many rows to its thread pool, which costs a frame far more than the rows
  // take, and works out every row of the path even under a clip): its top rows are the tall
  // one's top rows, its bottom rows the tall one's bottom rows, and its straight row is
  // copied to the rows between.
  std::uint32_t sideTop = 0, sideBottom = 0;  // rows copied from the row above them
  std::uint32_t raised = 0;                   // whole pixels the drawn fill's bottom is raised by
  constexpr std::uint32_t kStraightRows = 8;
  if (form.kind == Shape::Kind::RoundedFill) {
    const float top = std::ceil(form.b + form.width) + kMargin + 1;
    const float bottom = std::floor(form.d - form.width) + kMargin - 1;
    if (bottom - top >= kStraightRows && top > 0) {
      sideTop = static_cast<std::uint32_t>(top) + 1;
      sideBottom = static_cast<std::uint32_t>(bottom);
      raised = static_cast<std::uint32_t>(bottom - top) - kStraightRows;
    }
  }
  Shape drawn = form;
  drawn.d -= static_cast<float>(raised);
  BitmapOptions options;
  options.target = true;
  plat::gfx::BitmapPtr bitmap;
  if (FAILED(dc.CreateBitmap({w, h - raised}, nullptr, 0, plat::gfx::PixelFormat::Bgra8Premultiplied, options,
                             nullptr, bitmap)) ||
      !bitmap)
    return false;
  // The same primitive moved by whole pixels onto a cleared bitmap: the painter's coverage
  // of each pixel is the same, and a blend of colour times coverage over the frame then
  // writes what the straight fill writes.
  own_->SetTarget(bitmap);
  own_->BeginDraw();
  own_->SetAntialiasMode(dc.GetAntialiasMode());
  own_->SetTransform(Matrix::Translation(static_cast<float>(kMargin), static_cast<float>(kMargin)));
  DrawStraight(*own_, drawn, *brush);
  const HRESULT ended = own_->EndDraw();
  own_->SetTarget(nullptr);
  if (FAILED(ended)) return false;
  const std::uint8_t* pixels = nullptr;
  std::uint32_t pitch = 0;
  if (!bitmap->Map(pixels, pitch)) return false;
  if (raised > 0) {
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    auto rows = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(h) * row);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint32_t from = y < sideTop ? y : y < sideBottom ? sideTop - 1 : y - raised;
      std::memcpy(rows->data() + y * row, pixels + static_cast<std::size_t>(from) * pitch, row);
    }
    // The tall bitmap reads the rows in place.
    plat::gfx::BitmapPtr tall;
    const std::uint8_t* const data = rows->data();
    if (FAILED(dc.CreateBitmap({w, h}, data, w * 4, plat::gfx::PixelFormat::Bgra8Premultiplied, BitmapOptions{},
                               std::shared_ptr<const void>(std::move(rows), data), tall)) ||
        !tall || !tall->Map(pixels, pitch))
      return false;
    bitmap = std::move(tall);
  }
  kept.spans.assign(h, {});
  plat::gfx::FindRowSpans(pixels, pitch, w, h, kept.spans.data());
  kept.form = form;
  kept.width = w;
  kept.height = h;
  kept.bitmap = std::move(bitmap);
  ++renders_;
  return true;
}

void KeptShapes::Draw(DeviceContext& dc, GfxDevice& gfx, const std::vector<Shape>& shapes) {
  if (dc.Domain() != domain_ || gfx.deviceGeneration != generation_ || gfx.LinearOutput() != linear_) {
    kept_.clear();
    own_.reset();
    domain_ = dc.Domain();
    generation_ = gfx.deviceGeneration;
    linear_ = gfx.LinearOutput();
  }
  ++draws_;
  for (const Shape& shape : shapes) {
    Shape form;
    Origin origin;
    if (!FormOf(shape, form, origin)) {
      DrawShape(dc, gfx, shape);
      continue;
    }
    auto k = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& e) { return e.form == form; });
    if (k == kept_.end()) {
      Kept fresh;
      if (!Render(dc, gfx, form, fresh)) {
        DrawShape(dc, gfx, shape);
        continue;
      }
      if (kept_.size() >= kKept)
        kept_.erase(std::min_element(kept_.begin(), kept_.end(),
                                     [](const Kept& x, const Kept& y) { return x.used < y.used; }));
      kept_.push_back(std::move(fresh));
      k = kept_.end() - 1;
    }
    k->used = draws_;
    const float x = static_cast<float>(origin.x - kMargin), y = static_cast<float>(origin.y - kMargin);
    const RectF dest{x, y, x + static_cast<float>(k->width), y + static_cast<float>(k->height)};
    dc.DrawSparseBitmap(k->bitmap, dest, 1.0f, plat::gfx::Interpolation::NearestNeighbor, nullptr, k->spans.data(),
                        k->spans.size());
  }
}

}  // namespace metadata
