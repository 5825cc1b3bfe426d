// Where a word joiner keeps two letters of a Korean word on one line.
#include "viewer/views/keep_all_layout.h"

namespace views {

namespace {

constexpr wchar_t kWordJoiner = 0x2060;

bool In(wchar_t c, unsigned lo, unsigned hi) {
  const unsigned u = static_cast<unsigned>(c);
  return u >= lo && u <= hi;
}

bool IsHangulSyllable(wchar_t c) { return In(c, 0xAC00, 0xD7A3); }
bool IsCompatibilityJamo(wchar_t c) { return In(c, 0x3131, 0x318E); }
bool IsHangulLike(wchar_t c) { return IsHangulSyllable(c) || IsCompatibilityJamo(c) || c == 0x00B7; }

// Break opportunities and format characters: a joiner beside them would change nothing or
// take a break away that the text asks for.
bool IsBreakOrFormat(wchar_t c) {
  return In(c, 0x0009, 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00AD || c == 0x1680 || In(c, 0x2000, 0x200B) ||
         c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

bool IsCombiningOrJoining(wchar_t c) {
  return In(c, 0x0300, 0x036F) || In(c, 0x1160, 0x11FF) || In(c, 0x1AB0, 0x1AFF) || In(c, 0x1DC0, 0x1DFF) ||
         In(c, 0x200C, 0x200D) || In(c, 0x20D0, 0x20FF) || In(c, 0x302A, 0x302F) || In(c, 0x3099, 0x309A) ||
         In(c, 0xD7B0, 0xD7FF) || In(c, 0xFE00, 0xFE0F) || In(c, 0xFE20, 0xFE2F);
}

bool IsLeadingJamo(wchar_t c) { return In(c, 0x1100, 0x115F) || In(c, 0xA960, 0xA97F); }

}  // namespace

// A character beyond U+FFFF is one wchar_t here but a surrogate pair in UTF-16, and the
// halves of a pair break freely: it counts as one of them.
bool IsFreeBreakChar(wchar_t c) {
  return static_cast<unsigned>(c) > 0xFFFF || In(c, 0x0E00, 0x0EFF) || In(c, 0x1000, 0x109F) || In(c, 0x1780, 0x17FF) || In(c, 0x2E80, 0x2FFF) ||
         In(c, 0x3040, 0x312F) || In(c, 0x31A0, 0x31FF) || In(c, 0x3400, 0x4DBF) || In(c, 0x4E00, 0x9FFF) ||
         In(c, 0xD800, 0xDFFF) || In(c, 0xF900, 0xFAFF) || In(c, 0xFF65, 0xFF9F);
}

bool NeedsWordJoiner(wchar_t prev, wchar_t next) {
  if (!IsHangulLike(prev) && !IsHangulLike(next)) return false;
  if (IsBreakOrFormat(prev) || IsBreakOrFormat(next)) return false;
  if (IsFreeBreakChar(prev) || IsFreeBreakChar(next)) return false;
  if (IsCombiningOrJoining(next)) return false;
  if (IsLeadingJamo(prev) || prev == 0x200C || prev == 0x200D) return false;
  return true;
}

int InsertWordJoiners(const wchar_t* text, size_t length, std::wstring& out) {
  if (!text || length < 2) return 0;
  bool hangul = false;
  for (size_t i = 0; i < length && !hangul; ++i) hangul = IsHangulSyllable(text[i]) || IsCompatibilityJamo(text[i]);
  if (!hangul) return 0;
  int count = 0;
  for (size_t i = 0; i + 1 < length; ++i)
    if (NeedsWordJoiner(text[i], text[i + 1])) ++count;
  if (count == 0) return 0;
  out.clear();
  out.reserve(length + static_cast<size_t>(count));
  for (size_t i = 0; i < length; ++i) {
    out.push_back(text[i]);
    if (i + 1 < length && NeedsWordJoiner(text[i], text[i + 1])) out.push_back(kWordJoiner);
  }
  return count;
}

}  // namespace views
