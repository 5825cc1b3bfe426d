/*
 * Decides from a file's bytes and paths how and where a crop is saved, by plain functions without
 * shared state. CropSave takes the kind first, because its extension then shapes the dialog and
 * the final name.
 */
#include "viewer/region/crop_save_rules.h"

#include <cstring>
#include <cwctype>

namespace region::search {

CropSaveKind CropSaveKindOf(const std::uint8_t* b, std::size_t size) {
  static const std::uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // The defaults already describe PNG, so the signature branch below is empty and the other
  // fallbacks set only the notice.
  CropSaveKind k;
  if (!b || size < 12) {
    k.notice = true;
  } else if (b[0] == 0xFF && b[1] == 0xD8) {
    k.jpeg = true, k.format = 0, k.ext = "jpg";
  } else if (std::memcmp(b, kPng, 8) == 0) {
  } else if (b[0] == 'B' && b[1] == 'M') {
    k.format = 5, k.ext = "bmp";
  } else {
    k.notice = true;
  }
  return k;
}

std::wstring CropSaveFolder(const std::wstring& sourcePath) {
  std::wstring path = sourcePath;
  const std::size_t sep = path.find(L"::");
  if (sep != std::wstring::npos) path.resize(sep);
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  // Keeps the root: "/a.png" gives "/", while "/p/a.zip::b/c.png" gives "/p".
  path.resize(slash == 0 ? 1 : slash);
  return path;
}

std::wstring WithKindExtension(const std::wstring& chosen, const char* ext) {
  const std::size_t slash = chosen.find_last_of(L"\\/");
  const std::size_t dot = chosen.rfind(L'.');
  std::wstring typed;
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
    for (std::size_t i = dot + 1; i < chosen.size(); ++i) typed += static_cast<wchar_t>(std::towlower(chosen[i]));
  std::wstring want;
  for (const char* p = ext; *p; ++p) want += static_cast<wchar_t>(*p);
  // "Photo.JPEG" stays as typed.
  const bool names = typed == want || (want == L"jpg" && (typed == L"jpeg" || typed == L"jpe" || typed == L"jfif"));
  return names ? chosen : chosen + L"." + want;
}

}  // namespace region::search
