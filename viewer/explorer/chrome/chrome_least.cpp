// Off forms of the chrome's entries that the frame calls: no chrome is made, so its bands take
// no room, it handles no message and paints nothing.
#include "viewer/explorer/chrome/chrome_entries.h"

namespace explorerframe {
[[gnu::weak]] bool CreateChrome(HWND, AppContext&) { return false; }
[[gnu::weak]] void DestroyChrome() {}
[[gnu::weak]] bool ChromeExists() { return false; }
[[gnu::weak]] ChromeBands ChromeBandHeights() { return {}; }
[[gnu::weak]] bool MenuBarAttached() { return false; }
[[gnu::weak]] void SetChromeState(UiState) {}
[[gnu::weak]] bool HandleChromeMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }
[[gnu::weak]] void LayoutChromeBands(const RECT&) {}
[[gnu::weak]] void PaintChrome(HDC, const RECT&) {}
[[gnu::weak]] void OnChromeDpiChanged(int) {}
[[gnu::weak]] void BuildChromeIcons() {}
[[gnu::weak]] void RefreshMenuTexts() {}
[[gnu::weak]] bool SetStatusToastText(const wchar_t*) { return false; }
[[gnu::weak]] void InvalidateChromeCaches() {}
}  // namespace explorerframe
