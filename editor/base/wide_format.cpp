#include "editor/base/wide_format.h"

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

namespace {

// One conversion's flags ("-" and "0"), width and length modifiers.
struct Spec {
  bool left = false, zero = false;
  unsigned width = 0;
  int longs = 0;
  bool size = false, shortInt = false;
};

// Reads the flags, width and length modifiers from `p`, leaving it on the conversion. False for
// a width past 64.
bool ParseSpec(const wchar_t*& p, Spec& s) {
  for (; *p == L'-' || *p == L'0'; ++p) (*p == L'-' ? s.left : s.zero) = true;
  for (; *p >= L'0' && *p <= L'9'; ++p) s.width = s.width * 10 + static_cast<unsigned>(*p - L'0');
  if (s.width > 64) return false;
  for (;; ++p) {
    if (*p == L'l') ++s.longs;
    else if (*p == L'z' || *p == L'j' || *p == L't') s.size = true;
    else if (*p == L'h') s.shortInt = true;
    else break;
  }
  return true;
}

// The decimal digits of `v` (with its sign) into `digits`; their count.
std::size_t SignedDigits(long long v, bool shortInt, wchar_t* digits) {
  if (shortInt) v = static_cast<short>(v);
  unsigned long long m = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  wchar_t tmp[24];
  int k = 0;
  do {
    tmp[k++] = static_cast<wchar_t>(L'0' + m % 10);
    m /= 10;
  } while (m);
  std::size_t len = 0;
  if (v < 0) digits[len++] = L'-';
  while (k) digits[len++] = tmp[--k];
  return len;
}

// The digits of `m` for the conversion u (decimal), x or X (hexadecimal) into `digits`; their
// count.
std::size_t UnsignedDigits(unsigned long long m, bool shortInt, wchar_t conversion, wchar_t* digits) {
  if (shortInt) m = static_cast<unsigned short>(m);
  const unsigned base = conversion == L'u' ? 10 : 16;
  const wchar_t* set = conversion == L'X' ? L"0123456789ABCDEF" : L"0123456789abcdef";
  wchar_t tmp[24];
  int k = 0;
  do {
    tmp[k++] = set[m % base];
    m /= base;
  } while (m);
  std::size_t len = 0;
  while (k) digits[len++] = tmp[--k];
  return len;
}

// The output cut at the last place before the terminating zero.
struct CutWriter {
  wchar_t* out;
  std::size_t last;
  std::size_t n = 0;
  void Put(wchar_t c) {
    if (n < last) out[n++] = c;
  }
};

// The converted text padded to the width: spaces before it, zeros after its sign, or spaces
// after it when left-aligned.
void PutPadded(CutWriter& w, const wchar_t* text, std::size_t len, const Spec& spec) {
  const std::size_t pad = spec.width > len ? spec.width - len : 0;
  if (spec.left) {
    for (std::size_t i = 0; i < len; ++i) w.Put(text[i]);
    for (std::size_t i = 0; i < pad; ++i) w.Put(L' ');
    return;
  }
  std::size_t from = 0;
  if (spec.zero && len && text[0] == L'-') {
    w.Put(L'-');
    from = 1;
  }
  for (std::size_t i = 0; i < pad; ++i) w.Put(spec.zero ? L'0' : L' ');
  for (std::size_t i = from; i < len; ++i) w.Put(text[i]);
}

// The conversions the editor's lines use (d i u x X s c and %%, with the flags "-" and "0", a
// width and the length modifiers h l ll z j t), written without the C library's wide printf,
// which costs more than the write of the line. False for anything else (the caller then
// formats with the C library); the text is cut at capacity - 1. The arguments are taken here
// alone: a va_list handed on to a helper would leave this one indeterminate.
bool FastFormat(wchar_t* out, std::size_t capacity, const wchar_t* format, va_list args, std::size_t& written) {
  CutWriter w{out, capacity - 1};
  for (const wchar_t* p = format; *p; ++p) {
    if (*p != L'%') {
      w.Put(*p);
      continue;
    }
    ++p;
    if (*p == L'%') {
      w.Put(L'%');
      continue;
    }
    Spec spec;
    if (!ParseSpec(p, spec)) return false;
    const bool wide = spec.longs == 1 || spec.size;
    wchar_t digits[72];
    const wchar_t* text = digits;
    std::size_t len = 0;
    switch (*p) {
      case L'd':
      case L'i': {
        const long long v = spec.longs >= 2 ? va_arg(args, long long) : wide ? va_arg(args, long) : va_arg(args, int);
        len = SignedDigits(v, spec.shortInt, digits);
        break;
      }
      case L'u':
      case L'x':
      case L'X': {
        const unsigned long long m = spec.longs >= 2 ? va_arg(args, unsigned long long)
                                     : wide          ? va_arg(args, unsigned long)
                                                     : va_arg(args, unsigned);
        len = UnsignedDigits(m, spec.shortInt, *p, digits);
        break;
      }
      case L's':
        if (spec.shortInt) return false;  // narrow text
        text = va_arg(args, const wchar_t*);
        if (!text) text = L"(null)";
        len = std::wcslen(text);
        spec.zero = false;
        break;
      case L'c':
        if (spec.shortInt) return false;
        digits[0] = static_cast<wchar_t>(va_arg(args, wint_t));
        len = 1;
        spec.zero = false;
        break;
      default: return false;
    }
    PutPadded(w, text, len, spec);
  }
  out[w.n] = 0;
  written = w.n;
  return true;
}

}  // namespace

std::size_t FormatCut(wchar_t* out, std::size_t capacity, const wchar_t* format, va_list args) {
  if (!out || capacity == 0) return 0;
  out[0] = 0;
  if (!format) return 0;
  {
    va_list fast;
    va_copy(fast, args);
    std::size_t written = 0;
    const bool done = FastFormat(out, capacity, format, fast, written);
    va_end(fast);
    if (done) return written;
  }
  // The same few formats come again and again: the last one's conversion is kept per thread.
  thread_local std::wstring lastFormat;
  thread_local std::wstring lastConverted;
  if (lastFormat.empty() || std::wcscmp(lastFormat.c_str(), format) != 0) {
    lastConverted = PlatformFormat(format);
    lastFormat = format;
  }
  const std::wstring& fmt = lastConverted;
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
