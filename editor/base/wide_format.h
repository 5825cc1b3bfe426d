#pragma once
// printf-style wide formatting with the texts' own rules: "%s" and "%c" take wide text (the
// platform the texts were written for reads them so; the C library here would take narrow
// text), and a result longer than the buffer is cut, never dropped.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace editorfmt {

// The format with every "%s" and "%c" that has no length modifier given as "%ls" and "%lc".
std::wstring PlatformFormat(const wchar_t* format);

// Formats into out (capacity chars, terminator included; at least 1). Returns the number of
// characters written, the text cut at capacity - 1 when longer. A format the C library
// refuses leaves an empty text.
std::size_t FormatCut(wchar_t* out, std::size_t capacity, const wchar_t* format, va_list args);

// The same into a string of at most maxChars characters.
std::wstring Format(std::size_t maxChars, const wchar_t* format, ...);

}  // namespace editorfmt
