// The frame's two states while it holds the viewer: the list (the pane fills the frame) and the
// image (the viewer child shows its picture); the viewer's toasts in the list state, and a
// new source opened while framed.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"

using app::AppContext;
using views::UiState;

namespace explorer {
namespace {

constexpr UINT_PTR kStatusToastTimer = 154;
constexpr unsigned long kMinStatusToastMs = 1200;

const char* StateName(UiState s) { return s == UiState::Image ? "image" : "list"; }

bool FrameIsActive(HWND frame) { return GetActiveWindow() == frame; }

void ToImage(AppContext& ctx, HWND viewer) {
  FrameState& f = Frame();
  HidePane(ctx);
  // The tree stays beside the picture only outside fullscreen, whatever the pane's setting says.
  explorer::ShowImageTree(ctx, explorer::Pane().treeInImage && !host::Fullscreen(ctx));
  Layout(ctx);
  // The picture is rendered while the viewer is still hidden, so that it does not appear with old
  // content. SW_SHOWNA shows it without activating it.
  if (!IsWindowVisible(viewer)) {
    if (host::HasDevice(ctx)) host::Render(ctx);
    ShowWindow(viewer, SW_SHOWNA);
  }
  ResumeAfterList(ctx);
  host::ArmDwell(ctx, perf::NowMs());
  // The focus moves only if the frame is active, so a change of state in the background does not
  // take the keyboard.
  if (FrameIsActive(f.frameWindow)) SetFocus(viewer);
}

void ToList(AppContext& ctx, HWND viewer, const char* why) {
  FrameState& f = Frame();
  explorer::PaneState& pane = explorer::Pane();
  if (host::Fullscreen(ctx))
    perf::Log("uimode", "state ->list while fullscreen why=%s (caller must ToggleFullscreen first)", why);
  PauseForList(ctx);
  host::ClearRegionZoom(ctx, "frame-list");
  ShowWindow(viewer, SW_HIDE);
  if (pane.inited) {
    if (!pane.created) explorer::EnsureChildren(ctx);
    pane.visible = true;
    pane.imageTreeShown = false;
    explorer::UpdatePaneVisibility();
    // EnsureChildren may leave the pane uncreated, so this is tested again here and before the
    // focus is set.
    if (pane.created) {
      LoadFolderTreeOnce(ctx);
      explorer::LayoutPane(pane.area);
    }
  }
  Layout(ctx);
  // Without an engine the list cannot be filled yet, so its start is posted. With one, a first
  // start is made only when both the pane's location and the viewer's file list are empty;
  // otherwise the pane follows the viewer.
  if (host::EngineExists(ctx)) {
    if (pane.loc.empty() && host::FileListEmpty(ctx)) {
      explorer::StartList(ctx);
    } else {
      explorer::SyncFromViewer(ctx);
    }
  } else {
    PostPaneStartOnce();
  }
  InvalidateRect(f.frameWindow, nullptr, FALSE);
  if (FrameIsActive(f.frameWindow)) {
    if (pane.visible && pane.created) {
      explorer::FocusList();
    } else {
      SetFocus(f.frameWindow);
    }
  }
}

}  // namespace

UiState CurrentState(AppContext&) { return Frame().uiState; }

void SetState(AppContext& ctx, UiState state, const char* why) {
  FrameState& f = Frame();
  HWND viewer = host::ViewerWindow(ctx);
  // Asking for the current state does nothing, so callers need not test it first.
  if (!f.frameWindow || !IsWindow(f.frameWindow) || !*host::Link(ctx).framed || !viewer || !IsWindow(viewer) ||
      state == f.uiState)
    return;
  why = why ? why : "";
  const double t0 = perf::NowMs();
  const UiState old = f.uiState;
  // Stored before the transition, because showing, hiding and laying out windows send messages
  // that are routed by this value.
  f.uiState = state;
  SetChromeState(state);
  if (state == UiState::Image) {
    // Read before ToImage, which may render, so the log tells what was ready before the switch.
    const int predecoded = host::PredecodedProbe(ctx);
    ToImage(ctx, viewer);
    if (predecoded >= 0) {
      perf::Log("uimode", "state %s->%s ms=%.1f why=%s predecoded=%d", StateName(old), StateName(state),
                perf::NowMs() - t0, why, predecoded);
      return;
    }
  } else {
    ToList(ctx, viewer, why);
  }
  perf::Log("uimode", "state %s->%s ms=%.1f why=%s", StateName(old), StateName(state), perf::NowMs() - t0, why);
}

// In the list state the result is true even when no status text could be set: the toast is then
// only logged, since the viewer that would show it is hidden.
bool ToastRedirect(const wchar_t* text, unsigned long durationMs, int) {
  FrameState& f = Frame();
  if (!f.app || !*host::Link(*f.app).framed || f.uiState == UiState::Image) return false;
  if (ChromeExists() && text && SetStatusToastText(text)) {
    RefreshChrome(*f.app);
    // A toast of 500 ms stays for 1200 ms; one of 2200 ms keeps its length.
    SetTimer(f.frameWindow, kStatusToastTimer, std::max(durationMs, kMinStatusToastMs), nullptr);
    perf::Log("uimode", "list status-toast %ls", text);
  }
  perf::Log("uimode", "toast->status ms=%lu '%ls'", durationMs, text ? text : L"");
  return true;
}

void OnViewerSourceSwap(AppContext& ctx) {
  if (!FrameExists(ctx) || !*host::Link(ctx).framed) return;
  explorer::PaneState& pane = explorer::Pane();
  explorer::CancelShellEnum("viewer-swap");
  // The shell enumeration is cancelled in any case, but a pane that is absent or still loading
  // keeps its probe and pending tree navigation.
  if (!pane.created || pane.loading) return;
  explorer::CancelProbe("source-swap");
  pane.treeNavPending = false;
  pane.treeNavPath.clear();
  explorer::OnSourceSwap(perf::NowMs());
  pane.sourceSwapped = true;
  if (ChromeExists()) {
    InvalidateChromeCaches();
    RefreshChrome(ctx);
  }
  perf::Log("uimode", "list source-swap hidden");
}

int ReadImageDblClick() {
  DWORD value = 0;
  // Only 0, 1 and 2 are accepted; a missing value or a larger one reads as 0.
  if (!ReadExplorerDword(L"ImageDblClick", value) || value >= 3) return 0;
  return static_cast<int>(value);
}

}  // namespace explorer
