#pragma once
// The toolbar's icons: single-colour SVG documents of the program's resources, rendered at a
// pixel size and colour into premultiplied 32-bit bitmaps, kept in a small least-recently-used
// cache and drawn centred with per-pixel alpha.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

#include "platform/window/window.h"

namespace uikit {

// Registers the embedded icon documents as resources (data 300..326, program icon 101).
void RegisterIconResources();

class IconCache {
 public:
  static constexpr int kIconCount = 27;
  static constexpr std::size_t kMaxEntries = 512;

  IconCache() = default;
  ~IconCache();
  IconCache(const IconCache&) = delete;
  IconCache& operator=(const IconCache&) = delete;

  // A size × size top-down DIB section of premultiplied B, G, R, A; owned by the cache; null
  // for an icon outside 0..26, a size ≤ 0, a missing or broken document.
  HBITMAP GetIcon(int icon, int size, COLORREF colour);
  // The icon with its centre at (cx, cy); nothing when it cannot be had.
  void DrawCentered(HDC dc, int icon, int cx, int cy, int size, COLORREF colour);
  // Frees every rendered icon.
  void Clear();

  std::size_t Count() const { return count; }
  std::size_t RenderCount() const { return renders; }

 private:
  std::map<std::uint64_t, HBITMAP> bitmaps;
  std::list<std::uint64_t> recent;  // most recent first
  std::size_t count = 0;
  std::size_t renders = 0;
};

}  // namespace uikit
