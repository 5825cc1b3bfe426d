#pragma once
// The panel's solid shapes (the header buttons with their icons, the scroll track and thumb,
// the link highlight), each drawn straight or laid down from a bitmap of its own kept from
// frame to frame. A kept shape is one primitive in one colour on the target's pixel grid, so
// laying it down writes the bytes that drawing it straight writes.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"

namespace render {
class GfxDevice;
}  // namespace render
namespace metadata {

struct ExifPanel;

struct Shape {
  enum class Kind : std::uint8_t { Disc, Line, Frame, RoundedFill };
  Kind kind = Kind::Disc;
  // Disc: centre x, y and radii; Line: its two ends; Frame and RoundedFill: left, top, right, bottom.
  float a = 0, b = 0, c = 0, d = 0;
  float width = 0;  // the stroke of a line or frame, the corner radius of a rounded fill
  plat::gfx::ColorF colour;
  bool operator==(const Shape& o) const {
    return kind == o.kind && a == o.a && b == o.b && c == o.c && d == o.d && width == o.width &&
           colour.r == o.colour.r && colour.g == o.colour.g && colour.b == o.colour.b && colour.a == o.colour.a;
  }
};

// What the panel draws over its rows' bitmap, in this order.
struct PanelShapes {
  std::vector<Shape> highlight;  // the link row under the mouse
  std::vector<Shape> bar;        // the scroll track and thumb
  std::vector<Shape> buttons;    // each header button's disc, then its icon's strokes
};
struct Metrics;
// The shapes over the panel slid to x0 with a view H high (`scrolls`: ExifPanelScroll).
PanelShapes ShapesOver(const ExifPanel& panel, const Metrics& m, float x0, float H, bool scrolls);

// How many of the panel's shapes were drawn into kept bitmaps since the start.
std::uint64_t KeptShapeRenders();

// Draws the shape straight with a brush of its colour.
void DrawShape(plat::gfx::DeviceContext& dc, render::GfxDevice& gfx, const Shape& shape);

// Shapes laid down from kept bitmaps. A bitmap is kept by the shape as it lies within its
// pixels (the shape moved by whole pixels to its bounds' pixel), so the shape moved by whole
// pixels (the scroll thumb at the scroll positions it comes back to) takes the same bitmap at
// another place; it is drawn anew only for a shape not kept, or a new device or output.
class KeptShapes {
 public:
  // Whether kept bitmaps give `dc`'s drawing its exact bytes: an 8-bit target under a
  // transform that only moves by whole pixels.
  static bool Suits(plat::gfx::DeviceContext& dc);
  // Draws the shapes in order; `dc` must suit.
  void Draw(plat::gfx::DeviceContext& dc, render::GfxDevice& gfx, const std::vector<Shape>& shapes);
  // How many kept bitmaps were drawn since the start.
  std::uint64_t Renders() const { return renders_; }

 private:
  struct Kept {
    Shape form;  // the shape moved by minus its origin
    plat::gfx::BitmapPtr bitmap;
    std::uint32_t width = 0, height = 0;  // the bitmap's
    std::vector<plat::gfx::RowSpan> spans;
    std::uint64_t used = 0;  // the Draw call that last laid it down
  };
  // The shape's origin: the whole pixel its bounds start in.
  struct Origin {
    int x = 0, y = 0;
  };
  // False for a shape too large or too far out to keep.
  static bool FormOf(const Shape& shape, Shape& form, Origin& origin);
  bool Render(plat::gfx::DeviceContext& dc, render::GfxDevice& gfx, const Shape& form, Kept& kept);

  // At most kKept bitmaps; the least recently laid down goes first.
  static constexpr std::size_t kKept = 64;
  std::vector<Kept> kept_;
  std::uint64_t draws_ = 0;
  // The context kept bitmaps are drawn with, of the frame's device: drawing them through the
  // frame's own context would switch its target, which lays the draws it holds for the panel
  // at once and ends the hold.
  std::shared_ptr<plat::gfx::DeviceContext> own_;
  std::uint64_t domain_ = 0;
  std::uint32_t generation_ = 0;
  bool linear_ = false;
  std::uint64_t renders_ = 0;
};

}  // namespace metadata
