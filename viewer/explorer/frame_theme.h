#pragma once
// The explorer frame's look: light, dark or the system's high-contrast colours, as one
// 21-colour chrome palette.
#include "platform/win/types.h"
#include "platform/window/gdi.h"

namespace explorer {

// Palette entries, named as the chrome's state dump names them.
enum PaletteIndex {
  kChrome = 0,        // bands, dark caption
  kStatusBg = 1,      // status bar
  kContent = 2,       // client background
  kPaneBack = 3,      // handed to the pane
  kField = 4,         // address and search boxes
  kPaneEdit = 5,      // edit background handed to the pane
  kLine = 6,          // border lines
  kHover = 7,
  kPressed = 8,
  kChecked = 9,       // checked button fill
  kCheckedBorder = 10,
  kPaneSelection = 11,
  kPaneSelectionBorder = 12,
  kText = 13,
  kDim = 14,          // secondary text
  kDisabled = 15,     // disabled text
  kIcon = 16,         // icon tint
  kIconDisabled = 17,
  kHoverBorder = 18,
  kPressedBorder = 19,
  kSep = 20,          // split and separator lines
  kPaletteSize = 21
};

struct ChromePalette {
  COLORREF colors[kPaletteSize];
  bool dark = false;
  bool highContrast = false;
};

// The OS build number: the kernel's version as a number (60112 for 6.1.12), which passes
// every build test the Windows builds set; 0 when it cannot be read. Every Linux desktop can
// show the dark look.
DWORD GetOsBuild();
bool DarkCapableOs();
// The desktop prefers light colours: the settings portal's colour scheme is not dark (light
// when the portal does not answer within 300 ms).
bool SystemUsesLightTheme();
// High contrast is on: the desktop's theme (GTK_THEME, else the XSETTINGS Net/ThemeName) is a
// HighContrast theme.
bool IsHighContrast();

// The palette for a ColorTheme (1 dark, 2 follow the desktop, anything else light). Dark is
// used only when wanted on a dark-capable OS without high contrast; high contrast without dark
// takes the system colours.
ChromePalette BuildPalette(int colorTheme, bool darkCapableOs, bool highContrast, bool systemLight);
// The same with the desktop asked (its light preference only for ColorTheme 2).
ChromePalette ResolveTheme(int colorTheme, bool darkCapableOs);

}  // namespace explorer
