/*
 * Reads an edit's text in one pass into a saturating 64-bit value and narrows it to int only after
 * the clamp.
 */
#include "viewer/output/print_number.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>

namespace output::printmgr {

int ParseDialogInt(const std::wstring& text, int previous, int min, int max) {
  const std::size_t end = std::min<std::size_t>(text.size(), 63);
  std::size_t i = 0;
  while (i < end && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < end && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  std::int64_t value = 0;
  bool digits = false;
  constexpr std::int64_t kCap = std::int64_t{1} << 40;  // far past any int, far below overflow
  for (; i < end && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    digits = true;
    value = std::min(kCap, value * 10 + (text[i] - L'0'));
  }
  // A lone "-" sets no digits and yields the previous value, while "0" counts as a number.
  std::int64_t result = digits ? (negative ? -value : value) : previous;
  // min must not exceed max, or std::clamp is undefined.
  result = std::clamp<std::int64_t>(result, min, max);
  return static_cast<int>(result);
}

}  // namespace output::printmgr
