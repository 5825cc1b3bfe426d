/*
 * Turns a glyph and a pixel size into a bitmap and renders only on a miss. Draw asks Get, which
 * moves a hit to the front of the order list, or calls Render and then evicts from the back. The
 * list and the map hold the same keys, tied by the iterator in each entry, and must change
 * together. A bitmap from Get belongs to the cache and may be gone after a later Get or Free.
 */
#include "editor/document/emoji_cache.h"

#include "editor/base/editor_log.h"

EmojiCache*& EmojiCache::Instance() {
  static EmojiCache* cache = nullptr;
  return cache;
}

Gdiplus::Bitmap* EmojiCache::Render(const std::wstring& glyph, unsigned size, std::uint32_t* result) {
  Gdiplus::Status status = Gdiplus::Ok;
  Gdiplus::Bitmap* bitmap = Gdiplus::RenderColorGlyph(glyph, static_cast<Gdiplus::INT>(size), kFamily, &status);
  if (result) *result = bitmap ? 0u : (status == Gdiplus::OutOfMemory ? 0x8007000Eu : 0x80004005u);
  return bitmap;
}

Gdiplus::Bitmap* EmojiCache::Get(EmojiCache* cache, const std::wstring& glyph, unsigned size) {
  if (glyph.empty() || size < 1 || size > 1024) return nullptr;
  if (!cache) {
    EmojiCache*& instance = Instance();
    if (!instance) instance = new EmojiCache();
    cache = instance;
  }
  const std::wstring key = Key(glyph, size);
  if (auto found = cache->entries.find(key); found != cache->entries.end()) {
    // Splicing moves the list node itself, so the stored iterator stays valid.
    cache->order.splice(cache->order.begin(), cache->order, found->second.position);
    return found->second.bitmap.get();
  }
  // The font family is looked up once per cache; after a failure later requests return null
  // without another try.
  if (!cache->initTried) {
    cache->initTried = true;
    cache->initOk = Gdiplus::FontFamilyResolves(kFamily);
    if (!cache->initOk) editorlog::Log(L"[Emoji] 팩토리 생성 실패 hr=0x%08X — 이모지 없이 계속", 0x80004005u);
  }
  if (!cache->initOk) return nullptr;
  std::uint32_t result = 0;
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Render(glyph, size, &result));
  if (!bitmap) return nullptr;
  ++cache->renders;
  cache->order.push_front(key);
  Entry& entry = cache->entries[key];
  entry.bitmap = std::move(bitmap);
  entry.position = cache->order.begin();
  entry.bytes = static_cast<std::size_t>(size) * size * 4;
  cache->totalBytes += entry.bytes;
  Gdiplus::Bitmap* out = entry.bitmap.get();
  // The new entry sits at the front and the last one is never evicted, so the returned pointer
  // stays valid here. A 256-pixel emoji takes 262144 bytes: 64 of them fill the 16 MiB exactly,
  // and a 65th pushes one out.
  while ((cache->entries.size() > kMaxBitmaps || cache->totalBytes > kMaxBytes) && cache->order.size() > 1) {
    const std::wstring oldest = cache->order.back();
    cache->order.pop_back();
    auto gone = cache->entries.find(oldest);
    if (gone == cache->entries.end()) continue;
    cache->totalBytes -= gone->second.bytes;
    cache->entries.erase(gone);
  }
  return out;
}

bool EmojiCache::Draw(Gdiplus::Graphics& g, const std::wstring& glyph, int x, int y, int size, std::uint8_t alpha) {
  if (size <= 0) return false;
  Gdiplus::Bitmap* bitmap = Get(nullptr, glyph, static_cast<unsigned>(size));
  if (!bitmap) return false;
  // A fully transparent emoji counts as drawn, but only once its bitmap could be had.
  if (alpha == 0) return true;
  g.DrawImage(bitmap, x, y, size, size, alpha);
  return true;
}

void EmojiCache::Free() {
  EmojiCache*& instance = Instance();
  delete instance;
  instance = nullptr;
}
