/*
 * Forwards the lenient and the strict decoder, with their arguments unchanged, to the platform
 * layer's code page conversion.
 */
#include "core/archive/legacy_text.h"

#include "platform/text/code_page.h"

namespace vrellarc::detail {

std::wstring ToWide(const std::uint8_t* bytes, std::size_t length, int codePage) {
  return plat::CodePageToWide(bytes, length, codePage);
}

bool ToWideStrict(const std::uint8_t* bytes, std::size_t length, int codePage, std::wstring& out) {
  return plat::CodePageToWideStrict(bytes, length, codePage, out);
}

}  // namespace vrellarc::detail
