// The about box and the bookmark editor, off until the options dialogs are built.
#include "viewer/commands/dispatcher_callees.h"

namespace aboutbox {
[[gnu::weak]] void Show(HWND) {}
}  // namespace aboutbox

namespace bookmarkeditor {
[[gnu::weak]] void Show(HWND) {}
}  // namespace bookmarkeditor
