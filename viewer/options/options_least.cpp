// Off form of the about box: no dialog opens.
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/options/options_pages.h"

namespace aboutbox {
[[gnu::weak]] void Show(HWND) {}
}  // namespace aboutbox
