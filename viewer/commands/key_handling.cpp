// Key handling: consumers first, then the fixed keys, then the binding table.
#include "viewer/commands/key_handling.h"

#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/window_commands.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_tools.h"
#include "viewer/region/size_edit.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"

using app::AppContext;
using output::Slideshow;

namespace commands {

using foundation::Lang;
using views::GridView;
using views::Notification;
using views::UiState;
using views::WebtoonView;

namespace {

constexpr unsigned kCtrl = 1, kShift = 2, kAlt = 4;
constexpr double kMinDwellMs = 70;

bool Pressed(int vk) { return GetKeyState(vk) < 0; }

unsigned CurrentModifiers() {
  return (Pressed(VK_CONTROL) ? kCtrl : 0) | (Pressed(VK_SHIFT) ? kShift : 0) | (Pressed(VK_MENU) ? kAlt : 0);
}

void Invalidate(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

void StartBurst(PaceState& pace, int dir) {
  pace.burstDir = dir;
  pace.burstCounter = 0;
  pace.ringWrite = 0;
  pace.ringFill = 0;
}

bool NavigateKey(AppContext& ctx, int dir, unsigned vk) {
  if (!PaceHeldNavigation(ctx, dir, static_cast<int>(vk))) NavigateBy(ctx, dir);
  return true;
}

// The end-of-list card offers the previous and next folder or archive: Up and Down choose,
// Enter goes there. Other modes that own these keys keep them.
bool BoundaryPromptKey(AppContext& ctx, unsigned vk, bool ctrl) {
  Notification& n = views::host::NotificationOf(ctx);
  if (ctrl || (vk != VK_RETURN && vk != VK_UP && vk != VK_DOWN) || !BoundaryPromptTakesKeys(ctx)) return false;
  if (vk == VK_RETURN) {
    const int c = n.promptHoverDir != 0 ? n.promptHoverDir : n.promptSelectedDir;
    if ((c < 0 && !n.promptPrevName.empty()) || (c > 0 && !n.promptNextName.empty())) {
      perf::Log("nav", "arcpanel enter dir=%d", c);
      commands::host::EnterLatch(ctx) = true;
      ExecuteCommand(ctx, c < 0 ? cmdid::kNavPrevPath : cmdid::kNavNextPath);
    } else {
      perf::Log("nav", "arcpanel enter none");
    }
    return true;
  }
  if (views::host::Hwnd(ctx)) SetTimer(views::host::Hwnd(ctx), 113, 4000, nullptr);
  const int dir = vk == VK_UP ? -1 : +1;
  if ((dir < 0 ? n.promptPrevName : n.promptNextName).empty()) return true;
  if (n.promptSelectedDir != dir || n.promptHoverDir != 0) {
    n.promptSelectedDir = dir;
    n.promptHoverDir = 0;
    Invalidate(ctx);
    perf::Log("nav", "arcpanel select dir=%d", dir);
  }
  return true;
}

// Numpad 1..9: the picture's corners, edges and centre over the pan range.
bool NumpadPreset(AppContext& ctx, int key) {
  PanRange range;
  if (!ArrowPanLimits(ctx, range)) return false;
  const float minX = range.minX, maxX = range.maxX, minY = range.minY, maxY = range.maxY;
  if (minX >= maxX && minY >= maxY) {
    perf::Log("view", "numpad-preset key=%d noop (fits window)", key);
    return true;
  }
  const int column = (key - 1) % 3;  // 0 left (maximum pan), 1 middle, 2 right (minimum)
  const int row = (key - 1) / 3;     // 0 bottom (minimum pan), 1 middle, 2 top (maximum)
  const float x = column == 0 ? maxX : column == 1 ? (minX + maxX) / 2 : minX;
  const float y = row == 2 ? maxY : row == 1 ? (minY + maxY) / 2 : minY;
  views::host::ViewportOf(ctx).SetPan(x, y);
  Invalidate(ctx);
  perf::Log("view", "numpad-preset key=%d pan=(%.0f,%.0f) x[%.0f,%.0f] y[%.0f,%.0f]", key, x, y, minX, maxX, minY,
            maxY);
  return true;
}

// The continuous strip takes the zoom keys as its width steps; the new width is the view
// method remembered for the next open.
void StepStripWidth(AppContext& ctx, bool wider) {
  WebtoonView::StepWidth(ctx, wider);
  PersistViewMethod(ctx);
}

// The text layer of the shown image: Ctrl+A selects every word, Ctrl+C copies a valid
// selection; any other key goes on.
bool TextLayerKey(AppContext& ctx, unsigned vk, unsigned mods) {
  // Asked for every key: a layer left over from another image is dismissed here.
  if (!region::ocr::DismissLayerIfStale(ctx)) return false;
  if (mods != kCtrl || (vk != 'A' && vk != 'C')) return false;
  const int words = region::ocr::WordCount(ctx);
  if (vk == 'A') {
    if (words > 0) region::ocr::SetSelection(ctx, 0, words - 1);
    return true;
  }
  int first = -1, last = -1;
  region::ocr::Selection(ctx, first, last);
  if (first < 0 || first > last || last >= words) return false;
  region::ocr::CopyLines(ctx, static_cast<unsigned>(first), static_cast<unsigned>(last));
  return true;
}

// The colour picker of the shown image: Tab cycles the averaging box 1 -> 3 -> 5 -> 1, Space
// pins or frees the sample point, the arrows move it by 1 pixel (10 with Shift) and pin it.
bool ColorPickerKey(AppContext& ctx, unsigned vk, unsigned mods) {
  // Asked for every key, so the picker never outlives its image.
  if (!region::colorpicker::DismissIfStale(ctx)) return false;
  const bool plain = mods == 0, arrow = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN;
  if (!(plain && (vk == VK_TAB || vk == VK_SPACE)) && !(arrow && (plain || mods == kShift))) return false;
  if (vk == VK_TAB) {
    const int size = region::colorpicker::SampleSize(ctx);
    region::colorpicker::SetSampleSize(ctx, size == 1 ? 3 : size == 3 ? 5 : 1);
  } else if (vk == VK_SPACE) {
    region::colorpicker::SetPinned(ctx, !region::colorpicker::Pinned(ctx));
  } else {
    const int step = mods == kShift ? 10 : 1;
    int x = 0, y = 0;
    region::colorpicker::SamplePoint(ctx, x, y);
    if (vk == VK_LEFT) x -= step;
    else if (vk == VK_RIGHT) x += step;
    else if (vk == VK_UP) y -= step;
    else y += step;
    region::colorpicker::SetSamplePoint(ctx, x, y);
    region::colorpicker::SetPinned(ctx, true);
    region::colorpicker::ClampPosition(ctx);
  }
  Invalidate(ctx);
  return true;
}

// The fixed keys; -1 when the key is not one of them (it goes on to the binding table).
int FixedKey(AppContext& ctx, unsigned vk, unsigned mods) {
  const bool ctrl = mods & kCtrl, shift = mods & kShift;
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  const bool pausedAnimation = views::host::AnimPlayerOf(ctx).frameCount > 0 && !views::host::AnimPlayerOf(ctx).playing;
  switch (vk) {
    case VK_RETURN:
      if (ctrl) return -1;
      // In the adjust state Enter presses the selection's first action.
      if (region::search::State(ctx) == region::search::RegionMode::Adjust)
        region::search::OnBarButton(ctx, 0);
      else ExecuteCommand(ctx, cmdid::kFullscreen);
      return 1;
    case VK_ESCAPE:
      HandleEscape(ctx);
      return 1;
    case VK_SPACE:
      if (ctrl && !shift) {
        ExecuteCommand(ctx, cmdid::kAnimPlayPause);
        return 1;
      }
      if (ctrl) return -1;
      if (!shift && commands::host::SlideshowOf(ctx).running) {
        Slideshow::TogglePause(ctx);
        return 1;
      }
      return NavigateKey(ctx, shift ? -1 : +1, vk) ? 1 : 0;
    case VK_END:
      if (pausedAnimation)
        SeekAnimation(ctx, views::host::AnimPlayerOf(ctx).frameCount - 1);
      else NavigateTo(ctx, count - 1);
      return 1;
    case VK_HOME:
      if (pausedAnimation) SeekAnimation(ctx, 0);
      else NavigateTo(ctx, 0);
      return 1;
    case VK_LEFT:
    case VK_RIGHT:
      if (ArrowPan(ctx, vk, ctrl)) return 1;
      if (ctrl && region::search::IsNavKeyBlocked(vk)) return 1;
      return NavigateKey(ctx, vk == VK_LEFT ? -1 : +1, vk) ? 1 : 0;
    case VK_UP:
    case VK_DOWN:
      return ArrowPan(ctx, vk, ctrl) ? 1 : 0;
    case VK_NUMPAD0:
      // The zoom reset of the menu, region zoom history and sharper-decode check included.
      ZoomReset(ctx);
      return 1;
    case VK_ADD:
    case VK_SUBTRACT:
      if (views::host::WebtoonViewOf(ctx).active) {
        StepStripWidth(ctx, vk == VK_ADD);
        return 1;
      }
      ExecuteCommand(ctx, vk == VK_ADD ? (shift ? cmdid::kZoomInFine : cmdid::kZoomIn)
                                       : (shift ? cmdid::kZoomOutFine : cmdid::kZoomOut));
      return 1;
    default:
      break;
  }
  if (ctrl && !shift && vk >= '0' && vk <= '9') {
    ExecuteCommand(ctx, vk == '0' ? cmdid::kSlideshow : cmdid::kSlideshowStartFirst + (vk - '1'));
    return 1;
  }
  if (ctrl && shift && vk == 'P') {
    CaptureFrameToPng(ctx);
    return 1;
  }
  if (ctrl && shift && vk == 'T') return 1;
  if (!ctrl && !shift && vk >= VK_NUMPAD1 && vk <= VK_NUMPAD9)
    return NumpadPreset(ctx, static_cast<int>(vk - VK_NUMPAD1) + 1) ? 1 : 0;
  return -1;
}

}  // namespace

bool BoundaryPromptTakesKeys(AppContext& ctx) {
  const Notification& n = views::host::NotificationOf(ctx);
  if (!n.promptShown || (n.promptPrevName.empty() && n.promptNextName.empty())) return false;
  if (views::host::GridViewOf(ctx).active || views::host::WebtoonViewOf(ctx).active ||
      commands::host::SlideshowOf(ctx).running || region::colorpicker::Active(ctx))
    return false;
  return region::search::State(ctx) == region::search::RegionMode::Idle;
}

void UpdatePaceEstimate(PaceState& pace, double nowMs) {
  if (pace.ringFill < 2) return;
  const int newestAt = (pace.ringWrite + 63) % 64;
  const PaceSample& newest = pace.ring[newestAt];
  int oldestAt = newestAt;
  for (int k = 1; k < pace.ringFill; ++k) {
    const int at = (newestAt - k + 64) % 64;
    if (nowMs - pace.ring[at].timeMs > 1500) break;
    oldestAt = at;
  }
  const PaceSample& oldest = pace.ring[oldestAt];
  const double span = newest.timeMs - oldest.timeMs;
  if (span < 400) return;
  int progress = newest.progress - oldest.progress;
  if (progress < 2) {
    if (span < 1000) return;
    progress = std::max(progress, 1);
  }
  const double per = std::clamp(span / progress, 10.0, 2000.0);
  pace.tauMs = 0.3 * per + 0.7 * (pace.tauMs > 0 ? pace.tauMs : 150.0);
}

bool PaceHeldNavigation(AppContext& ctx, int dir, int keyValue) {
  const int& current = views::host::CurrentIndex(ctx);
  // Show-every pacing is always on once the settings are loaded; the strip and grid are off.
  if (!views::host::EngineOf(ctx) || views::host::WebtoonViewOf(ctx).active || views::host::GridViewOf(ctx).active ||
      current < 0)
    return false;
  PaceState& pace = KeyPaceState(ctx);
  const bool rep = commands::host::KeyRepeat(ctx);
  const double now = perf::NowMs();
  dir = dir < 0 ? -1 : +1;

  const double gap = now - pace.lastPressMs;
  if (pace.lastPressMs >= 0 && gap >= 0 && gap < 1100) {
    if (rep && pace.lastWasRepeat && gap > 0 && gap < 500)
      pace.keyIntervalMs = pace.keyIntervalMs > 0 ? (7 * pace.keyIntervalMs + 3 * gap) / 10 : gap;
    if (dir != pace.burstDir) StartBurst(pace, dir);
  } else {
    StartBurst(pace, dir);
  }
  pace.lastPressMs = now;
  pace.lastKey = keyValue;
  pace.lastWasRepeat = rep;

  if (current == commands::host::LastShownIndex(ctx)) {
    if (rep && commands::host::ShownOpenGeneration(ctx) != commands::host::OpenGeneration(ctx)) {
      perf::Log("nav", "show-every absorb (new open, shown gen=%u now=%u)", commands::host::ShownOpenGeneration(ctx),
                commands::host::OpenGeneration(ctx));
      return true;
    }
    const bool shownKnown = commands::host::LastShowChangeMs(ctx) > 0;
    double visible = shownKnown ? now - commands::host::LastShowChangeMs(ctx) + pace.keyIntervalMs / 2 : kMinDwellMs;
    if (rep && visible < kMinDwellMs) {
      perf::Log("nav", "show-every dwell idx=%d %.0f/%.0fms (lead=-1 tau=%.0f key=%.0f)", current, visible, kMinDwellMs,
                pace.tauMs, pace.keyIntervalMs);
      return true;
    }
    // The two-page and four-page views are off: one page per step.
    const int step = 1;
    const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
    bool hitEnd = false;
    int lead = views::host::EngineOf(ctx)->CountCachedAhead(current, dir, 8 * step, count, &hitEnd);
    if (hitEnd) {
      lead = 6;
    } else {
      lead /= step;
      if (lead < 8) {
        pace.ring[pace.ringWrite] = {now, lead + pace.burstCounter};
        pace.ringWrite = (pace.ringWrite + 1) % 64;
        pace.ringFill = std::min(pace.ringFill + 1, 64);
      }
    }
    if (rep && shownKnown) {
      double wait = kMinDwellMs;
      // The engine's running decode-time estimate stands for its average decode time.
      const double estimate = views::host::EngineOf(ctx)->decodeMsEstimate.load();
      const double avg = estimate > 0 ? estimate : 0;
      if (lead <= 5) {
        const double base = pace.tauMs > 0 ? pace.tauMs : 150.0;
        const double factor = std::clamp(1 + (3 - lead) * 0.25, 0.5, 2.0);
        wait = std::clamp((avg > 0 && avg < base ? avg : base) * factor, kMinDwellMs, 700.0);
      }
      visible = now - commands::host::LastShowChangeMs(ctx) + pace.keyIntervalMs / 2;
      if (wait > visible) {
        perf::Log("nav", "show-every dwell idx=%d %.0f/%.0fms (lead=%d tau=%.0f key=%.0f cap=%.0f)", current, visible,
                  wait, lead, pace.tauMs, pace.keyIntervalMs, avg);
        return true;
      }
    }
  } else if (rep) {
    perf::Log("nav", "show-every absorb (ui=%d shown=%d)", current, commands::host::LastShownIndex(ctx));
    return true;
  } else {
    perf::Log("nav", "show-every press idx=%d (unshown %d)", current, commands::host::LastShownIndex(ctx));
  }
  UpdatePaceEstimate(pace, now);
  ++pace.burstCounter;
  return false;
}

bool RunKeyCommand(AppContext& ctx, unsigned id, unsigned vk) {
  const bool rep = commands::host::KeyRepeat(ctx);
  switch (id) {
    case 0:
      return false;
    case cmdid::kDualView: case cmdid::kDualCoverAlone: case cmdid::kDualSmartPair: case cmdid::kDualUnassigned:
    case cmdid::kDualSmartRtl: case cmdid::kDualSmartLtr:
      if (views::host::WebtoonViewOf(ctx).active) return false;
      return ExecuteCommand(ctx, id);
    case cmdid::kFilmstrip:
      if (rep) {
        perf::Log("mode", "filmstrip toggle repeat ignored");
        return true;
      }
      return ExecuteCommand(ctx, id);
    case cmdid::kNavPrevPath: case cmdid::kNavNextPath:
      if (rep) {
        perf::Log("nav", "archive-jump repeat ignored id=%d", static_cast<int>(id));
        return true;
      }
      return ExecuteCommand(ctx, id);
    case cmdid::kAnimStepFwd: case cmdid::kAnimStepBack:
      return views::host::AnimPlayerOf(ctx).frameCount > 0 ? ExecuteCommand(ctx, id) : false;
    case cmdid::kControlBarHide:
      if (rep) {
        perf::Log("shell", "controlbar hide-toggle repeat ignored");
        return true;
      }
      return ExecuteCommand(ctx, id);
    case cmdid::kNavPrev: case cmdid::kNavNext:
      if (PaceHeldNavigation(ctx, id == cmdid::kNavPrev ? -1 : +1, static_cast<int>(vk))) return true;
      return ExecuteCommand(ctx, id);
    case cmdid::kZoomIn: case cmdid::kZoomOut:
      if (views::host::WebtoonViewOf(ctx).active) {
        StepStripWidth(ctx, id == cmdid::kZoomIn);
        return true;
      }
      return ExecuteCommand(ctx, id);
    case cmdid::kExit:
      // Leaving now would cut off the explorer's running file operation.
      if (commands::InExplorerUiMode(ctx) && explorer::Pane().fileOpBusy) {
        Notification::Show(views::host::Hwnd(ctx), Lang("Explorer.FileOpBusy"), 2200, Notification::Ordinary);
        perf::Log("shell", "app-exit key denied:busy");
        explorer::RaiseShellOperationWindow();
        return true;
      }
      return ExecuteCommand(ctx, id);
    default:
      return ExecuteCommand(ctx, id);
  }
}

bool HandleKeyDown(AppContext& ctx, unsigned vk, unsigned mods) {
  if (region::search::HandleMoveKey(ctx, vk, mods & 0xFF)) return true;
  // The size editor takes every key but the modifiers (its digits arrive as characters), and no
  // command runs while it is open.
  if (region::search::IsSizeEditOpen(ctx)) return region::search::HandleSizeEditKey(ctx, vk, mods & 0xFF);
  // In the explorer frame Backspace goes back from the picture to the folder's list.
  if (vk == VK_BACK && mods == 0 && commands::InExplorerUiMode(ctx)) {
    if (views::host::Fullscreen(ctx)) ToggleFullscreen(ctx);
    explorer::SetState(ctx, UiState::List, "backspace");
    return true;
  }
  // Executing the binding and then letting the key fall through would run it twice (toggling
  // the browser straight back): a key that ran a command is handled.
  if (foundation::IsKeyBoundToCommand(cmdid::kListView, vk, static_cast<int>(mods))) {
    ExecuteCommand(ctx, cmdid::kListView);
    return true;
  }
  if (TextLayerKey(ctx, vk, mods)) return true;
  if (ColorPickerKey(ctx, vk, mods)) return true;
  if (views::host::GridViewOf(ctx).active && GridView::OnKeyDown(ctx, vk, mods)) return true;
  const bool ctrl = mods & kCtrl, shift = mods & kShift;
  const bool plainB = vk == 'B' && !ctrl && !shift;
  // B toggles the grid, or scrolls the continuous strip while it is active.
  if (plainB) {
    if (!views::host::WebtoonViewOf(ctx).active) {
      ExecuteCommand(ctx, cmdid::kGridView);
      return true;
    }
    if (WebtoonView::OnScrollKey(ctx, vk, mods)) return true;
  }
  if (vk == 'G' && shift && !ctrl) {
    if (IsGridCommandTarget(ctx)) {
      Notification::Show(views::host::Hwnd(ctx), Lang("Picker.ErrMode"), 2200, Notification::Ordinary);
      perf::Log("grid", "blocked image cmd id=%d", static_cast<int>(cmdid::kRegionSearch));
    } else {
      region::search::Enter(ctx);
    }
    return true;
  }
  if (!plainB && views::host::WebtoonViewOf(ctx).active && WebtoonView::OnScrollKey(ctx, vk, mods)) return true;
  if (BoundaryPromptKey(ctx, vk, ctrl)) return true;
  const int fixed = FixedKey(ctx, vk, mods);
  if (fixed >= 0) return fixed == 1;
  return RunKeyCommand(ctx, static_cast<unsigned>(foundation::CommandForKey(vk, static_cast<int>(mods))), vk);
}

bool HandleKeyDownCurrentModifiers(AppContext& ctx, unsigned vk) { return HandleKeyDown(ctx, vk, CurrentModifiers()); }

bool HandleSysKeyDown(AppContext& ctx, unsigned vk, bool altDown) {
  if (!altDown && vk != VK_F10) {
    // In explorer UI mode the frame is the window the user minimises.
    const bool iconic = (commands::InExplorerUiMode(ctx) && IsIconic(views::host::FrameHwnd(ctx))) ||
                        (views::host::Hwnd(ctx) && IsIconic(views::host::Hwnd(ctx)));
    perf::Log("shell", "syskey without alt vk=%u -> %s", vk, iconic ? "ignored (iconic)" : "keydown");
    return iconic ? false : HandleKeyDownCurrentModifiers(ctx, vk);
  }
  // Blocked keys are consumed: a key left to the default handling would still act (Alt+F4
  // closes the window, F10 opens the menu bar).
  if (region::search::IsSizeEditOpen(ctx)) return region::search::BlockSizeEditSysKey(vk);
  switch (vk) {
    case VK_LEFT: RotateTo(ctx, 270); return true;
    case VK_UP: RotateTo(ctx, 0); return true;
    case VK_RIGHT: RotateTo(ctx, 90); return true;
    case VK_DOWN: RotateTo(ctx, 180); return true;
    default: break;
  }
  if (vk >= '0' && vk <= '5' && !Pressed(VK_CONTROL) && !Pressed(VK_SHIFT)) {
    ExecuteCommand(ctx, cmdid::kRatingNone + (vk - '0'));
    return true;
  }
  return RunKeyCommand(ctx, static_cast<unsigned>(foundation::CommandForKey(vk, static_cast<int>(CurrentModifiers()))),
                       vk);
}

}  // namespace commands
