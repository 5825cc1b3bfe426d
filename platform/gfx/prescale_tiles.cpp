/*
 * Keeps pre-scaled tiles in a list ordered by last use, with a hash index from serial, kernel and
 * grid position to the list nodes. Find and Insert put a tile at the front; Trim drops released
 * tiles, then evicts from the back.
 */
#include "platform/gfx/prescale_tiles.h"

#include <utility>

namespace plat::gfx {

const PrescaleTiles::Tile* PrescaleTiles::Find(const PrescaleKey& key, int tu, int tv) {
  const auto at = index_.find(Id{key.serial, key.kernel, tu, tv});
  if (at == index_.end()) return nullptr;
  const List::iterator it = at->second;
  // The index ignores orientation, steps and region, so the tile found may belong to another key.
  if (!(it->key == key) || it->owner.expired()) return nullptr;
  tiles_.splice(tiles_.begin(), tiles_, it);
  return &*it;
}

const PrescaleTiles::Tile* PrescaleTiles::Insert(const PrescaleKey& key, int tu, int tv, QImage image,
                                                 const std::shared_ptr<const void>& owner) {
  const Id id{key.serial, key.kernel, tu, tv};
  if (const auto at = index_.find(id); at != index_.end()) Erase(at->second);
  // Counted before the move below, which empties the image.
  bytes_ += static_cast<std::size_t>(image.sizeInBytes());
  tiles_.push_front(Tile{key, tu, tv, std::move(image), owner});
  index_.emplace(id, tiles_.begin());
  return &tiles_.front();
}

void PrescaleTiles::Trim(std::size_t keep) {
  std::size_t position = 0;
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const auto next = std::next(it);
    if (position >= keep && it->owner.expired()) Erase(it);
    else ++position;
    it = next;
  }
  while (bytes_ > budget_ && tiles_.size() > keep) Erase(std::prev(tiles_.end()));
}

void PrescaleTiles::Clear() {
  tiles_.clear();
  index_.clear();
  bytes_ = 0;
}

void PrescaleTiles::Erase(List::iterator it) {
  bytes_ -= static_cast<std::size_t>(it->image.sizeInBytes());
  index_.erase(Id{it->key.serial, it->key.kernel, it->tu, it->tv});
  // The node goes last, since the lines above read through it.
  tiles_.erase(it);
}

}  // namespace plat::gfx
