// Off forms of the main window's mode guide and its menu test pick: no guide is open and no
// test pick armed.
#include <cstdint>

#include "platform/window/window.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"

namespace appwindow {

[[gnu::weak]] void ShowModeGuide(AppContext&) {}
[[gnu::weak]] bool ModeGuideOpen(AppContext&) { return false; }

}  // namespace appwindow


namespace uimode {
[[gnu::weak]] bool TestPickFromMenu(HMENU, const char*, POINT, unsigned*) { return false; }
}  // namespace uimode
