#pragma once
// Which files the viewer lists and how it classes them, by file-name extension.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/file_kind.h"

namespace vrellcore {

struct ExtensionKind {
  const wchar_t* extension;
  FileKind kind;
};

inline constexpr std::size_t kBuiltinExtensionCount = 116;
inline constexpr std::size_t kImageExtensionCount = 92;
// Longest extension any list can hold.
inline constexpr std::size_t kMaxExtensionLength = 15;

extern const ExtensionKind BuiltinExtensionTable[kBuiltinExtensionCount];
extern const wchar_t* const ImageExtensionTable[kImageExtensionCount];

enum class ExtensionListId { Include, Exclude };

// The text after the last '.', lower-cased; empty when there is no '.', when it is the
// last character, or when a '\' or '/' follows it.
std::wstring LowerExtension(std::wstring_view path);

// Argument already lower case, without the dot.
FileKind ClassifyExtension(std::wstring_view lowerExt);
// Listed: not excluded and of an image kind (1..15).
bool IsImageExtension(std::wstring_view lowerExt);
bool IsRawExtension(std::wstring_view lowerExt);
bool ExtensionListContains(ExtensionListId list, std::wstring_view ext);

// The two user settings (CustomExtIncludes, CustomExtExcludes), replaced together.
void SetCustomExtensions(const std::wstring& includes, const std::wstring& excludes);
std::vector<std::wstring> ParseExtensionList(std::wstring_view text);

// Every image extension currently listed, sorted, distinct; and its dialog pattern.
std::vector<std::wstring> BuildImageExtensionList();
std::wstring BuildExtensionFilter(const std::vector<std::wstring>& exts);

}  // namespace vrellcore
