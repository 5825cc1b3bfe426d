#pragma once
#include "platform/win/types.h"

namespace app {

// Builds the viewer, runs its message loop and takes it down again. Returns the WM_QUIT
// exit code, or 1 when the start failed.
int RunApp(HINSTANCE instance, wchar_t* cmdLine, int showCmd, double startMs);

// Aims the start-up decode, before the toolkit is up, at the client the main window will
// likely have: its remembered size, else the default side at 96 dpi. The picture then decodes
// beside the toolkit's start; the window's real client aims it again, and only another target
// starts the decode anew.
void AimStartupDecodeBeforeToolkit();

}  // namespace app

// The password callback RunApp installs for the archive layer: the asking worker sends
// WM_APP+4 to the main window and waits for the answer.
namespace window {
struct PasswordRequest;
}  // namespace window
