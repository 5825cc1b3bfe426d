#pragma once
// What the options dialog keeps from one opening to the next: when the options command was
// dispatched, which the dialog's timing lines count from, the shown picture's folder, and the
// colour dialog's custom colours of the view and decoration pages. One record in AppContext.
#include <string>

#include "platform/window/gdi.h"

namespace options {

struct OptionsMemory {
  double dispatchMs = 0;  // perf::NowMs when the options command was dispatched
  std::wstring pictureFolder;  // the shown picture's folder at that dispatch (empty: none)
  COLORREF viewCustomColors[16] = {};
  COLORREF decorCustomColors[16] = {};
};

// Milliseconds since the options command was dispatched.
double ElapsedMs(const OptionsMemory& memory);

}  // namespace options
