// Off forms of the explorer chrome's and pane's entries the viewer calls: the frame has no
// chrome to refresh or draw with.
#include "viewer/explorer/explorer_frame.h"

namespace explorerframe {
[[gnu::weak]] void ClearChromeLayout() {}
[[gnu::weak]] HWND ToolbarWindow(AppContext&) { return nullptr; }
[[gnu::weak]] int ShowToolbarDropdown(HWND, unsigned, AppContext*) { return 0; }
[[gnu::weak]] int ChromeFontWindows(AppContext&, HWND (&)[5]) { return 0; }
[[gnu::weak]] HFONT ExchangeChromeFont(HFONT) { return nullptr; }
[[gnu::weak]] void PrepareMenuPopup(unsigned, const MenuState&, AppContext*) {}
}  // namespace explorerframe
