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
#include "viewer/views/views_host.h"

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

// The records the views reach too (their own, and the device, renderer, viewport, settings, list
// and shown picture they draw with) are answered by the views' host, one answer each.
using views::host::AdjustValuesOf;
using views::host::AnimPlayerOf;
using views::host::CommandPaletteOf;
using views::host::ControlBarOf;
using views::host::CurrentIndex;
using views::host::DualViewOf;
using views::host::FileListOf;
using views::host::FilmStripOf;
using views::host::GfxOf;
using views::host::GridViewOf;
using views::host::IconCacheOf;
using views::host::NavButtonsOf;
using views::host::NavMapOf;
using views::host::NotificationOf;
using views::host::QuadViewOf;
using views::host::RendererOf;
using views::host::SettingsOf;
using views::host::ShownOf;
using views::host::ViewportOf;
using views::host::WebtoonViewOf;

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

// The device generation the GPU caches were last flushed for.
std::uint32_t& GpuCacheGeneration(app::AppContext& ctx);
const std::uint32_t& GpuCacheGeneration(const app::AppContext& ctx);

// The folder watcher and the decode engine (null while the viewer has none).
filelist::FolderWatcher& FolderWatcherOf(app::AppContext& ctx);
const filelist::FolderWatcher& FolderWatcherOf(const app::AppContext& ctx);
std::unique_ptr<engine::Engine>& EngineOf(app::AppContext& ctx);
const std::unique_ptr<engine::Engine>& EngineOf(const app::AppContext& ctx);

// Navigation: the open document, the playlist, the mini title's
// path, the reading positions and the adjacent move under way.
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

// The shown picture's path, the HDR override (-1 none) and the title bar's bookmark fact (an empty path makes the next paint ask again).
std::wstring& ShownPath(app::AppContext& ctx);
const std::wstring& ShownPath(const app::AppContext& ctx);
int& HdrOverride(app::AppContext& ctx);
const int& HdrOverride(const app::AppContext& ctx);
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
window::TitleBar& TitleBarOf(app::AppContext& ctx);
const window::TitleBar& TitleBarOf(const app::AppContext& ctx);
views::WelcomeMessage& WelcomeOf(app::AppContext& ctx);
const views::WelcomeMessage& WelcomeOf(const app::AppContext& ctx);
views::RecentPanel& RecentPanelOf(app::AppContext& ctx);
const views::RecentPanel& RecentPanelOf(const app::AppContext& ctx);
region::search::RegionTip& RegionTipOf(app::AppContext& ctx);
const region::search::RegionTip& RegionTipOf(const app::AppContext& ctx);
region::ocr::Gesture& TextGestureOf(app::AppContext& ctx);
const region::ocr::Gesture& TextGestureOf(const app::AppContext& ctx);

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
