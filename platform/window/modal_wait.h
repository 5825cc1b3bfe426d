#pragma once
// A modal wait on a worker: the calling UI thread keeps dispatching its messages (painting,
// timers, sends, other windows' input) while the work runs, but the given windows get neither
// keyboard input nor close requests, and a WM_QUIT that arrives meanwhile is posted again
// once the wait is over, so the program's own loop still ends.
#include <functional>
#include <vector>

#include "platform/window/window.h"

namespace plat {

// Runs `work` on a thread of its own and returns when it has ended (the thread joined).
// Messages for the guarded windows and their children: WM_CLOSE, the keyboard messages
// 0x100..0x109 and WM_SYSCOMMAND SC_CLOSE are dropped; every other message is translated and
// dispatched. False when the thread could not be started (the work did not run).
bool RunWorkPumping(const std::function<void()>& work, const std::vector<HWND>& guarded);

// The filter of that wait: true when the message must not reach its window.
bool IsDroppedDuringModalWait(const MSG& msg, const std::vector<HWND>& guarded);

}  // namespace plat
