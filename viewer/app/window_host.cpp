// The main window's view of the viewer's state: each answer is one member of AppContext.
#include "viewer/window/window_host.h"

#include "viewer/app/app_context.h"

using browser::BrowserWindow;
using metadata::ExifPanel;
using output::Slideshow;
using output::SlideshowMusic;
using views::ComicLayout;
using views::WelcomeMessage;
using window::TitleBar;

namespace window::host {

HWND& Hwnd(app::AppContext& ctx) { return ctx.hwnd; }
const HWND& Hwnd(const app::AppContext& ctx) { return ctx.hwnd; }
// Writing this only stores the number; nothing in the accessor lays out or redraws anything, so
// the caller has to do that after a change.
int& Dpi(app::AppContext& ctx) { return ctx.dpi; }
const int& Dpi(const app::AppContext& ctx) { return ctx.dpi; }

// The whole group is shared, not private to the window: views::host::Fullscreen reads its
// fullscreen member, so a write made here changes what the views are told on their next call.
window::WindowState& WindowOf(app::AppContext& ctx) { return ctx.window; }
const window::WindowState& WindowOf(const app::AppContext& ctx) { return ctx.window; }
// The slideshow reads loupeActive from this same state through output::host::LoupeActive.
window::InputState& InputOf(app::AppContext& ctx) { return ctx.input; }
const window::InputState& InputOf(const app::AppContext& ctx) { return ctx.input; }
// The framed flag and frameHwnd in here are what views::host::Framed and FrameHwnd report. They
// are two separate fields, so update both before a view can ask.
window::AttachState& AttachOf(app::AppContext& ctx) { return ctx.attach; }
const window::AttachState& AttachOf(const app::AppContext& ctx) { return ctx.attach; }
// ArchivePasswords, RestoreViewMode and HasCommandLinePaths below are members of this same state.
// Assigning a whole new OpeningState would therefore replace them as well.
window::OpeningState& OpeningOf(app::AppContext& ctx) { return ctx.opening; }
const window::OpeningState& OpeningOf(const app::AppContext& ctx) { return ctx.opening; }
ComicLayout& ComicLayoutOf(app::AppContext& ctx) { return ctx.comicLayout; }
const ComicLayout& ComicLayoutOf(const app::AppContext& ctx) { return ctx.comicLayout; }

// The counter belongs to the renderer, so it can also be changed through views::host::RendererOf.
// It is 32 bits and unsigned: an increment at 4294967295 wraps to 0.
std::uint32_t& GpuCacheGeneration(app::AppContext& ctx) { return ctx.renderer.gpuCacheGeneration; }
const std::uint32_t& GpuCacheGeneration(const app::AppContext& ctx) { return ctx.renderer.gpuCacheGeneration; }

filelist::FolderWatcher& FolderWatcherOf(app::AppContext& ctx) { return ctx.folderWatcher; }
const filelist::FolderWatcher& FolderWatcherOf(const app::AppContext& ctx) { return ctx.folderWatcher; }
// The const overload only stops a caller from resetting or replacing the pointer. As with any
// unique_ptr, the engine it points to can still be changed through it, and the pointer may be
// null.
std::unique_ptr<engine::Engine>& EngineOf(app::AppContext& ctx) { return ctx.engine; }
const std::unique_ptr<engine::Engine>& EngineOf(const app::AppContext& ctx) { return ctx.engine; }

// The accessors from here to AdjacentMove all reach into ctx.nav, each to one field. None of them
// updates a neighbouring field, so code that changes several has to set each one itself.
std::wstring& DocPath(app::AppContext& ctx) { return ctx.nav.docPath; }
const std::wstring& DocPath(const app::AppContext& ctx) { return ctx.nav.docPath; }
bool& OpenInFlight(app::AppContext& ctx) { return ctx.nav.openInFlight; }
const bool& OpenInFlight(const app::AppContext& ctx) { return ctx.nav.openInFlight; }
bool& PlaylistActive(app::AppContext& ctx) { return ctx.nav.playlistActive; }
const bool& PlaylistActive(const app::AppContext& ctx) { return ctx.nav.playlistActive; }
std::wstring& PlaylistName(app::AppContext& ctx) { return ctx.nav.playlistName; }
const std::wstring& PlaylistName(const app::AppContext& ctx) { return ctx.nav.playlistName; }
std::wstring& MiniTitlePath(app::AppContext& ctx) { return ctx.nav.miniTitlePath; }
const std::wstring& MiniTitlePath(const app::AppContext& ctx) { return ctx.nav.miniTitlePath; }
std::wstring& ResumeContainer(app::AppContext& ctx) { return ctx.nav.resumeContainer; }
const std::wstring& ResumeContainer(const app::AppContext& ctx) { return ctx.nav.resumeContainer; }
// The slideshow reads the same counter by value through output::host::OpenGeneration. To notice a
// change, keep a copied number: a kept reference would always equal the current value.
std::uint32_t& OpenGeneration(app::AppContext& ctx) { return ctx.nav.openGeneration; }
const std::uint32_t& OpenGeneration(const app::AppContext& ctx) { return ctx.nav.openGeneration; }
std::wstring& PendingResumePath(app::AppContext& ctx) { return ctx.nav.pendingResumePath; }
const std::wstring& PendingResumePath(const app::AppContext& ctx) { return ctx.nav.pendingResumePath; }
// A plain int with no range check here; it is independent of ResumeDwellIndex, and setting one
// leaves the other as it was.
int& LastSavedResumeIndex(app::AppContext& ctx) { return ctx.nav.lastSavedResumeIndex; }
const int& LastSavedResumeIndex(const app::AppContext& ctx) { return ctx.nav.lastSavedResumeIndex; }
int& ResumeDwellIndex(app::AppContext& ctx) { return ctx.nav.resumeDwellIndex; }
const int& ResumeDwellIndex(const app::AppContext& ctx) { return ctx.nav.resumeDwellIndex; }
bool& AdjacentMove(app::AppContext& ctx) { return ctx.nav.adjacentMove; }
const bool& AdjacentMove(const app::AppContext& ctx) { return ctx.nav.adjacentMove; }

// Here the path can be written, while the views get it read-only. It is stored beside ctx.shown,
// not inside it, so replacing the shown picture does not change the path by itself.
std::wstring& ShownPath(app::AppContext& ctx) { return ctx.shownPath; }
const std::wstring& ShownPath(const app::AppContext& ctx) { return ctx.shownPath; }
// Stored in the renderer, so code that reaches the renderer directly sees the same value.
int& HdrOverride(app::AppContext& ctx) { return ctx.renderer.hdrOverride; }
const int& HdrOverride(const app::AppContext& ctx) { return ctx.renderer.hdrOverride; }
// Path and flag of this cache are two fields of the title bar. Changing the path does not clear
// BookmarkCached, so a caller that changes one must also settle the other.
std::wstring& BookmarkCachePath(app::AppContext& ctx) { return ctx.titleBar.bookmarkCachePath; }
const std::wstring& BookmarkCachePath(const app::AppContext& ctx) { return ctx.titleBar.bookmarkCachePath; }
bool& BookmarkCached(app::AppContext& ctx) { return ctx.titleBar.bookmarkCached; }
const bool& BookmarkCached(const app::AppContext& ctx) { return ctx.titleBar.bookmarkCached; }

commands::DeferredWork& DeferredOf(app::AppContext& ctx) { return ctx.deferred; }
const commands::DeferredWork& DeferredOf(const app::AppContext& ctx) { return ctx.deferred; }
commands::WindowShapeState& WindowShapeOf(app::AppContext& ctx) { return ctx.windowShape; }
const commands::WindowShapeState& WindowShapeOf(const app::AppContext& ctx) { return ctx.windowShape; }
// The views' adjust panel state and minimap session are members of this state, so replacing it as
// a whole resets what they hold.
commands::DispatchState& DispatchOf(app::AppContext& ctx) { return ctx.dispatch; }
const commands::DispatchState& DispatchOf(const app::AppContext& ctx) { return ctx.dispatch; }

TitleBar& TitleBarOf(app::AppContext& ctx) { return ctx.titleBar; }
const TitleBar& TitleBarOf(const app::AppContext& ctx) { return ctx.titleBar; }
WelcomeMessage& WelcomeOf(app::AppContext& ctx) { return ctx.welcome; }
const WelcomeMessage& WelcomeOf(const app::AppContext& ctx) { return ctx.welcome; }
views::RecentPanel& RecentPanelOf(app::AppContext& ctx) { return ctx.recentPanel; }
const views::RecentPanel& RecentPanelOf(const app::AppContext& ctx) { return ctx.recentPanel; }
region::search::RegionTip& RegionTipOf(app::AppContext& ctx) { return ctx.regionTip; }
const region::search::RegionTip& RegionTipOf(const app::AppContext& ctx) { return ctx.regionTip; }
region::ocr::Gesture& TextGestureOf(app::AppContext& ctx) { return ctx.textGesture; }
const region::ocr::Gesture& TextGestureOf(const app::AppContext& ctx) { return ctx.textGesture; }

BrowserWindow& BrowserOf(app::AppContext& ctx) { return ctx.browser; }
const BrowserWindow& BrowserOf(const app::AppContext& ctx) { return ctx.browser; }
ExifPanel& ExifPanelOf(app::AppContext& ctx) { return ctx.exifPanel; }
const ExifPanel& ExifPanelOf(const app::AppContext& ctx) { return ctx.exifPanel; }
Slideshow& SlideshowOf(app::AppContext& ctx) { return ctx.slideshow; }
const Slideshow& SlideshowOf(const app::AppContext& ctx) { return ctx.slideshow; }
SlideshowMusic& SlideshowMusicOf(app::AppContext& ctx) { return ctx.slideshowMusic; }
const SlideshowMusic& SlideshowMusicOf(const app::AppContext& ctx) { return ctx.slideshowMusic; }
// The map itself is handed out, so an insertion is seen by each later caller. On the const
// overload operator[] does not compile, because it may insert; use find there.
std::map<std::wstring, std::wstring>& ArchivePasswords(app::AppContext& ctx) { return ctx.opening.archivePasswords; }
const std::map<std::wstring, std::wstring>& ArchivePasswords(const app::AppContext& ctx) {
  return ctx.opening.archivePasswords;
}
// Like the flag below, this is a live reference: to act on it once, read it and then clear it
// through the same reference.
bool& RestoreViewMode(app::AppContext& ctx) { return ctx.opening.restoreViewMode; }
const bool& RestoreViewMode(const app::AppContext& ctx) { return ctx.opening.restoreViewMode; }
bool& HasCommandLinePaths(app::AppContext& ctx) { return ctx.opening.hasCommandLinePaths; }
const bool& HasCommandLinePaths(const app::AppContext& ctx) { return ctx.opening.hasCommandLinePaths; }

}  // namespace window::host
