#pragma once
// SetThreadExecutionState over the desktop's screen saver: a continuous request for the
// display (or the system) asks org.freedesktop.ScreenSaver to Inhibit, ES_CONTINUOUS alone
// releases it with the cookie the service gave. The calls are asynchronous (one second
// time-out) and answered on the thread's event loop, so the caller never waits for the bus;
// a cookie that arrives after the request went off is released at once. Without a session
// bus or a screen-saver service the request is logged once as "power-block via=none" and not
// retried. UI thread only.
#include <cstdint>

namespace plat {

using EXECUTION_STATE = std::uint32_t;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001u;
constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002u;
constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000u;

// Returns the previous continuous state (ES_CONTINUOUS plus the flags that were held).
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

// For tests: whether an inhibition is held by the service (its cookie arrived and was not
// released), and the service's cookie or 0.
bool PowerBlockHeld();
std::uint32_t PowerBlockCookie();

}  // namespace plat
