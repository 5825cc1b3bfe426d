// The icon cache: the document's colour and size rewritten, rendered by the imaging layer into
// premultiplied pixels, copied into a DIB section and kept under its key.
#include "editor/ui/kit/icon_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/document/bgra_ops.h"
#include "platform/imaging/svg_icon.h"
#include "platform/window/resources.h"

namespace uikit {

namespace {

// Colour fills the low 24 bits, size starts at bit 24 and icon at bit 40, so keys are distinct
// while size stays below 65536. Icon 3 at 24 pixels in pure red gives 0x30018FF0000.
std::uint64_t KeyOf(int icon, int size, COLORREF colour) {
  return (static_cast<std::uint64_t>(icon) << 40) + (static_cast<std::uint64_t>(size) << 24) +
         (static_cast<std::uint64_t>(GetRValue(colour)) << 16) + (static_cast<std::uint64_t>(GetGValue(colour)) << 8) +
         GetBValue(colour);
}

// The search resumes behind the inserted text, so it ends even when the replacement contains the
// searched text.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

IconCache::~IconCache() { Clear(); }

// The handle stays valid until its entry is evicted or Clear runs, so callers must neither delete
// it nor keep it across later calls.
HBITMAP IconCache::GetIcon(int icon, int size, COLORREF colour) {
  if (icon < 0 || icon >= kIconCount || size <= 0) return nullptr;
  const std::uint64_t key = KeyOf(icon, size, colour);
  if (const auto it = bitmaps.find(key); it != bitmaps.end()) {
    // A hit moves its key to the front, which keeps the back of the list the least recently used.
    recent.remove(key);
    recent.push_front(key);
    return it->second;
  }
  const std::string_view resource = plat::FindDataResource(300 + icon);
  if (resource.empty()) return nullptr;
  std::string document(resource);
  if (document.size() > 6) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    ReplaceAll(document, "#212121", hex);
  }
  if (document.size() > 21) {
    const std::string from = "width=\"24\" height=\"24\"";
    // Only the first match is rewritten; a document without it is still rendered at size × size.
    if (const std::size_t at = document.find(from); at != std::string::npos) {
      char sized[64];
      std::snprintf(sized, sizeof sized, "width=\"%d\" height=\"%d\"", size, size);
      document.replace(at, from.size(), sized);
    }
  }
  std::vector<std::uint8_t> pixels;
  // Counts attempts, failed ones too. Failures are not cached, so the same request renders again.
  ++renders;
  if (!plat::imaging::RenderSvgIcon(document, size, size, pixels)) return nullptr;
  void* bits = nullptr;
  HBITMAP bitmap = BgraImage::NewDib(size, size, &bits);
  if (!bitmap) return nullptr;
  for (int row = 0; row < size; ++row) {
    std::memcpy(static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(row) * size * 4,
                pixels.data() + static_cast<std::size_t>(row) * size * 4, static_cast<std::size_t>(size) * 4);
  }
  // Map, list and count change together, and only after the bitmap exists.
  bitmaps[key] = bitmap;
  recent.push_front(key);
  ++count;
  // The new key sits at the front, so eviction from the back does not take the bitmap about to be
  // returned.
  while (bitmaps.size() > kMaxEntries && !recent.empty()) {
    const std::uint64_t oldest = recent.back();
    recent.pop_back();
    --count;
    if (const auto it = bitmaps.find(oldest); it != bitmaps.end()) {
      DeleteObject(it->second);
      bitmaps.erase(it);
    }
  }
  return bitmap;
}

void IconCache::DrawCentered(HDC dc, int icon, int cx, int cy, int size, COLORREF colour) {
  HBITMAP bitmap = GetIcon(icon, size, colour);
  if (!bitmap || !dc) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, bitmap);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Halves round down: size 25 at cx 100 starts at 88 and covers pixels 88 to 112.
  AlphaBlend(dc, cx - size / 2, cy - size / 2, size, size, memory, 0, 0, size, size, blend);
  // The cached bitmap must leave this context before the context goes, as it will be selected into
  // others and deleted later.
  SelectObject(memory, old);
  DeleteDC(memory);
}

// Every handle given out becomes invalid; the render counter keeps its value.
void IconCache::Clear() {
  for (auto& [key, bitmap] : bitmaps) DeleteObject(bitmap);
  bitmaps.clear();
  recent.clear();
  count = 0;
}

}  // namespace uikit
