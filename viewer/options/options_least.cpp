// Off forms of the about box and the update check: no dialog opens and no check runs.
#include <string>

#include "viewer/commands/dispatcher_callees.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/update_checker.h"

namespace aboutbox {
[[gnu::weak]] void Show(HWND) {}
}  // namespace aboutbox

[[gnu::weak]] void UpdateChecker::StartCheck(bool, const std::wstring&) {}
