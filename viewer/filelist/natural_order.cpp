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

bool NaturalLessView(std::wstring_view a, std::wstring_view b) {
  return NaturalLessBase(SortBaseNameView(a), SortBaseNameView(b));
}

bool NaturalLess(const std::wstring& a, const std::wstring& b) { return NaturalLessView(a, b); }

}  // namespace filelist
