// Off forms of the chrome's entries that the frame calls: the chrome handles no message, draws
// no icon, keeps no cache and shows no toast.
#include "viewer/explorer/chrome/chrome_entries.h"

namespace explorerframe {
[[gnu::weak]] bool HandleChromeMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }
[[gnu::weak]] void BuildChromeIcons() {}
[[gnu::weak]] void RefreshMenuTexts() {}
[[gnu::weak]] bool SetStatusToastText(const wchar_t*) { return false; }
[[gnu::weak]] void InvalidateChromeCaches() {}
}  // namespace explorerframe
