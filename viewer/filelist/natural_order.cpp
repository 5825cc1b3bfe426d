#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <limits>

#include "viewer/filelist/sort_types.h"
#include "viewer/filelist/text_order.h"

namespace filelist {

std::wstring_view SortBaseNameView(std::wstring_view path) {
  const size_t sep2 = path.find(L"::");
  if (sep2 != std::wstring_view::npos) path = path.substr(sep2 + 2);
  const size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring_view::npos) path = path.substr(slash + 1);
  return path;
}

std::wstring SortBaseName(const std::wstring& path) { return std::wstring(SortBaseNameView(path)); }

std::wstring_view SortExtensionView(std::wstring_view baseName) {
  const size_t dot = baseName.rfind(L'.');
  if (dot == std::wstring_view::npos || dot + 1 >= baseName.size()) return {};
  return baseName.substr(dot + 1);
}

std::wstring SortExtensionKey(const std::wstring& path) {
  std::wstring key(SortExtensionView(SortBaseNameView(path)));
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  return key;
}

int CompareFoldedExtensions(std::wstring_view a, std::wstring_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int c = CompareUtf16Units(static_cast<wchar_t>(std::towlower(a[i])), static_cast<wchar_t>(std::towlower(b[i])));
    if (c != 0) return c;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max();

// iswdigit holds for '0'..'9' only, in every locale.
inline bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// towlower, with ASCII answered inline (the same answer in every locale).
inline wchar_t Fold(wchar_t c) {
  if (static_cast<std::uint32_t>(c) < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  return static_cast<wchar_t>(std::towlower(c));
}

// Value of the digit run starting at pos; advances pos past it.
std::int64_t ReadDigitRun(std::wstring_view s, size_t& pos) {
  std::int64_t value = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    const int d = static_cast<int>(s[pos] - L'0');
    if (value > (kSaturated - d) / 10) {
      value = kSaturated;
    } else {
      value = value * 10 + d;
    }
    ++pos;
  }
  return value;
}

}  // namespace

bool NaturalLessBase(std::wstring_view A, std::wstring_view B) {
  if (A.empty()) return !B.empty();
  size_t i = 0, j = 0;
  while (j < B.size() && i < A.size()) {
    if (IsDigit(A[i]) && IsDigit(B[j])) {
      const size_t startA = i, startB = j;
      const std::int64_t va = ReadDigitRun(A, i);
      const std::int64_t vb = ReadDigitRun(B, j);
      if (va != vb) return va < vb;
      const size_t lenA = i - startA, lenB = j - startB;
      if (lenA != lenB) return lenA > lenB;  // 007 before 07 before 7
      continue;
    }
    const wchar_t ca = Fold(A[i]);
    const wchar_t cb = Fold(B[j]);
    const int c = CompareUtf16Units(ca, cb);
    if (c != 0) return c < 0;
    ++i;
    ++j;
  }
  const bool aOut = i >= A.size();
  const bool bOut = j >= B.size();
  return aOut && !bOut;
}

namespace {

// A character's token orders as CompareUtf16Units orders the folded character: its UTF-16 lead
// unit (the character itself in the BMP) above, the trail unit CompareUtf16Units would compare
// below. A digit run's token starts with kDigitRun, between the tokens of '/' and ':', which
// is where a digit compares with any other character; its value and length follow.
constexpr std::uint32_t kDigitRun = 0x30u << 16;
constexpr std::uint32_t kLastCharacter = 0x10FFFF;

std::uint32_t CharacterToken(std::uint32_t c) {
  const std::uint32_t lead = c < 0x10000 ? c : 0xD800 + ((c - 0x10000) >> 10);
  const std::uint32_t trail = 0xDC00 + ((c - 0x10000) & 0x3FF);
  return lead << 16 | trail;
}

}  // namespace

bool NaturalKeys::Build(const std::vector<std::wstring_view>& names) {
  auto fail = [this] {
    tokens_.clear();
    start_.clear();
    return false;
  };
  tokens_.clear();
  start_.clear();
  start_.reserve(names.size() + 1);
  for (const std::wstring_view name : names) {
    start_.push_back(static_cast<std::uint32_t>(tokens_.size()));
    for (size_t i = 0; i < name.size();) {
      if (IsDigit(name[i])) {
        const size_t begin = i;
        const auto value = static_cast<std::uint64_t>(ReadDigitRun(name, i));
        // Equal values: the longer run first (007 before 07 before 7).
        const std::uint32_t shorter = std::numeric_limits<std::uint32_t>::max() -
                                      static_cast<std::uint32_t>(std::min<size_t>(i - begin, 0xFFFFFFFEu));
        tokens_.insert(tokens_.end(), {kDigitRun, static_cast<std::uint32_t>(value >> 32),
                                       static_cast<std::uint32_t>(value), shorter});
        continue;
      }
      const auto c = static_cast<std::uint32_t>(Fold(name[i]));
      if (c > kLastCharacter) return fail();
      tokens_.push_back(CharacterToken(c));
      ++i;
    }
    // The next name's start must fit the offsets.
    if (tokens_.size() > std::numeric_limits<std::uint32_t>::max() - 4) return fail();
  }
  start_.push_back(static_cast<std::uint32_t>(tokens_.size()));
  return true;
}

bool NaturalKeys::Less(std::uint32_t x, std::uint32_t y) const {
  const std::uint32_t* a = tokens_.data() + start_[x];
  const std::uint32_t* b = tokens_.data() + start_[y];
  return std::lexicographical_compare(a, tokens_.data() + start_[x + 1], b, tokens_.data() + start_[y + 1]);
}

bool NaturalLessView(std::wstring_view a, std::wstring_view b) {
  return NaturalLessBase(SortBaseNameView(a), SortBaseNameView(b));
}

bool NaturalLess(const std::wstring& a, const std::wstring& b) { return NaturalLessView(a, b); }

}  // namespace filelist
