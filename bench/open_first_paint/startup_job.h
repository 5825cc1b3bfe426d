#pragma once
// Pellavo's first paint with its once-per-version start-up registration job due against
// the same start with the job already done.
#include <X11/Xlib.h>

#include <string>

namespace openfirstpaint {

// Runs `runs` pairs of warm launches below dir and prints both medians and their ratio
// (limit 1.05); 0 when measured, 2 when a run could not be set up.
int RunStartupJobMode(Display* dpy, const std::string& binDir, const std::string& dir, int runs);

}  // namespace openfirstpaint
