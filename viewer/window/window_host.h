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

namespace app {
struct AppContext;
}  // namespace app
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
HWND& Hwnd(app::AppContext& ctx);
const HWND& Hwnd(const app::AppContext& ctx);
int& Dpi(app::AppContext& ctx);
const int& Dpi(const app::AppContext& ctx);

// The window's own records: its frame state, what its input handlers remember, its attachment
// to an explorer frame, what the opening road remembers, and the comic layout of the shown picture.
window::WindowState& WindowOf(app::AppContext& ctx);
const window::WindowState& WindowOf(const app::AppContext& ctx);
window::InputState& InputOf(app::AppContext& ctx);
const window::InputState& InputOf(const app::AppContext& ctx);
window::AttachState& AttachOf(app::AppContext& ctx);
const window::AttachState& AttachOf(const app::AppContext& ctx);
window::OpeningState& OpeningOf(app::AppContext& ctx);
const window::OpeningState& OpeningOf(const app::AppContext& ctx);
views::ComicLayout& ComicLayoutOf(app::AppContext& ctx);
const views::ComicLayout& ComicLayoutOf(const app::AppContext& ctx);

// The drawing device, the renderer and the canvas's zoom and pan; the device generation the GPU
// caches were last flushed for.
render::GfxDevice& GfxOf(app::AppContext& ctx);
const render::GfxDevice& GfxOf(const app::AppContext& ctx);
render::Renderer& RendererOf(app::AppContext& ctx);
const render::Renderer& RendererOf(const app::AppContext& ctx);
render::Viewport& ViewportOf(app::AppContext& ctx);
const render::Viewport& ViewportOf(const app::AppContext& ctx);
std::uint32_t& GpuCacheGeneration(app::AppContext& ctx);
const std::uint32_t& GpuCacheGeneration(const app::AppContext& ctx);

// The settings, the navigated list, the folder watcher and the decode engine (null while the
// viewer has none).
vrellcore::Settings& SettingsOf(app::AppContext& ctx);
const vrellcore::Settings& SettingsOf(const app::AppContext& ctx);
filelist::FileList& FileListOf(app::AppContext& ctx);
const filelist::FileList& FileListOf(const app::AppContext& ctx);
filelist::FolderWatcher& FolderWatcherOf(app::AppContext& ctx);
const filelist::FolderWatcher& FolderWatcherOf(const app::AppContext& ctx);
std::unique_ptr<engine::Engine>& EngineOf(app::AppContext& ctx);
const std::unique_ptr<engine::Engine>& EngineOf(const app::AppContext& ctx);

// Navigation: the current entry (-1 none), the open document, the playlist, the mini title's
// path, the reading positions and the adjacent move under way.
int& CurrentIndex(app::AppContext& ctx);
const int& CurrentIndex(const app::AppContext& ctx);
std::wstring& DocPath(app::AppContext& ctx);
const std::wstring& DocPath(const app::AppContext& ctx);
bool& OpenInFlight(app::AppContext& ctx);
const bool& OpenInFlight(const app::AppContext& ctx);
bool& PlaylistActive(app::AppContext& ctx);
const bool& PlaylistActive(const app::AppContext& ctx);
std::wstring& PlaylistName(app::AppContext& ctx);
const std::wstring& PlaylistName(const app::AppContext& ctx);
std::wstring& MiniTitlePath(app::AppContext& ctx);
const std::wstring& MiniTitlePath(const app::AppContext& ctx);
std::wstring& ResumeContainer(app::AppContext& ctx);
const std::wstring& ResumeContainer(const app::AppContext& ctx);
std::uint32_t& OpenGeneration(app::AppContext& ctx);
const std::uint32_t& OpenGeneration(const app::AppContext& ctx);
std::wstring& PendingResumePath(app::AppContext& ctx);
const std::wstring& PendingResumePath(const app::AppContext& ctx);
int& LastSavedResumeIndex(app::AppContext& ctx);
const int& LastSavedResumeIndex(const app::AppContext& ctx);
int& ResumeDwellIndex(app::AppContext& ctx);
const int& ResumeDwellIndex(const app::AppContext& ctx);
bool& AdjacentMove(app::AppContext& ctx);
const bool& AdjacentMove(const app::AppContext& ctx);

// The shown picture and its path, the HDR override (-1 none), the adjust-panel values and the
// title bar's bookmark fact (an empty path makes the next paint ask again).
render::ShownPicture& ShownOf(app::AppContext& ctx);
const render::ShownPicture& ShownOf(const app::AppContext& ctx);
std::wstring& ShownPath(app::AppContext& ctx);
const std::wstring& ShownPath(const app::AppContext& ctx);
int& HdrOverride(app::AppContext& ctx);
const int& HdrOverride(const app::AppContext& ctx);
render::AdjustValues& AdjustValuesOf(app::AppContext& ctx);
const render::AdjustValues& AdjustValuesOf(const app::AppContext& ctx);
std::wstring& BookmarkCachePath(app::AppContext& ctx);
const std::wstring& BookmarkCachePath(const app::AppContext& ctx);
bool& BookmarkCached(app::AppContext& ctx);
const bool& BookmarkCached(const app::AppContext& ctx);

// The commands' records: the work they leave to the window's timers, the window-shape commands'
// memory and the dispatcher's session state.
commands::DeferredWork& DeferredOf(app::AppContext& ctx);
const commands::DeferredWork& DeferredOf(const app::AppContext& ctx);
commands::WindowShapeState& WindowShapeOf(app::AppContext& ctx);
const commands::WindowShapeState& WindowShapeOf(const app::AppContext& ctx);
commands::DispatchState& DispatchOf(app::AppContext& ctx);
const commands::DispatchState& DispatchOf(const app::AppContext& ctx);

// The in-canvas chrome and overlays.
views::AnimPlayer& AnimPlayerOf(app::AppContext& ctx);
const views::AnimPlayer& AnimPlayerOf(const app::AppContext& ctx);
views::ControlBar& ControlBarOf(app::AppContext& ctx);
const views::ControlBar& ControlBarOf(const app::AppContext& ctx);
views::CommandPalette& CommandPaletteOf(app::AppContext& ctx);
const views::CommandPalette& CommandPaletteOf(const app::AppContext& ctx);
views::Notification& NotificationOf(app::AppContext& ctx);
const views::Notification& NotificationOf(const app::AppContext& ctx);
window::TitleBar& TitleBarOf(app::AppContext& ctx);
const window::TitleBar& TitleBarOf(const app::AppContext& ctx);
render::IconCache& IconCacheOf(app::AppContext& ctx);
const render::IconCache& IconCacheOf(const app::AppContext& ctx);
views::WelcomeMessage& WelcomeOf(app::AppContext& ctx);
const views::WelcomeMessage& WelcomeOf(const app::AppContext& ctx);
views::RecentPanel& RecentPanelOf(app::AppContext& ctx);
const views::RecentPanel& RecentPanelOf(const app::AppContext& ctx);
region::search::RegionTip& RegionTipOf(app::AppContext& ctx);
const region::search::RegionTip& RegionTipOf(const app::AppContext& ctx);
views::NavMap& NavMapOf(app::AppContext& ctx);
const views::NavMap& NavMapOf(const app::AppContext& ctx);
views::NavButtons& NavButtonsOf(app::AppContext& ctx);
const views::NavButtons& NavButtonsOf(const app::AppContext& ctx);
region::ocr::Gesture& TextGestureOf(app::AppContext& ctx);
const region::ocr::Gesture& TextGestureOf(const app::AppContext& ctx);

// The view modes.
views::GridView& GridViewOf(app::AppContext& ctx);
const views::GridView& GridViewOf(const app::AppContext& ctx);
views::WebtoonView& WebtoonViewOf(app::AppContext& ctx);
const views::WebtoonView& WebtoonViewOf(const app::AppContext& ctx);
views::FilmStrip& FilmStripOf(app::AppContext& ctx);
const views::FilmStrip& FilmStripOf(const app::AppContext& ctx);
views::DualView& DualViewOf(app::AppContext& ctx);
const views::DualView& DualViewOf(const app::AppContext& ctx);
views::QuadView& QuadViewOf(app::AppContext& ctx);
const views::QuadView& QuadViewOf(const app::AppContext& ctx);

// The browser window, the metadata panel, the slideshow and its music, the archive passwords
// remembered during the run (by archive path) and the start-up flags.
browser::BrowserWindow& BrowserOf(app::AppContext& ctx);
const browser::BrowserWindow& BrowserOf(const app::AppContext& ctx);
metadata::ExifPanel& ExifPanelOf(app::AppContext& ctx);
const metadata::ExifPanel& ExifPanelOf(const app::AppContext& ctx);
output::Slideshow& SlideshowOf(app::AppContext& ctx);
const output::Slideshow& SlideshowOf(const app::AppContext& ctx);
output::SlideshowMusic& SlideshowMusicOf(app::AppContext& ctx);
const output::SlideshowMusic& SlideshowMusicOf(const app::AppContext& ctx);
std::map<std::wstring, std::wstring>& ArchivePasswords(app::AppContext& ctx);
const std::map<std::wstring, std::wstring>& ArchivePasswords(const app::AppContext& ctx);
bool& RestoreViewMode(app::AppContext& ctx);
const bool& RestoreViewMode(const app::AppContext& ctx);
bool& HasCommandLinePaths(app::AppContext& ctx);
const bool& HasCommandLinePaths(const app::AppContext& ctx);

}  // namespace window::host
