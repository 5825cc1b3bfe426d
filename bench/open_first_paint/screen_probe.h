#pragma once
// The screen probe: every 2 ms it reads two screen pixels of the largest mapped top-level
// window (its centre, and a point a sixteenth of the window off it), which both lie in the
// picture's centre block once any viewer shows the picture fitted to its window.
#include <X11/Xlib.h>

#include <chrono>

#include "fixtures.h"

namespace openfirstpaint {

using Clock = std::chrono::steady_clock;
constexpr int kProbeMs = 2;

double Since(Clock::time_point t0);

bool ShowsColour(Display* dpy, Rgb colour);

// The centre of the largest mapped top-level window (the screen's centre when there is
// none), for the pointer that keyboard focus follows.
void WindowCentre(Display* dpy, int& x, int& y);

}  // namespace openfirstpaint
