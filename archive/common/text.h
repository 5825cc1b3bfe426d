#pragma once
// Text conversions of the archive library: UTF-8, Windows code pages through ICU,
// NFC, and the byte form of file-system paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/common/utf8.h"

namespace VrellZip {

// The Windows code page that stands for "the system ANSI code page". Legacy
// archive names (first ZIP name candidate, ALZ and EGG names) are read as if the
// system were Korean, whatever the process locale is.
constexpr int kSystemAnsiCodePage = 949;
int SystemAnsiCodePage();

// UTF-8 of a wide text; characters that are not Unicode scalar values become
// U+FFFD (LoneSurrogates::Replace). Empty input gives an empty string.
std::string ToUtf8(const std::wstring& text);
// Wide text of UTF-8 bytes; invalid sequences become U+FFFD.
std::wstring FromUtf8(const std::string& bytes);

// UTF-8 to wide text followed by NFC.
std::wstring FromUtf8Nfc(const std::string& bytes);

// Strict UTF-8 test: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsStrictUtf8(const char* data, size_t size);
// Decodes UTF-8, each maximal invalid subpart becoming one U+FFFD.
std::wstring DecodeUtf8Loose(const char* data, size_t size);

// Decodes bytes in a Windows code page. Strict decoding fails (returns false,
// empty out) on any byte sequence the code page does not map; loose decoding
// puts U+FFFD in its place. An unknown code page fails both ways.
bool DecodeCodePage(const char* data, size_t size, int codePage, bool strict, std::wstring& out);

// Encodes wide text in a Windows code page; characters the code page cannot hold
// become its substitution byte ('?'), as the system's conversion does. False (out
// empty) for an unknown code page or text it cannot take at all.
bool EncodeCodePage(const std::wstring& text, int codePage, std::string& out);

// Unicode normalization form C; the input unchanged when normalisation fails.
std::wstring NormalizeNfc(const std::wstring& text);

// File names on Linux are bytes. Wide paths carry bytes of invalid UTF-8 as the
// lone surrogates U+DC80..U+DCFF (the convention of every caller in this system),
// and turn back into those bytes here (LoneSurrogates::EscapedBytes).
std::string PathToOs(std::wstring_view path);
std::wstring PathFromOs(std::string_view path);

}  // namespace VrellZip
