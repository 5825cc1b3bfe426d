/*
 * Converts line breaks between the stored form and that of an edit control, and makes a GDI font
 * from an annotation's style.
 */
#include "editor/document/annot_text.h"

#include <algorithm>

#include "editor/document/editor_document.h"

namespace annot {

std::wstring NormalizeNewlines(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out.push_back(L'\n');
      // The LF of a pair is skipped, so a, CR LF, b, CR, c becomes three lines and not four.
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::wstring ToEditNewlines(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), L'\n')));
  for (wchar_t c : text) {
    // Expects normalized text: a CR already before an LF would be doubled.
    if (c == L'\n') out.push_back(L'\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace annot

HFONT SAnnotation::CreateFont(int pixelHeight) const {
  LOGFONTW lf{};
  // A negative height asks for the character height, without internal leading. The caller owns the
  // returned font and must delete it.
  lf.lfHeight = -pixelHeight;
  lf.lfWeight = bold ? 700 : FW_NORMAL;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfStrikeOut = strikeout ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::wstring face = fontName.empty() ? std::wstring(L"Segoe UI") : fontName;
  // The face name is cut to 31 characters to leave room for the terminator.
  const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
  std::copy_n(face.begin(), n, lf.lfFaceName);
  lf.lfFaceName[n] = L'\0';
  return CreateFontIndirectW(&lf);
}
