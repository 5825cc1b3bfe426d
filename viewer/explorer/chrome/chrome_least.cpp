// Off forms of the chrome's entries that the frame calls: the chrome handles no message, draws
// no icon.
#include "viewer/explorer/chrome/chrome_entries.h"

namespace explorerframe {
[[gnu::weak]] bool HandleChromeMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }
[[gnu::weak]] void BuildChromeIcons() {}
}  // namespace explorerframe
