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
#include "viewer/commands/path_utils.h"
#include "viewer/commands/view_steps.h"
#include "viewer/engine/archive_ring.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/integration/shell_maintenance.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_memory.h"
#include "viewer/output/slideshow.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/viewport.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::ApplyCornerStyle;
using integration::UpdateClassicVerbVisibility;
using output::SlideshowMusic;
using foundation::UserWriteGuard;
using views::ControlBar;
using views::FilmStrip;
using views::WebtoonView;

namespace {

// REG_DWORD under HKCU\Software\Pellavo\Explorer; false when it cannot be read.
bool ReadExplorerDword(const wchar_t* name, DWORD& out) {
  // The value is read into locals and `out` is written only on full success, so a caller's preset
  // survives a missing key, a missing value or a value of another type.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, value = 0, size = sizeof value;
  // `size` goes in as the buffer's capacity and comes back as the stored length, so the check
  // below can refuse a REG_DWORD that does not hold exactly four bytes.
  const LSTATUS rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return false;
  out = value;
  return true;
}

// Reads the theme and label choices afresh from the registry, not from the settings object. The
// frame part is skipped when the handle is null or no longer a window; explorer::ApplyOptions and
// the timing line run either way.
void ApplyExplorerFrame(AppContext& ctx) {
  const double start = perf::NowMs();
  if (views::host::FrameHwnd(ctx) && IsWindow(views::host::FrameHwnd(ctx))) {
    DWORD theme = 0, labels = 1;
    if (!ReadExplorerDword(L"ColorTheme", theme)) theme = 0;
    // The limit is applied while the value is still unsigned: a stored 0xFFFFFFFF becomes 2,
    // whereas casting to int first would give -1 and slip under the upper bound.
    const int mode = static_cast<int>(std::min<DWORD>(theme, 2));
    // Labels are hidden only by a stored 0. An unreadable value short-circuits to true, and any
    // other number shows them.
    const bool showLabels = !ReadExplorerDword(L"ToolbarLabels", labels) || labels != 0;
    if (explorer::ApplyThemeChoice(ctx, mode)) {
      perf::Log("uimode", "options theme mode=%d", mode);
      explorer::RefreshChrome(ctx);
    }
    // Without this comparison each confirmed dialog would lay out and repaint the whole frame,
    // even with the labels unchanged.
    if (showLabels != explorer::ToolbarLabelsSetting()) {
      explorer::SetToolbarLabelsSetting(showLabels);
      perf::Log("uimode", "options toolbar labels=%d", showLabels ? 1 : 0);
      // Layout comes first so that the repaint, which covers the frame border and all child
      // windows, draws them at their new places.
      explorer::RelayoutFrame();
      RedrawWindow(views::host::FrameHwnd(ctx), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
  }
  explorer::ApplyOptions(ctx);
  perf::Log("uimode", "options applied ms=%.1f attached=%d", perf::NowMs() - start, views::host::Framed(ctx) ? 1 : 0);
}

}  // namespace

void StartClassicVerbRefresh() {
  // The lambda captures nothing, so the thread does not depend on the caller's locals or on an
  // AppContext staying alive.
  integration::StartInSlot(3, [] {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
    {
      // The inner block ends the guard's life before COM is shut down on this thread, and limits
      // it to the verb update.
      UserWriteGuard guard;
      UpdateClassicVerbVisibility("options");
    }
    // S_FALSE is a success too and needs its matching CoUninitialize; a failed initialisation must
    // not be balanced, hence the test on the sign and not on S_OK.
    if (hr >= 0) CoUninitialize();
  });
}

// `v` refers to the live settings, which already hold the new values, while `before` is the copy
// taken ahead of the dialog. Some steps run only where the two differ; others reapply the current
// value on each call and so have to tolerate an unchanged one.
void ApplyChangedOptions(AppContext& ctx, const OptionsBefore& before) {
  vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  // 1. Fit mode.
  if (v.FitMode != before.fitMode) {
    commands::RegionZoomReset(ctx, "fit-mode-options");
    // Only 2, 3 and 4 pass through; a stored 1, 7 or -1 all become 0, so the unsigned cast below
    // never sees a negative number.
    const int mode = v.FitMode >= 2 && v.FitMode <= 4 ? v.FitMode : 0;
    views::host::ViewportOf(ctx).SetFitMode(static_cast<std::uint32_t>(mode));
    perf::Log("view", "fit-mode %d (options)", mode);
  }
  // 2-3. Corners and always on top of the top-level window.
  HWND top =
      views::host::Framed(ctx) && views::host::FrameHwnd(ctx) ? views::host::FrameHwnd(ctx) : views::host::Hwnd(ctx);
  ApplyCornerStyle(top, views::host::Fullscreen(ctx) ? 1 : v.CornerStyle);
  // 1 keeps the window on top at all times, 2 only while it is fullscreen, and any other value
  // takes it out of the topmost group.
  const bool topmost = v.AlwaysOnTop == 1 || (v.AlwaysOnTop == 2 && views::host::Fullscreen(ctx));
  // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the stacking
  // order changes, and the window is not activated.
  SetWindowPos(top, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  // 4. Process-wide switches.
  vrellcore::SetPngDecoderChoice(v.PngDecoder >= 0 && v.PngDecoder <= 2 ? v.PngDecoder : 0);
  vrellcore::SetColorManagement(v.ColorManagement);
  metadata::BackupEnabled().store(v.MetaEditBackup);
  // Has to come before step 10, which rebuilds the list because these extension rules changed.
  vrellcore::SetCustomExtensions(v.CustomExtIncludes, v.CustomExtExcludes);
  // 5. The file list's own copies.
  views::host::FileListOf(ctx).SetRawPolicy(v.RawPolicy >= 0 && v.RawPolicy <= 3 ? v.RawPolicy : 0);
  views::host::FileListOf(ctx).SetIncludeSubfolders(v.IncludeSubfolders);
  // 6. Colour management.
  if (v.ColorManagement != before.colorManagement) {
    window::UpdateMonitorProfile(ctx, true);
    // Step 4 has already switched the mode, so dropping the decoded pictures before the views
    // refresh keeps results of the old mode from being shown again.
    if (views::host::EngineOf(ctx)) views::host::EngineOf(ctx)->InvalidateDecodedCache();
    RefreshColorTargetViews(ctx, "options-mode");
  }
  // 7. Display.
  views::host::GfxOf(ctx).RefreshDisplayCaps(true);
  window::UpdateHdrDecodeBoost(ctx);
  window::ApplyHdrOutputMode(ctx, true);
  // 8. Engine.
  if (views::host::EngineOf(ctx)) {
    engine::Engine& e = *views::host::EngineOf(ctx);
    e.twoStageDisplay = v.TwoStageDisplay;
    e.openDirectFull = v.OpenDirectFull;
    e.jpegFullDecode = v.JpegDecodeMode == 1 ? 1 : 0;
    e.SetImageCacheBudgetMB(static_cast<std::uint32_t>(v.CacheCapMB));
    e.SetPreloadWorkers(static_cast<std::uint32_t>(v.PreloadWorkers));
    e.archiveRingMB = static_cast<std::uint32_t>(std::clamp(v.ArchiveRingMB, 64, 2048));
    // Widened before multiplying: the upper limit of 2048 MB is 2147483648 bytes, one more than a
    // signed 32-bit number holds. Without a ring, only the megabyte figure is stored in the
    // engine.
    if (e.archiveRing) e.archiveRing->SetBudget(static_cast<std::uint64_t>(e.archiveRingMB) * 1048576u);
    e.SetThumbDiskCacheEnabled(v.UseThumbDiskCache);
  }
  // 9. Continuous strip width.
  if (views::host::WebtoonViewOf(ctx).active && v.WebtoonWidth != views::host::WebtoonViewOf(ctx).width)
    WebtoonView::SetWidth(ctx, v.WebtoonWidth);
  // 10. Re-enumeration when the list's filters or recursion changed.
  const bool subfoldersChanged = v.IncludeSubfolders != before.includeSubfolders;
  // The list received its new policy and recursion flag in step 5, so enumerating here already
  // follows them. A recursion change passes 0 as the last argument, even when a filter changed as
  // well; a filter change alone passes 2.
  if (v.RawPolicy != before.rawPolicy || v.CustomExtIncludes != before.customExtIncludes ||
      v.CustomExtExcludes != before.customExtExcludes || subfoldersChanged)
    ReenumerateFolderKeeping(ctx, L"", subfoldersChanged ? 0 : 2);
  // 11. Folder watcher.
  window::UpdateFolderWatch(ctx);
  // 12. Slideshow music.
  if (commands::host::SlideshowOf(ctx).running &&
      (v.SlideshowMusic != before.slideshowMusic ||
       (v.SlideshowMusic == before.slideshowMusic && v.SlideshowMusicTrack != before.slideshowMusicTrack))) {
    // Reached for a switched music setting or for a different track, and only while a slideshow
    // runs. Stopping first keeps the old track from continuing beside the new one.
    SlideshowMusic::Stop(ctx);
    SlideshowMusic::Start(ctx);
  }
  // 13. Auto-fit.
  if (v.AutoFitWindow) commands::RearmAutoFit(ctx, "options");
  // 14. Film strip.
  FilmStrip::EndArchiveSessionForOptions(ctx);
  // 15. Explorer frame.
  if (views::host::FrameHwnd(ctx)) ApplyExplorerFrame(ctx);
  // 16. Control bar.
  if (v.ControlBarPinned != views::host::ControlBarOf(ctx).pinned)
    ControlBar::Restore(views::host::ControlBarOf(ctx), views::host::Hwnd(ctx), v.ControlBarPinned);
  ControlBar::ApplyHiddenSetting(views::host::Hwnd(ctx), "options");
  // 17. Repaint and the sharper-decode check.
  commands::Invalidate(ctx);
  window::Rearm(ctx, "options", true);
  commands::ZoomUpgradeCheck(ctx);
}

void ShowOptions(AppContext& ctx) {
  options::OptionsMemory& memory = commands::host::OptionsMemoryOf(ctx);
  memory.dispatchMs = perf::NowMs();
  memory.pictureFolder = ContainingFolder(CurrentPath(ctx));
  perf::Log("options", "open: dispatch");
  const vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  // These must be copies: `v` refers to the same settings object the dialog is given, so reading
  // it after the dialog would compare the new values with themselves.
  OptionsBefore before;
  before.colorManagement = v.ColorManagement;
  before.fitMode = v.FitMode;
  before.rawPolicy = v.RawPolicy;
  before.customExtIncludes = v.CustomExtIncludes;
  before.customExtExcludes = v.CustomExtExcludes;
  before.includeSubfolders = v.IncludeSubfolders;
  before.slideshowMusic = v.SlideshowMusic;
  before.slideshowMusicTrack = v.SlideshowMusicTrack;
  const bool confirmed = options::Show(views::host::Hwnd(ctx), views::host::SettingsOf(ctx),
                                       views::host::EngineOf(ctx).get(), &views::host::NotificationOf(ctx), memory);
  // Runs after a cancelled dialog as well; only the application of the changed settings depends on
  // the confirmation.
  StartClassicVerbRefresh();
  if (confirmed) ApplyChangedOptions(ctx, before);
}

}  // namespace commands
