// The emoji table, its search and recent list, and the cache of rendered emoji with its bounds.
#include <gtest/gtest.h>

#include "editor/base/editor_settings.h"
#include "editor/document/emoji_cache.h"
#include "editor/ui/emoji/emoji_table.h"
#include "platform/gdiplus/gdiplus.h"
#include "tests/support/qt_app.h"

namespace {

// Runs one search and checks that the returned count equals the rows written to the list, so
// callers may compare the list alone. Category 0 searches the recent list, 1 to 6 one category of
// the table, and the larger values used below the whole table.
std::vector<int> Found(const std::wstring& query, unsigned category) {
  std::vector<int> out;
  const unsigned n = emoji::Filter(query, category, &out);
  EXPECT_EQ(n, out.size());
  return out;
}

// Pixels of the bitmap whose green leads red and blue clearly.
int GreenLed(Gdiplus::Bitmap* bitmap) {
  // The width serves as both sides, so the bitmap has to be square; another shape would be
  // stretched into the square target.
  const int s = static_cast<int>(bitmap->GetWidth());
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(4) * s * s);
  // The target draws straight into the vector's memory with rows of 4 * s bytes, so the vector is
  // declared first and must not be resized while the target lives.
  Gdiplus::Bitmap target(s, s, 4 * s, Gdiplus::PixelFormat32bppPARGB, bgra.data());
  Gdiplus::Graphics g(&target);
  g.DrawImage(bitmap, 0, 0, s, s);
  // Pending drawing has to reach the vector before the loop reads it.
  g.Flush();
  int count = 0;
  // The bytes lie as blue, green, red, alpha. An opaque pixel of blue 60, green 180, red 60
  // counts, because 180 exceeds 60 + 40; white and grey never do.
  for (std::size_t i = 0; i < bgra.size(); i += 4)
    if (bgra[i + 3] > 128 && bgra[i + 1] > bgra[i + 2] + 40 && bgra[i + 1] > bgra[i] + 40) ++count;
  return count;
}

}  // namespace

TEST(EmojiTable, HoldsOneHundredThirtyRowsWithKoreanWords) {
  ASSERT_EQ(emoji::kCount, 130u);
  for (std::size_t i = 0; i < emoji::kCount; ++i) {
    const SEmojiEntry& e = emoji::kTable[i];
    EXPECT_GE(e.category, 1);
    EXPECT_LE(e.category, 6);
    EXPECT_NE(std::wstring(e.glyph), L"");
    std::wstring ko = e.keywordsKo;
    // Counts spaces and adds one, so the words must be parted by single spaces; a doubled or
    // trailing space would show up as an extra word.
    const auto words = std::count(ko.begin(), ko.end(), L' ') + 1;
    // These rows carry a fourth word, as row 48 does with "1 일 하나 숫자", while row 109 has the usual
    // three. Inserting a row before them shifts these indexes and the ones expected in the
    // searches.
    const bool digit = (i >= 48 && i <= 57) || i == 108;
    EXPECT_EQ(words, digit ? 4 : 3) << i;
  }
  EXPECT_EQ(std::wstring(emoji::kTable[0].keywordsKo), L"웃음 미소 행복");
  EXPECT_EQ(std::wstring(emoji::kTable[4].keywordsKo), L"생각 고민 궁금");
  EXPECT_EQ(std::wstring(emoji::kTable[48].keywordsKo), L"1 일 하나 숫자");
  EXPECT_EQ(std::wstring(emoji::kTable[109].keywordsKo), L"샵 해시 우물정");
  EXPECT_EQ(std::wstring(emoji::kTable[8].glyph), L"\u2764\uFE0F");
  EXPECT_EQ(std::wstring(emoji::kTable[57].glyph), L"\U0001F51F");
}

TEST(EmojiTable, FiltersByTrimmedLowerCasedWordsWithinTheCategory) {
  struct Case {
    std::wstring query;
    unsigned category;
    std::vector<int> rows;
  };
  // The rows are expected in table order. "green" finds 80 and 103 in the whole table but only 103
  // in category 4, and -1 turned unsigned behaves like 7: no category limit.
  const Case cases[] = {
      {L"  HEART ", 7, {2, 8, 17, 78, 79, 80, 81, 82}},
      {L"1", 5, {48, 57}},
      {L"1", 7, {48, 57, 59, 61}},
      {L"1", static_cast<unsigned>(-1), {48, 57, 59, 61}},
      {L"green", 7, {80, 103}},
      {L"green", 4, {103}},
      {L"하트", 2, {8, 79, 80, 81, 82}},
      {L"\U0001F525", 7, {29}},
      {L"nothing like this", 7, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.query, c.category), c.rows);
  EXPECT_EQ(Found(L"", 1).size(), 20u);
  EXPECT_EQ(Found(L"", 99).size(), 130u);
  // The tab is trimmed to an empty query, which matches each row, and a null list asks for the
  // count alone.
  EXPECT_EQ(emoji::Filter(L"\t", 7, nullptr), 130u);
}

TEST(EmojiTable, TheRecentListResolvesStoredGlyphsAndRemembersFirst) {
  std::wstring stored = L"nope;";
  // Row 0 is written twice in a row, so after the unknown "nope" the list has 21 known glyphs for
  // 20 different rows. The first 16 different ones, rows 0 to 15, are expected back.
  for (int i = 0; i < 20; ++i) stored += std::wstring(emoji::kTable[i].glyph) + (i == 0 ? L";" + std::wstring(emoji::kTable[0].glyph) : L"") + L";";
  editorsettings::WriteString(L"EmojiRecent", stored);
  std::vector<int> expected;
  for (int i = 0; i < 16; ++i) expected.push_back(i);
  EXPECT_EQ(Found(L"", 0), expected);
  // A query with category 0 searches only the recent rows and keeps their order.
  EXPECT_EQ(Found(L"sad", 0), std::vector<int>({6}));

  emoji::RememberRecent(80);
  EXPECT_EQ(emoji::RecentIndexes().front(), 80);
  EXPECT_LE(emoji::RecentIndexes().size(), 16u);  // the stored junk and the repeat fill two places
  std::wstring now;
  editorsettings::ReadString(L"EmojiRecent", now);
  // The glyph remembered last is stored at the very front; rfind from position 0 works as a
  // starts-with test.
  EXPECT_EQ(now.rfind(emoji::kTable[80].glyph, 0), 0u);
  // 130 is one past the last row and -1 lies before the first; both are ignored, so row 80 stays
  // in front.
  emoji::RememberRecent(130);
  emoji::RememberRecent(-1);
  EXPECT_EQ(emoji::RecentIndexes().front(), 80);

  // A stored list of ten thousand: 64 read, 16 kept.
  std::wstring many;
  for (int i = 0; i < 10000; ++i) many += std::wstring(emoji::kTable[i % 130].glyph) + L";";
  editorsettings::WriteString(L"EmojiRecent", many);
  EXPECT_EQ(Found(L"", 0).size(), 16u);
  editorsettings::WriteString(L"EmojiRecent", L"");
  EXPECT_TRUE(Found(L"", 0).empty());
}

TEST(EmojiCache, RendersOncePerGlyphAndSizeInColour) {
  testenv::EnsureQtApp();
  EmojiCache cache;
  // Sizes 0 and 1025 and an empty glyph give null. They are asked for before the first real glyph,
  // so the count of one render below also shows that the refusals are not counted as renders.
  EXPECT_EQ(EmojiCache::Get(&cache, L"\U0001F49A", 0), nullptr);
  EXPECT_EQ(EmojiCache::Get(&cache, L"\U0001F49A", 1025), nullptr);
  EXPECT_EQ(EmojiCache::Get(&cache, L"", 16), nullptr);
  Gdiplus::Bitmap* heart = EmojiCache::Get(&cache, L"\U0001F49A", 64);
  ASSERT_NE(heart, nullptr) << "the colour emoji font is missing (Debian package fonts-noto-color-emoji)";
  // The same pointer comes back: the cache keeps the bitmap, and the caller must not delete it.
  EXPECT_EQ(EmojiCache::Get(&cache, L"\U0001F49A", 64), heart);
  EXPECT_EQ(cache.renders, 1u);
  // At least a fifth of the square, more than 819 of 4096 pixels, has to be green; a glyph drawn
  // in black or grey would give none.
  EXPECT_GT(GreenLed(heart), 64 * 64 / 5);
  for (unsigned s : {16u, 1024u}) EXPECT_NE(EmojiCache::Get(&cache, emoji::kTable[0].glyph, s), nullptr) << s;
}

TEST(EmojiCache, KeepsAtMost1024BitmapsAnd16MiBLeastRecentOutFirst) {
  testenv::EnsureQtApp();
  EmojiCache cache;
  // 1025 glyph-size pairs: the first one goes and is drawn again on its next request.
  for (unsigned i = 0; i < 1025; ++i) ASSERT_NE(EmojiCache::Get(&cache, emoji::kTable[i % 130].glyph, 1 + i / 130), nullptr);
  // Sizes run from 1 to 8 pixels, so all the bitmaps together take about 100 KiB. Only the limit
  // on the count can push one out here, not the limit on the bytes.
  EXPECT_EQ(cache.Count(), 1024u);
  EXPECT_FALSE(cache.Holds(emoji::kTable[0].glyph, 1));
  EXPECT_TRUE(cache.Holds(emoji::kTable[1].glyph, 1));
  const std::size_t before = cache.renders;
  EmojiCache::Get(&cache, emoji::kTable[0].glyph, 1);
  EXPECT_EQ(cache.renders, before + 1);

  // One bitmap of 1024 by 1024 takes 4 MiB, so four fill the 16 MiB exactly and all stay; the
  // fifth exceeds it. Row 0 was requested again in between, which leaves row 1 as the least recent
  // and the one to go.
  EmojiCache big;
  for (int i = 0; i < 4; ++i) ASSERT_NE(EmojiCache::Get(&big, emoji::kTable[i].glyph, 1024), nullptr);
  EXPECT_EQ(big.Bytes(), 16u * 1024 * 1024);
  EmojiCache::Get(&big, emoji::kTable[0].glyph, 1024);  // the first is now the most recent
  EmojiCache::Get(&big, emoji::kTable[4].glyph, 1024);
  EXPECT_EQ(big.Count(), 4u);
  EXPECT_TRUE(big.Holds(emoji::kTable[0].glyph, 1024));
  EXPECT_FALSE(big.Holds(emoji::kTable[1].glyph, 1024));
}
