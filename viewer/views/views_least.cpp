// Off forms of the view modes' and overlays' entries the main window calls: no view-mode
// popup is shown, so nothing is hit.
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/views/popup_menu.h"
#include "viewer/views/control_bar.h"

namespace views {

[[gnu::weak]] bool ControlBar::IsOverViewModePopup(HWND, int, int, int) { return false; }
[[gnu::weak]] int ControlBar::ViewModePopupItemAt(HWND, int, int, int) { return -1; }

}  // namespace views
