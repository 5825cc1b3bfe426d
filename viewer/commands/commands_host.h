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

#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace browser {
struct BrowserWindow;
}  // namespace browser
namespace views {
struct ComicLayout;
}  // namespace views
namespace metadata {
struct ExifPanel;
}  // namespace metadata
namespace output {
struct Slideshow;
}  // namespace output
struct WINDOWPLACEMENT;
namespace views {
enum class OpenPosition : std::int32_t;
}  // namespace views
namespace filelist {
class FolderWatcher;
struct RandomOrder;
}  // namespace filelist
namespace options {
struct OptionsMemory;
}  // namespace options
namespace commands {
struct DeferredWork;
struct DispatchState;
struct WindowShapeState;
}  // namespace commands

namespace commands::host {

// The commands' own records: the work they leave to the window's timers, the dispatcher's
// session state, the window-shape commands' memory and what the options dialog keeps between
// its openings.
commands::DeferredWork& DeferredOf(app::AppContext& ctx);
commands::DispatchState& DispatchOf(app::AppContext& ctx);
commands::WindowShapeState& WindowShapeOf(app::AppContext& ctx);
options::OptionsMemory& OptionsMemoryOf(app::AppContext& ctx);

// The records of the features the commands start: the browser window, the metadata panel, the
// folder watcher, the random order of the list and the slideshow.
browser::BrowserWindow& BrowserOf(app::AppContext& ctx);
metadata::ExifPanel& ExifPanelOf(app::AppContext& ctx);
filelist::FolderWatcher& FolderWatcherOf(app::AppContext& ctx);
filelist::RandomOrder& RandomOrderOf(app::AppContext& ctx);
output::Slideshow& SlideshowOf(app::AppContext& ctx);

// Navigation and the open document: the adjacent move under way and when its question was
// last refused (GetTickCount, 0 none), when the arrow-key pan and the refused browse from a
// temporary copy last logged (ms), the
// title bar's bookmark fact, the open document, the reading positions, the open under way and
// its generation, the playlist, the mini title's path, the start-up view-mode flag and the
// shown picture's path.
bool& AdjacentMove(app::AppContext& ctx);
double& ArrowPanEdgeLogMs(app::AppContext& ctx);
std::wstring& BookmarkCachePath(app::AppContext& ctx);
bool& BookmarkCached(app::AppContext& ctx);
std::wstring& DocPath(app::AppContext& ctx);
DWORD& LastBoundaryRefusalTick(app::AppContext& ctx);
double& TempCopyNoticeLogMs(app::AppContext& ctx);
int& LastSavedResumeIndex(app::AppContext& ctx);
std::wstring& MiniTitlePath(app::AppContext& ctx);
std::uint32_t& OpenGeneration(app::AppContext& ctx);
bool& OpenInFlight(app::AppContext& ctx);
bool& PlaylistActive(app::AppContext& ctx);
std::wstring& PlaylistName(app::AppContext& ctx);
bool& RestoreViewMode(app::AppContext& ctx);
std::wstring& ResumeContainer(app::AppContext& ctx);
std::wstring& ShownPath(app::AppContext& ctx);

// The opening road's record: what an open waits for and where it lands, the load-error page,
// the GPS facts of the entry they were last read for (index -2 none), the show bookkeeping of
// the last published picture, the shown path a rename moved, and the notes of a re-listing
// (the entries kept around the current one, the error page kept, whether the recursion
// changed).
bool& AnchorWait(app::AppContext& ctx);
std::wstring& ErrorPagePath(app::AppContext& ctx);
int& GpsIndex(app::AppContext& ctx);
double& GpsLatitude(app::AppContext& ctx);
double& GpsLongitude(app::AppContext& ctx);
bool& HasGps(app::AppContext& ctx);
double& LastShowChangeMs(app::AppContext& ctx);
int& LastShownIndex(app::AppContext& ctx);
bool& ListOpenPending(app::AppContext& ctx);
views::OpenPosition& ListOpenPosition(app::AppContext& ctx);
std::vector<std::wstring>& ReenumKeptEntries(app::AppContext& ctx);
std::wstring& ReenumKeptErrorPagePath(app::AppContext& ctx);
bool& ReenumRecursionChanged(app::AppContext& ctx);
std::uint32_t& ShownOpenGeneration(app::AppContext& ctx);
std::wstring& ShownPathAfterRename(app::AppContext& ctx);
bool& Stage1Shown(app::AppContext& ctx);

// The window's frame, input and comic records: the hidden cursor, a drag of the file out in
// progress, the Enter latch, fullscreen and the placement it left, whether the key down is a
// repeat, the depth of its menu loops, whether the window was maximised before a fit, and the
// comic layout of the shown picture.
views::ComicLayout& ComicLayoutOf(app::AppContext& ctx);
bool& CursorHidden(app::AppContext& ctx);
bool& DragDropActive(app::AppContext& ctx);
bool& EnterLatch(app::AppContext& ctx);
bool& Fullscreen(app::AppContext& ctx);
WINDOWPLACEMENT& FullscreenPlacement(app::AppContext& ctx);
bool& KeyRepeat(app::AppContext& ctx);
int& MenuLoopDepth(app::AppContext& ctx);
bool& WasMaximized(app::AppContext& ctx);

}  // namespace commands::host
