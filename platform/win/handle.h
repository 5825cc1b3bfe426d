#pragma once
// Kernel-object handles: each object kind derives from HANDLE__ and answers Wait.
// A handle stays valid until CloseHandle; a wait in progress keeps its object alive
// even when another thread closes the handle meanwhile.
#include <memory>

#include "platform/win/types.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

struct HANDLE__ {
  HANDLE__() = default;
  HANDLE__(const HANDLE__&) = delete;
  HANDLE__& operator=(const HANDLE__&) = delete;
  virtual ~HANDLE__() = default;
  // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
  // The default object cannot be waited on.
  virtual DWORD Wait(DWORD timeoutMs);
};

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);

namespace plat {

// Publishes an object as a handle; the handle owns it until CloseHandle.
HANDLE RegisterHandle(std::unique_ptr<HANDLE__> object);
// The object behind an open handle (null, with ERROR_INVALID_HANDLE, when it is not open).
std::shared_ptr<HANDLE__> LookupHandle(HANDLE handle);

// Like LookupHandle, for one object kind.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace plat
