// Commands whose owners are still being written: each answers "nothing done" until its real
// definition replaces it. Remove an entry when its real form lands.
#include "viewer/commands/view_commands.h"
#include "viewer/commands/window_commands.h"
#include "viewer/foundation/app_context.h"

namespace commands {


[[gnu::weak]] int ToggleFullscreen(AppContext&) { return 0; }
[[gnu::weak]] void ToggleAutoFitWindow(AppContext&) {}
[[gnu::weak]] bool ToggleUiMode(AppContext&) { return false; }
[[gnu::weak]] void EnterSlideshowFromList(AppContext&) {}
[[gnu::weak]] bool FitWindowToPicture(AppContext&, bool) { return false; }
[[gnu::weak]] bool IsWindowArranged(HWND) { return false; }
[[gnu::weak]] void LogViewScale(AppContext&, float, float, float, float) {}
[[gnu::weak]] void HandleEscape(AppContext&) {}

}  // namespace commands
