/*
 * Builds and keeps the font objects that dialogs receive as handles. CachedFont returns the entry
 * with the same description or adds one, asking fontconfig through ResolveFontFamily which
 * installed family serves the face. FontFromHandle turns a handle back into its entry, the handle
 * being the entry's address.
 */
#include "viewer/foundation/relocalize_font.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <forward_list>

#include "platform/text/text.h"
#include "viewer/foundation/lang.h"

namespace foundation {
namespace {

// A list node never moves, so adding a font leaves the addresses already handed out intact; a
// vector would break them when it grows.
std::forward_list<UiFont>& Cache() {
  static auto* cache = new std::forward_list<UiFont>();  // never freed: handles stay valid
  return *cache;
}

std::string FontconfigLanguage(const std::wstring& id) {
  std::string lang = plat::WideToUtf8(id);
  for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lang;
}

}  // namespace

std::wstring ResolveFontFamily(const wchar_t* face, const std::wstring& langId) {
  if (!face || !*face || !FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  const std::string family = plat::WideToUtf8(face);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  const std::string lang = FontconfigLanguage(langId);
  if (!lang.empty()) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
  // Fontconfig expects both substitutions on the pattern before FcFontMatch, or the configured
  // aliases and defaults play no part in the choice.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::wstring out;
  FcChar8* name = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
    // The name belongs to the match, so it is copied before the match is destroyed.
    out = plat::Utf8ToWide(reinterpret_cast<const char*>(name));
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return out;
}

const UiFont* CachedFont(const LogFont& description) {
  for (const UiFont& f : Cache()) {
    if (std::memcmp(&f.description, &description, sizeof(LogFont)) == 0) return &f;
  }
  UiFont font{};
  std::memcpy(&font.description, &description, sizeof(LogFont));
  font.family = ResolveFontFamily(description.lfFaceName, CurrentId());
  Cache().push_front(std::move(font));
  return &Cache().front();
}

const UiFont* FontFromHandle(HANDLE handle) {
  for (const UiFont& f : Cache()) {
    // Compares addresses without reading through the handle, so a foreign value simply gives null.
    if (reinterpret_cast<HANDLE>(const_cast<UiFont*>(&f)) == handle) return &f;
  }
  return nullptr;
}

size_t FontCacheSize() {
  size_t n = 0;
  for (auto it = Cache().begin(); it != Cache().end(); ++it) ++n;
  return n;
}

LogFont DefaultDialogFont() {
  LogFont f;
  // Clears the bytes behind the face name too, as CachedFont compares them.
  std::memset(&f, 0, sizeof(f));
  // 9 points at 96 dpi are 9 * 96 / 72 = 12 pixels; negative means character height, not cell
  // height.
  f.lfHeight = -12;
  f.lfWeight = 400;
  f.lfCharSet = kDefaultCharset;
  const wchar_t face[] = L"MS Shell Dlg 2";
  std::memcpy(f.lfFaceName, face, sizeof(face));
  return f;
}

}  // namespace foundation
