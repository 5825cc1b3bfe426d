// Off forms of the explorer chrome's and pane's entries the viewer calls: the frame has no
// chrome to refresh or draw with, and the pane runs no file operation.
#include "viewer/explorer/explorer_frame.h"

namespace explorerframe {
[[gnu::weak]] void ClearChromeLayout() {}
[[gnu::weak]] HWND ToolbarWindow(AppContext&) { return nullptr; }
[[gnu::weak]] int ShowToolbarDropdown(HWND, unsigned, AppContext*) { return 0; }
[[gnu::weak]] int ChromeFontWindows(AppContext&, HWND (&)[5]) { return 0; }
[[gnu::weak]] HFONT ExchangeChromeFont(HFONT) { return nullptr; }
[[gnu::weak]] void PrepareMenuPopup(unsigned, const MenuState&, AppContext*) {}
}  // namespace explorerframe

namespace pex {
[[gnu::weak]] bool HandleMenuCommand(AppContext&, unsigned) { return false; }
[[gnu::weak]] void RaiseShellOperationWindow() {}
[[gnu::weak]] HWND FindShellOperationWindow(DWORD) { return nullptr; }
[[gnu::weak]] bool FileOperationRunning() { return false; }
}  // namespace pex
