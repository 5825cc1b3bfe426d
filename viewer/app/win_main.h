#pragma once
#include "platform/win/types.h"

namespace app {

// The viewer's process entry: single-instance hand-over, diagnostic log session, COM
// apartment, RunApp, and the process-wide teardown after it.
int wWinMain(HINSTANCE instance, HINSTANCE previous, wchar_t* cmdLine, int showCmd);

// The hand-over to a running instance. Returns true when this process is done (the path
// went to the other instance, or it was raised); false when this process must start itself.
bool HandOverToRunningInstance(const wchar_t* cmdLine);

}  // namespace app
