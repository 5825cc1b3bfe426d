#pragma once
// What the main window reads and changes of the viewer's state: its own records (frame,
// input, attachment, opening road), the records of the folders below it that it paints and
// drives (device, renderer, viewport, list, engine, views, chrome), and the navigation facts
// AppContext keeps loose. AppContext lies above the window in the layer order; the viewer's
// top (viewer/app/window_host.cpp) answers each for its one instance. The window hands the
// context itself on, unopened, to the commands and views it calls.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/win/types.h"

struct AppContext;
namespace render {
class IconCache;
struct AdjustValues;
}  // namespace render
namespace views {
struct AnimPlayer;
}  // namespace views
namespace browser {
struct BrowserWindow;
}  // namespace browser
namespace views {
struct ComicLayout;
struct CommandPalette;
struct ControlBar;
struct DualView;
}  // namespace views
namespace metadata {
struct ExifPanel;
}  // namespace metadata
namespace views {
struct FilmStrip;
struct RecentPanel;
}  // namespace views
namespace render {
struct GfxDevice;
}  // namespace render
namespace views {
struct GridView;
struct NavButtons;
struct NavMap;
struct Notification;
struct QuadView;
}  // namespace views
namespace render {
struct Renderer;
struct ShownPicture;
}  // namespace render
namespace output {
struct Slideshow;
struct SlideshowMusic;
}  // namespace output
namespace window {

struct TitleBar;

}  // namespace window
namespace render {
struct Viewport;
}  // namespace render
namespace views {
struct WebtoonView;
struct WelcomeMessage;
}  // namespace views
namespace window {
struct OpeningState;
struct WindowState;
struct InputState;
struct AttachState;
}  // namespace window
namespace commands {
struct DeferredWork;
struct WindowShapeState;
struct DispatchState;
}  // namespace commands
namespace region::search {
struct RegionTip;
}  // namespace region::search
namespace region::ocr {
struct Gesture;
}  // namespace region::ocr
namespace vrellcore {
struct Settings;
}  // namespace vrellcore

namespace engine {
class Engine;
}  // namespace engine

namespace filelist {
class FileList;
class FolderWatcher;
}  // namespace filelist

namespace window::host {

// The main window and its DPI.
HWND& Hwnd(AppContext& ctx);
const HWND& Hwnd(const AppContext& ctx);
int& Dpi(AppContext& ctx);
const int& Dpi(const AppContext& ctx);

// The window's own records: its frame state, what its input handlers remember, its attachment
// to an explorer frame, what the opening road remembers, and the comic layout of the shown picture.
window::WindowState& WindowOf(AppContext& ctx);
const window::WindowState& WindowOf(const AppContext& ctx);
window::InputState& InputOf(AppContext& ctx);
const window::InputState& InputOf(const AppContext& ctx);
window::AttachState& AttachOf(AppContext& ctx);
const window::AttachState& AttachOf(const AppContext& ctx);
window::OpeningState& OpeningOf(AppContext& ctx);
const window::OpeningState& OpeningOf(const AppContext& ctx);
views::ComicLayout& ComicLayoutOf(AppContext& ctx);
const views::ComicLayout& ComicLayoutOf(const AppContext& ctx);

// The drawing device, the renderer and the canvas's zoom and pan; the device generation the GPU
// caches were last flushed for.
render::GfxDevice& GfxOf(AppContext& ctx);
const render::GfxDevice& GfxOf(const AppContext& ctx);
render::Renderer& RendererOf(AppContext& ctx);
const render::Renderer& RendererOf(const AppContext& ctx);
render::Viewport& ViewportOf(AppContext& ctx);
const render::Viewport& ViewportOf(const AppContext& ctx);
std::uint32_t& GpuCacheGeneration(AppContext& ctx);
const std::uint32_t& GpuCacheGeneration(const AppContext& ctx);

// The settings, the navigated list, the folder watcher and the decode engine (null while the
// viewer has none).
vrellcore::Settings& SettingsOf(AppContext& ctx);
const vrellcore::Settings& SettingsOf(const AppContext& ctx);
filelist::FileList& FileListOf(AppContext& ctx);
const filelist::FileList& FileListOf(const AppContext& ctx);
filelist::FolderWatcher& FolderWatcherOf(AppContext& ctx);
const filelist::FolderWatcher& FolderWatcherOf(const AppContext& ctx);
std::unique_ptr<engine::Engine>& EngineOf(AppContext& ctx);
const std::unique_ptr<engine::Engine>& EngineOf(const AppContext& ctx);

// Navigation: the current entry (-1 none), the open document, the playlist, the mini title's
// path, the reading positions and the adjacent move under way.
int& CurrentIndex(AppContext& ctx);
const int& CurrentIndex(const AppContext& ctx);
std::wstring& DocPath(AppContext& ctx);
const std::wstring& DocPath(const AppContext& ctx);
bool& OpenInFlight(AppContext& ctx);
const bool& OpenInFlight(const AppContext& ctx);
bool& PlaylistActive(AppContext& ctx);
const bool& PlaylistActive(const AppContext& ctx);
std::wstring& PlaylistName(AppContext& ctx);
const std::wstring& PlaylistName(const AppContext& ctx);
std::wstring& MiniTitlePath(AppContext& ctx);
const std::wstring& MiniTitlePath(const AppContext& ctx);
std::wstring& ResumeContainer(AppContext& ctx);
const std::wstring& ResumeContainer(const AppContext& ctx);
std::uint32_t& OpenGeneration(AppContext& ctx);
const std::uint32_t& OpenGeneration(const AppContext& ctx);
std::wstring& PendingResumePath(AppContext& ctx);
const std::wstring& PendingResumePath(const AppContext& ctx);
int& LastSavedResumeIndex(AppContext& ctx);
const int& LastSavedResumeIndex(const AppContext& ctx);
int& ResumeDwellIndex(AppContext& ctx);
const int& ResumeDwellIndex(const AppContext& ctx);
bool& AdjacentMove(AppContext& ctx);
const bool& AdjacentMove(const AppContext& ctx);

// The shown picture and its path, the HDR override (-1 none), the adjust-panel values and the
// title bar's bookmark fact (an empty path makes the next paint ask again).
render::ShownPicture& ShownOf(AppContext& ctx);
const render::ShownPicture& ShownOf(const AppContext& ctx);
std::wstring& ShownPath(AppContext& ctx);
const std::wstring& ShownPath(const AppContext& ctx);
int& HdrOverride(AppContext& ctx);
const int& HdrOverride(const AppContext& ctx);
render::AdjustValues& AdjustValuesOf(AppContext& ctx);
const render::AdjustValues& AdjustValuesOf(const AppContext& ctx);
std::wstring& BookmarkCachePath(AppContext& ctx);
const std::wstring& BookmarkCachePath(const AppContext& ctx);
bool& BookmarkCached(AppContext& ctx);
const bool& BookmarkCached(const AppContext& ctx);

// The commands' records: the work they leave to the window's timers, the window-shape commands'
// memory and the dispatcher's session state.
commands::DeferredWork& DeferredOf(AppContext& ctx);
const commands::DeferredWork& DeferredOf(const AppContext& ctx);
commands::WindowShapeState& WindowShapeOf(AppContext& ctx);
const commands::WindowShapeState& WindowShapeOf(const AppContext& ctx);
commands::DispatchState& DispatchOf(AppContext& ctx);
const commands::DispatchState& DispatchOf(const AppContext& ctx);

// The in-canvas chrome and overlays.
views::AnimPlayer& AnimPlayerOf(AppContext& ctx);
const views::AnimPlayer& AnimPlayerOf(const AppContext& ctx);
views::ControlBar& ControlBarOf(AppContext& ctx);
const views::ControlBar& ControlBarOf(const AppContext& ctx);
views::CommandPalette& CommandPaletteOf(AppContext& ctx);
const views::CommandPalette& CommandPaletteOf(const AppContext& ctx);
views::Notification& NotificationOf(AppContext& ctx);
const views::Notification& NotificationOf(const AppContext& ctx);
window::TitleBar& TitleBarOf(AppContext& ctx);
const window::TitleBar& TitleBarOf(const AppContext& ctx);
render::IconCache& IconCacheOf(AppContext& ctx);
const render::IconCache& IconCacheOf(const AppContext& ctx);
views::WelcomeMessage& WelcomeOf(AppContext& ctx);
const views::WelcomeMessage& WelcomeOf(const AppContext& ctx);
views::RecentPanel& RecentPanelOf(AppContext& ctx);
const views::RecentPanel& RecentPanelOf(const AppContext& ctx);
region::search::RegionTip& RegionTipOf(AppContext& ctx);
const region::search::RegionTip& RegionTipOf(const AppContext& ctx);
views::NavMap& NavMapOf(AppContext& ctx);
const views::NavMap& NavMapOf(const AppContext& ctx);
views::NavButtons& NavButtonsOf(AppContext& ctx);
const views::NavButtons& NavButtonsOf(const AppContext& ctx);
region::ocr::Gesture& TextGestureOf(AppContext& ctx);
const region::ocr::Gesture& TextGestureOf(const AppContext& ctx);

// The view modes.
views::GridView& GridViewOf(AppContext& ctx);
const views::GridView& GridViewOf(const AppContext& ctx);
views::WebtoonView& WebtoonViewOf(AppContext& ctx);
const views::WebtoonView& WebtoonViewOf(const AppContext& ctx);
views::FilmStrip& FilmStripOf(AppContext& ctx);
const views::FilmStrip& FilmStripOf(const AppContext& ctx);
views::DualView& DualViewOf(AppContext& ctx);
const views::DualView& DualViewOf(const AppContext& ctx);
views::QuadView& QuadViewOf(AppContext& ctx);
const views::QuadView& QuadViewOf(const AppContext& ctx);

// The browser window, the metadata panel, the slideshow and its music, the archive passwords
// remembered during the run (by archive path) and the start-up flags.
browser::BrowserWindow& BrowserOf(AppContext& ctx);
const browser::BrowserWindow& BrowserOf(const AppContext& ctx);
metadata::ExifPanel& ExifPanelOf(AppContext& ctx);
const metadata::ExifPanel& ExifPanelOf(const AppContext& ctx);
output::Slideshow& SlideshowOf(AppContext& ctx);
const output::Slideshow& SlideshowOf(const AppContext& ctx);
output::SlideshowMusic& SlideshowMusicOf(AppContext& ctx);
const output::SlideshowMusic& SlideshowMusicOf(const AppContext& ctx);
std::map<std::wstring, std::wstring>& ArchivePasswords(AppContext& ctx);
const std::map<std::wstring, std::wstring>& ArchivePasswords(const AppContext& ctx);
bool& RestoreViewMode(AppContext& ctx);
const bool& RestoreViewMode(const AppContext& ctx);
bool& HasCommandLinePaths(AppContext& ctx);
const bool& HasCommandLinePaths(const AppContext& ctx);

}  // namespace window::host
