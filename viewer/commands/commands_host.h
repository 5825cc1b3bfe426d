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

struct AppContext;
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
commands::DeferredWork& DeferredOf(AppContext& ctx);
commands::DispatchState& DispatchOf(AppContext& ctx);
commands::WindowShapeState& WindowShapeOf(AppContext& ctx);
options::OptionsMemory& OptionsMemoryOf(AppContext& ctx);

// The records of the features the commands start: the browser window, the metadata panel, the
// folder watcher, the random order of the list and the slideshow.
browser::BrowserWindow& BrowserOf(AppContext& ctx);
metadata::ExifPanel& ExifPanelOf(AppContext& ctx);
filelist::FolderWatcher& FolderWatcherOf(AppContext& ctx);
filelist::RandomOrder& RandomOrderOf(AppContext& ctx);
output::Slideshow& SlideshowOf(AppContext& ctx);

// Navigation and the open document: the adjacent move under way and when its question was
// last refused (GetTickCount, 0 none), when the arrow-key pan and the refused browse from a
// temporary copy last logged (ms), the
// title bar's bookmark fact, the open document, the reading positions, the open under way and
// its generation, the playlist, the mini title's path, the start-up view-mode flag and the
// shown picture's path.
bool& AdjacentMove(AppContext& ctx);
double& ArrowPanEdgeLogMs(AppContext& ctx);
std::wstring& BookmarkCachePath(AppContext& ctx);
bool& BookmarkCached(AppContext& ctx);
std::wstring& DocPath(AppContext& ctx);
DWORD& LastBoundaryRefusalTick(AppContext& ctx);
double& TempCopyNoticeLogMs(AppContext& ctx);
int& LastSavedResumeIndex(AppContext& ctx);
std::wstring& MiniTitlePath(AppContext& ctx);
std::uint32_t& OpenGeneration(AppContext& ctx);
bool& OpenInFlight(AppContext& ctx);
bool& PlaylistActive(AppContext& ctx);
std::wstring& PlaylistName(AppContext& ctx);
bool& RestoreViewMode(AppContext& ctx);
std::wstring& ResumeContainer(AppContext& ctx);
std::wstring& ShownPath(AppContext& ctx);

// The opening road's record: what an open waits for and where it lands, the load-error page,
// the GPS facts of the entry they were last read for (index -2 none), the show bookkeeping of
// the last published picture, the shown path a rename moved, and the notes of a re-listing
// (the entries kept around the current one, the error page kept, whether the recursion
// changed).
bool& AnchorWait(AppContext& ctx);
std::wstring& ErrorPagePath(AppContext& ctx);
int& GpsIndex(AppContext& ctx);
double& GpsLatitude(AppContext& ctx);
double& GpsLongitude(AppContext& ctx);
bool& HasGps(AppContext& ctx);
double& LastShowChangeMs(AppContext& ctx);
int& LastShownIndex(AppContext& ctx);
bool& ListOpenPending(AppContext& ctx);
views::OpenPosition& ListOpenPosition(AppContext& ctx);
std::vector<std::wstring>& ReenumKeptEntries(AppContext& ctx);
std::wstring& ReenumKeptErrorPagePath(AppContext& ctx);
bool& ReenumRecursionChanged(AppContext& ctx);
std::uint32_t& ShownOpenGeneration(AppContext& ctx);
std::wstring& ShownPathAfterRename(AppContext& ctx);
bool& Stage1Shown(AppContext& ctx);

// The window's frame, input and comic records: the hidden cursor, a drag of the file out in
// progress, the Enter latch, fullscreen and the placement it left, whether the key down is a
// repeat, the depth of its menu loops, whether the window was maximised before a fit, and the
// comic layout of the shown picture.
views::ComicLayout& ComicLayoutOf(AppContext& ctx);
bool& CursorHidden(AppContext& ctx);
bool& DragDropActive(AppContext& ctx);
bool& EnterLatch(AppContext& ctx);
bool& Fullscreen(AppContext& ctx);
WINDOWPLACEMENT& FullscreenPlacement(AppContext& ctx);
bool& KeyRepeat(AppContext& ctx);
int& MenuLoopDepth(AppContext& ctx);
bool& WasMaximized(AppContext& ctx);

}  // namespace commands::host
