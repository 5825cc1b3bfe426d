#pragma once
// Comic pages: the plain border of a scanned page, the layout the window keeps for the shown
// picture (trim rectangle, spread halves), and the visible part of the picture as a
// normalised rectangle and in source pixels.
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"
#include "viewer/views/window_entries.h"

struct AppContext;

struct ComicLayout {
  bool trimValid = false;  // a page border was detected for `path`
  bool spread = false;     // the page is shown as a spread, one half at a time
  // The page inside the border, 0..1 of the shown picture's sides.
  float left = 0, top = 0, right = 1, bottom = 1;
  std::int32_t half = -1;  // -1 none; 0 the first page of the spread in reading order, 1 the second
  std::int32_t navDirection = 1;  // the direction of the last step through the list
  std::wstring path;              // the picture the layout was computed for
};

// A rectangle in source pixels (fractions are kept).
struct ComicPixelRect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

namespace appwindow {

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
bool ComicTrimBlocked(AppContext& ctx);
// The same in pixels of the picture's full size; inner gets the whole pixels inside it.
bool ComicCropPixelRect(AppContext& ctx, ComicPixelRect& crop, ComicPixelRect* inner);

}  // namespace appwindow
