// Off forms of the new-image dialog: the dialog is never shown (cancelled) and makes no image.
#include "editor/ui/new_image.h"

namespace newimage {
[[gnu::weak]] bool ShowDialog(HINSTANCE, HWND, const NewImageDefaults&, NewImageParams*) { return false; }
[[gnu::weak]] std::shared_ptr<SBgraImage> CreateImage(const NewImageParams&, NewImageDefaults*) { return nullptr; }
}  // namespace newimage
