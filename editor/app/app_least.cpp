// Off forms of the theme and the icon cache: the theme keeps its record as given; there are
// no icons or fonts to free.
#include "editor/app/editor_theme.h"

[[gnu::weak]] void EditorTheme::Resolve() {}

namespace uikit {
[[gnu::weak]] const EditorTheme* ActiveTheme = nullptr;
[[gnu::weak]] void EnsureDarkModeApi() {}
[[gnu::weak]] void ClearFontCache() {}
[[gnu::weak]] void IconCache::Clear() {}
}  // namespace uikit
