#pragma once
// A window stand-in for the graphics device: client size, invalidations, timers and
// presented frames are recorded instead of reaching a real window.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/gfx/window_bridge.h"

namespace fakewin {

struct TimerRecord {
  UINT_PTR id;
  UINT periodMs;
};

struct State {
  int width = 800, height = 600;
  RECT screenRect{0, 0, 800, 600};
  bool iconic = false;
  int invalidations = 0;
  int presents = 0;
  int lastPresentW = 0, lastPresentH = 0;
  std::vector<TimerRecord> timers;
  std::vector<UINT_PTR> killed;
};

State& S();
HWND Window();  // the fake window handle
// Installs the fake bridge and resets its state; uninstalls on destruction.
struct Scope {
  Scope();
  ~Scope();
};

}  // namespace fakewin
