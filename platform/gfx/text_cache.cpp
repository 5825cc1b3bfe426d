/*
 * Computes the 64-bit key of a laid-out text and the exact comparison that confirms a hit, so two
 * texts with the same hash cost a fresh layout and never share one.
 */
#include "platform/gfx/text_cache.h"

#include <cstring>

namespace plat::gfx {

namespace {

constexpr uint64_t kFnvOffset = 1469598103934665603ull, kFnvPrime = 1099511628211ull;

uint64_t Mix(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

// Hashes the raw bytes of v, so T must have no padding: stray bytes would give equal values
// different hashes.
template <typename T>
uint64_t MixValue(uint64_t h, const T& v) {
  return Mix(h, &v, sizeof v);
}

// Floats compare by their bits: a layout made for one width is reused for that width only.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

uint64_t TextLayoutCache::Hash(const std::wstring& text, const TextFormat& f, float width) {
  // No length separates text from family, so "ab" with "c" hashes like "a" with "bc"; Same tells
  // them apart.
  uint64_t h = Mix(kFnvOffset, text.data(), text.size() * sizeof(wchar_t));
  h = Mix(h, f.family.data(), f.family.size() * sizeof(wchar_t));
  h = MixValue(h, f.sizePx);
  h = MixValue(h, f.weight);
  const unsigned char flags[] = {static_cast<unsigned char>(f.italic), static_cast<unsigned char>(f.hAlign),
                                 static_cast<unsigned char>(f.wrap), static_cast<unsigned char>(f.trimEllipsis)};
  h = Mix(h, flags, sizeof flags);
  return MixValue(h, width);
}

// A format field that changes the layout must be in both Hash and Same: left out here, a hit could
// return the wrong layout.
bool TextLayoutCache::Same(const LaidOutText& e, const std::wstring& text, const TextFormat& f, float width) {
  const TextFormat& g = e.format;
  return SameBits(e.width, width) && SameBits(g.sizePx, f.sizePx) && g.weight == f.weight && g.italic == f.italic &&
         g.hAlign == f.hAlign && g.wrap == f.wrap && g.trimEllipsis == f.trimEllipsis && g.family == f.family &&
         e.text == text;
}

}  // namespace plat::gfx
