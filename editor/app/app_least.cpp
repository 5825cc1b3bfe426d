// Off forms of the viewer session (its notifications are not taken), the reply queue, the
// clipboard writer, the theme, and the icon cache: no section is read
// (a session is refused as invalid) and no reply is sent; no queue exists; nothing is copied and no image is held; the theme keeps its record as given;
// there are no icons or fonts to free.
#include "editor/app/clipboard_writer.h"
#include "editor/app/editor_theme.h"
#include "editor/app/host_app.h"
#include "editor/app/session_link.h"

[[gnu::weak]] int SessionLink::Attach(EditorSession&) const { return 4; }
[[gnu::weak]] int SessionLink::Reject(int code, const wchar_t*, ...) const { return code; }
[[gnu::weak]] bool SessionLink::Reply(HWND, ReplyKind, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                      std::uint32_t, HWND, const std::wstring&) const {
  return false;
}

[[gnu::weak]] bool CEditorHostApp::OnCopyData(CEditorWindow*, HWND, const COPYDATASTRUCT*) { return false; }

[[gnu::weak]] ReplyQueue* ReplyQueue::Existing() { return nullptr; }
[[gnu::weak]] bool ReplyQueue::Drain(std::uint32_t, bool) { return true; }

namespace ClipboardWriter {
[[gnu::weak]] bool CopyImage(const std::shared_ptr<SBgraImage>&, HWND, std::wstring* errorText) {
  if (errorText) errorText->clear();
  return false;
}
[[gnu::weak]] UINT PngFormat() { return 0; }
[[gnu::weak]] bool HasHeldImage() { return false; }
[[gnu::weak]] void RenderHeldPng() {}
[[gnu::weak]] void DropHeldImage() {}
[[gnu::weak]] void PublishWorkerPng(HWND, std::uint32_t, HGLOBAL png) {
  if (png) GlobalFree(png);
}
}  // namespace ClipboardWriter

[[gnu::weak]] void EditorTheme::Resolve() {}

namespace uikit {
[[gnu::weak]] const EditorTheme* ActiveTheme = nullptr;
[[gnu::weak]] void EnsureDarkModeApi() {}
[[gnu::weak]] void ClearFontCache() {}
[[gnu::weak]] void IconCache::Clear() {}
}  // namespace uikit
