/*
 * Answers the graphics device's window calls from one shared state record, which a test sets up
 * beforehand and reads back afterwards. A Scope resets that record and keeps the bridge installed
 * while it lives.
 */
#include "tests/window/device/fake_window.h"

#include "platform/gfx/device.h"
#include "tests/support/frame_size.h"

namespace fakewin {

State& S() {
  static State s;
  return s;
}

HWND Window() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150)); }

namespace {
bool ClientSize(HWND, int& w, int& h) {
  w = S().width;
  h = S().height;
  return true;
}
bool ScreenRect(HWND, RECT& r) {
  r = S().screenRect;
  return true;
}
plat::gfx::MonitorHandle MonitorOf(HWND) { return reinterpret_cast<plat::gfx::MonitorHandle>(0x1); }
void Invalidate(HWND) { ++S().invalidations; }
bool Iconic(HWND) { return S().iconic; }
// The callback is dropped, so a recorded timer never fires from here; setting one id twice leaves
// two entries, and killing it removes neither.
bool SetTimerFn(HWND, UINT_PTR id, UINT period, plat::gfx::TimerCallback) {
  S().timers.push_back({id, period});
  return true;
}
void KillTimerFn(HWND, UINT_PTR id) { S().killed.push_back(id); }
bool Present(HWND, const QImage& frame) {
  ++S().presents;
  testenv::FrameSize(frame, S().lastPresentW, S().lastPresentH);
  return true;
}
// Filled by position, so the order here must follow WindowBridge.
const plat::gfx::WindowBridge kBridge{ClientSize, ScreenRect, MonitorOf, Invalidate,
                                      Iconic,     SetTimerFn, KillTimerFn, Present};
}  // namespace

Scope::Scope() {
  S() = State{};
  plat::gfx::Faults() = plat::gfx::DeviceFaults{};
  plat::gfx::InstallWindowBridge(&kBridge);
}

// The recorded state stays readable until the next Scope resets it.
Scope::~Scope() {
  plat::gfx::InstallWindowBridge(nullptr);
  plat::gfx::Faults() = plat::gfx::DeviceFaults{};
}

}  // namespace fakewin
