#pragma once
#include "platform/win/types.h"

// The calling thread's last error, as the layer's functions set it.
DWORD GetLastError();
void SetLastError(DWORD code);
