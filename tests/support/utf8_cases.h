#pragma once
// Wide text and its UTF-8 forms under the two rules for lone surrogates: as text given out
// (every one becomes U+FFFD) and as a file name (U+DC80..U+DCFF give back the byte they carry,
// any other becomes U+FFFD). Both the archive library's and the platform layer's conversions
// are held to it.
#include <string>

namespace testutf8 {

struct Utf8Case {
  const char* what;
  std::wstring wide;
  std::string asText;
  std::string asPath;
};

inline const Utf8Case kUtf8Cases[] = {
    {"empty", L"", "", ""},
    {"ASCII", L"Pellavo 1.zip", "Pellavo 1.zip", "Pellavo 1.zip"},
    {"two-byte", L"caf\u00E9", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"BMP", L"\uD55C\uAE00", "\xED\x95\x9C\xEA\xB8\x80", "\xED\x95\x9C\xEA\xB8\x80"},
    {"last BMP", L"\uFFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
    {"astral", L"a\U0001F600b", "a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80" "b"},
    {"last scalar", L"\U0010FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"past the last scalar", std::wstring(1, wchar_t(0x110000)), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    {"lone high", std::wstring(L"a") + wchar_t(0xD800) + L"b", "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},
    {"lone low below the escapes", std::wstring(L"a") + wchar_t(0xDC7F) + L"b", "a\xEF\xBF\xBD" "b",
     "a\xEF\xBF\xBD" "b"},
    {"lone low above the escapes", std::wstring(L"a") + wchar_t(0xDD00) + L"b", "a\xEF\xBF\xBD" "b",
     "a\xEF\xBF\xBD" "b"},
    {"escape of 0x80", std::wstring(L"a") + wchar_t(0xDC80) + L"b", "a\xEF\xBF\xBD" "b", "a\x80" "b"},
    {"escape of 0xFF", std::wstring(L"a") + wchar_t(0xDCFF) + L"b", "a\xEF\xBF\xBD" "b", "a\xFF" "b"},
    // UTF-32 text holds no surrogate pairs: a pair in either order is two lone surrogates.
    {"pair", std::wstring(1, wchar_t(0xD83D)) + wchar_t(0xDE00), "\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"reversed pair", std::wstring(1, wchar_t(0xDE00)) + wchar_t(0xD83D), "\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"high at the end", std::wstring(L"a") + wchar_t(0xDBFF), "a\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
    {"escape at the end", std::wstring(L"a") + wchar_t(0xDCC3), "a\xEF\xBF\xBD", "a\xC3"},
    {"negative", std::wstring(1, wchar_t(-1)), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
};

}  // namespace testutf8
