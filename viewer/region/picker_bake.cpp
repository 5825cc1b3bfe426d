#include "viewer/region/picker_bake.h"

#include <bit>
#include <cmath>

#include "platform/gfx/device_context.h"

namespace region::colorpicker {
namespace {

using plat::gfx::Matrix;

// Larger parts are drawn straight: their pixels would cost more to keep than to draw.
constexpr float kLargestSide = 4096;

}  // namespace

void BakeKey::Add(float v) { words.push_back(std::bit_cast<std::uint32_t>(v)); }

void BakeKey::Add(const std::wstring& s) {
  text += s;
  text += L'\n';
  words.push_back(s.size());
}

bool BakedPart::Ensure(plat::gfx::DeviceContext& dc, const plat::gfx::RectF& area, BakeKey key, const Draw& draw) {
  const plat::gfx::BitmapPtr target = dc.GetTarget();
  // Kept pixels are 8-bit, drawn and composited without a transform of the caller's.
  if (!dc.IsDrawing() || !target || target->Format() != plat::gfx::PixelFormat::Bgra8Premultiplied ||
      !dc.GetTransform().IsIdentity())
    return false;
  if (!(area.right > area.left && area.bottom > area.top) || !(std::fabs(area.left) < 1e6f) ||
      !(std::fabs(area.top) < 1e6f))
    return false;
  // One pixel more on each side for antialiased edges that reach past the area.
  const float ox = std::floor(area.left) - 1, oy = std::floor(area.top) - 1;
  const float w = std::ceil(area.right) + 1 - ox, h = std::ceil(area.bottom) + 1 - oy;
  if (w > kLargestSide || h > kLargestSide) return false;
  key.Add(dc.Domain());
  key.Add(w);
  key.Add(h);
  key.Add(area.left - ox);
  key.Add(area.top - oy);
  if (bitmap_ && key == key_) {
    originX_ = ox, originY_ = oy;
    return true;
  }
  const plat::gfx::SizeU size{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  if (!bitmap_ || bitmap_->Domain() != dc.Domain() || bitmap_->Width() != size.width ||
      bitmap_->Height() != size.height) {
    bitmap_.reset();
    plat::gfx::BitmapOptions options;
    options.target = true;
    if (FAILED(dc.CreateBitmap(size, nullptr, 0, plat::gfx::PixelFormat::Bgra8Premultiplied, options, nullptr,
                               bitmap_)) ||
        !bitmap_) {
      bitmap_.reset();
      return false;
    }
  }
  key_ = BakeKey{};
  dc.SetTarget(bitmap_);
  dc.Clear(plat::gfx::ColorF{0, 0, 0, 0});
  dc.SetTransform(Matrix::Translation(-ox, -oy));
  draw(dc, ox, oy);
  dc.SetTarget(target);  // ends the painting of the kept pixels
  dc.SetTransform(Matrix::Identity());
  key_ = std::move(key);
  originX_ = ox, originY_ = oy;
  ++bakes_;
  return true;
}

void BakedPart::Composite(plat::gfx::DeviceContext& dc) const {
  if (!bitmap_) return;
  const plat::gfx::RectF dest{originX_, originY_, originX_ + static_cast<float>(bitmap_->Width()),
                              originY_ + static_cast<float>(bitmap_->Height())};
  dc.DrawBitmap(bitmap_, dest, 1.0f, plat::gfx::Interpolation::NearestNeighbor, nullptr);
}

void BakedPart::Release() {
  bitmap_.reset();
  key_ = BakeKey{};
}

}  // namespace region::colorpicker
