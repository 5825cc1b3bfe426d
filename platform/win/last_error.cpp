/*
 * Keeps one error code per thread, so threads cannot overwrite each other's.
 */
#include "platform/win/last_error.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }
