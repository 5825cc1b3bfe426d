// Off forms of the explorer frame's entries the start-up and the commands call: no frame can be
// created, so it handles no command, shows no state and runs no file operation.
#include "viewer/explorer/explorer_frame.h"

namespace explorerframe {
[[gnu::weak]] bool CreateFrame(AppContext&) { return false; }
[[gnu::weak]] bool Attach(AppContext&, int, bool, UiState) { return false; }
[[gnu::weak]] long HandleTestCommand(AppContext&, unsigned long, long) { return 0; }
[[gnu::weak]] void SetState(AppContext&, UiState, const char*) {}
[[gnu::weak]] UiState CurrentState(AppContext&) { return UiState::Image; }
// -1: no explorer setting, so a double click does what the viewer does.
[[gnu::weak]] int ReadImageDblClick() { return -1; }
[[gnu::weak]] void RefreshChrome(AppContext&) {}
[[gnu::weak]] void RelayoutFrame() {}
[[gnu::weak]] void ClearChromeLayout() {}
[[gnu::weak]] void SetColorTheme(int, AppContext*) {}
[[gnu::weak]] HWND ToolbarWindow(AppContext&) { return nullptr; }
[[gnu::weak]] int ShowToolbarDropdown(HWND, unsigned, AppContext*) { return 0; }
[[gnu::weak]] bool CurrentThemeColors(AppContext&, ThemeColors&) { return false; }
[[gnu::weak]] HFONT CreateUiFont(int) { return nullptr; }
[[gnu::weak]] int ChromeFontWindows(AppContext&, HWND (&)[5]) { return 0; }
[[gnu::weak]] HFONT ExchangeChromeFont(HFONT) { return nullptr; }
[[gnu::weak]] void UpdateSearchCue() {}
[[gnu::weak]] void PrepareMenuPopup(unsigned, const MenuState&, AppContext*) {}
}  // namespace explorerframe

namespace pex {
[[gnu::weak]] bool HandleMenuCommand(AppContext&, unsigned) { return false; }
[[gnu::weak]] bool CancelTreeLabelEdit(AppContext&, const char*) { return false; }
[[gnu::weak]] void RaiseShellOperationWindow() {}
[[gnu::weak]] HWND FindShellOperationWindow(DWORD) { return nullptr; }
[[gnu::weak]] bool FileOperationRunning() { return false; }
[[gnu::weak]] void SyncPreviewFromViewer(AppContext&) {}
[[gnu::weak]] void OnFileListChanged(AppContext&, int) {}
[[gnu::weak]] void ExpDetailsView::SetDpi(int) {}
[[gnu::weak]] HWND ExpGridView::Window(AppContext&) { return nullptr; }
[[gnu::weak]] bool ExpGridView::IsVisible(AppContext&) { return false; }
[[gnu::weak]] void ExpGridView::ClearThumbnailCache(AppContext&) {}
[[gnu::weak]] void ExpGridView::ComputeLayout(AppContext&, GridLayout&) {}
[[gnu::weak]] void ExpGridView::RequestVisibleThumbnails(AppContext&, const GridLayout&) {}
}  // namespace pex
