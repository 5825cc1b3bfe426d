#pragma once
// The editor's theme record and the process-wide pieces of the UI kit the host sets up and
// takes down.
#include "platform/window/window.h"

struct EditorTheme {
  int mode = 2;  // 0 follow the system, 1 light, 2 dark
  bool dark = true;
  // dark from mode.
  void Resolve();
};

namespace uikit {

// The host's theme record while the host exists.
extern const EditorTheme* ActiveTheme;
// Prepares the dark control theme once per process.
void EnsureDarkModeApi();
// Frees the cached UI fonts.
void ClearFontCache();

// The toolbar's and the title bar's icons, rendered once per size and theme.
class IconCache {
 public:
  // Frees every rendered icon.
  void Clear();
};

}  // namespace uikit
