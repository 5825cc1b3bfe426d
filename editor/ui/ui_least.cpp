// Off forms of the editor window, the new-image dialog and the emoji cache: no window can be
// made, so no document opens and every open fails; the dialog is never shown (cancelled) and
// makes no image; there is no emoji cache to free and no emoji is drawn.
#include "editor/ui/editor_window.h"
#include "editor/ui/emoji_cache.h"
#include "editor/ui/new_image.h"

[[gnu::weak]] CEditorWindow::CEditorWindow() {}
[[gnu::weak]] CEditorWindow::~CEditorWindow() {}
[[gnu::weak]] bool CEditorWindow::Create(HINSTANCE, const EditorTheme*, uikit::IconCache*, editorsettings::EditorPrefs*,
                                         CEditorHostApp*) {
  return false;
}
[[gnu::weak]] bool CEditorWindow::OpenSharedImage(std::shared_ptr<SBgraImage>, const std::wstring&) { return false; }
[[gnu::weak]] bool CEditorWindow::OpenImage(EditorSession&, const std::wstring&) { return false; }
[[gnu::weak]] bool CEditorWindow::OpenFile(const std::wstring&) { return false; }
[[gnu::weak]] void CEditorWindow::ShowPlaced() {}
[[gnu::weak]] void CEditorWindow::Activate() {}
[[gnu::weak]] void CEditorWindow::CloseByOwner() {}
[[gnu::weak]] bool CEditorWindow::IsModified() const { return false; }
[[gnu::weak]] SIZE CEditorWindow::ImageSize() const { return SIZE{0, 0}; }

namespace newimage {
[[gnu::weak]] bool ShowDialog(HINSTANCE, HWND, const NewImageDefaults&, NewImageParams*) { return false; }
[[gnu::weak]] std::shared_ptr<SBgraImage> CreateImage(const NewImageParams&, NewImageDefaults*) { return nullptr; }
}  // namespace newimage

[[gnu::weak]] bool EmojiCache::Draw(Gdiplus::Graphics&, const std::wstring&, int, int, int, std::uint8_t) { return false; }
[[gnu::weak]] void EmojiCache::Free() {}
