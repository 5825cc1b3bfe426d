#pragma once
// The file kind of a lower-case extension, as far as decoding needs it. The built-in
// table of the file list's classification, without the user's include list (which only
// ever adds the platform-imaging kind, a kind no decode route depends on).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/file_kind.h"

namespace vrellcore {

FileKind DecodeExtensionKind(std::wstring_view lowerExt);
// Every extension of the built-in table, in the table's order.
std::vector<std::wstring_view> DecodeExtensions();
// The text after the last '.' that no '/' or '\' follows, lower-cased (ASCII).
std::wstring LowerExtensionOf(std::wstring_view path);

}  // namespace vrellcore
