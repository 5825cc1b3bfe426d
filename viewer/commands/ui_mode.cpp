// The viewer and explorer UI modes: the viewer leaves or joins the explorer frame; the stored
// UiMode changes only after the switch succeeded. Also the first-run mode guide's queueing and
// the explorer list's way into a slideshow.
#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/window/window.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/window_commands.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace commands {

using views::UiState;

namespace {

void QueueModeGuide(AppContext& ctx, bool toExplorer) {
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  if (window::IsModeGuideDone()) {
    perf::Log("uimode", "guide skipped done=1");
    return;
  }
  const bool open = window::ModeGuideOpen(ctx);
  // A posted message is handled later, so for a while no guide is open although one is on its way;
  // the flag covers that gap and prevents a second one.
  if (open || s.modeGuideQueued) {
    perf::Log("uimode", "guide skipped %s", open ? "open" : "queued");
    return;
  }
  if (!views::host::Hwnd(ctx)) return;
  const bool ok = PostMessageW(views::host::Hwnd(ctx), window::kMsgModeGuide, 0, 0) != FALSE;
  // Set only after the post succeeded, so a failed post leaves the next toggle free to try again.
  if (ok) s.modeGuideQueued = true;
  perf::Log("uimode", "guide queued mode=%s ok=%d", toExplorer ? "explorer" : "viewer", ok ? 1 : 0);
}

}  // namespace

// False means the switch failed; the repaint and the guide are then skipped, but the region zoom
// has already been reset.
bool ToggleUiMode(AppContext& ctx) {
  const double t0 = perf::NowMs();
  // 1.
  commands::RegionZoomReset(ctx, "uimode-toggle");
  // Taken once before the switch, because the guide's log line still needs the direction
  // afterwards.
  const bool toExplorer = !ExplorerUiMode(ctx);
  if (!toExplorer) {
    // 2.
    if (!explorer::Detach(ctx, -1)) {
      perf::Log("uimode", "toggle to=viewer FAILED ms=%.1f", perf::NowMs() - t0);
      return false;
    }
    regsettings::WriteDword(L"UiMode", 0);
    perf::Log("uimode", "toggle to=viewer ms=%.1f", perf::NowMs() - t0);
    RearmWindowAutoFit(ctx, "uimode-viewer");
  } else {
    // 3.
    const bool image = views::host::ShownOf(ctx).shownImage.IsValid() || views::host::FileListOf(ctx).Count() > 0;
    // A non-empty file list is enough: with no valid shown image and three files listed the state
    // is Image, and List needs both to be missing.
    const UiState state = image ? UiState::Image : UiState::List;
    // The start folder is read while the frame is built, not after.
    if (state == UiState::List) explorer::BeginEarlyListing(ctx);
    // The order matters: Attach runs only once CreateFrame has succeeded, and a failure of either
    // ends the toggle.
    if (!explorer::CreateFrame(ctx) || !explorer::Attach(ctx, 1, true, state)) {
      perf::Log("uimode", "toggle to=explorer FAILED ms=%.1f", perf::NowMs() - t0);
      return false;
    }
    regsettings::WriteDword(L"UiMode", 1);
    perf::Log("uimode", "toggle to=explorer ms=%.1f state=%s", perf::NowMs() - t0, image ? "image" : "list");
  }
  // 4-5.
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
  QueueModeGuide(ctx, toExplorer);
  return true;
}

// Does nothing unless the explorer frame exists, shows its list and has files in it.
void EnterSlideshowFromList(AppContext& ctx) {
  if (!ExplorerUiMode(ctx) || views::host::Fullscreen(ctx)) return;
  if (!explorer::FrameExists(ctx) || explorer::CurrentState(ctx) != UiState::List) return;
  if (views::host::FileListOf(ctx).Count() == 0) return;
  perf::Log("uimode", "list: slideshow -> image+fullscreen first");
  // This call is a toggle, so the fullscreen test at the top is what makes it enter fullscreen and
  // not leave it.
  ToggleFullscreen(ctx);
}

}  // namespace commands
