// The UI fonts: nine styles of pixel height and weight at 96 dpi, cached per style and DPI for
// the face the language asks for.
#include <cwchar>
#include <map>

#include "editor/base/editor_lang.h"
#include "editor/ui/kit/ui_kit.h"

namespace {

struct Style {
  int height;
  int weight;
};
constexpr Style kStyles[9] = {{13, 400}, {11, 400}, {11, 600}, {13, 600}, {11, 500},
                              {13, 600}, {15, 600}, {12, 400}, {9, 600}};

std::map<unsigned, HFONT>& Fonts() {
  static std::map<unsigned, HFONT> fonts;
  return fonts;
}
std::wstring& CachedFace() {
  static std::wstring face;
  return face;
}

// The faces the language files name are the other platform's; fontconfig knows their
// counterparts here.
std::wstring InstalledFace(const std::wstring& face) {
  if (face == L"맑은 고딕" || face == L"Malgun Gothic") return L"Noto Sans CJK KR";
  if (face == L"Segoe UI") return L"sans-serif";
  return face;
}

}  // namespace

namespace uikit {

HFONT CreateUiFont(unsigned style, unsigned dpi) {
  if (style > 8) style = 0;
  if (dpi < 48 || dpi > 960) dpi = 96;
  const wchar_t* named = editorlang::Lang(L"App.FontName");
  std::wstring face = (!named || !*named || std::wcscmp(named, L"App.FontName") == 0) ? L"맑은 고딕" : named;
  if (face.empty()) face = L"Segoe UI";
  if (face != CachedFace()) {
    ClearFontCache();
    CachedFace() = face;
  }
  const unsigned key = style * 65536 + dpi;
  auto& fonts = Fonts();
  if (const auto it = fonts.find(key); it != fonts.end()) return it->second;
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(kStyles[style].height, static_cast<int>(dpi), 96);
  lf.lfWeight = kStyles[style].weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::wstring installed = InstalledFace(face);
  std::wcsncpy(lf.lfFaceName, installed.c_str(), LF_FACESIZE - 1);
  // The layer makes a font of any face (fontconfig substitutes a missing one), so there is
  // no stock fallback to take; a null font draws in the context's default font.
  HFONT font = CreateFontIndirectW(&lf);
  fonts[key] = font;
  return font;
}

void ClearFontCache() {
  for (auto& [key, font] : Fonts()) {
    if (font) DeleteObject(font);
  }
  Fonts().clear();
}

}  // namespace uikit
