// The commands' view of the viewer's state: each answer is one member of AppContext.
#include "viewer/commands/commands_host.h"

#include "viewer/app/app_context.h"
#include "viewer/commands/key_handling.h"

using browser::BrowserWindow;
using metadata::ExifPanel;
using output::Slideshow;
using views::ComicLayout;
using views::OpenPosition;

namespace commands::host {

// Gives the command code named access to single members of AppContext, so that it depends on these
// functions and not on how the context is laid out. The results are references to live state: an
// assignment through one takes effect at once for the other readers of that member, with no check,
// lock or notification here. Members that belong together, such as the GPS fields or the notes
// kept for a re-enumeration, are handed out one by one, so a caller that changes one has to keep
// its companions in step.
commands::DeferredWork& DeferredOf(app::AppContext& ctx) { return ctx.deferred; }
commands::DispatchState& DispatchOf(app::AppContext& ctx) { return ctx.dispatch; }
options::OptionsMemory& OptionsMemoryOf(app::AppContext& ctx) { return ctx.options; }
commands::WindowShapeState& WindowShapeOf(app::AppContext& ctx) { return ctx.windowShape; }

BrowserWindow& BrowserOf(app::AppContext& ctx) { return ctx.browser; }
ExifPanel& ExifPanelOf(app::AppContext& ctx) { return ctx.exifPanel; }
filelist::FolderWatcher& FolderWatcherOf(app::AppContext& ctx) { return ctx.folderWatcher; }
filelist::RandomOrder& RandomOrderOf(app::AppContext& ctx) { return ctx.nav.randomOrder; }
Slideshow& SlideshowOf(app::AppContext& ctx) { return ctx.slideshow; }

bool& AdjacentMove(app::AppContext& ctx) { return ctx.nav.adjacentMove; }
double& ArrowPanEdgeLogMs(app::AppContext& ctx) { return ctx.dispatch.arrowPanEdgeLogMs; }
std::wstring& BookmarkCachePath(app::AppContext& ctx) { return ctx.titleBar.bookmarkCachePath; }
// This pair lives in the title bar's state. The explorer frame's chrome keeps a path and an answer
// of its own, so a change here does not alter what ReadChromeFacts reports.
bool& BookmarkCached(app::AppContext& ctx) { return ctx.titleBar.bookmarkCached; }
// The path of the document being opened or open, as opposed to ShownPath; the browser's
// OpeningOtherThanShown compares the two while an open is in flight.
std::wstring& DocPath(app::AppContext& ctx) { return ctx.nav.docPath; }
// Being a DWORD, it gives the right elapsed time by unsigned subtraction even across a wrap: 5
// minus 0xFFFFFFFB is 10.
DWORD& LastBoundaryRefusalTick(app::AppContext& ctx) { return ctx.nav.lastBoundaryRefusalTick; }
double& TempCopyNoticeLogMs(app::AppContext& ctx) { return ctx.nav.tempCopyNoticeLogMs; }
int& LastSavedResumeIndex(app::AppContext& ctx) { return ctx.nav.lastSavedResumeIndex; }
std::wstring& MiniTitlePath(app::AppContext& ctx) { return ctx.nav.miniTitlePath; }
std::uint32_t& OpenGeneration(app::AppContext& ctx) { return ctx.nav.openGeneration; }
bool& OpenInFlight(app::AppContext& ctx) { return ctx.nav.openInFlight; }
bool& PlaylistActive(app::AppContext& ctx) { return ctx.nav.playlistActive; }
std::wstring& PlaylistName(app::AppContext& ctx) { return ctx.nav.playlistName; }
bool& RestoreViewMode(app::AppContext& ctx) { return ctx.opening.restoreViewMode; }
std::wstring& ResumeContainer(app::AppContext& ctx) { return ctx.nav.resumeContainer; }
std::wstring& ShownPath(app::AppContext& ctx) { return ctx.shownPath; }

// Together with ListOpenPending this makes the explorer frame report that the first image is still
// awaited, so a flag left set keeps that state on.
bool& AnchorWait(app::AppContext& ctx) { return ctx.opening.anchorWait; }
std::wstring& ErrorPagePath(app::AppContext& ctx) { return ctx.opening.errorPagePath; }
// Names the list entry the other GPS fields belong to. Readers compare it with the current index
// before they believe HasGps, so index, flag and coordinates have to change together.
int& GpsIndex(app::AppContext& ctx) { return ctx.opening.gpsState.index; }
double& GpsLatitude(app::AppContext& ctx) { return ctx.opening.gpsState.latitude; }
double& GpsLongitude(app::AppContext& ctx) { return ctx.opening.gpsState.longitude; }
bool& HasGps(app::AppContext& ctx) { return ctx.opening.gpsState.hasGps; }
double& LastShowChangeMs(app::AppContext& ctx) { return ctx.opening.lastShowChangeMs; }
int& LastShownIndex(app::AppContext& ctx) { return ctx.opening.lastShownIndex; }
bool& ListOpenPending(app::AppContext& ctx) { return ctx.opening.listOpenPending; }
OpenPosition& ListOpenPosition(app::AppContext& ctx) { return ctx.opening.openPosition; }
std::vector<std::wstring>& ReenumKeptEntries(app::AppContext& ctx) { return ctx.opening.reenumNotes.keptEntries; }
std::wstring& ReenumKeptErrorPagePath(app::AppContext& ctx) { return ctx.opening.reenumNotes.keptErrorPagePath; }
bool& ReenumRecursionChanged(app::AppContext& ctx) { return ctx.opening.reenumNotes.recursionChanged; }
std::uint32_t& ShownOpenGeneration(app::AppContext& ctx) { return ctx.opening.shownOpenGeneration; }
// Lets the frame go on reporting the picture's size after a rename, when ShownPath still differs
// from the entry's path. It counts only if it equals the entry's current path; empty means no such
// rename.
std::wstring& ShownPathAfterRename(app::AppContext& ctx) { return ctx.opening.shownPathAfterRename; }
bool& Stage1Shown(app::AppContext& ctx) { return ctx.opening.stage1Shown; }

ComicLayout& ComicLayoutOf(app::AppContext& ctx) { return ctx.comicLayout; }
bool& CursorHidden(app::AppContext& ctx) { return ctx.window.cursorHidden; }
bool& DragDropActive(app::AppContext& ctx) { return ctx.input.dragDropActive; }
bool& EnterLatch(app::AppContext& ctx) { return ctx.input.enterLatch; }
// Assigning here changes the flag and nothing else; the window itself is not touched by it.
bool& Fullscreen(app::AppContext& ctx) { return ctx.window.fullscreen; }
// Its length field doubles as a validity mark: the frame takes the placement only when length
// equals sizeof(WINDOWPLACEMENT).
WINDOWPLACEMENT& FullscreenPlacement(app::AppContext& ctx) { return ctx.window.fullscreenPlacement; }
bool& KeyRepeat(app::AppContext& ctx) { return ctx.input.keyRepeat; }
int& MenuLoopDepth(app::AppContext& ctx) { return ctx.window.menuLoopDepth; }
bool& WasMaximized(app::AppContext& ctx) { return ctx.window.wasMaximized; }

}  // namespace commands::host

namespace commands {

// Sits in commands and not in commands::host; moved into the inner namespace it would be a
// different function, and callers of this one would fail to link.
PaceState& KeyPaceState(app::AppContext& ctx) { return ctx.keyPace; }

}  // namespace commands
