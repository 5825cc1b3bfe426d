// Off forms of the pane's image-state tree and options: the frame has no tree beside the image.
#include "viewer/explorer/explorer_host.h"

namespace pex {
[[gnu::weak]] bool ImageTreeShown(AppContext&) { return false; }
[[gnu::weak]] std::wstring ImageTreeLocation(AppContext&) { return {}; }
[[gnu::weak]] void ShowImageTree(AppContext&, bool) {}
[[gnu::weak]] void ApplyOptions(AppContext&) {}
}  // namespace pex
