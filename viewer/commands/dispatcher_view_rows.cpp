// The view and mode commands 10001-10097: fit modes, the view modes, comic layout, sorting,
// animation playback, ratings and the view settings that a command flips.
#include <algorithm>
#include <mutex>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/window_commands.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/viewport.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using render::GfxDevice;
using render::Viewport;
using views::AdjustPanelState;
using views::AnimPlayer;
using views::DualView;
using views::FilmStrip;
using views::QuadView;
using views::ShowAnimationFrame;
using views::WebtoonView;

using namespace cmdid;

namespace {

// The callees' boolean arguments, by name.
constexpr bool kFromBoundary = true;           // GoAdjacentContainer: asked from the end-of-list card
constexpr bool kSpread = true, kTrim = false;  // ToggleComicLayout
constexpr bool kReject = true, kPick = false;  // TogglePickFlag

// Indexed by id - kSortName in RunOrderRow, so the entries must keep the order of the sort command
// ids; the same offset is passed on as the sort type. kSortSize, for example, gives 2 and
// "Cmd.SortSize".
constexpr const char* kSortToastKeys[] = {"Cmd.SortName",     "Cmd.SortDateModified", "Cmd.SortSize",
                                          "Cmd.SortExtension", "Cmd.SortDateTaken",   "Cmd.SortExplorer",
                                          "Cmd.SortDateCreated"};
// Indexed by the TransparencyBg setting, 0 to 4. The clamp and the modulo in
// CycleTransparencyBackground assume exactly these five entries, so a sixth name needs both
// numbers changed too.
constexpr const char* kTransparencyNames[] = {"Cmd.TranspBgChecker", "Cmd.TranspBgWhite", "Cmd.TranspBgBlack",
                                              "Cmd.TranspBgGray", "Cmd.TranspBgCustom"};
// Indexed by id - kAnimSpeedQuarter, so the order must match the speed command ids:
// kAnimSpeedNormal is offset 2 and gives 1.0f.
constexpr float kAnimSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};

// The two-page toggles: plain (0) or smart (1 right to left, 2 left to right).
void ToggleDualView(AppContext& ctx, int mode) {
  // While the grid is up the press does nothing at all. The test comes first so that a refused
  // press leaves the region selection, the zoom history and the layers as they were.
  if (views::host::GridViewOf(ctx).active) return;
  RegionReset(ctx, "dual");
  DismissLayers(ctx);
  QuadView& quad = views::host::QuadViewOf(ctx);
  // Quad view and dual view must not both stay active, so quad is shut down before the toggle
  // below. Its auxiliary pages are released first, then the flag is cleared.
  if (quad.active) {
    QuadView::ReleaseAuxPages(ctx);
    quad.active = false;
    perf::Log("mode", "quad off (mode switch)");
    Invalidate(ctx);
  }
  DualView::Toggle(ctx, mode);
  // Comes last because it is given no mode: it has to find the state that the quad switch-off and
  // the toggle have left.
  PersistViewMethod(ctx);
}

// Flips either the spread or the trim setting and lays the page out again. Selection, text layer,
// colour layer and region zoom history are dropped first, since they refer to the picture as it
// was laid out before the change.
void ToggleComicLayout(AppContext& ctx, bool spread) {
  region::colorpicker::Dismiss(ctx);
  RegionCancel(ctx);
  region::ocr::DismissLayer(ctx);
  RegionZoomReset(ctx, "comic");
  auto& v = views::host::SettingsOf(ctx).values;
  // ToggleSetting takes the chosen field by reference, flips it and saves the settings at once.
  // This has to come before UpdateComicLayout, which is handed only the context and not the new
  // value.
  const bool on = ToggleSetting(ctx, spread ? v.ComicSpread : v.ComicTrim);
  window::UpdateComicLayout(ctx);
  window::Rearm(ctx, "comic", 1);
  perf::Log("view", spread ? "comic-spread %s" : "comic-trim %s", on ? "on" : "off");
  Invalidate(ctx);
  RearmAutoFit(ctx, spread ? "comic-spread" : "comic-trim");
}

// Reading direction of the comic half-page view; only while a half page is shown.
void ToggleComicHalfDirection(AppContext& ctx) {
  // ComicCropRect needs somewhere to write its rectangle, but only its yes or no answer matters
  // here. If the spread layout is off or there is no crop, the function returns before anything is
  // cancelled or the direction is flipped.
  float crop[4];
  if (!commands::host::ComicLayoutOf(ctx).spread || !window::ComicCropRect(ctx, crop)) return;
  RegionCancel(ctx);
  region::ocr::DismissLayer(ctx);
  RegionZoomReset(ctx, "comic");
  // The same DualReadingDirection setting is flipped by kComicRtl in RunLayoutRow, so both
  // commands change one shared direction; true means right to left.
  const bool rtl = ToggleSetting(ctx, views::host::SettingsOf(ctx).values.DualReadingDirection);
  ToastOnOff(ctx, rtl, "Cmd.DualRtl", "Cmd.DualLtr", 1500);
  perf::Log("mode", "dual rtl=%d", rtl ? 1 : 0);
  Invalidate(ctx);
}

// Plain and smart pairing each remember their own cover setting, and this flips the one that
// applies now. With dual view active and DualMode 2 it is DualSmartCoverAlone; with DualMode 2 but
// dual view off it is DualCoverAlone.
void ToggleCoverAlone(AppContext& ctx) {
  auto& v = views::host::SettingsOf(ctx).values;
  const bool smart = views::host::DualViewOf(ctx).active && (v.DualMode == 1 || v.DualMode == 2);
  const bool on = ToggleSetting(ctx, smart ? v.DualSmartCoverAlone : v.DualCoverAlone);
  ToastOnOff(ctx, on, "Cmd.DualCoverAloneOn", "Cmd.DualCoverAloneOff", 1500);
  perf::Log("mode", "dual coverAlone=%d smart=%d", on ? 1 : 0, smart ? 1 : 0);
  // Whether the cover stands alone can change which page belongs on the right, so a visible pair
  // is checked again after the flip. With dual view off only the setting changes.
  if (views::host::DualViewOf(ctx).active) DualView::EnsureRightPage(ctx);
  Invalidate(ctx);
}

// Flips what is seen now, not the stored number. With session -1 and ShowNavigatorMap true the map
// counts as shown, so the session value becomes 0 and it hides. After the first press the value is
// 0 or 1 and no longer follows the setting, which is itself left unchanged.
void ToggleMinimapSession(AppContext& ctx) {
  int& session = views::host::MinimapSession(ctx);
  const bool shown = session < 0 ? views::host::SettingsOf(ctx).values.ShowNavigatorMap : session != 0;
  session = shown ? 0 : 1;
  perf::Log("navmap", "session=%d (toggle)", session);
  Toast(ctx, session ? "Cmd.MinimapShown" : "Cmd.MinimapHidden", 1200);
  Invalidate(ctx);
}

void CycleTransparencyBackground(AppContext& ctx) {
  int& mode = views::host::SettingsOf(ctx).values.TransparencyBg;
  // The clamp keeps an out-of-range stored value from reaching the name table: 9 becomes 4 and
  // wraps to 0, -3 becomes 0 and moves on to 1. As mode is a reference to the setting, the toast
  // and the log below already read the new value.
  StoreSetting(ctx, mode, (std::clamp(mode, 0, 4) + 1) % 5);
  ToastText(ctx, std::wstring(Lang("Cmd.TranspBg")) + L": " + Lang(kTransparencyNames[mode]), 1200);
  perf::Log("view", "transparency-bg=%d (Alt+T cycle)", mode);
  Invalidate(ctx);
}

// A list opened together (command line, drop, playlist) keeps the order it was given.
bool SortBlockedByExplicitList(AppContext& ctx) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  // Both list fields are read under one lock so that they belong to the same list. The lock ends
  // with the return, so ToggleSortReverse does not hold it when it goes on to call SetSortType.
  std::lock_guard<std::mutex> lock(list.Mutex());
  return list.isExplicit && list.explicitKind != filelist::ExplicitKind::ShellFolder;
}

// The explicit-list test comes before the flip, so a refused press shows a toast and leaves
// SortReverse as it was. Otherwise the current sort type is applied again, with a toast text that
// names the new direction.
void ToggleSortReverse(AppContext& ctx) {
  if (SortBlockedByExplicitList(ctx)) {
    Toast(ctx, "Playlist.SortBlockedToast", 1500);
    return;
  }
  vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  const bool on = ToggleSetting(ctx, v.SortReverse);
  SetSortType(ctx, v.SortType, Lang(on ? "Cmd.SortReverseOn" : "Cmd.SortReverseOff"));
}

// Closing goes through CloseAdjustPanel, the same call that Esc uses, so both ways clear the
// hovered and dragged rows alike.
void ToggleAdjustPanel(AppContext& ctx) {
  if (views::AdjustPanelOpen(ctx)) {
    views::CloseAdjustPanel(ctx);
  } else {
    AdjustPanelState& panel = views::host::AdjustPanelOf(ctx);
    // Opening starts from a default state, so nothing from the last use carries over. The open
    // flag must be set after this assignment, which would otherwise overwrite it.
    panel = {};
    panel.open = true;
  }
  perf::Log("adjust", "panel %s", views::AdjustPanelOpen(ctx) ? "open" : "close");
  Invalidate(ctx);
}

// Leaving persists the view method here, after Exit. Entering hands SetWebtoonMode the width the
// view already holds, so the toggle does not choose a width of its own as the fixed-width commands
// do.
void ToggleWebtoon(AppContext& ctx) {
  DismissLayers(ctx);
  if (views::host::WebtoonViewOf(ctx).active) {
    WebtoonView::Exit(ctx);
    PersistViewMethod(ctx);
  } else {
    SetWebtoonMode(ctx, views::host::WebtoonViewOf(ctx).width);
  }
}

void ToggleThumbDiskCache(AppContext& ctx) {
  const bool on = ToggleSetting(ctx, views::host::SettingsOf(ctx).values.UseThumbDiskCache);
  // The engine pointer may be empty. The setting has been saved by then either way, and only the
  // direct call to the engine is left out.
  if (const std::unique_ptr<engine::Engine>& engine = views::host::EngineOf(ctx)) engine->SetThumbDiskCacheEnabled(on);
  ToastOnOff(ctx, on, "Cmd.ThumbDiskCacheOn", "Cmd.ThumbDiskCacheOff", 1500);
}

void AnimationPlayPause(AppContext& ctx) {
  AnimPlayer& player = views::host::AnimPlayerOf(ctx);
  // A frame count of 0 means there is no animation to control, so neither the player nor the toast
  // is touched.
  if (player.frameCount == 0) return;
  const bool playing = player.TogglePause(views::host::Hwnd(ctx));
  Toast(ctx, playing ? "Cmd.AnimPlay" : "Cmd.AnimPause", 800);
}

// Moves by one frame, +1 forward or -1 back. It needs both an animation and a graphics context, as
// Step is handed the raw context pointer.
void AnimationStep(AppContext& ctx, int dir) {
  AnimPlayer& player = views::host::AnimPlayerOf(ctx);
  GfxDevice& gfx = views::host::GfxOf(ctx);
  if (player.frameCount == 0 || !gfx.context) return;
  const HWND hwnd = views::host::Hwnd(ctx);
  plat::gfx::BitmapPtr frame = player.Step(gfx.context.get(), hwnd, gfx.deviceGeneration, dir);
  // Step can come back without a bitmap. The frame on screen is then kept, and the repaint below
  // is requested in either case.
  if (frame) ShowAnimationFrame(ctx, hwnd, std::move(frame));
  Invalidate(ctx);
}

// Works with dual view off as well: the setting is saved and the toast shown, and only the
// right-page check is skipped.
void ToggleSmartPair(AppContext& ctx) {
  const bool on = ToggleSetting(ctx, views::host::SettingsOf(ctx).values.DualSmartPair);
  ToastOnOff(ctx, on, "Cmd.DualSmartPairOn", "Cmd.DualSmartPairOff", 1500);
  perf::Log("mode", "dual smartPair=%d", on ? 1 : 0);
  if (views::host::DualViewOf(ctx).active) DualView::EnsureRightPage(ctx);
  Invalidate(ctx);
}

// Fit modes, the view reset, keep-zoom, transparency, the panels and bars, the title bar pin and closing the picture.
bool RunFitRow(AppContext& ctx, unsigned id) {
  // Like the other Run...Row functions, this returns true when the id belongs to the row, even if
  // the command then had nothing to do, and false to let RunViewRow try the next row.
  auto& v = views::host::SettingsOf(ctx).values;
  switch (id) {
    // The fit mode numbers are not offsets of the command ids, so each case spells its own out: 0
    // here, 2 for original size, 3 for height and 4 for width. Upscaling small pictures has its
    // own toggle instead of a SetFitMode call.
    case kViewFit1: SetFitMode(ctx, 0); return true;
    case kViewUpscaleSmall: ToggleFitUpscaleSmall(ctx); return true;
    case kViewOriginal: SetFitMode(ctx, 2); return true;
    case kViewReset: ViewReset(ctx); return true;
    case kFitMonitorOrientation: {
      const bool on = ToggleSetting(ctx, v.FitMonitorOrientation);
      window::Rearm(ctx, "auto-rotate", 0);
      ToastOnOff(ctx, on, "Cmd.FitMonitorOrientationOn", "Cmd.FitMonitorOrientationOff", 1500);
      return true;
    }
    case kKeepZoom: {
      const bool on = ToggleSetting(ctx, v.KeepZoom);
      window::Rearm(ctx, "keep-zoom", 0);
      // Read after Rearm, so the logged zoom and pan are those in force once the toggle has been
      // handled.
      const Viewport& vp = views::host::ViewportOf(ctx);
      perf::Log("keep-zoom", "toggle=%d zoom=%.2f pan=(%.0f,%.0f)", on ? 1 : 0, static_cast<double>(vp.zoom),
                static_cast<double>(vp.panX), static_cast<double>(vp.panY));
      ToastOnOff(ctx, on, "Cmd.KeepZoomOn", "Cmd.KeepZoomOff", 1500);
      return true;
    }
    case kViewFitHeight: SetFitMode(ctx, 3); return true;
    case kTranspCycle: CycleTransparencyBackground(ctx); return true;
    case kAdjustPanel: ToggleAdjustPanel(ctx); return true;
    case kViewFitWidth: SetFitMode(ctx, 4); return true;
    case kTitleBarPin:
      // In fullscreen the pin setting stays as it is, but the id still counts as handled and is
      // not offered to the other rows.
      if (views::host::Fullscreen(ctx)) return true;
      ToggleSetting(ctx, v.TitleBarPinned);
      Invalidate(ctx);
      RearmAutoFit(ctx, "titlebar-pin");
      return true;
    case kCloseImage: CloseDocument(ctx); return true;
    case kAutoFitWindow: ToggleAutoFitWindow(ctx); return true;
    case kControlBarHide: ToggleControlBarHidden(ctx); return true;
    default:
      return false;
  }
}

// The webtoon, dual, comic and film-strip layouts and the navigation map.
bool RunLayoutRow(AppContext& ctx, unsigned id) {
  auto& v = views::host::SettingsOf(ctx).values;
  switch (id) {
    case kWebtoon100: case kWebtoon640: case kWebtoon760: case kWebtoon800: {
      // Indexed by id - kWebtoon100, so the four ids must be consecutive and in this order:
      // kWebtoon760 is offset 2 and gives 760. The first entry passes 0 instead of a pixel width.
      constexpr int kWidths[] = {0, 640, 760, 800};
      RegionCancel(ctx);
      DismissLayers(ctx);
      SetWebtoonMode(ctx, kWidths[id - kWebtoon100]);
      return true;
    }
    case kDualView: ToggleDualView(ctx, 0); return true;
    case kDualSmartRtl: ToggleDualView(ctx, 1); return true;
    case kDualSmartLtr: ToggleDualView(ctx, 2); return true;
    case kFilmstrip: FilmStrip::Toggle(ctx); return true;
    case kComicHalfDirection: ToggleComicHalfDirection(ctx); return true;
    case kDualCoverAlone: ToggleCoverAlone(ctx); return true;
    case kNavmapToggle: ToggleMinimapSession(ctx); return true;
    case kWebtoonToggle: ToggleWebtoon(ctx); return true;
    case kComicTrim: ToggleComicLayout(ctx, kTrim); return true;
    case kComicSpread: ToggleComicLayout(ctx, kSpread); return true;
    // Unlike ToggleComicHalfDirection, this flips the direction whether or not a half page is
    // shown, recomputes the comic layout and shows no toast. The flip comes before
    // UpdateComicLayout so that the layout is worked out with the new direction.
    case kComicRtl: {
      RegionCancel(ctx);
      region::ocr::DismissLayer(ctx);
      RegionZoomReset(ctx, "comic");
      const bool rtl = ToggleSetting(ctx, v.DualReadingDirection);
      window::UpdateComicLayout(ctx);
      perf::Log("view", "comic-rtl %s", rtl ? "on" : "off");
      Invalidate(ctx);
      return true;
    }
    case kDualSmartPair: ToggleSmartPair(ctx); return true;
    default:
      return false;
  }
}

// Sorting, the archive view and folder order, moving to the next container, and the thumbnail cache.
bool RunOrderRow(AppContext& ctx, unsigned id) {
  auto& v = views::host::SettingsOf(ctx).values;
  switch (id) {
    case kSortName: case kSortDateModified: case kSortSize: case kSortExtension: case kSortDateTaken:
    case kSortExplorer: case kSortDateCreated:
      // One offset serves as both the sort type and the toast index, which holds only while the
      // seven ids are consecutive and in the order of kSortToastKeys.
      SetSortType(ctx, static_cast<int>(id - kSortName), Lang(kSortToastKeys[id - kSortName]));
      return true;
    case kSortReverse: ToggleSortReverse(ctx); return true;
    case kArchiveViewSingle: case kArchiveViewFilmstrip: case kArchiveViewGrid:
      // The offset from kArchiveViewSingle is the stored value: 0 single, 1 film strip, 2 grid. It
      // is only saved here, without a repaint or a toast.
      StoreSetting(ctx, v.ArchiveViewMode, static_cast<int>(id - kArchiveViewSingle));
      return true;
    case kFolderSortName: case kFolderSortDateModified:
      StoreSetting(ctx, v.FolderSortType, static_cast<int>(id - kFolderSortName));
      Toast(ctx, id == kFolderSortName ? "Cmd.FolderSortName" : "Cmd.FolderSortDateModified", 1500);
      return true;
    case kFolderSortReverse:
      ToastOnOff(ctx, ToggleSetting(ctx, v.FolderSortReverse), "Cmd.FolderSortReverseOn", "Cmd.FolderSortReverseOff",
                 1500);
      return true;
    // The direction is -1 for the previous container and +1 for the next. The negated flag says
    // that the request comes from a command and not from the end-of-list card.
    case kNavPrevPath: GoAdjacentContainer(ctx, -1, !kFromBoundary); return true;
    case kNavNextPath: GoAdjacentContainer(ctx, +1, !kFromBoundary); return true;
    case kThumbDiskCache: ToggleThumbDiskCache(ctx); return true;
    case kThumbDiskCacheClear:
      if (const std::unique_ptr<engine::Engine>& engine = views::host::EngineOf(ctx)) engine->ClearThumbDiskCache();
      Toast(ctx, "Cmd.ThumbDiskCacheCleared", 1500);
      return true;
    case kPrewarm: Toast(ctx, "Cmd.PrewarmAlwaysOn", 1500); return true;
    default:
      return false;
  }
}

// Animation playback, speed and frame saving.
bool RunAnimationRow(AppContext& ctx, unsigned id) {
  switch (id) {
    case kAnimPlayPause: AnimationPlayPause(ctx); return true;
    case kAnimStepFwd: AnimationStep(ctx, +1); return true;
    case kAnimStepBack: AnimationStep(ctx, -1); return true;
    case kAnimSpeedQuarter: case kAnimSpeedHalf: case kAnimSpeedNormal: case kAnimSpeedDouble: case kAnimSpeedFourfold:
      // The player is looked up and tested in one statement. Without frames the speed is left
      // alone, yet the command still counts as handled.
      if (AnimPlayer& player = views::host::AnimPlayerOf(ctx); player.frameCount > 0)
        player.SetSpeed(views::host::Hwnd(ctx), kAnimSpeeds[id - kAnimSpeedQuarter]);
      return true;
    case kAnimFrameSave: SaveAnimationFrame(ctx); return true;
    default:
      return false;
  }
}

// Ratings and pick flags.
bool RunRatingRow(AppContext& ctx, unsigned id) {
  auto& v = views::host::SettingsOf(ctx).values;
  switch (id) {
    case kRatingNone: case kRating1: case kRating2: case kRating3: case kRating4: case kRating5:
      // The rating is the offset from kRatingNone, so the six ids must be consecutive: kRatingNone
      // gives 0 and kRating5 gives 5.
      SetRating(ctx, static_cast<int>(id - kRatingNone));
      return true;
    case kRatingPick: TogglePickFlag(ctx, kPick); return true;
    case kRatingReject: TogglePickFlag(ctx, kReject); return true;
    case kRatingAdvance: ToggleSetting(ctx, v.RatingAdvance); return true;
    default:
      return false;
  }
}

}  // namespace

// Asks the rows in turn and stops at the first that knows the id, so an id listed in two rows
// would run only in the earlier one. False means that no row handled it.
bool RunViewRow(AppContext& ctx, unsigned id) {
  return RunFitRow(ctx, id) ||
         RunLayoutRow(ctx, id) ||
         RunOrderRow(ctx, id) ||
         RunAnimationRow(ctx, id) ||
         RunRatingRow(ctx, id);
}

}  // namespace commands
