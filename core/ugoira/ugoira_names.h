#pragma once
// Text rules of ugoira entry names: wide strings hold one UTF-16 unit or one supplementary
// code point per element (wchar_t is 32 bits), and every comparison and case change works
// on UTF-16 units, so a supplementary character counts as its two surrogates.
#include <string>
#include <string_view>

namespace vrellcore {

// Each element below U+10000 lower-cased by its simple Unicode case mapping, whatever the
// process locale; supplementary characters (surrogate pairs in UTF-16, a unit of which has
// no case) unchanged.
std::wstring LowerUtf16Units(std::wstring_view s);
// The part after the last '\' (the whole text when there is none).
std::wstring_view LeafOfPath(std::wstring_view path);
// Ordinal order of the UTF-16 encodings, unit by unit; a prefix sorts first.
bool Utf16OrdinalLess(std::wstring_view a, std::wstring_view b);
// Strict UTF-8 (no overlong forms, surrogates or values above U+10FFFF); false on any
// malformed sequence.
bool DecodeUtf8(std::string_view in, std::wstring& out);

}  // namespace vrellcore
