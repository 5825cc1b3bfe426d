#pragma once
// The control bar's small cache of scrub-preview bitmaps: at most 12 list thumbnails, each
// kept for the device generation it was uploaded on, evicted least recently used.
#include <cstdint>
#include <vector>

#include "platform/gfx/bitmap.h"

namespace engine {
class Engine;
}
namespace render {
struct GfxDevice;
}  // namespace render

namespace views {

struct ScrubThumbCache {
  struct Entry {
    std::int32_t index = -1;
    plat::gfx::BitmapPtr bitmap;
    std::uint32_t generation = 0;
    std::uint64_t stamp = 0;
  };
  static constexpr size_t kMaxEntries = 12;
  std::vector<Entry> entries;
  std::uint64_t counter = 0;
  std::int32_t lastRequested = -1;

  // The bitmap of `index` on this device generation: cached, or uploaded from the engine's
  // memory thumbnail; none when the engine holds none.
  plat::gfx::BitmapPtr Get(render::GfxDevice& device, engine::Engine* engine, int index);
  void Clear() {
    entries.clear();
    lastRequested = -1;
  }
};

}  // namespace views
