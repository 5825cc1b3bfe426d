#pragma once
// A HEIF grid image reduced for a box tile by tile: this libheif decodes a grid only whole
// and hands out no tile by itself, so each tile item is re-wrapped as a one-item HEIC (its
// own properties, the grid's colour box where the tile has none) and decoded alone, and its
// rows are summed into the blocks of the reduced picture at once. The full-size picture, the
// grid's coded planes and libheif's RGB copy of them are never held.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/cancel.h"
#include "core/decode/isobmff_items.h"

namespace vrellcore {

struct HeifGrid {
  uint32_t width = 0, height = 0;  // the grid's output size
  uint32_t rows = 0, cols = 0;
  uint32_t tileWidth = 0, tileHeight = 0;  // from the first tile's extent
  std::vector<uint32_t> tiles;             // item ids, row by row
  // The grid's turn: counter-clockwise quarter turns (irot) or a mirror (imir: 0 about the
  // vertical axis, 1 about the horizontal one), never both.
  uint8_t quarterTurns = 0;
  int8_t mirror = -1;
};

// The primary item of the file as a grid of 'hvc1' tiles; false for any other shape, and for
// one this route does not reproduce (a clean aperture, a turn together with a mirror, tiles
// that do not cover the output).
bool ReadHeifGrid(const uint8_t* data, size_t size, HeifGrid& out);

// The bytes a reduced decode of the grid holds: the sums, the picture and the tiles being
// decoded at once.
uint64_t HeifGridReducedBytes(const HeifGrid& grid, uint32_t factor);

struct HeifReducedPicture {
  std::shared_ptr<uint8_t[]> pixels;  // straight-alpha BGRA, rows 4 x width bytes
  uint32_t width = 0, height = 0;
};

// An item's turn (irot) or mirror (imir) as the grid's above; false for a clean aperture or a
// turn together with a mirror, which the reduced routes do not reproduce.
bool ReadHeifItemTurn(const BmffMeta& m, uint32_t id, uint8_t& quarterTurns, int8_t& mirror);

class BlockSums;
// The picture of the blocks, turned counter-clockwise by quarter turns or mirrored; false
// when it cannot be allocated.
bool HeifBlocksPicture(const BlockSums& sums, uint8_t quarterTurns, int8_t mirror, HeifReducedPicture& out);

// Decodes the grid reduced by the factor, turned as the grid says; false when a tile fails
// or the decode is cancelled.
bool DecodeHeifGridReduced(const uint8_t* data, size_t size, const HeifGrid& grid, uint32_t factor,
                           const CancelToken* cancel, HeifReducedPicture& out);

}  // namespace vrellcore
