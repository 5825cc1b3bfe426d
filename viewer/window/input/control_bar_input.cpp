// Control-bar input: presses on its slider, animation slider and buttons, the actions of its
// elements, live scrubbing, and the scrub-preview thumbnail cache.
#include <algorithm>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/command_palette.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/notification.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/input/input_state.h"
#include "viewer/window/input/pointer.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::Lang;
using metadata::ExifPanel;

namespace window {

using views::CommandPalette;
using views::ControlBar;
using views::FilmStrip;
using views::Notification;

using namespace cmdid;

// Handles presses on the control bar and the metadata panel, and the navigation that follows a
// slider drag. A press on either slider starts a drag at once, while a press on another element
// only records it in pressedElement; the release handler calls ExecControlBarButton if the pointer
// is still on that element. Live scrubbing passes through the bar's scrubTarget and the input
// state's liveScrub record: moving the slider changes the target, and LiveScrubStep navigates to
// it. A true return means that the press is taken and must not reach the canvas. Capture is held
// from press to release, and its loss drops the drag or the pressed element.
bool ControlBarPress(AppContext& ctx, HWND hwnd, int x, int y, bool doubleClick) {
  window::InputState& input = window::host::InputOf(ctx);
  ControlBar& bar = window::host::ControlBarOf(ctx);
  const int dpi = window::host::Dpi(ctx);
  // The popup's rows run on release, so the press is only swallowed here; letting it through would
  // reach code that closes the popup first.
  if (bar.viewModePopupOpen && ControlBar::IsOverViewModePopup(hwnd, dpi, x, y)) return true;
  const int element = ControlBar::ButtonAt(hwnd, dpi, x, y);
  const int count = static_cast<int>(window::host::FileListOf(ctx).Count());
  if (element == 6) {
    bar.sliderDrag = true;
    bar.scrubThumbs.Clear();
    ControlBar::ScrubTo(hwnd, x, dpi, count);
    SetCapture(hwnd);
    // Recorded before the first live step, which may already navigate away from this entry.
    input.scrubStartIndex = window::host::CurrentIndex(ctx);
    // Forgets the last drag's target; otherwise LiveScrubStep would skip a first target equal to
    // it as a repeat.
    input.liveScrub.lastIssued = -1;
    perf::Log("shell", "slider begin idx=%d dblclk=%d", bar.scrubTarget, doubleClick ? 1 : 0);
    if (window::host::SettingsOf(ctx).values.SliderLiveScrub) {
      input.liveScrub.issued = 0;
      input.liveScrub.lastIssueMs = 0;
      perf::Log("shell", "live-scrub begin idx=%d", bar.scrubTarget);
      LiveScrubStep(ctx);
      SetTimer(hwnd, kTimerLiveScrub, 16, nullptr);
    }
    return true;
  }
  if (element == 18) {
    perf::Log("shell", "anim-scrub begin playing=%d", window::host::AnimPlayerOf(ctx).playing ? 1 : 0);
    bar.animSliderDrag = true;
    SetCapture(hwnd);
    const int frame = ControlBar::CounterIndexAt(hwnd, dpi, x);
    // A negative index means no frame lies under the pointer: the drag has begun all the same, but
    // nothing is sought.
    if (frame >= 0) commands::SeekAnimation(ctx, static_cast<size_t>(frame));
    return true;
  }
  // A press on the bar's bare background is still taken, so it cannot start a pan or a click
  // navigation beneath the bar.
  if (element < 0) return ControlBar::IsOverBar(hwnd, dpi, x, y);
  bar.pressedElement = element;
  bar.pressScale = 0.85f;
  bar.pressed = true;
  // The press feedback: a bright circle and the icon shrunk to 0.85, both easing back on
  // timer 104.
  bar.rippleElement = element;
  bar.rippleScale = 0.85f;
  bar.rippleAlpha = 1.0f;
  ControlBar::Wake(hwnd, "press");
  bar.StartTimer(hwnd, "press");
  InvalidateRect(hwnd, nullptr, FALSE);
  SetCapture(hwnd);
  return true;
}

// The element number is the index into kCommands, so 7 runs kViewReset; the order of the table
// must follow the numbering ButtonAt uses. A zero entry has no command of its own: 16 and 19 have
// their own cases, 6 and 18 are dragged from the press, and 15 does nothing. Numbers outside 0 to
// 19 are refused before the table is read.
void ExecControlBarButton(AppContext& ctx, HWND hwnd, int element) {
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  static const unsigned kCommands[20] = {kFileOpen,   kListView,      kNavPrev,       kNavNext,        kGridView,
                                         kFilmstrip,  0,              kViewReset,     kZoomOut,        kZoomIn,
                                         kRotateCw90, kRotateRight10, kFlipVertical,  kFlipHorizontal, kEditImage,
                                         0,           0,              kAnimPlayPause, 0,               0};
  if (element < 0 || element >= 20) return;
  ControlBar& bar = window::host::ControlBarOf(ctx);
  switch (element) {
    case 5:
      if (fileList.Count() > 1)
        commands::ExecuteCommand(ctx, kFilmstrip);
      else
        perf::Log("shell", "filmstrip btn ignored count=%zu", fileList.Count());
      return;
    case 16: {
      bar.pinned = !bar.pinned;
      // Only unpinning starts the bar's timer; pinning just repaints.
      if (!bar.pinned) bar.StartTimer(hwnd, "unpin");
      InvalidateRect(hwnd, nullptr, FALSE);
      settings.values.ControlBarPinned = bar.pinned;
      settings.Save();
      Notification::Show(hwnd, Lang(bar.pinned ? "Toolbar.PinBar" : "Toolbar.UnpinBar"), 1000,
                         Notification::Ordinary);
      const int layout = settings.values.FilmstripLayout;
      if (layout != 0 && layout != 2 && FilmStrip::SuppressReason(ctx) == 0 && settings.values.AutoFitWindow)
        commands::RearmWindowAutoFit(ctx, "filmstrip-dock");
      return;
    }
    // The bar has no element 19: it is given no rectangle, so no press or release lands on
    // it and ButtonAt never answers it; the view-mode popup it would toggle is never opened
    // from the bar.
    case 19:
      bar.viewModePopupOpen = !bar.viewModePopupOpen;
      bar.viewModePopupHoveredRow = -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      return;
    default:
      if (kCommands[element]) commands::ExecuteCommand(ctx, kCommands[element]);
      return;
  }
}

// Every hit on a button takes the press, even one with no case below; only a negative hit lets the
// press go on to the next element.
bool ExifPanelButtonClick(AppContext& ctx, int x, int y) {
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  const int button = ExifPanel::HitTest(ctx, x, y, window::host::Dpi(ctx));
  if (button < 0) return false;
  perf::Log("exif-panel", "btn-click btn=%d x=%d y=%d dpi=%d", button, x, y, window::host::Dpi(ctx));
  switch (button) {
    case 0: commands::ExecuteCommand(ctx, kViewExif); break;
    case 1:
      // An open label edit in the tree is cancelled first, so it is no longer pending when
      // metadata::Open runs.
      explorer::CancelTreeLabelEdit(ctx, "modal");
      metadata::Open(ctx);
      break;
    case 2:
      settings.values.ExifPanelFull = !settings.values.ExifPanelFull;
      settings.Save();
      perf::Log("exif-panel", "view=%s", settings.values.ExifPanelFull ? "full" : "simple");
      if (window::host::Hwnd(ctx)) InvalidateRect(window::host::Hwnd(ctx), nullptr, FALSE);
      break;
    case 3: commands::ExecuteCommand(ctx, kMetaInfo); break;
    default: break;
  }
  return true;
}

// The palette's press handler calls this before it runs the command. The command is looked up here
// only to record whether a command or a bare part of the palette ended the size edit; running it
// stays with the caller.
void PaletteSizeEditClose(AppContext& ctx, int x, int y) {
  if (!region::search::IsSizeEditOpen(ctx)) return;
  const unsigned cmd = CommandPalette::CommandAt(ctx, x, y);
  if (cmd) perf::Log("region", "size-edit command cmd=%d", static_cast<int>(cmd));
  region::search::CloseSizeEdit(ctx, 0, cmd ? "command" : "palette", "-");
}

// Navigates to the slider's target at most once per change of target. It may be called as often as
// wanted: with no target, no current entry, or the target already shown, it returns without
// counting a step.
void LiveScrubStep(AppContext& ctx) {
  window::InputState& input = window::host::InputOf(ctx);
  const int t = window::host::ControlBarOf(ctx).scrubTarget;
  if (t < 0 || window::host::CurrentIndex(ctx) < 0 || t == window::host::CurrentIndex(ctx)) return;
  if (input.scrubStartIndex < 0) input.scrubStartIndex = window::host::CurrentIndex(ctx);
  // The current index may not have caught up with the last request. With entry 10 shown and 14
  // requested, further calls for 14 stop here until the slider moves on.
  if (t == input.liveScrub.lastIssued) return;
  commands::NavigateTo(ctx, t);
  input.liveScrub.lastIssued = t;
  ++input.liveScrub.issued;
  // Stamped after NavigateTo returns, so the 16 ms gap the move handler waits for runs from the
  // end of the step and a slow step does not trigger the next at once.
  input.liveScrub.lastIssueMs = perf::NowMs();
}

}  // namespace window
