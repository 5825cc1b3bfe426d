#pragma once
// What the first window of some kinds would load when it opens, loaded ahead at a quiet moment on
// the window's thread: the image format plug-ins (a menu bar's first icon and the first picture
// read from a file load them all), the index of the icon themes' folders, a menu bar's icon
// and font, the system's message font (a tree view's) with its shaping tables and the glyphs
// of a sample, the mount table and the threads of the band pool (a large window's first fill
// starts them). The toolkit's application is never destroyed, so nothing of it may still be
// loading on another thread when the process ends: the loading runs on the caller's thread.
namespace plat {

// The letters, digits and signs of file names, sizes and the controls' labels: the text a
// warm-up of a font shapes and draws.
inline constexpr wchar_t kWarmUpSample[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;-_()/ \u00b7 \u00d7";

// Does that loading once per process, with the toolkit's application running; later calls do
// nothing.
void WarmUpToolkit();
// How many loadings have finished: 0, or 1 once it has.
int ToolkitWarmUpsDone();

}  // namespace plat
