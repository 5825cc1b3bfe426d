#pragma once
// Starting an editor process and watching it end: posix_spawn without a shell, the section at
// fd 3 and the session end at fd 4, /dev/null on 0 to 2 and nothing else inherited; a new
// session, an empty signal mask and default signal actions. One watcher thread waits on the
// processes' pidfds (or looks every 500 ms where pidfds are missing) and only posts.
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace integration {

// The child's pid, or -1 with *error (an errno value).
int SpawnEditor(const std::vector<std::string>& argv, int sectionFd, int sessionFd, int* error);

// Posts `message` with wParam = pid to `window` once the process has ended (it stays a zombie
// until ReapEditor). The window is read at the time of posting.
void WatchEditorExit(int pid, HWND window, UINT message);
void SetExitWindow(HWND window);
// Waits for an ended process and gives its code: the exit status, or 128 + N for a death by
// signal N; -1 when it was not a child or has not ended.
int ReapEditor(int pid);
// The child has ended (or is no child of this process); it is not reaped.
bool EditorEnded(int pid);

}  // namespace integration
