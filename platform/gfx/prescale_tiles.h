#pragma once
// The tiles of large pre-scaled pictures. A picture whose pre-scale is too big to keep whole
// is pre-scaled in squares on a fixed grid of output pixels, and a frame builds only the
// squares that have come into view: scrolling through a long picture costs a row of squares
// now and then instead of a whole new window around the view.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "platform/gfx/bitmap.h"

namespace plat::gfx {

// What a pre-scaled picture is made of: the bitmap, the kernel, the orientation, the output
// grid in source coordinates and the source region. Equal keys give equal pixels at equal
// output indices.
struct PrescaleKey {
  uint64_t serial;
  int kernel;
  bool swapped;
  double firstU, stepU, firstV, stepV;
  float srcL, srcT, srcR, srcB;
  // A moving picture's pre-scale: in the source's own orientation, spanning the region exactly.
  bool moving = false;
  bool operator==(const PrescaleKey& o) const {
    return serial == o.serial && kernel == o.kernel && swapped == o.swapped && moving == o.moving &&
           firstU == o.firstU &&
           stepU == o.stepU && firstV == o.firstV && stepV == o.stepV && srcL == o.srcL && srcT == o.srcT &&
           srcR == o.srcR && srcB == o.srcB;
  }
};

class PrescaleTiles {
 public:
  static constexpr int kSide = 256;  // output pixels along each side of a tile

  struct Tile {
    PrescaleKey key;
    int tu = 0, tv = 0;  // column and row on the grid: output indices from tu * kSide, tv * kSide
    QImage image;
    std::weak_ptr<const void> owner;  // the pixels the tile was made of
  };

  explicit PrescaleTiles(std::size_t budgetBytes) : budget_(budgetBytes) {}

  // The kept tile (tu, tv) of key, made the most recent; null when there is none.
  const Tile* Find(const PrescaleKey& key, int tu, int tv);
  // Keeps the tile as the most recent, in place of one of another key at its place.
  const Tile* Insert(const PrescaleKey& key, int tu, int tv, QImage image, const std::shared_ptr<const void>& owner);
  // Drops the tiles of released pixels, then the least recent ones while the byte budget is
  // exceeded, never one of the `keep` most recent (the tiles of the frame being drawn).
  void Trim(std::size_t keep);
  void Clear();
  std::size_t Count() const { return tiles_.size(); }

 private:
  struct Id {
    uint64_t serial;
    int kernel, tu, tv;
    bool operator==(const Id& o) const {
      return serial == o.serial && kernel == o.kernel && tu == o.tu && tv == o.tv;
    }
  };
  struct IdHash {
    std::size_t operator()(const Id& id) const {
      uint64_t h = id.serial * 0x9E3779B97F4A7C15ull;
      h ^= (static_cast<uint64_t>(static_cast<uint32_t>(id.tu)) << 32 | static_cast<uint32_t>(id.tv)) +
           0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
      return static_cast<std::size_t>(h ^ static_cast<uint64_t>(id.kernel));
    }
  };
  using List = std::list<Tile>;
  void Erase(List::iterator it);

  List tiles_;  // most recent first
  std::unordered_map<Id, List::iterator, IdHash> index_;
  std::size_t bytes_ = 0;
  std::size_t budget_;
};

}  // namespace plat::gfx
