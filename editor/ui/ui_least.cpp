// Off forms of the new-image dialog and the emoji cache: the dialog is never shown (cancelled)
// and makes no image; there is no emoji cache to free and no emoji is drawn.
#include "editor/ui/emoji_cache.h"
#include "editor/ui/new_image.h"

namespace newimage {
[[gnu::weak]] bool ShowDialog(HINSTANCE, HWND, const NewImageDefaults&, NewImageParams*) { return false; }
[[gnu::weak]] std::shared_ptr<SBgraImage> CreateImage(const NewImageParams&, NewImageDefaults*) { return nullptr; }
}  // namespace newimage

[[gnu::weak]] bool EmojiCache::Draw(Gdiplus::Graphics&, const std::wstring&, int, int, int, std::uint8_t) { return false; }
[[gnu::weak]] void EmojiCache::Free() {}
