// The main window's view of the viewer's state: each answer is one member of AppContext.
#include "viewer/window/window_host.h"

#include "viewer/app/app_context.h"

using output::Slideshow;

using metadata::ExifPanel;

using output::SlideshowMusic;

using browser::BrowserWindow;

using render::AdjustValues;
using render::GfxDevice;
using render::IconCache;
using render::Renderer;
using render::ShownPicture;
using render::Viewport;

using window::TitleBar;

using views::AnimPlayer;
using views::ComicLayout;
using views::CommandPalette;
using views::ControlBar;
using views::DualView;
using views::FilmStrip;
using views::GridView;
using views::NavButtons;
using views::NavMap;
using views::Notification;
using views::QuadView;
using views::WebtoonView;
using views::WelcomeMessage;

namespace window::host {

HWND& Hwnd(AppContext& ctx) { return ctx.hwnd; }
const HWND& Hwnd(const AppContext& ctx) { return ctx.hwnd; }
int& Dpi(AppContext& ctx) { return ctx.dpi; }
const int& Dpi(const AppContext& ctx) { return ctx.dpi; }

window::WindowState& WindowOf(AppContext& ctx) { return ctx.window; }
const window::WindowState& WindowOf(const AppContext& ctx) { return ctx.window; }
window::InputState& InputOf(AppContext& ctx) { return ctx.input; }
const window::InputState& InputOf(const AppContext& ctx) { return ctx.input; }
window::AttachState& AttachOf(AppContext& ctx) { return ctx.attach; }
const window::AttachState& AttachOf(const AppContext& ctx) { return ctx.attach; }
window::OpeningState& OpeningOf(AppContext& ctx) { return ctx.opening; }
const window::OpeningState& OpeningOf(const AppContext& ctx) { return ctx.opening; }
ComicLayout& ComicLayoutOf(AppContext& ctx) { return ctx.comicLayout; }
const ComicLayout& ComicLayoutOf(const AppContext& ctx) { return ctx.comicLayout; }

GfxDevice& GfxOf(AppContext& ctx) { return ctx.gfx; }
const GfxDevice& GfxOf(const AppContext& ctx) { return ctx.gfx; }
Renderer& RendererOf(AppContext& ctx) { return ctx.renderer; }
const Renderer& RendererOf(const AppContext& ctx) { return ctx.renderer; }
Viewport& ViewportOf(AppContext& ctx) { return ctx.viewport; }
const Viewport& ViewportOf(const AppContext& ctx) { return ctx.viewport; }
std::uint32_t& GpuCacheGeneration(AppContext& ctx) { return ctx.renderer.gpuCacheGeneration; }
const std::uint32_t& GpuCacheGeneration(const AppContext& ctx) { return ctx.renderer.gpuCacheGeneration; }

vrellcore::Settings& SettingsOf(AppContext& ctx) { return ctx.settings; }
const vrellcore::Settings& SettingsOf(const AppContext& ctx) { return ctx.settings; }
filelist::FileList& FileListOf(AppContext& ctx) { return ctx.fileList; }
const filelist::FileList& FileListOf(const AppContext& ctx) { return ctx.fileList; }
filelist::FolderWatcher& FolderWatcherOf(AppContext& ctx) { return ctx.folderWatcher; }
const filelist::FolderWatcher& FolderWatcherOf(const AppContext& ctx) { return ctx.folderWatcher; }
std::unique_ptr<engine::Engine>& EngineOf(AppContext& ctx) { return ctx.engine; }
const std::unique_ptr<engine::Engine>& EngineOf(const AppContext& ctx) { return ctx.engine; }

int& CurrentIndex(AppContext& ctx) { return ctx.nav.currentIndex; }
const int& CurrentIndex(const AppContext& ctx) { return ctx.nav.currentIndex; }
std::wstring& DocPath(AppContext& ctx) { return ctx.nav.docPath; }
const std::wstring& DocPath(const AppContext& ctx) { return ctx.nav.docPath; }
bool& OpenInFlight(AppContext& ctx) { return ctx.nav.openInFlight; }
const bool& OpenInFlight(const AppContext& ctx) { return ctx.nav.openInFlight; }
bool& PlaylistActive(AppContext& ctx) { return ctx.nav.playlistActive; }
const bool& PlaylistActive(const AppContext& ctx) { return ctx.nav.playlistActive; }
std::wstring& PlaylistName(AppContext& ctx) { return ctx.nav.playlistName; }
const std::wstring& PlaylistName(const AppContext& ctx) { return ctx.nav.playlistName; }
std::wstring& MiniTitlePath(AppContext& ctx) { return ctx.nav.miniTitlePath; }
const std::wstring& MiniTitlePath(const AppContext& ctx) { return ctx.nav.miniTitlePath; }
std::wstring& ResumeContainer(AppContext& ctx) { return ctx.nav.resumeContainer; }
const std::wstring& ResumeContainer(const AppContext& ctx) { return ctx.nav.resumeContainer; }
std::uint32_t& OpenGeneration(AppContext& ctx) { return ctx.nav.openGeneration; }
const std::uint32_t& OpenGeneration(const AppContext& ctx) { return ctx.nav.openGeneration; }
std::wstring& PendingResumePath(AppContext& ctx) { return ctx.nav.pendingResumePath; }
const std::wstring& PendingResumePath(const AppContext& ctx) { return ctx.nav.pendingResumePath; }
int& LastSavedResumeIndex(AppContext& ctx) { return ctx.nav.lastSavedResumeIndex; }
const int& LastSavedResumeIndex(const AppContext& ctx) { return ctx.nav.lastSavedResumeIndex; }
int& ResumeDwellIndex(AppContext& ctx) { return ctx.nav.resumeDwellIndex; }
const int& ResumeDwellIndex(const AppContext& ctx) { return ctx.nav.resumeDwellIndex; }
bool& AdjacentMove(AppContext& ctx) { return ctx.nav.adjacentMove; }
const bool& AdjacentMove(const AppContext& ctx) { return ctx.nav.adjacentMove; }

ShownPicture& ShownOf(AppContext& ctx) { return ctx.shown; }
const ShownPicture& ShownOf(const AppContext& ctx) { return ctx.shown; }
std::wstring& ShownPath(AppContext& ctx) { return ctx.shownPath; }
const std::wstring& ShownPath(const AppContext& ctx) { return ctx.shownPath; }
int& HdrOverride(AppContext& ctx) { return ctx.renderer.hdrOverride; }
const int& HdrOverride(const AppContext& ctx) { return ctx.renderer.hdrOverride; }
AdjustValues& AdjustValuesOf(AppContext& ctx) { return ctx.adjustValues; }
const AdjustValues& AdjustValuesOf(const AppContext& ctx) { return ctx.adjustValues; }
std::wstring& BookmarkCachePath(AppContext& ctx) { return ctx.titleBar.bookmarkCachePath; }
const std::wstring& BookmarkCachePath(const AppContext& ctx) { return ctx.titleBar.bookmarkCachePath; }
bool& BookmarkCached(AppContext& ctx) { return ctx.titleBar.bookmarkCached; }
const bool& BookmarkCached(const AppContext& ctx) { return ctx.titleBar.bookmarkCached; }

commands::DeferredWork& DeferredOf(AppContext& ctx) { return ctx.deferred; }
const commands::DeferredWork& DeferredOf(const AppContext& ctx) { return ctx.deferred; }
commands::WindowShapeState& WindowShapeOf(AppContext& ctx) { return ctx.windowShape; }
const commands::WindowShapeState& WindowShapeOf(const AppContext& ctx) { return ctx.windowShape; }
commands::DispatchState& DispatchOf(AppContext& ctx) { return ctx.dispatch; }
const commands::DispatchState& DispatchOf(const AppContext& ctx) { return ctx.dispatch; }

AnimPlayer& AnimPlayerOf(AppContext& ctx) { return ctx.animPlayer; }
const AnimPlayer& AnimPlayerOf(const AppContext& ctx) { return ctx.animPlayer; }
ControlBar& ControlBarOf(AppContext& ctx) { return ctx.controlBar; }
const ControlBar& ControlBarOf(const AppContext& ctx) { return ctx.controlBar; }
CommandPalette& CommandPaletteOf(AppContext& ctx) { return ctx.commandPalette; }
const CommandPalette& CommandPaletteOf(const AppContext& ctx) { return ctx.commandPalette; }
Notification& NotificationOf(AppContext& ctx) { return ctx.notification; }
const Notification& NotificationOf(const AppContext& ctx) { return ctx.notification; }
TitleBar& TitleBarOf(AppContext& ctx) { return ctx.titleBar; }
const TitleBar& TitleBarOf(const AppContext& ctx) { return ctx.titleBar; }
IconCache& IconCacheOf(AppContext& ctx) { return ctx.iconCache; }
const IconCache& IconCacheOf(const AppContext& ctx) { return ctx.iconCache; }
WelcomeMessage& WelcomeOf(AppContext& ctx) { return ctx.welcome; }
const WelcomeMessage& WelcomeOf(const AppContext& ctx) { return ctx.welcome; }
views::RecentPanel& RecentPanelOf(AppContext& ctx) { return ctx.recentPanel; }
const views::RecentPanel& RecentPanelOf(const AppContext& ctx) { return ctx.recentPanel; }
region::search::RegionTip& RegionTipOf(AppContext& ctx) { return ctx.regionTip; }
const region::search::RegionTip& RegionTipOf(const AppContext& ctx) { return ctx.regionTip; }
NavMap& NavMapOf(AppContext& ctx) { return ctx.navMap; }
const NavMap& NavMapOf(const AppContext& ctx) { return ctx.navMap; }
NavButtons& NavButtonsOf(AppContext& ctx) { return ctx.navButtons; }
const NavButtons& NavButtonsOf(const AppContext& ctx) { return ctx.navButtons; }
region::ocr::Gesture& TextGestureOf(AppContext& ctx) { return ctx.textGesture; }
const region::ocr::Gesture& TextGestureOf(const AppContext& ctx) { return ctx.textGesture; }

GridView& GridViewOf(AppContext& ctx) { return ctx.gridView; }
const GridView& GridViewOf(const AppContext& ctx) { return ctx.gridView; }
WebtoonView& WebtoonViewOf(AppContext& ctx) { return ctx.webtoonView; }
const WebtoonView& WebtoonViewOf(const AppContext& ctx) { return ctx.webtoonView; }
FilmStrip& FilmStripOf(AppContext& ctx) { return ctx.filmStrip; }
const FilmStrip& FilmStripOf(const AppContext& ctx) { return ctx.filmStrip; }
DualView& DualViewOf(AppContext& ctx) { return ctx.dualView; }
const DualView& DualViewOf(const AppContext& ctx) { return ctx.dualView; }
QuadView& QuadViewOf(AppContext& ctx) { return ctx.quadView; }
const QuadView& QuadViewOf(const AppContext& ctx) { return ctx.quadView; }

BrowserWindow& BrowserOf(AppContext& ctx) { return ctx.browser; }
const BrowserWindow& BrowserOf(const AppContext& ctx) { return ctx.browser; }
ExifPanel& ExifPanelOf(AppContext& ctx) { return ctx.exifPanel; }
const ExifPanel& ExifPanelOf(const AppContext& ctx) { return ctx.exifPanel; }
Slideshow& SlideshowOf(AppContext& ctx) { return ctx.slideshow; }
const Slideshow& SlideshowOf(const AppContext& ctx) { return ctx.slideshow; }
SlideshowMusic& SlideshowMusicOf(AppContext& ctx) { return ctx.slideshowMusic; }
const SlideshowMusic& SlideshowMusicOf(const AppContext& ctx) { return ctx.slideshowMusic; }
std::map<std::wstring, std::wstring>& ArchivePasswords(AppContext& ctx) { return ctx.opening.archivePasswords; }
const std::map<std::wstring, std::wstring>& ArchivePasswords(const AppContext& ctx) { return ctx.opening.archivePasswords; }
bool& RestoreViewMode(AppContext& ctx) { return ctx.opening.restoreViewMode; }
const bool& RestoreViewMode(const AppContext& ctx) { return ctx.opening.restoreViewMode; }
bool& HasCommandLinePaths(AppContext& ctx) { return ctx.opening.hasCommandLinePaths; }
const bool& HasCommandLinePaths(const AppContext& ctx) { return ctx.opening.hasCommandLinePaths; }

}  // namespace window::host
