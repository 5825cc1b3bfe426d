// The device context's kept text layouts: one layout per text, font, alignment and box width,
// made once while it is kept, and the least recently drawn let go first.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/text_cache.h"

using plat::gfx::LaidOutText;
using plat::gfx::TextFormat;
using plat::gfx::TextLayoutCache;

namespace {

// Tests a cache of laid-out texts by counting how often it calls the maker handed to it: a higher
// count means a miss, an unchanged one a hit. Counter wraps the cache's Get to keep that count,
// and Label gives the base format from which the varied ones differ.
TextFormat Label() {
  TextFormat f;
  f.family = L"DejaVu Sans";
  f.sizePx = 12;
  f.hAlign = 1;
  f.wrap = false;
  f.trimEllipsis = true;
  return f;
}

// The maker only counts and leaves the layout untouched, so these tests shape no text.
struct Counter {
  int made = 0;
  const LaidOutText& Get(TextLayoutCache& cache, const std::wstring& text, const TextFormat& f, float width) {
    return cache.Get(text, f, width, [&](LaidOutText&) { ++made; });
  }
};

}  // namespace

TEST(TextLayoutCache, EveryInputOfTheLayoutMakesItsOwnEntry) {
  struct Case {
    const char* what;
    std::wstring text;
    TextFormat format;
    float width;
  };
  // Each format differs from Label in one field, so a field missing from the cache's key shows up
  // as one layout made instead of two, under that case's name.
  TextFormat bigger = Label(), bold = Label(), leading = Label(), untrimmed = Label(), family = Label();
  bigger.sizePx = 18;
  bold.weight = 700;
  leading.hAlign = 0;
  untrimmed.trimEllipsis = false;
  family.family = L"DejaVu Serif";
  const Case cases[] = {{"text", L"p00002.jpg", Label(), 128},     {"width", L"p00001.jpg", Label(), 256},
                        {"size", L"p00001.jpg", bigger, 128},      {"weight", L"p00001.jpg", bold, 128},
                        {"alignment", L"p00001.jpg", leading, 128}, {"trimming", L"p00001.jpg", untrimmed, 128},
                        {"family", L"p00001.jpg", family, 128}};
  for (const Case& c : cases) {
    TextLayoutCache cache(16);
    Counter n;
    n.Get(cache, L"p00001.jpg", Label(), 128);
    const LaidOutText& e = n.Get(cache, c.text, c.format, c.width);
    EXPECT_EQ(n.made, 2) << c.what;
    // The maker sets no text, so the cache itself must have filled it in.
    EXPECT_EQ(e.text, c.text) << c.what;
    n.Get(cache, L"p00001.jpg", Label(), 128);
    n.Get(cache, c.text, c.format, c.width);
    EXPECT_EQ(n.made, 2) << c.what << ": drawn again from the kept layouts";
    EXPECT_EQ(cache.Size(), 2u) << c.what;
  }
}

TEST(TextLayoutCache, TheLeastRecentlyDrawnIsLetGoFirst) {
  TextLayoutCache cache(2);
  Counter n;
  n.Get(cache, L"a", Label(), 100);
  n.Get(cache, L"b", Label(), 100);
  n.Get(cache, L"a", Label(), 100);  // a drawn again: b is now the oldest
  n.Get(cache, L"c", Label(), 100);
  EXPECT_EQ(n.made, 3);
  EXPECT_EQ(cache.Size(), 2u);
  // a was kept, so the count stays at 3; b made room for c, so asking for it makes a fourth
  // layout.
  n.Get(cache, L"a", Label(), 100);
  EXPECT_EQ(n.made, 3);
  n.Get(cache, L"b", Label(), 100);
  EXPECT_EQ(n.made, 4);
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
}
