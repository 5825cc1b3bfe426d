#pragma once
// The panel's solid shapes (the header buttons with their icons, the scroll track and thumb,
// the link highlight), each drawn straight or laid down from a bitmap of its own kept from
// frame to frame. A kept shape is one primitive in one colour on the target's pixel grid, so
// laying it down writes the bytes that drawing it straight writes.
#include <cstdint>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"

class GfxDevice;
struct ExifPanel;

namespace exifpanel {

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
void DrawShape(plat::gfx::DeviceContext& dc, GfxDevice& gfx, const Shape& shape);

// Shapes laid down from kept bitmaps: the n-th shape of a frame keeps the n-th bitmap, drawn
// anew only when the shape, the device or the output changes.
class KeptShapes {
 public:
  // Whether kept bitmaps give `dc`'s drawing its exact bytes: an 8-bit target under a
  // transform that only moves by whole pixels.
  static bool Suits(plat::gfx::DeviceContext& dc);
  // Draws the shapes in order; `dc` must suit.
  void Draw(plat::gfx::DeviceContext& dc, GfxDevice& gfx, const std::vector<Shape>& shapes);
  // How many kept bitmaps were drawn since the start.
  std::uint64_t Renders() const { return renders_; }

 private:
  struct Kept {
    Shape shape;
    std::uint64_t domain = 0;
    std::uint32_t generation = 0;
    bool linear = false;
    plat::gfx::BitmapPtr bitmap;
    std::vector<plat::gfx::RowSpan> spans;
    int left = 0, top = 0;
  };
  bool Render(plat::gfx::DeviceContext& dc, GfxDevice& gfx, const Shape& shape, Kept& kept);

  std::vector<Kept> kept_;
  std::uint64_t renders_ = 0;
};

}  // namespace exifpanel
