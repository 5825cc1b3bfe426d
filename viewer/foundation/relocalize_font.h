#pragma once
// The UI fonts handed to dialogs: one object per distinct font description, created once
// and kept for the process, with the installed family fontconfig chose for the face.
//
// The description has the layout and meaning of a LOGFONTW, so the window layer's own
// font objects can take it over unchanged.
#include <cstdint>
#include <string>

#include "platform/win/types.h"

namespace foundation {

constexpr int kFaceChars = 32;  // face name with its NUL
constexpr std::uint8_t kDefaultCharset = 1;

struct LogFont {
  std::int32_t lfHeight;
  std::int32_t lfWidth;
  std::int32_t lfEscapement;
  std::int32_t lfOrientation;
  std::int32_t lfWeight;
  std::uint8_t lfItalic;
  std::uint8_t lfUnderline;
  std::uint8_t lfStrikeOut;
  std::uint8_t lfCharSet;
  std::uint8_t lfOutPrecision;
  std::uint8_t lfClipPrecision;
  std::uint8_t lfQuality;
  std::uint8_t lfPitchAndFamily;
  wchar_t lfFaceName[kFaceChars];
};

struct UiFont {
  LogFont description;
  // The installed family that serves the face for the current language ("Noto Sans CJK KR"
  // for the Korean "맑은 고딕").
  std::wstring family;
};

// The font of this exact description (byte comparison); created on first use. UI thread.
const UiFont* CachedFont(const LogFont& description);
// Our font behind a handle, or null when the handle is not one of ours.
const UiFont* FontFromHandle(HANDLE handle);
size_t FontCacheSize();

// The description a dialog starts from when it reports no font of its own: the
// 9-point dialog font at 96 dpi.
LogFont DefaultDialogFont();

// The family fontconfig picks for `face` with the language `langId` ("ko", "zh-TW" ...);
// empty when nothing matches.
std::wstring ResolveFontFamily(const wchar_t* face, const std::wstring& langId);

}  // namespace foundation
