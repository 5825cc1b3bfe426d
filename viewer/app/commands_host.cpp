// The commands' view of the viewer's state: each answer is one member of AppContext.
#include "viewer/commands/commands_host.h"

#include "viewer/app/app_context.h"
#include "viewer/commands/key_handling.h"

using output::Slideshow;

using metadata::ExifPanel;

using browser::BrowserWindow;

using views::ComicLayout;
using views::OpenPosition;

namespace commands::host {

commands::DeferredWork& DeferredOf(AppContext& ctx) { return ctx.deferred; }
commands::DispatchState& DispatchOf(AppContext& ctx) { return ctx.dispatch; }
options::OptionsMemory& OptionsMemoryOf(AppContext& ctx) { return ctx.options; }
commands::WindowShapeState& WindowShapeOf(AppContext& ctx) { return ctx.windowShape; }

BrowserWindow& BrowserOf(AppContext& ctx) { return ctx.browser; }
ExifPanel& ExifPanelOf(AppContext& ctx) { return ctx.exifPanel; }
filelist::FolderWatcher& FolderWatcherOf(AppContext& ctx) { return ctx.folderWatcher; }
filelist::RandomOrder& RandomOrderOf(AppContext& ctx) { return ctx.nav.randomOrder; }
Slideshow& SlideshowOf(AppContext& ctx) { return ctx.slideshow; }

bool& AdjacentMove(AppContext& ctx) { return ctx.nav.adjacentMove; }
double& ArrowPanEdgeLogMs(AppContext& ctx) { return ctx.dispatch.arrowPanEdgeLogMs; }
std::wstring& BookmarkCachePath(AppContext& ctx) { return ctx.titleBar.bookmarkCachePath; }
bool& BookmarkCached(AppContext& ctx) { return ctx.titleBar.bookmarkCached; }
std::wstring& DocPath(AppContext& ctx) { return ctx.nav.docPath; }
DWORD& LastBoundaryRefusalTick(AppContext& ctx) { return ctx.nav.lastBoundaryRefusalTick; }
double& TempCopyNoticeLogMs(AppContext& ctx) { return ctx.nav.tempCopyNoticeLogMs; }
int& LastSavedResumeIndex(AppContext& ctx) { return ctx.nav.lastSavedResumeIndex; }
std::wstring& MiniTitlePath(AppContext& ctx) { return ctx.nav.miniTitlePath; }
std::uint32_t& OpenGeneration(AppContext& ctx) { return ctx.nav.openGeneration; }
bool& OpenInFlight(AppContext& ctx) { return ctx.nav.openInFlight; }
bool& PlaylistActive(AppContext& ctx) { return ctx.nav.playlistActive; }
std::wstring& PlaylistName(AppContext& ctx) { return ctx.nav.playlistName; }
bool& RestoreViewMode(AppContext& ctx) { return ctx.opening.restoreViewMode; }
std::wstring& ResumeContainer(AppContext& ctx) { return ctx.nav.resumeContainer; }
std::wstring& ShownPath(AppContext& ctx) { return ctx.shownPath; }

bool& AnchorWait(AppContext& ctx) { return ctx.opening.anchorWait; }
std::wstring& ErrorPagePath(AppContext& ctx) { return ctx.opening.errorPagePath; }
int& GpsIndex(AppContext& ctx) { return ctx.opening.gpsState.index; }
double& GpsLatitude(AppContext& ctx) { return ctx.opening.gpsState.latitude; }
double& GpsLongitude(AppContext& ctx) { return ctx.opening.gpsState.longitude; }
bool& HasGps(AppContext& ctx) { return ctx.opening.gpsState.hasGps; }
double& LastShowChangeMs(AppContext& ctx) { return ctx.opening.lastShowChangeMs; }
int& LastShownIndex(AppContext& ctx) { return ctx.opening.lastShownIndex; }
bool& ListOpenPending(AppContext& ctx) { return ctx.opening.listOpenPending; }
OpenPosition& ListOpenPosition(AppContext& ctx) { return ctx.opening.openPosition; }
std::vector<std::wstring>& ReenumKeptEntries(AppContext& ctx) { return ctx.opening.reenumNotes.keptEntries; }
std::wstring& ReenumKeptErrorPagePath(AppContext& ctx) { return ctx.opening.reenumNotes.keptErrorPagePath; }
bool& ReenumRecursionChanged(AppContext& ctx) { return ctx.opening.reenumNotes.recursionChanged; }
std::uint32_t& ShownOpenGeneration(AppContext& ctx) { return ctx.opening.shownOpenGeneration; }
std::wstring& ShownPathAfterRename(AppContext& ctx) { return ctx.opening.shownPathAfterRename; }
bool& Stage1Shown(AppContext& ctx) { return ctx.opening.stage1Shown; }

ComicLayout& ComicLayoutOf(AppContext& ctx) { return ctx.comicLayout; }
bool& CursorHidden(AppContext& ctx) { return ctx.window.cursorHidden; }
bool& DragDropActive(AppContext& ctx) { return ctx.input.dragDropActive; }
bool& EnterLatch(AppContext& ctx) { return ctx.input.enterLatch; }
bool& Fullscreen(AppContext& ctx) { return ctx.window.fullscreen; }
WINDOWPLACEMENT& FullscreenPlacement(AppContext& ctx) { return ctx.window.fullscreenPlacement; }
bool& KeyRepeat(AppContext& ctx) { return ctx.input.keyRepeat; }
int& MenuLoopDepth(AppContext& ctx) { return ctx.window.menuLoopDepth; }
bool& WasMaximized(AppContext& ctx) { return ctx.window.wasMaximized; }

}  // namespace commands::host

namespace commands {

PaceState& KeyPaceState(AppContext& ctx) { return ctx.keyPace; }

}  // namespace commands
