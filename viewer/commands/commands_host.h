#pragma once
// What the commands read and change of the viewer's state beyond what the views already ask
// through viewer/views/views_host.h: the records of the features they start, their own
// records, the navigation facts AppContext keeps loose, and the loose facts of the window's
// frame, input and opening road (whose records lie above the commands). AppContext lies above
// the commands in the layer order; the viewer's top (viewer/app/commands_host.cpp) answers
// each for its one instance.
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

// The features' records: the browser window, the metadata panel, the random order and the
// slideshow.
BrowserWindow& BrowserOf(AppContext& ctx);
ExifPanel& ExifPanelOf(AppContext& ctx);
RandomOrder& RandomOrderOf(AppContext& ctx);
Slideshow& SlideshowOf(AppContext& ctx);

// The commands' own records: the work they leave to the window's timers and the window-shape
// commands' memory.
commands::DeferredWork& DeferredOf(AppContext& ctx);
commands::WindowShapeState& WindowShapeOf(AppContext& ctx);

// Navigation and the canvas: when the arrow-key pan last logged an edge, the open document,
// the reading position last saved, the open's generation, whether an open is under way,
// whether a playlist is shown, and the shown picture's path.
double& ArrowPanEdgeLogMs(AppContext& ctx);
std::wstring& DocPath(AppContext& ctx);
int& LastSavedResumeIndex(AppContext& ctx);
std::uint32_t& OpenGeneration(AppContext& ctx);
bool& OpenInFlight(AppContext& ctx);
bool& PlaylistActive(AppContext& ctx);
std::wstring& ShownPath(AppContext& ctx);

// The window's frame: the cursor hidden, fullscreen and the placement it left, and whether
// the window was maximized before a fit.
bool& CursorHidden(AppContext& ctx);
bool& Fullscreen(AppContext& ctx);
WINDOWPLACEMENT& FullscreenPlacement(AppContext& ctx);
bool& WasMaximized(AppContext& ctx);

// The window's input: a drag of the file out in progress, the Enter latch and key repeat.
bool& DragDropActive(AppContext& ctx);
bool& EnterLatch(AppContext& ctx);
bool& KeyRepeat(AppContext& ctx);

// The opening road: the anchor wait, the load-error page's file, the show bookkeeping of the
// last published picture, the pending first listing and the shown path a rename moved.
bool& AnchorWait(AppContext& ctx);
std::wstring& ErrorPagePath(AppContext& ctx);
double& LastShowChangeMs(AppContext& ctx);
int& LastShownIndex(AppContext& ctx);
bool& ListOpenPending(AppContext& ctx);
std::uint32_t& ShownOpenGeneration(AppContext& ctx);
std::wstring& ShownPathAfterRename(AppContext& ctx);

// The opening road's GPS facts of the entry it last read them for (-2 none).
int& GpsIndex(AppContext& ctx);
double& GpsLatitude(AppContext& ctx);
double& GpsLongitude(AppContext& ctx);
bool& HasGps(AppContext& ctx);

// The opening road's notes of a re-listing: the entries kept around the current one, the
// error page's file kept, and whether the recursion changed.
std::vector<std::wstring>& ReenumKeptEntries(AppContext& ctx);
std::wstring& ReenumKeptErrorPagePath(AppContext& ctx);
bool& ReenumRecursionChanged(AppContext& ctx);

}  // namespace commandshost
