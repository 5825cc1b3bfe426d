#pragma once
// The process-wide cache of rendered emoji: one premultiplied bitmap per glyph and pixel size,
// drawn once with the colour emoji font and kept, least recently used out first, within 1024
// bitmaps and 16 MiB (never its last one). Created on first use, freed by the host at shutdown.
// UI thread only.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gdiplus/gdiplus.h"

class EmojiCache {
 public:
  static constexpr std::size_t kMaxBitmaps = 1024;
  static constexpr std::size_t kMaxBytes = 0x1000000;
  // The colour emoji family the glyphs are drawn with.
  static constexpr const wchar_t* kFamily = L"Noto Color Emoji";

  // The process-wide pointer (null until the first use).
  static EmojiCache*& Instance();
  // The emoji's bitmap at size × size (owned by the cache; null for an empty glyph, a size outside
  // 1..1024, no emoji font or a failed render). A null cache takes the process-wide one.
  static Gdiplus::Bitmap* Get(EmojiCache* cache, const std::wstring& glyph, unsigned size);
  // Draws the emoji into the square (x, y, size, size) of g with the alpha; false when its bitmap
  // cannot be had.
  static bool Draw(Gdiplus::Graphics& g, const std::wstring& glyph, int x, int y, int size, std::uint8_t alpha);
  // A new bitmap of the glyph, or null with the failure in result.
  static Gdiplus::Bitmap* Render(const std::wstring& glyph, unsigned size, std::uint32_t* result);
  // Releases every bitmap and the cache.
  static void Free();

  std::size_t Count() const { return entries.size(); }
  std::size_t Bytes() const { return totalBytes; }
  bool Holds(const std::wstring& glyph, unsigned size) const { return entries.count(Key(glyph, size)) != 0; }
  static std::wstring Key(const std::wstring& glyph, unsigned size) { return glyph + L"|" + std::to_wstring(size); }

  bool initTried = false;
  bool initOk = false;
  // Lookup strings, the most recently used first.
  std::list<std::wstring> order;
  struct Entry {
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    std::list<std::wstring>::iterator position;
    std::size_t bytes = 0;
  };
  std::unordered_map<std::wstring, Entry> entries;
  std::size_t totalBytes = 0;
  // Bitmaps rendered by this cache (a repeated request renders none).
  std::size_t renders = 0;
};
