#pragma once
// What the commands read and change of the viewer's state beyond what the views already reach
// through viewer/views/views_host.h: their own records, the records of the features they start,
// the navigation facts AppContext keeps loose, and the fields of the window's records they
// follow (the window's own headers lie above the commands). AppContext lies above the commands
// in the layer order; the viewer's top (viewer/app/commands_host.cpp) answers each for its one
// instance.
#include <cstdint>
#include <string>
#include <vector>

struct AppContext;
struct BrowserWindow;
struct ExifPanel;
struct RandomOrder;
struct Slideshow;
struct WINDOWPLACEMENT;
namespace commands {
struct DeferredWork;
struct WindowShapeState;
}  // namespace commands

namespace commandshost {

// The commands' own records: the work they leave to the window's timers and the window-shape
// commands' memory.
commands::DeferredWork& DeferredOf(AppContext& ctx);
commands::WindowShapeState& WindowShapeOf(AppContext& ctx);

// The records of the features the commands start: the browser window, the metadata panel, the
// random order of the list and the slideshow.
BrowserWindow& BrowserOf(AppContext& ctx);
ExifPanel& ExifPanelOf(AppContext& ctx);
RandomOrder& RandomOrderOf(AppContext& ctx);
Slideshow& SlideshowOf(AppContext& ctx);

// Navigation and the open document: when the arrow-key pan last logged an edge (ms), the open
// document, the reading position last saved, the open's generation, whether an open is under
// way, whether a playlist is shown, and the shown picture's path.
double& ArrowPanEdgeLogMs(AppContext& ctx);
std::wstring& DocPath(AppContext& ctx);
int& LastSavedResumeIndex(AppContext& ctx);
std::uint32_t& OpenGeneration(AppContext& ctx);
bool& OpenInFlight(AppContext& ctx);
bool& PlaylistActive(AppContext& ctx);
std::wstring& ShownPath(AppContext& ctx);

// The opening road's record: what an open waits for, the load-error page, the show bookkeeping
// of the last published picture, the shown path a rename moved, the GPS facts of the entry
// they were last read for (index -2 none), and the notes of a re-listing (the entries kept
// around the current one, the error page kept, whether the recursion changed).
bool& AnchorWait(AppContext& ctx);
std::wstring& ErrorPagePath(AppContext& ctx);
int& GpsIndex(AppContext& ctx);
double& GpsLatitude(AppContext& ctx);
double& GpsLongitude(AppContext& ctx);
bool& HasGps(AppContext& ctx);
double& LastShowChangeMs(AppContext& ctx);
int& LastShownIndex(AppContext& ctx);
bool& ListOpenPending(AppContext& ctx);
std::vector<std::wstring>& ReenumKeptEntries(AppContext& ctx);
std::wstring& ReenumKeptErrorPagePath(AppContext& ctx);
bool& ReenumRecursionChanged(AppContext& ctx);
std::uint32_t& ShownOpenGeneration(AppContext& ctx);
std::wstring& ShownPathAfterRename(AppContext& ctx);

// The window's frame and input records: the hidden cursor, a drag of the file out in progress,
// the Enter latch, fullscreen and the placement it left, whether the key down is a repeat, and
// whether the window was maximised before a fit.
bool& CursorHidden(AppContext& ctx);
bool& DragDropActive(AppContext& ctx);
bool& EnterLatch(AppContext& ctx);
bool& Fullscreen(AppContext& ctx);
WINDOWPLACEMENT& FullscreenPlacement(AppContext& ctx);
bool& KeyRepeat(AppContext& ctx);
bool& WasMaximized(AppContext& ctx);

}  // namespace commandshost
