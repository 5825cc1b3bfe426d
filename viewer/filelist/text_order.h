#pragma once
// Internal helpers of the name orders.
#include <cstdint>
#include <string_view>
#include <vector>

namespace filelist {

// Orders two characters as their UTF-16 code units would order (wide characters are
// UTF-32 here): a character beyond the BMP compares by its surrogate pair.
inline int CompareUtf16Units(wchar_t a, wchar_t b) {
  if (a == b) return 0;
  const auto ua = static_cast<char32_t>(a), ub = static_cast<char32_t>(b);
  auto lead = [](char32_t c) -> char32_t { return c < 0x10000 ? c : 0xD800 + ((c - 0x10000) >> 10); };
  const char32_t la = lead(ua), lb = lead(ub);
  if (la != lb) return la < lb ? -1 : 1;
  // Both beyond the BMP with the same lead surrogate: the trail surrogates decide.
  const char32_t ta = 0xDC00 + ((ua - 0x10000) & 0x3FF), tb = 0xDC00 + ((ub - 0x10000) & 0x3FF);
  return ta < tb ? -1 : 1;
}

std::wstring_view SortBaseNameView(std::wstring_view path);
std::wstring_view SortExtensionView(std::wstring_view baseName);
// Natural order of two sort base names.
bool NaturalLessBase(std::wstring_view A, std::wstring_view B);
// Extension keys (lower-cased on the fly), shorter first on a common prefix.
int CompareFoldedExtensions(std::wstring_view a, std::wstring_view b);

// The natural order of many sort base names at once. Each name is turned once into a run of
// numbers whose plain lexicographic order is NaturalLessBase's, so that a sort compares runs of
// numbers instead of folding characters and reading digit runs again at every comparison.
class NaturalKeys {
 public:
  // False, keeping nothing, when a name holds a value that is no character (beyond U+10FFFF):
  // such a list is ordered by NaturalLessBase itself.
  bool Build(const std::vector<std::wstring_view>& names);
  // Name x before name y; both are indices into the names given to Build.
  bool Less(std::uint32_t x, std::uint32_t y) const;

 private:
  std::vector<std::uint32_t> tokens_;
  std::vector<std::uint32_t> start_;  // where each name's tokens begin, and one past the last
};

}  // namespace filelist
