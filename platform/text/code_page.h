#pragma once
// Byte text in a legacy code page to wide text. The system's "ANSI" code page is taken to
// be the Korean one (949), as on the systems the archives and pictures this program reads
// come from.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

inline constexpr int kCodePageAnsi = 0;  // CP_ACP: answers 949 here
inline constexpr int kCodePageUtf8 = 65001;

// Loose decode: each byte that does not map (or a cut sequence) becomes U+FFFD, so input
// that is not empty never gives empty text. Empty for no input or an unknown code page.
std::wstring CodePageToWide(const std::uint8_t* bytes, std::size_t length, int codePage);

// Strict decode: false (and `out` empty) when any sequence is invalid in the code page.
bool CodePageToWideStrict(const std::uint8_t* bytes, std::size_t length, int codePage, std::wstring& out);

// The same two in the system's ANSI code page.
inline std::wstring AnsiToWide(const std::uint8_t* bytes, std::size_t length) {
  return CodePageToWide(bytes, length, kCodePageAnsi);
}

}  // namespace plat
