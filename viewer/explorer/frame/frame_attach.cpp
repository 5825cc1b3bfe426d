// The explorer frame's window, made once and kept, and the viewer's moves into it as a child
// and back out to the top: the same viewer window throughout, never a copy.
#include <algorithm>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/ipc/copydata.h"
#include "platform/win/last_error.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;
using views::UiState;

namespace explorer {
namespace {

constexpr wchar_t kFrameClass[] = L"PellavoFrame";
constexpr wchar_t kViewerClass[] = L"PellavoStd";
constexpr UINT kMsgExplorerTest = WM_APP + 44;
// PostPaneStartOnce sends this as the wParam of kMsgExplorerTest, so the pane's deferred start
// travels as one of the frame's test commands.
constexpr WPARAM kPaneStartCommand = 20;
constexpr int kFrameWidth = 1200, kFrameHeight = 800;
constexpr int kMinFirstPlacement = 64;
// The viewer's style as Attach keeps it: without the state bits, which follow the window.
constexpr LONG_PTR kKeptStyle = ~static_cast<LONG_PTR>(WS_MINIMIZE | WS_VISIBLE | WS_MAXIMIZE) & 0xFFFFFFFF;
// Dropped while it is a child: a child has no popup frame, system menu or sizing boxes.
constexpr LONG_PTR kChildDropped = WS_POPUP | WS_CHILD | WS_CLIPSIBLINGS | WS_SYSMENU | WS_THICKFRAME |
                                   WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Brings a tier into 0..2, so 5 becomes 2 and -1 becomes 0. Detach gives a negative tier its own
// meaning and must resolve it before calling this.
int ClampTier(int tier) { return std::clamp(tier, 0, 2); }

bool RegisterFrameClass() {
  FrameState& f = Frame();
  if (f.classRegistered) return true;
  // The frame listens on its class's hand-over socket: a second start and the test driver
  // reach the viewer through it while the viewer is its child.
  plat::ipc::PublishWindowClass(kFrameClass);
  // The brush outlives a failed registration, so a retry reuses it instead of creating a second
  // one.
  if (!f.backgroundBrush) f.backgroundBrush = CreateSolidBrush(RGB(245, 245, 250));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = FrameWndProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = f.backgroundBrush;
  WNDCLASSEXW viewer{};
  viewer.cbSize = sizeof viewer;
  // The frame borrows the viewer class's icons; if that class cannot be queried, both icons stay
  // null and registration goes on.
  if (GetClassInfoExW(nullptr, kViewerClass, &viewer)) {
    wc.hIcon = viewer.hIcon;
    wc.hIconSm = viewer.hIconSm;
  }
  wc.lpszClassName = kFrameClass;
  f.classRegistered = RegisterClassExW(&wc) != 0;
  return f.classRegistered;
}

// `top` must be whichever window is top-level at the time: the frame after Attach, the viewer
// after Detach. Mode 1 keeps it topmost, mode 2 only during fullscreen, and other modes actively
// clear the flag.
void ApplyTopmost(AppContext& ctx, HWND top) {
  const int mode = host::Settings(ctx).alwaysOnTop;
  const bool on = mode == 1 || (mode == 2 && host::Fullscreen(ctx));
  SetWindowPos(top, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Tier 2 rebuilds the device, tier 1 first tries the cheaper rebind and rebuilds only if that
// fails, and tier 0 leaves the device alone.
void ApplyGraphicsTier(AppContext& ctx, int tier) {
  if (!host::HasDevice(ctx)) return;
  if (tier == 2) {
    host::ReinitDevice(ctx);
  } else if (tier == 1 && !host::RebindCompositionTarget(ctx)) {
    host::ReinitDevice(ctx);
  }
}

// Window placements use workspace coordinates, while SetWindowPos takes screen ones. With an
// offset of (0, 40), a rectangle whose top is 100 moves to 140 and its size stays the same.
RECT ToScreen(RECT r) {
  const POINT offset = host::PrimaryWorkAreaOffset();
  r.left += offset.x, r.right += offset.x;
  r.top += offset.y, r.bottom += offset.y;
  return r;
}

// The frame's first position: the viewer's window, or its normal rectangle when it is
// minimised, maximised or too narrow to mean anything.
void PlaceFrameFirst(AppContext& ctx, HWND frame, HWND viewer) {
  // Attach must have filled the saved placement before this runs, as both the fallback rectangle
  // and the maximised flag come from it.
  FrameState& f = Frame();
  const host::Attachment link = host::Link(ctx);
  RECT r{};
  GetWindowRect(viewer, &r);
  const bool minMax = IsIconic(viewer) || IsZoomed(viewer);
  if ((minMax || r.right - r.left < kMinFirstPlacement) && *link.savedValid)
    r = ToScreen(link.savedPlacement->rcNormalPosition);
  // A rectangle under 64 in either direction is dropped and the frame keeps its creation size. A
  // 900 by 40 window passes the width test above but fails here. `placed` is set regardless, so
  // the choice is made once.
  if (r.right - r.left >= kMinFirstPlacement && r.bottom - r.top >= kMinFirstPlacement)
    SetWindowPos(frame, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  f.maximizeOnShow = *link.savedValid && RestoresMaximized(*link.savedPlacement);
  f.placed = true;
}

// Shows the frame; shown normally it keeps the rectangle it was given while hidden, since the
// window manager's border is known only once the window is on screen.
void ShowKeepingPlace(HWND frame, int cmd) {
  RECT want{};
  GetWindowRect(frame, &want);
  ShowWindow(frame, cmd);
  // Putting the old rectangle back on a maximised or minimised window would spoil the state that
  // was just asked for.
  if (IsZoomed(frame) || IsIconic(frame)) return;
  RECT now{};
  GetWindowRect(frame, &now);
  if (now.left != want.left || now.top != want.top || now.right != want.right || now.bottom != want.bottom)
    SetWindowPos(frame, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The one render of a move: drawn whole while hidden, so the show presents it instead of
// painting the same picture again.
void RenderBeforeShow(AppContext& ctx, HWND viewer) {
  if (!host::HasDevice(ctx)) return;
  host::Render(ctx);
  // Clears the pending paint, which would otherwise draw the picture a second time after the show.
  ValidateRect(viewer, nullptr);
}

// Lang hands back the key itself when it has no text for it, so an unchanged key means no language
// is loaded. The std::wstring makes this a comparison of text, not of pointers.
bool LanguageLoaded() {
  static const wchar_t kProbe[] = L"Explorer.MenuFile";
  return std::wstring(Lang(kProbe)) != kProbe;
}

// Reads Frame().uiState, so Attach sets that first. In the list state the focus falls back to the
// frame itself when the pane is hidden or has no windows yet.
void FocusForState(AppContext& ctx, HWND frame) {
  const explorer::PaneState& pane = explorer::Pane();
  if (Frame().uiState == UiState::Image) {
    SetFocus(host::ViewerWindow(ctx));
  } else if (pane.visible && pane.created) {
    explorer::FocusList();
  } else {
    SetFocus(frame);
  }
}

// The image state's content once attached: the tree beside the image when the pane asks for
// it, then the viewer drawn and shown.
void ShowImageContent(AppContext& ctx, HWND viewer) {
  explorer::PaneState& pane = explorer::Pane();
  if (pane.treeInImage) {
    if (!host::EngineExists(ctx)) {
      PostPaneStartOnce();
    } else if (pane.inited) {
      // Without its windows the tree stays away and the image fills the content.
      const bool children = explorer::EnsureChildren(ctx);
      if (children && pane.created && !pane.imageTreeShown) {
        pane.imageTreeShown = true;
        // The pane needs a location before the tree can reveal one, so an empty one is first taken
        // from the viewer's file list.
        if (pane.loc.empty() && !host::FileListEmpty(ctx)) explorer::FollowViewerLocation(ctx);
        explorer::UpdatePaneVisibility();
        LoadFolderTreeOnce(ctx);
        if (!pane.loc.empty()) explorer::FolderTree().RevealPath(pane.loc);
        perf::Log("uimode", "list image-tree shown=%d loc=%ls", 1, pane.loc.c_str());
      }
      if (!pane.created) pane.imageTreeShown = false;
    }
  }
  // The layout comes before the render so that the hidden drawing already has the final size.
  // SW_SHOWNA then shows the viewer without activating it, leaving focus to Attach.
  Layout(ctx);
  RenderBeforeShow(ctx, viewer);
  ShowWindow(viewer, SW_SHOWNA);
}

// The viewer is not shown here: Attach has hidden it, and it stays hidden behind the list. Without
// an engine the list cannot start yet, so the start is posted to the frame instead.
void ShowListContent(AppContext& ctx, HWND frame) {
  Layout(ctx);
  PauseForList(ctx);
  InvalidateRect(frame, nullptr, FALSE);
  if (host::EngineExists(ctx)) {
    explorer::StartList(ctx);
  } else {
    PostPaneStartOnce();
  }
}

}  // namespace

// Posts at most one start until the flag is cleared, which Detach does. Without a frame window the
// flag stays clear, so a later call can still post.
void PostPaneStartOnce() {
  FrameState& f = Frame();
  if (f.paneStartPosted || !f.frameWindow) return;
  f.paneStartPosted = true;
  PostMessageW(f.frameWindow, kMsgExplorerTest, kPaneStartCommand, 0);
}

void PauseForList(AppContext& ctx) {
  FrameState& f = Frame();
  if (host::StopSlideshow(ctx)) perf::Log("uimode", "list: slideshow stopped");
  f.animPausedByList = false;
  // The pause call is a toggle, so it is made only while the animation plays. One that the user
  // had already paused leaves the flag clear, and ResumeAfterList then leaves it paused.
  if (host::AnimationLoaded(ctx) && host::AnimationPlaying(ctx)) {
    host::ToggleAnimationPause(ctx);
    f.animPausedByList = true;
    perf::Log("uimode", "list: anim paused");
  }
}

void ResumeAfterList(AppContext& ctx) {
  FrameState& f = Frame();
  if (!f.animPausedByList) return;
  f.animPausedByList = false;
  // The animation may have been restarted or unloaded in the meantime; toggling a playing one
  // would pause it.
  if (host::AnimationLoaded(ctx) && !host::AnimationPlaying(ctx)) {
    host::ToggleAnimationPause(ctx);
    perf::Log("uimode", "image: anim resumed");
  }
}

void HidePane(AppContext&) {
  explorer::PaneState& pane = explorer::Pane();
  if (!pane.inited) return;
  explorer::CancelProbe("hidden");
  // A tree navigation still waiting is dropped together with its path, so that it cannot take
  // effect on a hidden pane.
  pane.treeNavPending = false;
  pane.treeNavPath.clear();
  pane.visible = false;
  pane.imageTreeShown = false;
  explorer::UpdatePaneVisibility();
}

// IsWindow is asked as well, since the stored handle can outlive its window.
bool FrameExists(AppContext&) { return Frame().frameWindow && IsWindow(Frame().frameWindow); }

// Can be called repeatedly: an existing frame is kept and reported as success. The new frame stays
// hidden, and Attach or ShowFrameAtStart shows it later. The context goes to the window procedure
// as the creation parameter.
bool CreateFrame(AppContext& ctx) {
  FrameState& f = Frame();
  if (f.frameWindow && IsWindow(f.frameWindow)) return true;
  HWND viewer = host::ViewerWindow(ctx);
  if (!viewer || !IsWindow(viewer)) return false;
  if (!RegisterFrameClass()) return false;
  const std::wstring title = host::TitleText(ctx);
  HWND frame = CreateWindowExW(0, kFrameClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                               CW_USEDEFAULT, kFrameWidth, kFrameHeight, nullptr, nullptr, nullptr, &ctx);
  if (!frame) {
    perf::Log("uimode", "frame create FAILED gle=%lu", static_cast<unsigned long>(GetLastError()));
    return false;
  }
  // With no title to give yet, the frame takes the viewer's caption, cut to 512 characters plus
  // the terminator.
  if (title.empty()) {
    wchar_t text[513];
    GetWindowTextW(viewer, text, 513);
    SetWindowTextW(frame, text);
  }
  *host::Link(ctx).topLevelWindow = frame;
  CreateChrome(frame, ctx);
  explorer::InitPane(frame, ctx);
  f.uiState = UiState::Image;
  // These flags describe one particular window. Left over from an earlier frame, `placed` would
  // make Attach skip the first placement of this one.
  f.placed = f.placementRestored = f.maximizeOnShow = f.shownOnce = false;
  RECT saved{};
  bool maximized = false;
  if (host::Settings(ctx).rememberWindowPos && ReadSavedPlacement(saved, maximized)) {
    SetWindowPos(frame, nullptr, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Marks the position as settled, so Attach does not replace it with the viewer's rectangle.
    // The maximised state waits in maximizeOnShow until the frame is first shown.
    f.placed = f.placementRestored = true;
    f.maximizeOnShow = maximized;
    perf::Log("uimode", "frame placement restored (%ld,%ld %ldx%ld) max=%d", static_cast<long>(saved.left),
              static_cast<long>(saved.top), static_cast<long>(saved.right - saved.left),
              static_cast<long>(saved.bottom - saved.top), maximized ? 1 : 0);
  }
  perf::Log("uimode", "frame created %p dpi=%d", static_cast<void*>(frame), f.frameDpi);
  return true;
}

void ShowFrameAtStart(AppContext& ctx, int showCmd) {
  FrameState& f = Frame();
  if (!FrameExists(ctx) || !*host::Link(ctx).framed) return;
  // 0 is SW_HIDE, which would leave the application without a visible window, so it becomes
  // SW_SHOW and then follows the saved state like the other usual commands. A minimised start
  // passes through unchanged.
  if (showCmd == 0) showCmd = SW_SHOW;
  const bool usual = showCmd == SW_SHOWNORMAL || showCmd == SW_SHOWMAXIMIZED || showCmd == SW_SHOW ||
                     showCmd == SW_SHOWDEFAULT;
  if (usual) showCmd = f.maximizeOnShow ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  ShowKeepingPlace(f.frameWindow, showCmd);
  perf::Log("uimode", "frame shown at start cmd=%d", showCmd);
  f.maximizeOnShow = false;
  // Shown now as an activating Attach would have shown it: its moves are saved from here on.
  f.shownOnce = true;
}

// Snapshots the viewer's placement and styles, hides it, makes it a child of the frame, then lays
// out and fills the requested state. When the viewer is already framed it returns true at once and
// ignores tier, activate and state. With `activate` false a hidden frame stays hidden, for
// ShowFrameAtStart to show.
bool Attach(AppContext& ctx, int tier, bool activate, UiState state) {
  FrameState& f = Frame();
  // `link` is const but holds pointers, so writes through it change the context's own fields and
  // later reads see the current values.
  const host::Attachment link = host::Link(ctx);
  if (*link.framed) return true;
  HWND viewer = host::ViewerWindow(ctx);
  if (!viewer || !IsWindow(viewer) || !CreateFrame(ctx)) return false;
  HWND frame = f.frameWindow;

  const double t0 = perf::NowMs();
  f.graphicsTier = ClampTier(tier);
  f.webtoonRectFlushed = false;
  // Fullscreen ends before the snapshot below, or Detach would later restore the fullscreen
  // rectangle and style as the normal ones.
  host::LeaveFullscreen(ctx);
  host::CloseBrowserWindow(ctx);

  *link.savedPlacement = WINDOWPLACEMENT{};
  // GetWindowPlacement fails unless the length is set beforehand.
  link.savedPlacement->length = sizeof(WINDOWPLACEMENT);
  *link.savedValid = GetWindowPlacement(viewer, link.savedPlacement) != FALSE;
  *link.savedVisible = IsWindowVisible(viewer) != FALSE;
  if (*link.savedValid && host::FlushWebtoonRect(ctx, *link.savedPlacement)) {
    // Remembered so that Detach reapplies the webtoon rectangle only when this attach took it
    // away.
    f.webtoonRectFlushed = true;
    perf::Log("uimode", "attach webtoon rect flushed; snapshot = pre-webtoon rect");
  }
  *link.savedStyle = GetWindowLongPtrW(viewer, GWL_STYLE) & kKeptStyle;
  *link.savedExStyle = GetWindowLongPtrW(viewer, GWL_EXSTYLE);

  if (!IsWindowVisible(frame) && !f.placed) PlaceFrameFirst(ctx, frame, viewer);

  bool maximizeNow = false;
  if (activate && !IsWindowVisible(frame)) {
    if (ChromeExists()) {
      // Icons and menu texts are made before the show, so the frame does not first appear without
      // them.
      BuildChromeIcons();
      if (LanguageLoaded()) RefreshMenuTexts();
    }
    ShowKeepingPlace(frame, SW_SHOWNA);
    // The frame appears at its normal rectangle first; the maximising is carried out further down,
    // once the viewer is its child.
    maximizeNow = f.maximizeOnShow;
    f.maximizeOnShow = false;
    f.shownOnce = true;
    ShowWindow(viewer, SW_HIDE);
    TraceActivation("attach", "after-hide-viewer", frame);
  } else {
    ShowWindow(viewer, SW_HIDE);
  }

  // Topmost belongs to top-level windows, so the viewer gives it up here and ApplyTopmost sets it
  // on the frame below.
  SetWindowPos(viewer, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // WS_CHILD has to be in place before SetParent. The saved style holds no WS_VISIBLE, so this
  // write also keeps the viewer hidden.
  SetWindowLongPtrW(viewer, GWL_STYLE, (*link.savedStyle & ~kChildDropped) | WS_CHILD | WS_CLIPSIBLINGS);

  *link.topLevelWindow = frame;
  *link.framed = true;
  f.fullscreenLayout = false;
  host::SetToastRedirect(ctx, ToastRedirect);
  SetParent(viewer, frame);
  // Only a child window has an identifier, so it is set after SetParent; Detach clears it before
  // the viewer leaves the frame.
  SetWindowLongPtrW(viewer, GWLP_ID, 1);

  // Reads the frame's placement back and changes only the show state, so the normal rectangle
  // remains the one to restore to.
  if (maximizeNow) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (GetWindowPlacement(frame, &wp)) {
      wp.showCmd = SW_SHOWMAXIMIZED;
      wp.flags = 0;
      SetWindowPlacement(frame, &wp);
    }
  }
  ApplyTopmost(ctx, frame);

  const RECT content = ContentRect();
  // The content area can be empty, for example with left and right both 300, so each side is held
  // to at least 1. SWP_FRAMECHANGED makes the style change take effect.
  SetWindowPos(viewer, nullptr, content.left, content.top, std::max<LONG>(1, content.right - content.left),
               std::max<LONG>(1, content.bottom - content.top), SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
  *link.dpi = static_cast<int>(host::DpiForWindow(viewer));
  // Runs after the viewer has its new parent, size and DPI, so the device is rebound or rebuilt
  // for the final window.
  ApplyGraphicsTier(ctx, f.graphicsTier);
  host::UpdateDecodeTargetSize(ctx);
  ReownOwnedWindows(viewer, frame, true);

  // The state is stored before the chrome, pane and content calls, and FocusForState reads it at
  // the end.
  f.uiState = state;
  SetChromeState(state);
  explorer::ShowPane(ctx, state == UiState::List);
  if (state == UiState::Image) {
    ShowImageContent(ctx, viewer);
  } else {
    ShowListContent(ctx, frame);
  }

  host::SetTitleBarSuppressed(ctx, *link.framed && !host::Fullscreen(ctx));
  const std::wstring title = host::TitleText(ctx);
  if (!title.empty()) {
    SetWindowTextW(frame, title.c_str());
    if (*link.framed) RefreshChrome(ctx);
  }
  // Activation comes last, when the window that should receive the focus has been set up.
  if (activate) {
    SetForegroundWindow(frame);
    FocusForState(ctx, frame);
    TraceActivation("attach", "end", frame);
  }
  perf::Log("uimode", "attach tier=%d ms=%.2f state=%s", f.graphicsTier, perf::NowMs() - t0,
            f.uiState == UiState::Image ? "image" : "list");
  return true;
}

// The reverse of Attach, returning true at once when the viewer is not framed. It refuses during a
// drag or a running file operation; only the latter tells the user and raises the operation's
// window. Nothing has been changed by then, so a refusal leaves the frame as it was.
bool Detach(AppContext& ctx, int tier) {
  FrameState& f = Frame();
  const host::Attachment link = host::Link(ctx);
  if (!*link.framed) return true;
  HWND viewer = host::ViewerWindow(ctx);
  if (!viewer || !IsWindow(viewer)) return false;
  explorer::PaneState& pane = explorer::Pane();
  if (pane.dragging || pane.fileOpBusy) {
    perf::Log("uimode", "detach refused (%s)", pane.dragging ? "drag in progress" : "fileop busy");
    if (!pane.dragging) {
      host::ShowToast(ctx, Lang("Explorer.FileOpBusy"), 2200);
      explorer::RaiseShellOperationWindow();
    }
    return false;
  }
  const double t0 = perf::NowMs();
  // A negative tier means the one used by Attach: -1 with a stored tier of 1 gives 1. The stored
  // tier itself is not changed.
  tier = ClampTier(tier < 0 ? f.graphicsTier : tier);
  host::LeaveFullscreen(ctx);

  HWND frame = f.frameWindow;
  // Placement and folder are saved while the frame is still shown and the pane still has its
  // state; HidePane and the code after it take both apart.
  SavePlacement(ctx);
  explorer::SaveLastFolder();
  if (pane.pathEdit && IsWindowVisible(pane.pathEdit)) ShowWindow(pane.pathEdit, SW_HIDE);
  HidePane(ctx);

  ShowWindow(viewer, SW_HIDE);
  SetWindowLongPtrW(viewer, GWLP_ID, 0);
  SetParent(viewer, nullptr);
  // The frame stays the context's frame while hidden: the next Attach and the shutdown find it.
  *link.framed = false;
  host::SetToastRedirect(ctx, nullptr);
  // Lets the next Attach post a pane start again.
  f.paneStartPosted = false;
  f.uiState = UiState::Image;
  host::SetTitleBarSuppressed(ctx, false);

  // The saved style comes back without its state bits, so the viewer stays hidden until the single
  // show below.
  SetWindowLongPtrW(viewer, GWL_STYLE, *link.savedStyle);
  if (GetWindowLongPtrW(viewer, GWL_EXSTYLE) != *link.savedExStyle)
    SetWindowLongPtrW(viewer, GWL_EXSTYLE, *link.savedExStyle);
  if (frame) ReownOwnedWindows(frame, viewer, false);

  int showCmd = SW_SHOWNORMAL;
  if (*link.savedValid) {
    WINDOWPLACEMENT wp = *link.savedPlacement;
    wp.flags = 0;
    // The state is taken from the saved placement, since the copy's own showCmd is overwritten
    // next. Without a valid snapshot the viewer is shown normally.
    if (RestoresMaximized(*link.savedPlacement)) showCmd = SW_SHOWMAXIMIZED;
    // Applied hidden: the one show below brings the viewer back in its state.
    wp.showCmd = SW_HIDE;
    SetWindowPlacement(viewer, &wp);
  }
  // The style changed back while the window was a child: its frame follows it now.
  SetWindowPos(viewer, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  *link.dpi = static_cast<int>(host::DpiForWindow(viewer));
  ApplyGraphicsTier(ctx, tier);
  host::UpdateDecodeTargetSize(ctx);
  RenderBeforeShow(ctx, viewer);
  ShowWindow(viewer, showCmd);

  ResumeAfterList(ctx);
  if (f.webtoonRectFlushed) host::ReapplyWebtoonRect(ctx);
  f.webtoonRectFlushed = false;
  ApplyTopmost(ctx, viewer);
  DragAcceptFiles(viewer, TRUE);

  TraceActivation("detach", "before-frame-hide", viewer);
  // The frame is hidden only after the viewer is on screen, so one of the two is visible
  // throughout the switch.
  if (frame) {
    SetWindowPos(frame, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(frame, SW_HIDE);
  }
  const bool fg1 = SetForegroundWindow(viewer) != FALSE;
  TraceActivation("detach", "after-frame-hide", viewer);
  perf::Log("uimode", "detach ms=%.2f fg1=%d fg2=%d", perf::NowMs() - t0, fg1 ? 1 : 0,
            GetForegroundWindow() == viewer ? 1 : 0);
  return true;
}

namespace {

struct ReownWalk {
  HWND from, to;
  bool toFrame;
  std::vector<HWND> owned;
};

BOOL CollectOwned(HWND hwnd, LPARAM lp) {
  auto* walk = reinterpret_cast<ReownWalk*>(lp);
  // Matches direct ownership only: a dialog owned by another dialog is not collected and stays
  // with its owner.
  if (hwnd != walk->from && hwnd != walk->to && GetWindow(hwnd, GW_OWNER) == walk->from) walk->owned.push_back(hwnd);
  return TRUE;
}

}  // namespace

// Hands the current thread's windows owned by `from` over to `to` and returns how many there were.
// They are gathered first and changed afterwards, so the enumeration does not run over owners that
// are changing.
int ReownOwnedWindows(HWND from, HWND to, bool toFrame) {
  ReownWalk walk{from, to, toFrame, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectOwned, reinterpret_cast<LPARAM>(&walk));
  for (HWND hwnd : walk.owned) {
    if (toFrame) {
      SetPropW(hwnd, L"Pellavo.ReownedToFrame", reinterpret_cast<HANDLE>(1));
    } else {
      RemovePropW(hwnd, L"Pellavo.ReownedToFrame");
    }
    // For a top-level window this slot sets the owner, not the parent, so the window stays
    // top-level.
    SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(to));
  }
  const int count = static_cast<int>(walk.owned.size());
  if (count > 0) perf::Log("uimode", "reown owned=%d to=%s", count, toFrame ? "frame" : "viewer");
  return count;
}

// Only logs and changes nothing, so it can be called at any stage of a move; a null op or stage is
// logged as empty text.
void TraceActivation(const char* op, const char* stage, HWND want) {
  // The desktop keeps no per-thread activation record beyond the active and focus windows, so
  // the thread-information fields repeat them.
  HWND active = GetActiveWindow();
  HWND focus = GetFocus();
  perf::Log("uimode", "%s act %s want=%p fg=%p active=%p focus=%p gti.active=%p gti.focus=%p flags=0x%X",
            op ? op : "", stage ? stage : "", static_cast<void*>(want), static_cast<void*>(GetForegroundWindow()),
            static_cast<void*>(active), static_cast<void*>(focus), static_cast<void*>(active),
            static_cast<void*>(focus), 0u);
}

}  // namespace explorer
