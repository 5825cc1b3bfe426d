// Off forms of the chrome's theme and visibility and of the pane's image-state tree: the frame
// has no chrome to hide or theme, and no tree beside the image.
#include "viewer/explorer/explorer_host.h"

namespace explorerframe {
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
