#pragma once
// The UTF-8 form of wide text (UTF-32), written once for the archive library and the platform
// layer's conversion pair. Header only: the archive library includes nothing but its own
// folders, and the platform layer takes this without linking the library.
#include <string>
#include <string_view>

namespace VrellZip {

// What becomes of a character that is no Unicode scalar value: a surrogate, or a value past
// U+10FFFF. UTF-32 text holds no surrogate pairs, so every surrogate is a lone one here.
enum class LoneSurrogates {
  // Each becomes U+FFFD: text given out as UTF-8 (names handed to callers, UTF-8 names
  // stored in an archive) is always valid UTF-8.
  Replace,
  // U+DC80..U+DCFF become the byte they carry (0x80..0xFF): the escape that a file name's
  // bytes of invalid UTF-8 travel as, so that every name on disk round-trips. Any other
  // becomes U+FFFD: its three-byte form would be no valid UTF-8, and reading it back would
  // not give the surrogate again, only three escapes.
  EscapedBytes,
};

// The first and last lone surrogates that carry a byte of invalid UTF-8.
inline constexpr char32_t kFirstByteEscape = 0xDC80;
inline constexpr char32_t kLastByteEscape = 0xDCFF;

// Appends the UTF-8 form of c under rule.
inline void AppendUtf8(std::string& out, char32_t c, LoneSurrogates rule) {
  if (rule == LoneSurrogates::EscapedBytes && c >= kFirstByteEscape && c <= kLastByteEscape) {
    out.push_back(static_cast<char>(0x80 + (c - kFirstByteEscape)));
    return;
  }
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The UTF-8 form of text under rule.
inline std::string EncodeUtf8(std::wstring_view text, LoneSurrogates rule) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) AppendUtf8(out, static_cast<char32_t>(static_cast<unsigned int>(w)), rule);
  return out;
}

}  // namespace VrellZip
