// Off forms of the explorer frame's window operations: no frame exists and nothing is laid out.
#include "viewer/explorer/explorer_host.h"

namespace explorerframe {
[[gnu::weak]] bool FrameExists(AppContext&) { return false; }
[[gnu::weak]] bool Detach(AppContext&, int) { return false; }
[[gnu::weak]] void Layout(AppContext&) {}
[[gnu::weak]] void SetChromeHidden(bool) {}
[[gnu::weak]] int CurrentThemeMode() { return 0; }
[[gnu::weak]] void ApplyTheme(AppContext&, int) {}
}  // namespace explorerframe

namespace pex {
[[gnu::weak]] bool ActivateSelection(AppContext&, const char*) { return false; }
[[gnu::weak]] bool ImageTreeShown(AppContext&) { return false; }
[[gnu::weak]] std::wstring ImageTreeLocation(AppContext&) { return {}; }
[[gnu::weak]] void ShowImageTree(AppContext&, bool) {}
[[gnu::weak]] void UpdatePaneVisibility() {}
[[gnu::weak]] void ApplyOptions(AppContext&) {}
}  // namespace pex
