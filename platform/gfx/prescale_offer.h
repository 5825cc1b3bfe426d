#pragma once
// A picture pre-scaled away from the UI thread for the pixel grid a device context will draw
// it on, so that its first draw is a blit. The device context reports the grid of the last
// whole pre-scale it made of a bitmap (DeviceContext::LastPrescaleGrid); a worker builds the
// same pre-scale of another picture of the same size from its pixels (BuildPrescaleOffer);
// the bitmap made of those pixels carries it (Bitmap::OfferPrescale), and the context takes
// it in place of its own pre-scale when the draw asks for exactly that grid.
#include <cstdint>
#include <memory>

namespace plat::gfx {

struct PrescaleGrid {
  uint32_t bitmapWidth = 0, bitmapHeight = 0;
  int kernel = 0;
  bool swapped = false;
  // Output index i samples the source at first + i * step, `count` outputs, per axis
  // (U across the output, V down it, in the source's axes when swapped).
  double firstU = 0, stepU = 0, firstV = 0, stepV = 0;
  int countU = 0, countV = 0;
  float srcLeft = 0, srcTop = 0, srcRight = 0, srcBottom = 0;  // the source region
  // Equal grids: the same sizes, kernel and region, positions and steps within a millionth
  // of a pixel (the pre-scale cache's own key).
  bool SameAs(const PrescaleGrid& o) const;
};

struct PrescaleOffer;  // the pre-scaled pixels, of one grid and one pixel buffer

// The pre-scale of premultiplied BGRA pixels (width x height, rows `stride` bytes apart)
// onto `grid`; null when the pixels are not of the grid's bitmap size or the grid is empty.
// Any thread; the pixels must not change while it runs.
std::shared_ptr<const PrescaleOffer> BuildPrescaleOffer(const uint8_t* bgra, uint32_t width, uint32_t height,
                                                        uint32_t stride, const PrescaleGrid& grid);

// The pixel buffer an offer was built from (what a bitmap must read to take it) and its grid.
const void* PrescaleOfferPixels(const PrescaleOffer& offer);
const PrescaleGrid& PrescaleOfferGrid(const PrescaleOffer& offer);

}  // namespace plat::gfx
