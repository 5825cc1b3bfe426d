// Commands whose owners are still being written: each answers "nothing done" until its real
// definition replaces it. Remove an entry when its real form lands.
#include "viewer/commands/view_commands.h"
#include "viewer/commands/window_commands.h"
#include "viewer/foundation/app_context.h"

namespace commands {

[[gnu::weak]] float CurrentDisplayScale(AppContext&) { return 0.0f; }
[[gnu::weak]] void ZoomStep(AppContext&, bool, float) {}
[[gnu::weak]] void ShowZoomToast(AppContext&) {}
[[gnu::weak]] void SetFitMode(AppContext&, unsigned) {}
[[gnu::weak]] void RotateTo(AppContext&, int) {}
[[gnu::weak]] void RotateBy(AppContext&, int) {}
[[gnu::weak]] void ShowRotationToast(AppContext&) {}
[[gnu::weak]] bool ArrowPanLimits(AppContext&, PanRange&) { return false; }
[[gnu::weak]] bool ArrowPan(AppContext&, UINT, bool) { return false; }
[[gnu::weak]] void SetHdrOutputMode(AppContext&, int) {}
[[gnu::weak]] void ToggleControlBarHidden(AppContext&) {}

[[gnu::weak]] int ToggleFullscreen(AppContext&) { return 0; }
[[gnu::weak]] void ToggleAutoFitWindow(AppContext&) {}
[[gnu::weak]] bool ToggleUiMode(AppContext&) { return false; }
[[gnu::weak]] void EnterSlideshowFromList(AppContext&) {}
[[gnu::weak]] bool FitWindowToPicture(AppContext&, bool) { return false; }
[[gnu::weak]] bool IsWindowArranged(HWND) { return false; }
[[gnu::weak]] void LogViewScale(AppContext&, float, float, float, float) {}
[[gnu::weak]] void HandleEscape(AppContext&) {}

}  // namespace commands
