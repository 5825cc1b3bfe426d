/*
 * Chooses the chrome's colours from two fixed tables or from the system colours. ResolveTheme
 * gathers what the desktop reports and passes it to BuildPalette, which decides between dark, high
 * contrast and light and fills the palette entry by entry. The three tables share PaletteIndex as
 * their index, so a change to that enum has to be made in all of them.
 */
#include "viewer/explorer/frame_theme.h"

#include "platform/sys/color_scheme.h"
#include "platform/sys/desktop_theme.h"

namespace explorer {
namespace {

// The place in the list is the PaletteIndex: entry 13, RGB(27, 27, 31), is kText. A table one
// entry short still compiles and leaves its last colour black.
constexpr COLORREF kLight[kPaletteSize] = {
    RGB(245, 245, 250), RGB(240, 240, 244), RGB(255, 255, 255), RGB(247, 247, 250), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(220, 221, 228), RGB(229, 243, 255), RGB(204, 228, 247), RGB(255, 240, 180),
    RGB(227, 203, 114), RGB(204, 232, 255), RGB(153, 209, 255), RGB(27, 27, 31),   RGB(85, 85, 92),
    RGB(160, 160, 160), RGB(58, 58, 64),    RGB(180, 180, 187), RGB(185, 218, 245), RGB(185, 218, 245),
    RGB(220, 221, 228)};

constexpr COLORREF kDark[kPaletteSize] = {
    RGB(38, 38, 38),    RGB(27, 27, 27),    RGB(32, 32, 32),    RGB(27, 27, 27),    RGB(47, 47, 47),
    RGB(58, 58, 58),    RGB(51, 51, 51),    RGB(56, 56, 56),    RGB(68, 68, 68),    RGB(31, 58, 82),
    RGB(47, 106, 154),  RGB(31, 58, 82),    RGB(47, 106, 154),  RGB(232, 232, 232), RGB(166, 166, 166),
    RGB(119, 119, 119), RGB(224, 224, 224), RGB(102, 102, 102), RGB(68, 68, 68),    RGB(74, 74, 74),
    RGB(58, 58, 58)};

constexpr int kSystem[kPaletteSize] = {
    COLOR_BTNFACE,   COLOR_BTNFACE,       COLOR_WINDOW,        COLOR_WINDOW,        COLOR_WINDOW,
    COLOR_WINDOW,    COLOR_BTNSHADOW,     COLOR_HIGHLIGHT,     COLOR_HIGHLIGHT,     COLOR_HIGHLIGHT,
    COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_BTNTEXT,       COLOR_BTNTEXT,
    COLOR_GRAYTEXT,  COLOR_BTNTEXT,       COLOR_GRAYTEXT,      COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHTTEXT,
    COLOR_BTNSHADOW};

bool WantsLight(int colorTheme, bool systemLight) {
  if (colorTheme == 1) return false;
  if (colorTheme == 2) return systemLight;
  return true;
}

}  // namespace

DWORD GetOsBuild() { return plat::KernelVersionNumber(); }
bool DarkCapableOs() { return true; }
// The portal reports 1 for a dark preference; no preference counts as light.
bool SystemUsesLightTheme() { return plat::PortalColorScheme(300) != 1; }
bool IsHighContrast() { return plat::IsHighContrastThemeName(plat::DesktopThemeName()); }

ChromePalette BuildPalette(int colorTheme, bool darkCapableOs, bool highContrast, bool systemLight) {
  ChromePalette p;
  p.highContrast = highContrast;
  // High contrast wins over a wish for dark: ColorTheme 1 with it on leaves dark false and takes
  // the kSystem colours.
  p.dark = !WantsLight(colorTheme, systemLight) && darkCapableOs && !highContrast;
  for (int i = 0; i < kPaletteSize; ++i)
    p.colors[i] = p.dark ? kDark[i] : highContrast ? GetSysColor(kSystem[i]) : kLight[i];
  return p;
}

ChromePalette ResolveTheme(int colorTheme, bool darkCapableOs) {
  // The portal call can block, so it is made only for ColorTheme 2; WantsLight ignores the value
  // otherwise.
  const bool systemLight = colorTheme == 2 ? SystemUsesLightTheme() : true;
  return BuildPalette(colorTheme, darkCapableOs, IsHighContrast(), systemLight);
}

}  // namespace explorer
