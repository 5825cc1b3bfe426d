// The control bar's scrub-preview cache: thumbnails of the engine's memory cache uploaded
// once per device generation, the least recently used one evicted first.
#include "viewer/views/scrub_thumb_cache.h"

#include <algorithm>

#include "viewer/engine/engine.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"

using render::GfxDevice;
using render::UploadBitmap;

namespace views {

// A lookup either returns a bitmap that still matches the device generation and renews its stamp,
// or drops the stale entry and goes on to fetch, upload and store a new one. A failure on that way
// returns null and stores nothing, so the next call tries again.
plat::gfx::BitmapPtr ScrubThumbCache::Get(GfxDevice& device, engine::Engine* engine, int index) {
  const std::uint32_t generation = device.deviceGeneration;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->index != index) continue;
    if (it->bitmap && it->generation == generation) {
      it->stamp = ++counter;
      return it->bitmap;
    }
    // Erasing invalidates the iterator, so the loop must end here.
    entries.erase(it);
    break;
  }
  if (!engine || index < 0 || !device.context) return nullptr;
  vrellcore::ImageData thumb;
  if (!engine->TryGetThumb(static_cast<std::uint32_t>(index), thumb) || !thumb.IsValid()) return nullptr;
  plat::gfx::BitmapPtr bitmap = UploadBitmap(device.context.get(), thumb);
  if (!bitmap) return nullptr;
  if (entries.size() >= kMaxEntries) {
    // The smallest stamp marks the entry unused for longest: of 5, 9 and 7, the 5 goes.
    auto oldest = std::min_element(entries.begin(), entries.end(),
                                   [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
    entries.erase(oldest);
  }
  entries.push_back(Entry{index, bitmap, generation, ++counter});
  return bitmap;
}

}  // namespace views
