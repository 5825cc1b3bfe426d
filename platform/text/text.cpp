/*
 * Converts between wide text, UTF-8 and UTF-16. One strict sequence decoder serves both
 * Utf8ToWide, which escapes each byte it refuses, and IsValidUtf8, which stops at the first.
 */
#include "platform/text/text.h"

#include <cstdint>

#include "archive/common/utf8.h"

namespace plat {
namespace {

constexpr char32_t kEscapeBase = VrellZip::kFirstByteEscape;  // U+DC80..U+DCFF carry undecodable bytes

// Decodes one well-formed UTF-8 sequence at s[i]; returns its length, 0 when ill-formed.
size_t DecodeOne(std::string_view s, size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t len;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest value that needs this length, so overlong forms are refused below: C0
    // 80 gives 0, less than 0x80.
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // Encoded surrogates are refused too, so ED B2 80 does not become U+DC80 and pass for an escaped
  // byte 80.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return len;
}

}  // namespace

std::string WideToUtf8(std::wstring_view text) {
  // Plain ASCII, most paths and keys, is its own UTF-8.
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint32_t>(text[i]);
    // The partly filled copy is dropped and the whole text encoded anew.
    if (c >= 0x80) return VrellZip::EncodeUtf8(text, VrellZip::LoneSurrogates::EscapedBytes);
    out[i] = static_cast<char>(c);
  }
  return out;
}

std::wstring Utf8ToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c;
    const size_t n = DecodeOne(bytes, i, c);
    if (n == 0) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      // ASCII never fails to decode, so b >= 0x80 here.
      out.push_back(static_cast<wchar_t>(kEscapeBase + (b - 0x80)));
      // Advances one byte only, so the next one gets its own try: E2 41 gives U+DCE2 and then A.
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(c));
      i += n;
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c;
    const size_t n = DecodeOne(bytes, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<char32_t>(wc);
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // Needs a high unit directly followed by a low one; D83D DE00 gives U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      out.push_back(static_cast<wchar_t>(c));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(u));  // lone surrogates pass through unchanged
    }
  }
  return out;
}

}  // namespace plat
