#pragma once
// Kernel waitable timers and thread-pool waits on them, Win32-shaped.
//
// A timer is a kernel handle (CloseHandle, WaitForSingleObject) over a monotonic timerfd.
// A registered wait has one thread of its own that waits for the timer and runs the
// callback on that thread, as WT_EXECUTEINWAITTHREAD does; only waitable timers can be
// waited on this way.
//
// Guarantees the animation clock builds on: once CancelWaitableTimer returns, no expiry
// that happened before it reaches a callback, and a callback already running has finished
// (unless the cancel comes from that callback itself). Once a blocking UnregisterWaitEx
// (INVALID_HANDLE_VALUE) returns, the registration's thread has ended.
#include <cstdint>

#include "platform/win/handle.h"
#include "platform/win/types.h"

using BOOLEAN = std::uint8_t;

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  std::int64_t QuadPart;
};

struct SECURITY_ATTRIBUTES;

constexpr DWORD CREATE_WAITABLE_TIMER_MANUAL_RESET = 0x00000001;
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD TIMER_QUERY_STATE = 0x0001;
constexpr DWORD TIMER_MODIFY_STATE = 0x0002;
constexpr DWORD TIMER_ALL_ACCESS = 0x001F0003;

constexpr ULONG WT_EXECUTEDEFAULT = 0x00000000;
constexpr ULONG WT_EXECUTEINWAITTHREAD = 0x00000004;
constexpr ULONG WT_EXECUTEONLYONCE = 0x00000008;

constexpr DWORD ERROR_IO_PENDING = 997;

using PTIMERAPCROUTINE = void (*)(void* argument, DWORD timerLowValue, DWORD timerHighValue);
using WAITORTIMERCALLBACK = void (*)(void* context, BOOLEAN timedOut);

// flags: CREATE_WAITABLE_TIMER_MANUAL_RESET and/or CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// (every timer here has the kernel's resolution). Named timers are not supported.
HANDLE CreateWaitableTimerExW(SECURITY_ATTRIBUTES* attributes, const wchar_t* name, DWORD flags, DWORD access);

// dueTime: negative = relative, in 100-ns units; otherwise an absolute UTC file time.
// periodMs 0 = one shot. The timer becomes unsignalled; earlier expiries are dropped.
// Completion routines are not supported (must be null).
BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE completion,
                      void* completionArg, BOOL resume);

// Disarms the timer and drops an expiry that no wait has consumed yet.
BOOL CancelWaitableTimer(HANDLE timer);

// Calls callback(context, FALSE) each time the timer is signalled, or (context, TRUE)
// when timeoutMs passes first (INFINITE: never). Flags: WT_EXECUTEINWAITTHREAD (always the
// case here), WT_EXECUTEONLYONCE.
BOOL RegisterWaitForSingleObject(HANDLE* newWaitObject, HANDLE object, WAITORTIMERCALLBACK callback, void* context,
                                 ULONG timeoutMs, ULONG flags);

// completionEvent INVALID_HANDLE_VALUE: waits for a running callback and the wait's thread;
// null: returns at once (FALSE with ERROR_IO_PENDING while a callback is still running).
// Called from the wait's own callback it cannot wait: FALSE with ERROR_IO_PENDING, and the
// wait ends when the callback returns. Other completion events are not supported.
BOOL UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent);
