// The simple case map comes from the toolkit's Unicode tables.
#include "platform/text/case_map.h"

#include <QChar>

namespace plat {

wchar_t SimpleLower(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
  const char32_t u = static_cast<char32_t>(c);
  if (u > 0x10FFFF) return c;
  return static_cast<wchar_t>(QChar::toLower(u));
}

std::wstring SimpleLower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = SimpleLower(c);
  return out;
}

}  // namespace plat
