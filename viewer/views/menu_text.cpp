// Names as menu texts: a menu reads '&' as the mark of its mnemonic, so a name keeps its
// ampersands by doubling them.
#include "viewer/views/menu_text.h"

#include <string>

namespace views {

std::wstring EscapeAmpersands(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 4);
  for (wchar_t c : text) {
    out.push_back(c);
    if (c == L'&') out.push_back(L'&');
  }
  return out;
}

}  // namespace views
