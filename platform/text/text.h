#pragma once
// One conversion pair between the wide text the program speaks (wchar_t, UTF-32
// here) and the bytes the OS takes (UTF-8), plus UTF-16 where a format or a size
// counts UTF-16 units.
//
// File names on Linux are bytes. A byte sequence that is not valid UTF-8 still
// round-trips: each byte of an invalid sequence becomes the lone surrogate
// U+DC80 + (byte - 0x80) in the wide text, and turns back into that byte. Any other lone
// surrogate (and anything past U+10FFFF) reaches the OS as U+FFFD, so every name made here
// is valid UTF-8 but for the bytes it was given (VrellZip::LoneSurrogates::EscapedBytes).
#include <string>
#include <string_view>

namespace plat {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view bytes);

std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

// Strict validation (no escapes accepted).
bool IsValidUtf8(std::string_view bytes);

// Path helpers: the same conversion, named for the place it is used.
inline std::string PathToOs(std::wstring_view path) { return WideToUtf8(path); }
inline std::wstring PathFromOs(std::string_view path) { return Utf8ToWide(path); }

}  // namespace plat
