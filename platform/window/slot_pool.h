#pragma once
// Objects of one type made in blocks of slots (the tree view's items): an object costs no
// allocation of its own, and whether a pointer names a live object of this pool is a search
// among the blocks' address ranges, so a pointer of another pool, a freed object or a made-up
// value is refused without a set of every live object. An object can stop being live before
// it is freed (taken out, then told of); a freed slot is reused, and the blocks go when no
// object is left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace plat::detail {

template <typename T>
class SlotPool {
 public:
  SlotPool() = default;
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;
  ~SlotPool() { Clear(); }

  // A new object, live.
  T* Make() {
    Slot* slot = nullptr;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      if (blocks_.empty() || blocks_.back().used == blocks_.back().size) Grow();
      Block& b = blocks_.back();
      slot = &b.cells[b.used++];
    }
    T* made = ::new (static_cast<void*>(slot->storage)) T();
    slot->state = kLive;
    ++live_;
    ++made_;
    return made;
  }

  bool Live(const void* p) const {
    const Slot* slot = SlotOf(p);
    return slot && slot->state == kLive;
  }

  // Stops being live; still to be freed.
  void Unlive(T* p) {
    Slot* slot = SlotOf(p);
    if (!slot || slot->state != kLive) return;
    slot->state = kHeld;
    --live_;
  }

  void Free(T* p) {
    Slot* slot = SlotOf(p);
    if (!slot || slot->state == kFree) return;
    if (slot->state == kLive) --live_;
    std::launder(reinterpret_cast<T*>(slot->storage))->~T();
    slot->state = kFree;
    --made_;
    if (made_ == 0) {
      Release();
      return;
    }
    free_.push_back(slot);
  }

  std::size_t LiveCount() const { return live_; }

  template <typename F>
  void ForEachLive(F&& f) const {
    for (const Block& b : blocks_)
      for (std::size_t i = 0; i < b.used; ++i)
        if (b.cells[i].state == kLive) f(std::launder(reinterpret_cast<T*>(b.cells[i].storage)));
  }

  // Every object freed, live or not.
  void Clear() {
    for (Block& b : blocks_)
      for (std::size_t i = 0; i < b.used; ++i)
        if (b.cells[i].state != kFree) std::launder(reinterpret_cast<T*>(b.cells[i].storage))->~T();
    live_ = made_ = 0;
    Release();
  }

 private:
  static constexpr unsigned char kFree = 0, kLive = 1, kHeld = 2;
  static constexpr std::size_t kFirstBlock = 64, kLargestBlock = 4096;

  // The object's storage first, so a pointer to the object is a pointer to its slot.
  struct Slot {
    alignas(T) unsigned char storage[sizeof(T)];
    unsigned char state;
  };
  struct Block {
    std::unique_ptr<Slot[]> cells;
    std::size_t size = 0;
    std::size_t used = 0;  // cells handed out at least once, from the first
  };
  struct Range {
    std::uintptr_t begin, end;
    std::size_t block;
  };

  void Grow() {
    const std::size_t size = blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, blocks_.back().size * 2);
    Block b;
    b.cells.reset(new Slot[size]);  // left unset: a slot's state is read only once handed out
    b.size = size;
    const auto begin = reinterpret_cast<std::uintptr_t>(b.cells.get());
    const Range r{begin, begin + size * sizeof(Slot), blocks_.size()};
    ranges_.insert(std::upper_bound(ranges_.begin(), ranges_.end(), r,
                                    [](const Range& a, const Range& x) { return a.begin < x.begin; }),
                   r);
    blocks_.push_back(std::move(b));
  }

  Slot* SlotOf(const void* p) const {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), at,
                               [](std::uintptr_t a, const Range& r) { return a < r.begin; });
    if (it == ranges_.begin()) return nullptr;
    --it;
    if (at >= it->end || (at - it->begin) % sizeof(Slot) != 0) return nullptr;
    const Block& b = blocks_[it->block];
    const std::size_t index = (at - it->begin) / sizeof(Slot);
    return index < b.used ? &b.cells[index] : nullptr;
  }

  void Release() {
    blocks_.clear();
    ranges_.clear();
    free_.clear();
  }

  std::vector<Block> blocks_;
  std::vector<Range> ranges_;  // the blocks by address
  std::vector<Slot*> free_;
  std::size_t live_ = 0;
  std::size_t made_ = 0;
};

}  // namespace plat::detail
