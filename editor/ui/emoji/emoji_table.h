#pragma once
// The editor's fixed set of colour emoji: the table in display order with its search words and
// categories, the search, and the list of recently used emoji the settings keep.
#include <cstddef>
#include <string>
#include <vector>

struct SEmojiEntry {
  const wchar_t* glyph;
  const wchar_t* keywordsKo;
  const wchar_t* keywordsEn;
  int category;  // 1 faces, 2 people and hands, 3 symbols, 4 arrows and shapes, 5 numbers, 6 objects
};

namespace emoji {

constexpr std::size_t kCount = 130;
extern const SEmojiEntry kTable[kCount];
// Recently used emoji kept in memory.
constexpr std::size_t kRecentKept = 16;

// The rows matching the query (trimmed, lower-cased; a substring of the Korean or English words
// or of the glyph) in the category: 0 the recent list (read from the settings), 1..6 a table
// category, anything else all; their indexes go to out when given. The number of matches.
unsigned Filter(const std::wstring& query, unsigned category, std::vector<int>* out);
// The recent list rebuilt from stored glyphs: unknown ones and repeats skipped, at most 16.
void ResolveRecent(const std::vector<std::wstring>& glyphs);
// The row made the most recent emoji, and the list stored.
void RememberRecent(int index);
// The recent indexes in memory, most recent first.
const std::vector<int>& RecentIndexes();
// The language text of a category's tab.
std::wstring CategoryLabel(int category);

}  // namespace emoji
