#pragma once
// The editor's theme record, its palette of light/dark colour pairs, and the process-wide
// pieces of the UI kit the host sets up and takes down.
#include <cstdint>

#include "platform/window/window.h"

struct EditorTheme {
  int mode = 2;  // 0 follow the system, 1 light, 2 dark
  bool dark = true;
  // dark from mode: 2 dark, 1 light, 0 the desktop's colour scheme (dark only when it says so).
  void Resolve();
};

namespace editortheme {
// The process-wide record the new-image dialog takes its theme from (light until changed).
EditorTheme& Current();
}  // namespace editortheme

namespace uikit {

// The host's theme record while the host exists.
extern const EditorTheme* ActiveTheme;

// The 27 palette entries, 0xRRGGBB light and dark.
constexpr int kPaletteSize = 27;
// Entry `index` (0..26) of the pair chosen by `dark`, as a COLORREF; black outside the table.
COLORREF PaletteColor(int index, bool dark);
inline COLORREF ThemeColor(const EditorTheme& theme, int index) { return PaletteColor(index, theme.dark); }

}  // namespace uikit
