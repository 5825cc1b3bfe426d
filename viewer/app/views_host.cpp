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

HWND Hwnd(const AppContext& ctx) { return ctx.hwnd; }
int Dpi(const AppContext& ctx) { return ctx.dpi; }

GfxDevice& GfxOf(AppContext& ctx) { return ctx.gfx; }
Renderer& RendererOf(AppContext& ctx) { return ctx.renderer; }
Viewport& ViewportOf(AppContext& ctx) { return ctx.viewport; }
IconCache& IconCacheOf(AppContext& ctx) { return ctx.iconCache; }

vrellcore::Settings& SettingsOf(AppContext& ctx) { return ctx.settings; }
filelist::FileList& FileListOf(AppContext& ctx) { return ctx.fileList; }
std::unique_ptr<engine::Engine>& EngineOf(AppContext& ctx) { return ctx.engine; }
int& CurrentIndex(AppContext& ctx) { return ctx.nav.currentIndex; }
ShownPicture& ShownOf(AppContext& ctx) { return ctx.shown; }
const std::wstring& ShownPath(const AppContext& ctx) { return ctx.shownPath; }
AdjustValues& AdjustValuesOf(AppContext& ctx) { return ctx.adjustValues; }

AnimPlayer& AnimPlayerOf(AppContext& ctx) { return ctx.animPlayer; }
ControlBar& ControlBarOf(AppContext& ctx) { return ctx.controlBar; }
CommandPalette& CommandPaletteOf(AppContext& ctx) { return ctx.commandPalette; }
Notification& NotificationOf(AppContext& ctx) { return ctx.notification; }
NavMap& NavMapOf(AppContext& ctx) { return ctx.navMap; }
NavButtons& NavButtonsOf(AppContext& ctx) { return ctx.navButtons; }
GridView& GridViewOf(AppContext& ctx) { return ctx.gridView; }
WebtoonView& WebtoonViewOf(AppContext& ctx) { return ctx.webtoonView; }
FilmStrip& FilmStripOf(AppContext& ctx) { return ctx.filmStrip; }
DualView& DualViewOf(AppContext& ctx) { return ctx.dualView; }
QuadView& QuadViewOf(AppContext& ctx) { return ctx.quadView; }
AdjustPanelState& AdjustPanelOf(AppContext& ctx) { return ctx.dispatch.adjustPanel; }

bool Framed(const AppContext& ctx) { return ctx.attach.framed; }
HWND FrameHwnd(const AppContext& ctx) { return ctx.attach.frameHwnd; }
bool Fullscreen(const AppContext& ctx) { return ctx.window.fullscreen; }
std::uint64_t LastPublishEpoch(const AppContext& ctx) { return ctx.opening.lastPublish.epoch; }
bool StartOpenPending(const AppContext& ctx) { return ctx.opening.startOpenPending; }
int& MinimapSession(AppContext& ctx) { return ctx.dispatch.minimapSession; }

}  // namespace views::host
