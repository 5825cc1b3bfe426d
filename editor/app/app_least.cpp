// Off forms of the viewer session's replies and notifications, the reply queue, the theme,
// and the icon cache: no reply is sent and no notification is taken; no queue exists; the
// theme keeps its record as given;
// there are no icons or fonts to free.
#include "editor/app/editor_theme.h"
#include "editor/app/host_app.h"
#include "editor/app/session_link.h"

[[gnu::weak]] bool SessionLink::Reply(HWND, ReplyKind, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                      std::uint32_t, HWND, const std::wstring&) const {
  return false;
}

[[gnu::weak]] bool CEditorHostApp::OnCopyData(CEditorWindow*, HWND, const COPYDATASTRUCT*) { return false; }

[[gnu::weak]] ReplyQueue* ReplyQueue::Existing() { return nullptr; }
[[gnu::weak]] bool ReplyQueue::Drain(std::uint32_t, bool) { return true; }

[[gnu::weak]] void EditorTheme::Resolve() {}

namespace uikit {
[[gnu::weak]] const EditorTheme* ActiveTheme = nullptr;
[[gnu::weak]] void EnsureDarkModeApi() {}
[[gnu::weak]] void ClearFontCache() {}
[[gnu::weak]] void IconCache::Clear() {}
}  // namespace uikit
