#pragma once
// A part of the colour picker's drawing kept as pixels between frames: drawn once into a bitmap
// of its own for the values it shows (its key), then only composited while those stay the same.
// The bitmap sits on the canvas's pixel grid, so a part drawn into it lands on the same pixels
// as drawn straight onto the canvas.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/gfx_types.h"

namespace plat::gfx {
class DeviceContext;
}  // namespace plat::gfx

namespace region::colorpicker {

// Everything a kept part's pixels depend on: its texts and its numbers.
struct BakeKey {
  std::wstring text;
  std::vector<std::uint64_t> words;
  void Add(std::uint64_t v) { words.push_back(v); }
  void Add(float v);
  void Add(const std::wstring& s);
  bool operator==(const BakeKey&) const = default;
};

class BakedPart {
 public:
  // The part's pixels over `area` (canvas pixels) for `key`: kept when the key, the device, the
  // area's size and its place within a pixel are those they were drawn for, else drawn anew by
  // `draw` with the context's target set to them and the transform moving canvas coordinates
  // onto them (`origin` the canvas pixel of their top-left corner, for draws that set their own
  // transform). False when the part cannot be kept: the caller draws it straight.
  using Draw = std::function<void(plat::gfx::DeviceContext& dc, float originX, float originY)>;
  bool Ensure(plat::gfx::DeviceContext& dc, const plat::gfx::RectF& area, BakeKey key, const Draw& draw);
  // The kept pixels composited at their place, under the context's transform.
  void Composite(plat::gfx::DeviceContext& dc) const;
  void Release();
  // How often the pixels were drawn anew.
  std::uint64_t Bakes() const { return bakes_; }

 private:
  plat::gfx::BitmapPtr bitmap_;
  BakeKey key_;
  float originX_ = 0, originY_ = 0;
  std::uint64_t bakes_ = 0;
};

}  // namespace region::colorpicker
