#pragma once
// What the options dialog keeps from one opening to the next: when the options command was
// dispatched, which the dialog's timing lines count from, and the colour dialog's custom
// colours of the view and decoration pages. One record in AppContext.
#include "platform/window/gdi.h"

namespace options {

struct OptionsMemory {
  double dispatchMs = 0;  // perf::NowMs when the options command was dispatched
  COLORREF viewCustomColors[16] = {};
  COLORREF decorCustomColors[16] = {};
};

// Milliseconds since the options command was dispatched.
double ElapsedMs(const OptionsMemory& memory);

}  // namespace options
