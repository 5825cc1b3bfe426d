/*
 * Rewrites text so that "\r\n" and a lone "\r" each become one "\n": "a\r\n\rb" gives "a\n\nb".
 */
#include "editor/app/annot_text.h"

namespace annot {

std::wstring NormalizeNewlines(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out.push_back(L'\n');
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace annot
