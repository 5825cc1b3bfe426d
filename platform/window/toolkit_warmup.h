#pragma once
// What the first window of some kinds would load on the window's thread, loaded ahead on a
// thread of the toolkit's pool: the image format plug-ins (a menu bar's first icon and the
// first picture read from a file load them all) and the index of the icon themes' folders.
namespace plat {

// Starts that loading once per process, with the toolkit's application running; later calls
// do nothing. The application's end waits for it.
void StartToolkitWarmUp();
// How many loadings have finished: 0, or 1 once the one started has.
int ToolkitWarmUpsDone();

}  // namespace plat
