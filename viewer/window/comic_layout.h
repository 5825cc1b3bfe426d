#pragma once
// Comic pages: the plain border of a scanned page, the layout the window keeps for the shown
// picture (trim rectangle, spread halves; its record ComicLayout is declared with the window's
// entries in viewer/views/window_entries.h, for the commands), and the visible part of the
// picture as a normalised rectangle and in source pixels.
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"
#include "viewer/views/window_entries.h"

namespace app {
struct AppContext;
}  // namespace app

namespace window {

// A rectangle in source pixels (fractions are kept).
struct ComicPixelRect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Line tests of the border detection over BGRA rows: at most 192 evenly spaced samples,
// matching when at least 96 % of them are within 34 of the colour in channels 0..2.
bool RowMatchesColour(const std::uint8_t* pixels, std::uint32_t stride, std::uint32_t width, std::uint32_t row,
                      const std::uint8_t colour[4]);
bool ColumnMatchesColour(const std::uint8_t* pixels, std::uint32_t stride, std::uint32_t height,
                         std::uint32_t column, const std::uint8_t colour[4]);
// The page inside a plain border (at most 35 % of a side, two pixels of it kept); false when
// there is no border or what is left is too small (the rectangle is still written then).
bool DetectPageBorder(const vrellcore::ImageData& picture, float& left, float& top, float& right, float& bottom);

// True when comic layout cannot apply to what the canvas shows.
bool ComicTrimBlocked(app::AppContext& ctx);
// The same in pixels of the picture's full size; inner gets the whole pixels inside it.
bool ComicCropPixelRect(app::AppContext& ctx, ComicPixelRect& crop, ComicPixelRect* inner);

}  // namespace window
