#pragma once
// The rows' bitmap of the metadata panel: the panel's own pixel buffer, wrapped by the bitmap
// without a copy, into which the rows are composed (their text once, the 36-fold halo worked
// out under it) band by band, only where the view shows them: at a rebuild the rows on screen,
// later the rows a scroll brings into view, into the same bitmap. Each composed row keeps the
// columns it holds non-transparent, so a frame blends only those.
#include <cstdint>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/span_blend.h"

namespace app {
struct AppContext;
}  // namespace app
namespace plat::gfx {
class DeviceContext;
}

namespace metadata {

// Makes the bitmap's rows [top, bottom) (clamped to it) shown: composes those not composed
// yet. False when that failed (nothing to show there this frame) or `bitmap` is not the
// panel's current rows' bitmap.
bool EnsureComposed(app::AppContext& ctx, plat::gfx::DeviceContext* dc, const plat::gfx::BitmapPtr& bitmap, float top,
                    float bottom);

// The non-transparent columns of each row of `bitmap` when it is the rows' bitmap (one span
// a row), else null. Rows not composed yet are not to be drawn.
const plat::gfx::RowSpan* SpansOf(const plat::gfx::BitmapPtr& bitmap, std::size_t& count);

// Shaped texts kept by the panel, and how many layouts it has made since the start.
std::size_t KeptLayouts();
std::uint64_t LayoutsMade();
// Rows drawn and composed under their halo since the start (not taken from kept rows).
std::uint64_t TilesMade();
// Rows of the bitmap's buffer laid since the start (not left as an earlier composition laid
// them).
std::uint64_t RowsLaid();
// Whether the next rebuilds give a row's value a tile of its own beside its label's (on from
// the start); off, each row is drawn as its whole line. For the tests that compare the two.
void SetValuesBeside(bool on);

}  // namespace metadata
