#include "editor/app/wide_format.h"

#include <cwchar>
#include <vector>

namespace editorfmt {

std::wstring PlatformFormat(const wchar_t* format) {
  std::wstring out;
  if (!format) return out;
  for (const wchar_t* p = format; *p; ++p) {
    out.push_back(*p);
    if (*p != L'%') continue;
    // Flags, width, precision and length modifiers up to the conversion.
    bool lengthGiven = false;
    const wchar_t* q = p + 1;
    while (*q && std::wcschr(L"-+ #0123456789.*'", *q)) out.push_back(*q++);
    while (*q && std::wcschr(L"hlLqjzt", *q)) {
      lengthGiven = true;
      out.push_back(*q++);
    }
    if (!*q) break;
    if ((*q == L's' || *q == L'c') && !lengthGiven) out.push_back(L'l');
    out.push_back(*q);
    p = q;
  }
  return out;
}

std::size_t FormatCut(wchar_t* out, std::size_t capacity, const wchar_t* format, va_list args) {
  if (!out || capacity == 0) return 0;
  out[0] = 0;
  if (!format) return 0;
  const std::wstring fmt = PlatformFormat(format);
  va_list first;
  va_copy(first, args);
  const int n = std::vswprintf(out, capacity, fmt.c_str(), first);
  va_end(first);
  if (n >= 0) return static_cast<std::size_t>(n);
  // Too long for the buffer (the C library then reports a failure and leaves the buffer
  // undefined), or a conversion it refuses: try larger buffers and cut the whole text.
  out[0] = 0;
  for (std::size_t size = capacity * 4; size <= (std::size_t{1} << 22); size *= 4) {
    std::vector<wchar_t> big(size);
    va_list again;
    va_copy(again, args);
    const int m = std::vswprintf(big.data(), size, fmt.c_str(), again);
    va_end(again);
    if (m >= 0) {
      const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(m), capacity - 1);
      std::wmemcpy(out, big.data(), keep);
      out[keep] = 0;
      return keep;
    }
  }
  return 0;
}

std::wstring Format(std::size_t maxChars, const wchar_t* format, ...) {
  std::vector<wchar_t> buf(maxChars + 1);
  va_list args;
  va_start(args, format);
  const std::size_t n = FormatCut(buf.data(), buf.size(), format, args);
  va_end(args);
  return std::wstring(buf.data(), n);
}

}  // namespace editorfmt
