// The options command (40097): runs the options dialog, refreshes the classic shell verbs on a
// thread of its own, and when the dialog was confirmed makes the running viewer follow the
// changed settings in a fixed order.
#include "viewer/commands/options_apply.h"

#include <algorithm>
#include <string>

#include "core/base/extensions.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "core/decode/decode_context.h"
#include "platform/registry/registry.h"
#include "platform/sys/com.h"
#include "platform/sys/thread_priority.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_steps.h"
#include "viewer/engine/archive_ring.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/integration/shell_maintenance.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_memory.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/user_write_guard.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/viewport.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

namespace commands {
namespace {

// REG_DWORD under HKCU\Software\Pellavo\Explorer; false when it cannot be read.
bool ReadExplorerDword(const wchar_t* name, DWORD& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, value = 0, size = sizeof value;
  const LSTATUS rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return false;
  out = value;
  return true;
}

void ApplyExplorerFrame(AppContext& ctx) {
  const double start = perf::NowMs();
  if (viewshost::FrameHwnd(ctx) && IsWindow(viewshost::FrameHwnd(ctx))) {
    DWORD theme = 0, labels = 1;
    if (!ReadExplorerDword(L"ColorTheme", theme)) theme = 0;
    const int mode = static_cast<int>(std::min<DWORD>(theme, 2));
    const bool showLabels = !ReadExplorerDword(L"ToolbarLabels", labels) || labels != 0;
    if (explorerframe::ApplyThemeChoice(ctx, mode)) {
      perf::Log("uimode", "options theme mode=%d", mode);
      explorerframe::RefreshChrome(ctx);
    }
    if (showLabels != explorerframe::ToolbarLabelsSetting()) {
      explorerframe::SetToolbarLabelsSetting(showLabels);
      perf::Log("uimode", "options toolbar labels=%d", showLabels ? 1 : 0);
      explorerframe::RelayoutFrame();
      RedrawWindow(viewshost::FrameHwnd(ctx), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
  }
  pex::ApplyOptions(ctx);
  perf::Log("uimode", "options applied ms=%.1f attached=%d", perf::NowMs() - start, viewshost::Framed(ctx) ? 1 : 0);
}

}  // namespace

void StartClassicVerbRefresh() {
  shellmaint::StartInSlot(3, [] {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
    {
      UserWriteGuard guard;
      UpdateClassicVerbVisibility("options");
    }
    if (hr >= 0) CoUninitialize();
  });
}

void ApplyChangedOptions(AppContext& ctx, const OptionsBefore& before) {
  vrellcore::SettingsValues& v = viewshost::SettingsOf(ctx).values;
  // 1. Fit mode.
  if (v.FitMode != before.fitMode) {
    dispatch::RegionZoomReset(ctx, "fit-mode-options");
    const int mode = v.FitMode >= 2 && v.FitMode <= 4 ? v.FitMode : 0;
    viewshost::ViewportOf(ctx).SetFitMode(static_cast<std::uint32_t>(mode));
    perf::Log("view", "fit-mode %d (options)", mode);
  }
  // 2-3. Corners and always on top of the top-level window.
  HWND top = viewshost::Framed(ctx) && viewshost::FrameHwnd(ctx) ? viewshost::FrameHwnd(ctx) : viewshost::Hwnd(ctx);
  ApplyCornerStyle(top, viewshost::Fullscreen(ctx) ? 1 : v.CornerStyle);
  const bool topmost = v.AlwaysOnTop == 1 || (v.AlwaysOnTop == 2 && viewshost::Fullscreen(ctx));
  SetWindowPos(top, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  // 4. Process-wide switches.
  vrellcore::SetPngDecoderChoice(v.PngDecoder >= 0 && v.PngDecoder <= 2 ? v.PngDecoder : 0);
  vrellcore::SetColorManagement(v.ColorManagement);
  metaedit::BackupEnabled().store(v.MetaEditBackup);
  vrellcore::SetCustomExtensions(v.CustomExtIncludes, v.CustomExtExcludes);
  // 5. The file list's own copies.
  viewshost::FileListOf(ctx).SetRawPolicy(v.RawPolicy >= 0 && v.RawPolicy <= 3 ? v.RawPolicy : 0);
  viewshost::FileListOf(ctx).SetIncludeSubfolders(v.IncludeSubfolders);
  // 6. Colour management.
  if (v.ColorManagement != before.colorManagement) {
    appwindow::UpdateMonitorProfile(ctx, true);
    if (viewshost::EngineOf(ctx)) viewshost::EngineOf(ctx)->InvalidateDecodedCache();
    RefreshColorTargetViews(ctx, "options-mode");
  }
  // 7. Display.
  viewshost::GfxOf(ctx).RefreshDisplayCaps(true);
  appwindow::UpdateHdrDecodeBoost(ctx);
  appwindow::ApplyHdrOutputMode(ctx, true);
  // 8. Engine.
  if (viewshost::EngineOf(ctx)) {
    engine::Engine& e = *viewshost::EngineOf(ctx);
    e.twoStageDisplay = v.TwoStageDisplay;
    e.openDirectFull = v.OpenDirectFull;
    e.jpegFullDecode = v.JpegDecodeMode == 1 ? 1 : 0;
    e.SetImageCacheBudgetMB(static_cast<std::uint32_t>(v.CacheCapMB));
    e.SetPreloadWorkers(static_cast<std::uint32_t>(v.PreloadWorkers));
    e.archiveRingMB = static_cast<std::uint32_t>(std::clamp(v.ArchiveRingMB, 64, 2048));
    if (e.archiveRing) e.archiveRing->SetBudget(static_cast<std::uint64_t>(e.archiveRingMB) * 1048576u);
    e.SetThumbDiskCacheEnabled(v.UseThumbDiskCache);
  }
  // 9. Continuous strip width.
  if (viewshost::WebtoonViewOf(ctx).active && v.WebtoonWidth != viewshost::WebtoonViewOf(ctx).width)
    WebtoonView::SetWidth(ctx, v.WebtoonWidth);
  // 10. Re-enumeration when the list's filters or recursion changed.
  const bool subfoldersChanged = v.IncludeSubfolders != before.includeSubfolders;
  if (v.RawPolicy != before.rawPolicy || v.CustomExtIncludes != before.customExtIncludes ||
      v.CustomExtExcludes != before.customExtExcludes || subfoldersChanged)
    ReenumerateFolderKeeping(ctx, L"", subfoldersChanged ? 0 : 2);
  // 11. Folder watcher.
  appwindow::UpdateFolderWatch(ctx);
  // 12. Slideshow music.
  if (commandshost::SlideshowOf(ctx).running &&
      (v.SlideshowMusic != before.slideshowMusic ||
       (v.SlideshowMusic == before.slideshowMusic && v.SlideshowMusicTrack != before.slideshowMusicTrack))) {
    SlideshowMusic::Stop(ctx);
    SlideshowMusic::Start(ctx);
  }
  // 13. Auto-fit.
  if (v.AutoFitWindow) dispatch::RearmAutoFit(ctx, "options");
  // 14. Film strip.
  FilmStrip::EndArchiveSessionForOptions(ctx);
  // 15. Explorer frame.
  if (viewshost::FrameHwnd(ctx)) ApplyExplorerFrame(ctx);
  // 16. Control bar.
  if (v.ControlBarPinned != viewshost::ControlBarOf(ctx).pinned)
    ControlBar::Restore(viewshost::ControlBarOf(ctx), viewshost::Hwnd(ctx), v.ControlBarPinned);
  ControlBar::ApplyHiddenSetting(viewshost::Hwnd(ctx), "options");
  // 17. Repaint and the sharper-decode check.
  dispatch::Invalidate(ctx);
  zoomupgrade::Rearm(ctx, "options", true);
  viewsteps::ZoomUpgradeCheck(ctx);
}

void ShowOptions(AppContext& ctx) {
  optionsdialog::OptionsMemory& memory = commandshost::OptionsMemoryOf(ctx);
  memory.dispatchMs = perf::NowMs();
  perf::Log("options", "open: dispatch");
  const vrellcore::SettingsValues& v = viewshost::SettingsOf(ctx).values;
  OptionsBefore before;
  before.colorManagement = v.ColorManagement;
  before.fitMode = v.FitMode;
  before.rawPolicy = v.RawPolicy;
  before.customExtIncludes = v.CustomExtIncludes;
  before.customExtExcludes = v.CustomExtExcludes;
  before.includeSubfolders = v.IncludeSubfolders;
  before.slideshowMusic = v.SlideshowMusic;
  before.slideshowMusicTrack = v.SlideshowMusicTrack;
  const bool confirmed = optionsdialog::Show(viewshost::Hwnd(ctx), viewshost::SettingsOf(ctx),
                                             viewshost::EngineOf(ctx).get(), &viewshost::NotificationOf(ctx), memory);
  StartClassicVerbRefresh();
  if (confirmed) ApplyChangedOptions(ctx, before);
}

}  // namespace commands
