#pragma once
// What the view modes, overlays and in-canvas chrome read and change of the viewer's state:
// their own records (film strip, control bar, grid, dual, quad, webtoon, navigator map and
// buttons, notification, palette, animation player, adjust panel), the records of the folders
// below them that they draw with and navigate (window handle and DPI, device, renderer,
// viewport, settings, list, engine, shown picture), and the few facts of the window and the
// dispatcher they follow, answered as plain values. AppContext lies above the views in the
// layer order; the viewer's top (viewer/app/views_host.cpp) answers each for its one instance.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace render {
class IconCache;
}  // namespace render
namespace views {

struct AdjustPanelState;

}  // namespace views
namespace render {
struct AdjustValues;
}  // namespace render
namespace views {

struct AnimPlayer;
struct CommandPalette;
struct ControlBar;
struct DualView;
struct FilmStrip;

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
struct Viewport;
}  // namespace render
namespace views {

struct WebtoonView;

}  // namespace views
namespace vrellcore {
struct Settings;
}  // namespace vrellcore

namespace engine {
class Engine;
}  // namespace engine

namespace filelist {
class FileList;
}  // namespace filelist

namespace views::host {

// The main window and its DPI.
HWND Hwnd(const app::AppContext& ctx);
int Dpi(const app::AppContext& ctx);

// The drawing device, the renderer, the canvas's zoom and pan and the icon cache.
render::GfxDevice& GfxOf(app::AppContext& ctx);
const render::GfxDevice& GfxOf(const app::AppContext& ctx);
render::Renderer& RendererOf(app::AppContext& ctx);
const render::Renderer& RendererOf(const app::AppContext& ctx);
render::Viewport& ViewportOf(app::AppContext& ctx);
const render::Viewport& ViewportOf(const app::AppContext& ctx);
render::IconCache& IconCacheOf(app::AppContext& ctx);
const render::IconCache& IconCacheOf(const app::AppContext& ctx);

// The settings, the navigated list, the decode engine (null while the viewer has none), the
// current entry (-1 none), the shown picture and its path, and the adjust-panel values.
vrellcore::Settings& SettingsOf(app::AppContext& ctx);
const vrellcore::Settings& SettingsOf(const app::AppContext& ctx);
filelist::FileList& FileListOf(app::AppContext& ctx);
const filelist::FileList& FileListOf(const app::AppContext& ctx);
std::unique_ptr<engine::Engine>& EngineOf(app::AppContext& ctx);
int& CurrentIndex(app::AppContext& ctx);
const int& CurrentIndex(const app::AppContext& ctx);
render::ShownPicture& ShownOf(app::AppContext& ctx);
const render::ShownPicture& ShownOf(const app::AppContext& ctx);
const std::wstring& ShownPath(const app::AppContext& ctx);
render::AdjustValues& AdjustValuesOf(app::AppContext& ctx);
const render::AdjustValues& AdjustValuesOf(const app::AppContext& ctx);

// The views' own records.
views::AnimPlayer& AnimPlayerOf(app::AppContext& ctx);
const views::AnimPlayer& AnimPlayerOf(const app::AppContext& ctx);
views::ControlBar& ControlBarOf(app::AppContext& ctx);
const views::ControlBar& ControlBarOf(const app::AppContext& ctx);
views::CommandPalette& CommandPaletteOf(app::AppContext& ctx);
const views::CommandPalette& CommandPaletteOf(const app::AppContext& ctx);
views::Notification& NotificationOf(app::AppContext& ctx);
const views::Notification& NotificationOf(const app::AppContext& ctx);
views::NavMap& NavMapOf(app::AppContext& ctx);
const views::NavMap& NavMapOf(const app::AppContext& ctx);
views::NavButtons& NavButtonsOf(app::AppContext& ctx);
const views::NavButtons& NavButtonsOf(const app::AppContext& ctx);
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
views::AdjustPanelState& AdjustPanelOf(app::AppContext& ctx);

// The window's facts the views lay out by: whether it is framed in an explorer frame (and that
// frame's window), and whether it is fullscreen.
bool Framed(const app::AppContext& ctx);
HWND FrameHwnd(const app::AppContext& ctx);
bool Fullscreen(const app::AppContext& ctx);
// The opening road's facts the views wait on: the engine epoch of the last publish, and whether
// a start-up open is still pending.
std::uint64_t LastPublishEpoch(const app::AppContext& ctx);
bool StartOpenPending(const app::AppContext& ctx);
// The minimap's session visibility (-1 follows ShowNavigatorMap), which its command flips.
int& MinimapSession(app::AppContext& ctx);

}  // namespace views::host
