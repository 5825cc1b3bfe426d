// The frame's UI font for a DPI and the colours of its current theme, for the viewer's windows
// that draw in the frame's look.
#include <cwchar>

#include "platform/sys/metrics.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame_theme.h"
#include "viewer/foundation/lang.h"

using app::AppContext;

namespace explorer {

HFONT CreateUiFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi)) &&
      !SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    return nullptr;
  LOGFONTW font = metrics.lfMessageFont;
  const wchar_t* face = foundation::UiFontName();
  if (face && *face) {
    std::wcsncpy(font.lfFaceName, face, 31);
    font.lfFaceName[31] = L'\0';
    font.lfCharSet = DEFAULT_CHARSET;
  }
  return CreateFontIndirectW(&font);
}

namespace {

// The ColorTheme setting: 0 light, 1 dark, 2 the desktop's; values above 2 read as 2.
int ColorThemeSetting() {
  DWORD value = 0;
  if (!ReadExplorerDword(L"ColorTheme", value)) return 0;
  return value > 2 ? 2 : static_cast<int>(value);
}

}  // namespace

bool CurrentThemeColors(AppContext& ctx, ThemeColors& out) {
  if (!FrameExists(ctx)) return false;
  const ChromePalette p = ResolveTheme(ColorThemeSetting(), DarkCapableOs());
  out.background = p.colors[kContent];
  out.band = p.colors[kChrome];
  out.text = p.colors[kText];
  out.iconTint = p.colors[kIcon];
  out.buttonFace = p.colors[kHover];
  out.buttonBorder = p.colors[kHoverBorder];
  out.accent = p.colors[kPaneSelection];
  out.lines = p.colors[kLine];
  out.dark = p.dark;
  return true;
}

}  // namespace explorer
