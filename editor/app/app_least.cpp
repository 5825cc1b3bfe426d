// Off forms of the viewer session's notifications, the theme, and the icon cache: no
// notification is taken; the theme keeps its record as given;
// there are no icons or fonts to free.
#include "editor/app/editor_theme.h"
#include "editor/app/host_app.h"
#include "editor/app/session_link.h"

[[gnu::weak]] bool CEditorHostApp::OnCopyData(CEditorWindow*, HWND, const COPYDATASTRUCT*) { return false; }

[[gnu::weak]] void EditorTheme::Resolve() {}

namespace uikit {
[[gnu::weak]] const EditorTheme* ActiveTheme = nullptr;
[[gnu::weak]] void EnsureDarkModeApi() {}
[[gnu::weak]] void ClearFontCache() {}
[[gnu::weak]] void IconCache::Clear() {}
}  // namespace uikit
