// The frame's test commands (WM_APP+44 on the viewer, forwarded by the frame while it holds the
// viewer): attach and detach, states, the DPI override, the mode menu's test pick, and the
// frame's, chrome's and mode guide's state dumps. Codes the frame does not take go to the pane.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/base/perf_log.h"
#include "platform/sys/monitors.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_dump.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/dump_file.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"

using app::AppContext;
using views::UiState;

namespace explorer {
namespace {

constexpr unsigned long kMaxCycles = 1000;
constexpr int kMinDpi = 96, kMaxDpi = 480;

bool Dragging() { return explorer::Pane().dragging; }

void Cycle(AppContext& ctx, long argument) {
  // The argument packs two numbers: the low 16 bits are the count, the high 16 bits the tier.
  // 0x00020005 runs 5 cycles at tier 2. A count of 0 becomes 1, 5000 becomes 1000, and a tier of 7
  // becomes 2.
  const auto bits = static_cast<unsigned long>(argument);
  unsigned long count = bits & 0xFFFFu;
  count = count == 0 ? 1 : std::min(count, kMaxCycles);
  const int tier = static_cast<int>(std::min<unsigned long>((bits >> 16) & 0xFFFFu, 2));
  // Starts from the detached state, so that the first timed Attach does the same work as the later
  // ones.
  if (*host::Link(ctx).framed) Detach(ctx, -1);
  for (unsigned long i = 1; i <= count; ++i) {
    const double t0 = perf::NowMs();
    Attach(ctx, tier, true, UiState::Image);
    const double t1 = perf::NowMs();
    Detach(ctx, tier);
    const double t2 = perf::NowMs();
    perf::Log("uimode", "cycle %lu/%lu attach=%.2f detach=%.2f", i, count, t1 - t0, t2 - t1);
  }
}

// Follows the steps of a real DPI change, but with no suggested rectangle the window keeps its
// size unless fullscreen is snapped again. The value stays in force until the next WM_DPICHANGED,
// override or new frame.
void OverrideDpi(AppContext& ctx, long argument) {
  FrameState& f = Frame();
  if (!f.frameWindow || !IsWindow(f.frameWindow) || !*host::Link(ctx).framed) return;
  // An argument of 50 gives 96 and one of 1000 gives 480.
  f.frameDpi = static_cast<int>(std::clamp<long>(argument, kMinDpi, kMaxDpi));
  OnChromeDpiChanged(f.frameDpi);
  if (host::Fullscreen(ctx)) host::ResnapFullscreen(ctx);
  Layout(ctx);
  InvalidateRect(f.frameWindow, nullptr, TRUE);
  perf::Log("uimode", "frame dpi %d", f.frameDpi);
}

void DumpModeGuide(AppContext& ctx) {
  const host::ModeGuideFacts g = host::ReadModeGuide(ctx);
  explorer::DumpFile dump(L"xq-uimode-modeguide.txt");
  if (!dump.Ok()) return;
  // The framed, checkbox, shown, closed and testPick values are written as they are, while the
  // other flags are reduced to 0 or 1. The window handle goes out as 64-bit hexadecimal, which
  // fits both pointer sizes.
  std::fprintf(dump.File(),
               "done=%d\nqueued=%d\nopen=%d\nhwnd=%llx\nframed=%d\ncheckbox=%d\nshown=%d\nclosed=%d\nlastDontShow=%d\n"
               "testPick=%d\n",
               g.done ? 1 : 0, g.queued ? 1 : 0, g.window ? 1 : 0,
               static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(g.window)), g.framed, g.checkbox,
               g.shown, g.closed, g.lastDontShow ? 1 : 0, g.testPick);
  dump.Commit();
}

}  // namespace

void DumpState(AppContext& ctx) {
  FrameState& f = Frame();
  const host::Attachment link = host::Link(ctx);
  const bool framed = *link.framed;
  HWND viewer = host::ViewerWindow(ctx);
  // Without a recorded top-level window the viewer stands in for it, so the monitor below is found
  // for an unframed viewer too.
  HWND top = *link.topLevelWindow ? *link.topLevelWindow : viewer;
  HWND parent = viewer ? GetParent(viewer) : nullptr;
  const RECT frameRect = explorer::DumpWindowRect(f.frameWindow), viewerRect = explorer::DumpWindowRect(viewer);
  RECT client{0, 0, 0, 0};
  if (viewer) GetClientRect(viewer, &client);
  MONITORINFO mi{};
  // GetMonitorInfoW fails unless the size is filled in. On failure, or with no window at all, the
  // monitor rectangle stays all zeros.
  mi.cbSize = sizeof mi;
  if (HMONITOR monitor = top ? MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST) : nullptr) GetMonitorInfoW(monitor, &mi);
  // Absent windows give zeros here and below, so the dump also works before the frame or the
  // viewer exists.
  const auto style = static_cast<unsigned long>(viewer ? GetWindowLongPtrW(viewer, GWL_STYLE) : 0);
  const auto exStyle = static_cast<unsigned long>(viewer ? GetWindowLongPtrW(viewer, GWL_EXSTYLE) : 0);
  const auto frameStyle = static_cast<unsigned long>(f.frameWindow ? GetWindowLongPtrW(f.frameWindow, GWL_STYLE) : 0);
  const int dpi = link.dpi ? *link.dpi : 96;
  const bool fs = host::Fullscreen(ctx);
  const bool frameVisible = f.frameWindow && IsWindowVisible(f.frameWindow);
  const bool frameZoomed = f.frameWindow && IsZoomed(f.frameWindow);
  const bool frameIconic = f.frameWindow && IsIconic(f.frameWindow);
  const std::uint32_t targetGen = host::TargetGeneration(ctx), gfxGen = host::DeviceGeneration(ctx);
  // Logged before the file is opened, so these values are on record even when the file cannot be
  // written.
  perf::Log("uimode",
            "dump framed=%d fs=%d chromeHidden=%d top=%p frame=%p parent=%p frameRect=(%ld,%ld,%ld,%ld) "
            "viewerRect=(%ld,%ld,%ld,%ld) client=%ldx%ld monitor=(%ld,%ld,%ld,%ld) style=0x%08lX exstyle=0x%08lX "
            "frameStyle=0x%08lX dpi=%d targetGen=%u gfxGen=%u frameVisible=%d frameZoomed=%d frameIconic=%d",
            framed ? 1 : 0, fs ? 1 : 0, f.fullscreenLayout ? 1 : 0, static_cast<void*>(top),
            static_cast<void*>(f.frameWindow), static_cast<void*>(parent), static_cast<long>(frameRect.left),
            static_cast<long>(frameRect.top), static_cast<long>(frameRect.right), static_cast<long>(frameRect.bottom),
            static_cast<long>(viewerRect.left), static_cast<long>(viewerRect.top), static_cast<long>(viewerRect.right),
            static_cast<long>(viewerRect.bottom), static_cast<long>(client.right), static_cast<long>(client.bottom),
            static_cast<long>(mi.rcMonitor.left), static_cast<long>(mi.rcMonitor.top),
            static_cast<long>(mi.rcMonitor.right), static_cast<long>(mi.rcMonitor.bottom), style, exStyle, frameStyle,
            dpi, targetGen, gfxGen, frameVisible ? 1 : 0, frameZoomed ? 1 : 0, frameIconic ? 1 : 0);
  explorer::DumpFile dump(L"xq-uimode-state.txt");
  if (!dump.Ok()) return;
  FILE* out = dump.File();
  const WINDOWPLACEMENT& saved = *link.savedPlacement;
  const bool chrome = ChromeExists() && !Chrome().chromeHidden;
  // Null when the focus is in another thread or program; frameFocus is then 0, even if the frame
  // also has no window.
  HWND focus = GetFocus();
  // The chromeHidden written here and in the log is the frame's fullscreenLayout. The chrome's own
  // chromeHidden only decides whether the band heights further down are real or 0.
  std::fprintf(out, "framed=%d\nfs=%d\nchromeHidden=%d\n", framed ? 1 : 0, fs ? 1 : 0, f.fullscreenLayout ? 1 : 0);
  std::fprintf(out, "top=%p\nframe=%p\nviewer=%p\nparent=%p\n", static_cast<void*>(top),
               static_cast<void*>(f.frameWindow), static_cast<void*>(viewer), static_cast<void*>(parent));
  std::fprintf(out, "frameRect=%s\nviewerRect=%s\nviewerClient=%ld,%ld\nmonitor=%s\n",
               explorer::DumpRectText(frameRect).c_str(), explorer::DumpRectText(viewerRect).c_str(),
               static_cast<long>(client.right), static_cast<long>(client.bottom),
               explorer::DumpRectText(mi.rcMonitor).c_str());
  std::fprintf(out, "style=0x%08lX\nexstyle=0x%08lX\nframeStyle=0x%08lX\n", style, exStyle, frameStyle);
  std::fprintf(out, "dpi=%d\nframeDpi=%d\ntargetGen=%u\ngfxGen=%u\n", dpi, f.frameDpi, targetGen, gfxGen);
  std::fprintf(out, "frameVisible=%d\nframeZoomed=%d\nframeIconic=%d\nviewerVisible=%d\n", frameVisible ? 1 : 0,
               frameZoomed ? 1 : 0, frameIconic ? 1 : 0, viewer && IsWindowVisible(viewer) ? 1 : 0);
  // These describe the placement kept through the link, not the frame's present one. They mean
  // something only when savedValid is 1, but are written either way.
  std::fprintf(out, "savedValid=%d\nsavedShowCmd=%u\nsavedNormal=%s\nsavedStyle=0x%08lX\n", *link.savedValid ? 1 : 0,
               saved.showCmd, explorer::DumpRectText(saved.rcNormalPosition).c_str(),
               static_cast<unsigned long>(*link.savedStyle));
  // An unframed viewer is reported as 1 whatever uiState holds, since the stored state counts only
  // while framed.
  std::fprintf(out, "uiState=%d\nframeFocus=%d\n", framed ? static_cast<int>(f.uiState) : 1,
               focus && focus == f.frameWindow ? 1 : 0);
  std::fprintf(out, "imageDblClick=%d\n", ReadImageDblClick());
  std::fprintf(out, "bands=%d,%d\n", chrome ? TopBandsHeight() : 0, chrome ? StatusHeight() : 0);
  std::fprintf(out, "theme=%d\nthemeDark=%d\n", Chrome().colorTheme, Chrome().palette.dark ? 1 : 0);
  dump.Commit();
}

// Codes handled in the switch return 0 whether or not they had an effect, so a caller learns the
// outcome from the log or a dump. Only codes passed on to the pane can return something else.
long HandleTestCommand(AppContext& ctx, unsigned long command, long argument) {
  FrameState& f = Frame();
  switch (command) {
    case 0:
      DumpState(ctx);
      return 0;
    case 1:
      Attach(ctx, static_cast<int>(argument), true, UiState::Image);
      return 0;
    case 2:
      Detach(ctx, -1);
      return 0;
    case 3:
      Cycle(ctx, argument);
      return 0;
    case 4:
      // A drag refuses the change, because going to the image state would hide the pane the drag
      // belongs to.
      if (Dragging()) {
        perf::Log("uimode", "ctrl state refused (drag in progress)");
        return 0;
      }
      // Zero picks the list and any other argument the image. SetState ignores the request while
      // the viewer is not framed.
      SetState(ctx, argument == 0 ? UiState::List : UiState::Image, "ctrl-hook");
      return 0;
    case 5:
      DumpChrome(ctx);
      return 0;
    case 6:
      SetColorTheme(static_cast<int>(argument), &ctx);
      return 0;
    case 7:
      // The argument indexes the popup table directly, so 0 to 6 is checked first; others are
      // ignored.
      if (ChromeExists() && f.frameWindow && argument >= 0 && argument < 7) {
        // Sending the message lets the frame prepare the menu as it would on opening, without
        // showing it or entering a menu loop.
        if (HMENU popup = Chrome().popups[argument])
          SendMessageW(f.frameWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), argument);
      }
      return 0;
    case 36:
      OverrideDpi(ctx, argument);
      return 0;
    case 50: {
      // A negative id is raised to 0 before it is armed.
      const int id = static_cast<int>(std::max<long>(argument, 0));
      host::ArmModeMenuTestPick(id);
      perf::Log("uimode", "mode menu test-pick armed id=%d", id);
      return 0;
    }
    case 51:
      DumpModeGuide(ctx);
      return 0;
    default:
      break;
  }
  // Command 20 is the posted start of the pane. The flag is cleared before the framed test, so a
  // start that arrives after a detach is dropped but does not block PostPaneStartOnce from posting
  // again.
  if (command == 20) f.paneStartPosted = false;
  if (!*host::Link(ctx).framed) return 0;
  return static_cast<long>(explorer::HandleTestControl(ctx, static_cast<unsigned>(command), argument));
}

}  // namespace explorer
