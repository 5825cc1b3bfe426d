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

struct AppContext;
class IconCache;
struct AdjustPanelState;
struct AdjustValues;
struct AnimPlayer;
struct CommandPalette;
struct ControlBar;
struct DualView;
struct FilmStrip;
struct GfxDevice;
struct GridView;
struct NavButtons;
struct NavMap;
struct Notification;
struct QuadView;
struct Renderer;
struct ShownPicture;
struct Viewport;
struct WebtoonView;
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
HWND Hwnd(const AppContext& ctx);
int Dpi(const AppContext& ctx);

// The drawing device, the renderer, the canvas's zoom and pan and the icon cache.
GfxDevice& GfxOf(AppContext& ctx);
Renderer& RendererOf(AppContext& ctx);
Viewport& ViewportOf(AppContext& ctx);
IconCache& IconCacheOf(AppContext& ctx);

// The settings, the navigated list, the decode engine (null while the viewer has none), the
// current entry (-1 none), the shown picture and its path, and the adjust-panel values.
vrellcore::Settings& SettingsOf(AppContext& ctx);
filelist::FileList& FileListOf(AppContext& ctx);
std::unique_ptr<engine::Engine>& EngineOf(AppContext& ctx);
int& CurrentIndex(AppContext& ctx);
ShownPicture& ShownOf(AppContext& ctx);
const std::wstring& ShownPath(const AppContext& ctx);
AdjustValues& AdjustValuesOf(AppContext& ctx);

// The views' own records.
AnimPlayer& AnimPlayerOf(AppContext& ctx);
ControlBar& ControlBarOf(AppContext& ctx);
CommandPalette& CommandPaletteOf(AppContext& ctx);
Notification& NotificationOf(AppContext& ctx);
NavMap& NavMapOf(AppContext& ctx);
NavButtons& NavButtonsOf(AppContext& ctx);
GridView& GridViewOf(AppContext& ctx);
WebtoonView& WebtoonViewOf(AppContext& ctx);
FilmStrip& FilmStripOf(AppContext& ctx);
DualView& DualViewOf(AppContext& ctx);
QuadView& QuadViewOf(AppContext& ctx);
AdjustPanelState& AdjustPanelOf(AppContext& ctx);

// The window's facts the views lay out by: whether it is framed in an explorer frame (and that
// frame's window), and whether it is fullscreen.
bool Framed(const AppContext& ctx);
HWND FrameHwnd(const AppContext& ctx);
bool Fullscreen(const AppContext& ctx);
// The opening road's facts the views wait on: the engine epoch of the last publish, and whether
// a start-up open is still pending.
std::uint64_t LastPublishEpoch(const AppContext& ctx);
bool StartOpenPending(const AppContext& ctx);
// The minimap's session visibility (-1 follows ShowNavigatorMap), which its command flips.
int& MinimapSession(AppContext& ctx);

}  // namespace views::host
