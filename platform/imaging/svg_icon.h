#pragma once
// Small SVG documents of the program's own (interface icons) drawn into premultiplied
// pixels: the stand-in of the platform's SVG rendering into a bitmap render target.
#include <cstdint>
#include <string_view>
#include <vector>

namespace plat::imaging {

// Renders `document` with its viewport width × height pixels at 96 dpi onto transparent black:
// pixels B, G, R, A premultiplied, rows of width × 4 bytes top-down. False (pixels emptied) for
// a document that does not parse or render, or a size outside 1 .. 4096.
bool RenderSvgIcon(std::string_view document, int width, int height, std::vector<std::uint8_t>& pixels);
// The same fitted into `side` × `side` keeping the document's proportions (its width and
// height at 96 dpi, else its viewBox, else the square): `width` and `height` get the picture's
// size, the pixels are width × 4 bytes a row. False as above, also for a side outside 1 .. 4096.
bool RenderSvgIconFitted(std::string_view document, int side, std::vector<std::uint8_t>& pixels, int& width,
                         int& height);

}  // namespace plat::imaging
