#pragma once
// The region tool's coordinate spaces: the selection in source pixels of the shown picture,
// the frame it stays in (a shown comic part), its client rectangle, the axes of the picture on
// screen, the size label, snapping to whole pixels and the selection as whole pixels of the
// decoded bitmap.
#include <cstdint>
#include <vector>

#include "core/decode/image_data.h"
#include "viewer/region/region_host.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {

struct ImageFrame {
  bool comic = false;
  float originX = 0, originY = 0;
  float boundsLeft = 0, boundsTop = 0, boundsRight = 0, boundsBottom = 0;
  float sourceWidth = 0, sourceHeight = 0;
};

struct AxisMap {
  bool straight = true;
  std::int32_t signX = 1, signY = 1;
};

// Which selection edge (0 left, 1 top, 2 right, 3 bottom) shows at the screen's left, top,
// right and bottom.
struct EdgeSides {
  bool valid = false;
  std::int32_t left = 0, top = 1, right = 2, bottom = 3;
};

// A selection in source pixels: left, top, right, bottom.
struct SelRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The rules on their inputs.
ImageFrame FrameOf(float sourceWidth, float sourceHeight, const region::host::PartRect* comicPart);
// Snap of `sel` inside the frame's bounds (mode 0 each edge, mode 1 the whole rectangle).
SelRect SnapRect(const SelRect& sel, const ImageFrame& frame, int mode);
bool AxesOf(const region::host::ViewAffine& m, AxisMap* out);
EdgeSides EdgeSidesOf(const region::host::ViewAffine& m, const SelRect& sel);
int ClampedExtent(float a, float b, float lo, float hi);
void PixelRectOf(std::uint32_t decodedWidth, std::uint32_t decodedHeight, float sourceWidth, float sourceHeight,
                 float left, float top, float right, float bottom, int* x0, int* y0, int* x1, int* y1);

// The same on the shown picture and the region tool's selection.
bool SourceSize(app::AppContext& ctx, float* w, float* h);
bool SelectionFrame(app::AppContext& ctx, ImageFrame* frame);
bool SelectionClientRect(app::AppContext& ctx, float out[4]);
bool MapAxes(app::AppContext& ctx, AxisMap* out);
EdgeSides MapEdgeSides(app::AppContext& ctx);
void SelectionLabel(app::AppContext& ctx, int* shownFirst, int* shownSecond, int* w, int* h, bool* swapped);
void SelectionPixelRect(const vrellcore::ImageData& image, float left, float top, float right, float bottom, int* x0,
                        int* y0, int* x1, int* y1);
// The rectangle's BGRA rows, tight; false for an empty rectangle, no pixels or no memory.
bool CopyPixels(const vrellcore::ImageData& image, int x0, int y0, int x1, int y1, std::vector<std::uint8_t>& out);
bool SnapSelection(app::AppContext& ctx, int mode, const char* why);

}  // namespace region::search
