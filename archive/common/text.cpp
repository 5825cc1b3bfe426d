/*
 * Converts archive text between UTF-8, Windows code pages and wide strings, normalises it to NFC,
 * and maps file-system paths to wide text and back. One strict sequence decoder serves the UTF-8
 * test, the loose decoder and the path reader, which differ in what they do with invalid bytes:
 * reject them, replace them, or carry them as escapes. Code pages and normalisation go through
 * ICU, which works on UTF-16, so wide text is converted at that border. The one state kept between
 * calls is a per-thread cache of ICU converters.
 */
#include "archive/common/text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/unorm2.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace VrellZip {

int SystemAnsiCodePage() { return kSystemAnsiCodePage; }

namespace {

// Length of the valid UTF-8 sequence at p (1..4), or 0 when the bytes there do
// not start a valid sequence; *subpart receives the length of the maximal
// invalid subpart (at least 1) in that case.
size_t Utf8SequenceAt(const unsigned char* p, size_t left, char32_t* cp, size_t* subpart) {
  // left must be at least 1, since p[0] is read unchecked, and *cp is written just on success.
  // Example: E2 82 41 accepts 82, fails on 41 and returns 0 with *subpart = 2, so the caller skips
  // E2 82 and reads 41 again as the letter A.
  unsigned char b0 = p[0];
  *subpart = 1;
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t need;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    // The narrowed bounds hold for the first continuation byte alone: E0 and F0 raise the floor to
    // rule out overlong forms, ED lowers the ceiling to keep out U+D800..U+DFFF, and F4 lowers it
    // to stop at U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i <= need; ++i) {
    if (i >= left) return 0;
    unsigned char b = p[i];
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
    *subpart = i + 1;
  }
  *cp = c;
  return need + 1;
}

}  // namespace

std::string ToUtf8(const std::wstring& text) { return EncodeUtf8(text, LoneSurrogates::Replace); }

bool IsStrictUtf8(const char* data, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < size) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    size_t sub;
    size_t n = Utf8SequenceAt(p + i, size - i, &c, &sub);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::wstring DecodeUtf8Loose(const char* data, size_t size) {
  // Never more characters than bytes: write in place, then cut to length.
  std::wstring out(size, L'\0');
  wchar_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < size) {
    if (p[i] < 0x80) {
      *o++ = static_cast<wchar_t>(p[i++]);
      continue;
    }
    char32_t c;
    size_t sub;
    size_t n = Utf8SequenceAt(p + i, size - i, &c, &sub);
    if (n == 0) {
      *o++ = static_cast<wchar_t>(0xFFFD);
      i += sub;
    } else {
      *o++ = static_cast<wchar_t>(c);
      i += n;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::wstring FromUtf8(const std::string& bytes) {
  if (bytes.empty()) return {};
  return DecodeUtf8Loose(bytes.data(), bytes.size());
}

std::wstring FromUtf8Nfc(const std::string& bytes) {
  if (bytes.empty()) return {};
  return NormalizeNfc(FromUtf8(bytes));
}

namespace {

// ICU calls this when bytes cannot be decoded. Clearing *err marks the error as handled, so
// conversion goes on after the replacement; left set, it would stop there.
void U_CALLCONV SubstituteReplacementChar(const void*, UConverterToUnicodeArgs* args, const char*,
                                          int32_t, UConverterCallbackReason reason,
                                          UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  *err = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Converters are not thread-safe and costly to open: one cache per thread.
UConverter* ConverterFor(int codePage) {
  // The cache owns the converters: callers must not close the returned pointer, which stays good
  // until the thread ends.
  thread_local std::unordered_map<int, ConverterPtr> cache;
  auto it = cache.find(codePage);
  if (it != cache.end()) return it->second.get();
  UConverter* conv = nullptr;
  const std::string n = std::to_string(codePage);
  // The first name ICU knows wins: 949 tries windows-949, then ibm-949, then cp949.
  for (const std::string& name : {"windows-" + n, "ibm-" + n, "cp" + n}) {
    UErrorCode err = U_ZERO_ERROR;
    conv = ucnv_open(name.c_str(), &err);
    if (U_SUCCESS(err) && conv) break;
    if (conv) ucnv_close(conv);
    conv = nullptr;
  }
  cache.emplace(codePage, ConverterPtr(conv));  // a null entry remembers the miss
  return conv;
}

// Joins surrogate pairs into one wide character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// U+1F600. A surrogate without its partner is copied as it stands.
void AppendUtf16(std::wstring& out, const UChar* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
}

// The reverse of AppendUtf16: U+1F600 less 0x10000 is 0xF600, which splits into 0x3D and 0x200 and
// gives D83D DE00. Lone surrogates pass through; values past U+10FFFF become U+FFFD.
std::vector<UChar> ToUtf16(const std::wstring& text) {
  std::vector<UChar> out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    auto c = static_cast<uint32_t>(w);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<UChar>(0xD800 + (c >> 10)));
      out.push_back(static_cast<UChar>(0xDC00 + (c & 0x3FF)));
    } else if (c > 0x10FFFF) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(static_cast<UChar>(c));
    }
  }
  return out;
}

}  // namespace

bool DecodeCodePage(const char* data, size_t size, int codePage, bool strict, std::wstring& out) {
  out.clear();
  // Empty input counts as a failure here, while EncodeCodePage accepts empty text.
  if (size == 0) return false;
  if (codePage == 65001) {
    if (strict && !IsStrictUtf8(data, size)) return false;
    out = DecodeUtf8Loose(data, size);
    return true;
  }
  UConverter* conv = ConverterFor(codePage);
  if (!conv || size > 0x7FFFFFFF) return false;
  ucnv_reset(conv);
  UErrorCode err = U_ZERO_ERROR;
  // Strict and loose calls share the cached converter, so the callback is set each time; otherwise
  // the previous call's choice would still hold. The stop callback leaves the error set, which
  // fails the conversion below.
  if (strict) {
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  } else {
    ucnv_setToUCallBack(conv, SubstituteReplacementChar, nullptr, nullptr, nullptr, &err);
  }
  if (U_FAILURE(err)) return false;
  std::vector<UChar> buf(size * 2 + 2);
  int32_t n = ucnv_toUChars(conv, buf.data(), static_cast<int32_t>(buf.size()), data,
                            static_cast<int32_t>(size), &err);
  // On overflow ICU returns the full length needed, so one retry with n units plus a terminator is
  // enough. err must be cleared first, as ICU functions do nothing when entered with a failure
  // code.
  if (err == U_BUFFER_OVERFLOW_ERROR && n > 0) {
    buf.resize(static_cast<size_t>(n) + 1);
    err = U_ZERO_ERROR;
    ucnv_reset(conv);
    n = ucnv_toUChars(conv, buf.data(), static_cast<int32_t>(buf.size()), data,
                      static_cast<int32_t>(size), &err);
  }
  if (U_FAILURE(err) || n < 0) {
    out.clear();
    return false;
  }
  AppendUtf16(out, buf.data(), static_cast<size_t>(n));
  return true;
}

bool EncodeCodePage(const std::wstring& text, int codePage, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  if (codePage == 65001) {
    out = ToUtf8(text);
    return true;
  }
  UConverter* conv = ConverterFor(codePage);
  if (!conv) return false;
  const std::vector<UChar> src = ToUtf16(text);
  if (src.size() > 0x1FFFFFFF) return false;
  ucnv_reset(conv);
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return false;
  std::vector<char> buf(src.size() * 4 + 4);
  const int32_t n = ucnv_fromUChars(conv, buf.data(), static_cast<int32_t>(buf.size()), src.data(),
                                    static_cast<int32_t>(src.size()), &err);
  if (U_FAILURE(err) || n < 0) return false;
  out.assign(buf.data(), static_cast<size_t>(n));
  return true;
}

std::wstring NormalizeNfc(const std::wstring& text) {
  if (text.empty()) return text;
  // Characters that are NFC whatever surrounds them and never combine with what
  // follows unless a combining character (outside this set) comes next: text made
  // of them alone is already normalised.
  bool simple = true;
  // The excluded kana marks U+3099 and U+309A compose with the character before them: U+304B
  // U+3099 becomes U+304C. Likewise e followed by U+0301 leaves this loop at U+0301, and ICU
  // composes it to U+00E9.
  for (wchar_t w : text) {
    const auto c = static_cast<uint32_t>(w);
    if (c < 0x300 || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0x3040 && c <= 0x30FF && c != 0x3099 && c != 0x309A))
      continue;
    simple = false;
    break;
  }
  if (simple) return text;
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err) || !nfc) return text;
  std::vector<UChar> src = ToUtf16(text);
  if (src.size() > 0x3FFFFFFF) return text;
  if (unorm2_quickCheck(nfc, src.data(), static_cast<int32_t>(src.size()), &err) == UNORM_YES &&
      U_SUCCESS(err)) {
    return text;
  }
  err = U_ZERO_ERROR;
  // A measuring call without a buffer returns the needed length and sets an overflow error, so
  // need is tested instead of err, and err is cleared before the real call.
  int32_t need = unorm2_normalize(nfc, src.data(), static_cast<int32_t>(src.size()), nullptr, 0, &err);
  if (need < 1) return text;
  std::vector<UChar> dst(static_cast<size_t>(need) + 1);
  err = U_ZERO_ERROR;
  int32_t got = unorm2_normalize(nfc, src.data(), static_cast<int32_t>(src.size()), dst.data(),
                                 static_cast<int32_t>(dst.size()), &err);
  if (U_FAILURE(err) || got <= 0) return text;
  std::wstring out;
  out.reserve(static_cast<size_t>(got));
  AppendUtf16(out, dst.data(), static_cast<size_t>(got));
  return out;
}

std::string PathToOs(std::wstring_view path) { return EncodeUtf8(path, LoneSurrogates::EscapedBytes); }

// Each byte of an invalid part becomes 0xDC00 plus its value: FF gives U+DCFF, which PathToOs
// turns back into FF. The bytes ED B3 BF, the three-byte form of U+DCFF, are invalid here too and
// become three escapes, so that name does not clash with the single byte FF.
std::wstring PathFromOs(std::string_view path) {
  std::wstring out;
  out.reserve(path.size());
  const auto* p = reinterpret_cast<const unsigned char*>(path.data());
  size_t i = 0;
  while (i < path.size()) {
    char32_t c;
    size_t sub;
    size_t n = Utf8SequenceAt(p + i, path.size() - i, &c, &sub);
    if (n == 0) {
      for (size_t k = 0; k < sub; ++k) out.push_back(static_cast<wchar_t>(0xDC00 + p[i + k]));
      i += sub;
    } else {
      out.push_back(static_cast<wchar_t>(c));
      i += n;
    }
  }
  return out;
}

}  // namespace VrellZip
