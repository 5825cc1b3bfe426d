/*
 * Names from the archive and from its JSON list are brought to a comparable form and ordered here.
 * DecodeUtf8 makes wide text, LowerUtf16Units and LeafOfPath shape lookup keys, and
 * Utf16OrdinalLess sorts.
 */
#include "core/ugoira/ugoira_names.h"

#include <unicode/uchar.h>

namespace vrellcore {

namespace {

// The UTF-16 unit at position k of the element's encoding (k 0 or 1) and the unit count.
unsigned Units(char32_t c, char16_t (&u)[2]) {
  if (c < 0x10000) {
    u[0] = static_cast<char16_t>(c);
    return 1;
  }
  // U+1F600 leaves 0xF600, which splits into D83D and DE00.
  const char32_t v = c - 0x10000;
  u[0] = static_cast<char16_t>(0xD800 + (v >> 10));
  u[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  return 2;
}

}  // namespace

std::wstring LowerUtf16Units(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out)
    if (static_cast<char32_t>(c) < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
      const UChar32 lower = u_tolower(static_cast<UChar32>(c));
      // A mapping that leaves the 16-bit range is ignored, keeping the character as it was.
      if (lower < 0x10000) c = static_cast<wchar_t>(lower);
    }
  return out;
}

std::wstring_view LeafOfPath(std::wstring_view path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// i and j walk elements, ka and kb the units within one. Comparing units matters above U+FFFF:
// U+1F600 starts with D83D and so sorts before U+FF21, although its code point is larger.
bool Utf16OrdinalLess(std::wstring_view a, std::wstring_view b) {
  size_t i = 0, j = 0;
  char16_t ua[2], ub[2];
  unsigned na = 0, nb = 0, ka = 0, kb = 0;
  for (;;) {
    if (ka == na) {
      if (i == a.size()) break;
      na = Units(static_cast<char32_t>(a[i++]), ua);
      ka = 0;
    }
    if (kb == nb) {
      if (j == b.size()) return false;  // b ran out first: b is a prefix of a (or equal)
      nb = Units(static_cast<char32_t>(b[j++]), ub);
      kb = 0;
    }
    if (ua[ka] != ub[kb]) return ua[ka] < ub[kb];
    ++ka;
    ++kb;
  }
  // a ran out: less unless b ran out at the same point
  return kb < nb || j < b.size();
}

// On false, out may hold the characters decoded before the bad sequence.
bool DecodeUtf8(std::string_view in, std::wstring& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b0 = p[i];
    char32_t c = 0;
    size_t len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      c = b0;
      len = 1;
    } else if ((b0 & 0xE0) == 0xC0) {
      c = b0 & 0x1F;
      len = 2;
      min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      c = b0 & 0x0F;
      len = 3;
      min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      c = b0 & 0x07;
      len = 4;
      min = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails before its missing bytes are read.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // min catches overlong forms: C0 AF decodes to 0x2F, below 0x80, and is refused.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(static_cast<wchar_t>(c));
    i += len;
  }
  return true;
}

}  // namespace vrellcore
