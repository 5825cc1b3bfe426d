#pragma once
// Mutexes, named or not. A named mutex is one object for every process of the user:
// Windows' local namespace maps to lock files in a private folder of plat::PrivateRuntimeDir().
// Ownership belongs to a thread and is recursive; it is taken with WaitForSingleObject
// (handle.h) and given back with ReleaseMutex. A mutex whose owner ended without
// releasing it is acquired with WAIT_ABANDONED.
#include <string>

#include "platform/win/handle.h"

constexpr DWORD ERROR_NOT_OWNER = 288;

// After a successful call the last error is ERROR_ALREADY_EXISTS when some handle to the
// same name was open already (in any process, this one included), else ERROR_SUCCESS; the
// initial ownership is then taken only when the mutex is new. "Local\" and "Global\"
// prefixes name the same per-user object as the bare name. Null on failure.
HANDLE CreateMutexW(void* securityAttributes, BOOL initialOwner, const wchar_t* name);
// False with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

namespace plat {

// The lock-file stem a mutex name maps to: only [A-Za-z0-9_.-] and '%' escapes, so
// no name can leave the folder. Empty for an unnamed mutex.
std::string MutexFileStem(const wchar_t* name);

}  // namespace plat
