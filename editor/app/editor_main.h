#pragma once
// The editor's process entry in its fixed order: log, command line, session, host, loop,
// shutdown, exit code.
#include "platform/win/types.h"

// The process's exit code: 0 normal end, 1 the host could not be made, 2..6 an image or a
// session that could not be opened (a session's code is also its ERROR reply's).
int EditorMain(HINSTANCE instance);
