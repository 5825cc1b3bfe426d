// Off forms of the new-image and resize dialogs and the emoji cache: the dialogs end at once
// (cancelled) and make no image; there is no emoji cache to free and no emoji is drawn.
#include "editor/ui/emoji_cache.h"
#include "editor/ui/new_image.h"
#include "editor/ui/resize_dialog.h"

namespace newimage {
[[gnu::weak]] bool ShowDialog(HINSTANCE, HWND, const NewImageDefaults&, NewImageParams*) { return false; }
[[gnu::weak]] std::shared_ptr<SBgraImage> CreateImage(const NewImageParams&, NewImageDefaults*) { return nullptr; }
}  // namespace newimage

[[gnu::weak]] bool EmojiCache::Draw(Gdiplus::Graphics&, const std::wstring&, int, int, int, std::uint8_t) { return false; }
[[gnu::weak]] void EmojiCache::Free() {}

namespace resizedlg {
[[gnu::weak]] INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) EndDialog(dialog, IDCANCEL);
  return FALSE;
}
}  // namespace resizedlg
