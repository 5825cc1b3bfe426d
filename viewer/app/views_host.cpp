// The views' view of the viewer's state: each answer is one member of AppContext.
#include "viewer/views/views_host.h"

#include "viewer/app/app_context.h"

using render::AdjustValues;
using render::GfxDevice;
using render::IconCache;
using render::Renderer;
using render::ShownPicture;
using render::Viewport;
using views::AdjustPanelState;
using views::AnimPlayer;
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

namespace views::host {

// Handed out by value, so a view can read the handle but not replace it; window::host::Hwnd gives
// a writable reference to the same member. A copy that a view keeps does not follow a later
// change, so ask again instead of storing it.
HWND Hwnd(const app::AppContext& ctx) { return ctx.hwnd; }
int Dpi(const app::AppContext& ctx) { return ctx.dpi; }

// In these pairs the constness of the context picks the overload, so a function that holds a const
// AppContext cannot change the member through them. Both forms refer to the member itself, without
// a copy, and stay valid only as long as the context does.
GfxDevice& GfxOf(app::AppContext& ctx) { return ctx.gfx; }
const GfxDevice& GfxOf(const app::AppContext& ctx) { return ctx.gfx; }
Renderer& RendererOf(app::AppContext& ctx) { return ctx.renderer; }
const Renderer& RendererOf(const app::AppContext& ctx) { return ctx.renderer; }
Viewport& ViewportOf(app::AppContext& ctx) { return ctx.viewport; }
const Viewport& ViewportOf(const app::AppContext& ctx) { return ctx.viewport; }
IconCache& IconCacheOf(app::AppContext& ctx) { return ctx.iconCache; }
const IconCache& IconCacheOf(const app::AppContext& ctx) { return ctx.iconCache; }

vrellcore::Settings& SettingsOf(app::AppContext& ctx) { return ctx.settings; }
const vrellcore::Settings& SettingsOf(const app::AppContext& ctx) { return ctx.settings; }
filelist::FileList& FileListOf(app::AppContext& ctx) { return ctx.fileList; }
const filelist::FileList& FileListOf(const app::AppContext& ctx) { return ctx.fileList; }
// This returns the owning pointer, not the engine, so a caller can test it for null, reset it or
// put another engine in. Ownership stays with AppContext unless the caller moves it out, and a raw
// Engine pointer taken from here dangles after a reset.
std::unique_ptr<engine::Engine>& EngineOf(app::AppContext& ctx) { return ctx.engine; }
// A write lands directly in ctx.nav.currentIndex. Nothing here checks the value against FileListOf
// or tells another view, so the caller has to keep index and list in step.
int& CurrentIndex(app::AppContext& ctx) { return ctx.nav.currentIndex; }
const int& CurrentIndex(const app::AppContext& ctx) { return ctx.nav.currentIndex; }
ShownPicture& ShownOf(app::AppContext& ctx) { return ctx.shown; }
const ShownPicture& ShownOf(const app::AppContext& ctx) { return ctx.shown; }
// Read-only for the views, but still a live reference: when the path changes, the text behind it
// changes too. Copy the string to compare old with new.
const std::wstring& ShownPath(const app::AppContext& ctx) { return ctx.shownPath; }
AdjustValues& AdjustValuesOf(app::AppContext& ctx) { return ctx.adjustValues; }
const AdjustValues& AdjustValuesOf(const app::AppContext& ctx) { return ctx.adjustValues; }

AnimPlayer& AnimPlayerOf(app::AppContext& ctx) { return ctx.animPlayer; }
const AnimPlayer& AnimPlayerOf(const app::AppContext& ctx) { return ctx.animPlayer; }
ControlBar& ControlBarOf(app::AppContext& ctx) { return ctx.controlBar; }
const ControlBar& ControlBarOf(const app::AppContext& ctx) { return ctx.controlBar; }
CommandPalette& CommandPaletteOf(app::AppContext& ctx) { return ctx.commandPalette; }
const CommandPalette& CommandPaletteOf(const app::AppContext& ctx) { return ctx.commandPalette; }
Notification& NotificationOf(app::AppContext& ctx) { return ctx.notification; }
const Notification& NotificationOf(const app::AppContext& ctx) { return ctx.notification; }
NavMap& NavMapOf(app::AppContext& ctx) { return ctx.navMap; }
const NavMap& NavMapOf(const app::AppContext& ctx) { return ctx.navMap; }
NavButtons& NavButtonsOf(app::AppContext& ctx) { return ctx.navButtons; }
const NavButtons& NavButtonsOf(const app::AppContext& ctx) { return ctx.navButtons; }
GridView& GridViewOf(app::AppContext& ctx) { return ctx.gridView; }
const GridView& GridViewOf(const app::AppContext& ctx) { return ctx.gridView; }
WebtoonView& WebtoonViewOf(app::AppContext& ctx) { return ctx.webtoonView; }
const WebtoonView& WebtoonViewOf(const app::AppContext& ctx) { return ctx.webtoonView; }
FilmStrip& FilmStripOf(app::AppContext& ctx) { return ctx.filmStrip; }
const FilmStrip& FilmStripOf(const app::AppContext& ctx) { return ctx.filmStrip; }
DualView& DualViewOf(app::AppContext& ctx) { return ctx.dualView; }
const DualView& DualViewOf(const app::AppContext& ctx) { return ctx.dualView; }
QuadView& QuadViewOf(app::AppContext& ctx) { return ctx.quadView; }
const QuadView& QuadViewOf(const app::AppContext& ctx) { return ctx.quadView; }
// This state sits inside ctx.dispatch, so it is also reachable through window::host::DispatchOf,
// and a change made on either way shows on the other.
AdjustPanelState& AdjustPanelOf(app::AppContext& ctx) { return ctx.dispatch.adjustPanel; }

// From here to StartOpenPending the answers are copies, true for the moment of the call only.
bool Framed(const app::AppContext& ctx) { return ctx.attach.framed; }
HWND FrameHwnd(const app::AppContext& ctx) { return ctx.attach.frameHwnd; }
bool Fullscreen(const app::AppContext& ctx) { return ctx.window.fullscreen; }
std::uint64_t LastPublishEpoch(const app::AppContext& ctx) { return ctx.opening.lastPublish.epoch; }
bool StartOpenPending(const app::AppContext& ctx) { return ctx.opening.startOpenPending; }
// Unlike its neighbours this is a reference, because the views may write the value back into
// ctx.dispatch.
int& MinimapSession(app::AppContext& ctx) { return ctx.dispatch.minimapSession; }

}  // namespace views::host
