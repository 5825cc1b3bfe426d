#pragma once
// Legacy byte text of archive names: the process's "ANSI" code page is taken to be the
// Korean one (949), as on the systems these archives come from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text/code_page.h"

namespace vrellarc::detail {

inline constexpr int kCodePageAnsi = plat::kCodePageAnsi;  // CP_ACP: answers 949 here
inline constexpr int kCodePageUtf8 = plat::kCodePageUtf8;

// Bytes in a code page to wide text (plat::CodePageToWide). Invalid sequences become U+FFFD (like a conversion
// without flags); empty for no input or an unknown code page.
std::wstring ToWide(const std::uint8_t* bytes, std::size_t length, int codePage);

// Strict decode: false when any sequence is invalid in the code page.
bool ToWideStrict(const std::uint8_t* bytes, std::size_t length, int codePage, std::wstring& out);

}  // namespace vrellarc::detail
