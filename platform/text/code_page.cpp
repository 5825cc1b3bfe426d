/*
 * Decodes bytes of a code page into wide text, with one routine behind both the loose and the
 * strict entry point. UTF-8 goes through the program's own decoder, the other supported pages
 * through iconv.
 */
#include "platform/text/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace plat {
namespace {

// Null for a page not listed, which makes Convert fail before iconv is opened.
const char* IconvName(int codePage) {
  switch (codePage) {
    case kCodePageAnsi:
    case 949: return "CP949";
    case 1252: return "CP1252";
    case 932: return "CP932";
    case 936: return "CP936";
    case 950: return "CP950";
    case 437: return "CP437";
    default: return nullptr;
  }
}

bool Convert(const std::uint8_t* bytes, std::size_t length, int codePage, bool strict, std::wstring& out) {
  out.clear();
  if (!bytes || length == 0) return false;
  if (codePage == kCodePageUtf8) {
    const std::string_view view(reinterpret_cast<const char*>(bytes), length);
    // Only strict decoding refuses here; the loose one keeps invalid bytes as the escapes of
    // Utf8ToWide.
    if (strict && !IsValidUtf8(view)) return false;
    out = Utf8ToWide(view);
    return true;
  }
  const char* name = IconvName(codePage);
  if (!name) return false;
  iconv_t cd = iconv_open("WCHAR_T", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<wchar_t> buf(length + 4);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t inLeft = length;
  bool ok = true;
  while (inLeft > 0) {
    char* outp = reinterpret_cast<char*>(buf.data());
    size_t outLeft = buf.size() * sizeof(wchar_t);
    const size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
    // Runs before the result is tested, since iconv may have written characters before it stopped.
    // For 41 FF 42 in page 949 the first call yields A and stops at FF, which becomes U+FFFD; the
    // next yields B.
    out.append(buf.data(), (buf.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
    if (r != static_cast<size_t>(-1)) break;
    // The buffer is full, but `in` has advanced, so the next pass goes on from there.
    if (errno == E2BIG) continue;
    if (strict) {
      ok = false;
      break;
    }
    out.push_back(L'\uFFFD');  // EILSEQ or a cut sequence: skip one byte
    ++in;
    --inLeft;
    // Puts the converter back in its initial state before the next byte.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace

std::wstring CodePageToWide(const std::uint8_t* bytes, std::size_t length, int codePage) {
  std::wstring out;
  if (!Convert(bytes, length, codePage, false, out)) out.clear();
  return out;
}

bool CodePageToWideStrict(const std::uint8_t* bytes, std::size_t length, int codePage, std::wstring& out) {
  return Convert(bytes, length, codePage, true, out);
}

}  // namespace plat
