#pragma once
// What the canvas and text latency benchmarks share on the X server: the large picture they
// open, the largest window, XTest keys and a private home folder for each run.
#include <X11/Xlib.h>

#include <string>

namespace xscreen {

void SleepMs(int ms);
int IgnoreXError(Display*, XErrorEvent*);
// A 6000 × 4000 picture of blues and greys with no red in it, so only the drawing is red.
bool WriteBigJpeg(const std::string& path);
// The largest mapped top-level window: its rectangle on the root.
bool LargestWindow(Display* dpy, int& x, int& y, int& w, int& h);
// Waits up to 20 s for such a window.
bool WaitForWindow(Display* dpy);
// A press and release of key, with modifier (0: none) held around it.
void Key(Display* dpy, unsigned long modifier, unsigned long key);
// The display of DISPLAY with XTest and a quiet error handler; null (said on stderr) without.
Display* OpenTestDisplay();
// image, or when it is empty the large picture written into a fresh folder named after prefix.
bool PictureOrBig(std::string& image, const std::string& prefix);
// A fresh folder under /tmp named after prefix.
std::string NewHome(const std::string& prefix);

}  // namespace xscreen
