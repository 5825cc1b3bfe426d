// Canvas pointer input: press, move, release and loss of capture, routed to the first
// element that claims the gesture, and the canvas's own gestures (window drag, pan, click
// navigation, loupe hold, plain-drag selection).
#include "viewer/views/dual_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/recent_panel.h"
#include "viewer/views/welcome_message.h"
#include "viewer/window/input/pointer.h"

#include <cmath>
#include <cstdlib>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/deferred_work.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/view_steps.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_input.h"
#include "viewer/region/region_state.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/views/command_palette.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/nav_buttons.h"
#include "viewer/views/nav_map.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/chrome/popups.h"
#include "viewer/window/input/input_state.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/title_bar.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using metadata::ExifPanel;
using render::PanRange;

namespace window {

using views::AdjustPanel;
using views::CommandPalette;
using views::ControlBar;
using views::FilmStrip;
using views::GridView;
using views::NavButtons;
using views::NavMap;
using views::WebtoonView;
using views::WelcomeMessage;

using namespace cmdid;

namespace {

POINT ClientPoint(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

bool RegionBusy(AppContext& ctx) { return region::search::State(ctx) != region::search::RegionMode::Idle; }

bool Pinned(AppContext& ctx) { return window::host::SettingsOf(ctx).values.TitleBarPinned; }

bool WindowDragAllowed(AppContext& ctx) {
  return !window::host::WindowOf(ctx).fullscreen && !window::host::AttachOf(ctx).framed;
}

void Release(HWND hwnd) {
  if (GetCapture() == hwnd) ReleaseCapture();
}

// The press lies on a title-bar button or its icon, a control-bar element or the film strip.
bool OnChromeElement(AppContext& ctx, HWND hwnd, int x, int y) {
  return TitleBar::ButtonAt(hwnd, x, y, window::host::Dpi(ctx), Pinned(ctx), window::host::WindowOf(ctx).fullscreen) !=
             0 ||
         TitleBarIsOverIcon(ctx, x, y) || ControlBar::ButtonAt(hwnd, window::host::Dpi(ctx), x, y) >= 0 ||
         FilmStrip::HitTest(ctx, x, y);
}

// No grid, continuous strip, two- or four-page view.
bool SingleViewMode(AppContext& ctx) {
  return !window::host::GridViewOf(ctx).active && !window::host::WebtoonViewOf(ctx).active &&
         !window::host::DualViewOf(ctx).active && !window::host::QuadViewOf(ctx).active;
}

bool WelcomeHit(AppContext& ctx, int x, int y) {
  WelcomeMessage& welcome = window::host::WelcomeOf(ctx);
  return window::host::FileListOf(ctx).Count() == 0 && !window::host::ShownOf(ctx).shownBitmap &&
         welcome.textRectValid && welcome.Hovers(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace

bool ClickNavPossible(AppContext& ctx) {
  return window::host::SettingsOf(ctx).values.ClickNavigate && !window::host::GridViewOf(ctx).active &&
         !window::host::WebtoonViewOf(ctx).active && window::host::ShownOf(ctx).shownBitmap != nullptr &&
         window::host::FileListOf(ctx).Count() > 0;
}

bool SingleImageShown(AppContext& ctx) {
  return window::host::ShownOf(ctx).shownBitmap && !window::host::GridViewOf(ctx).active &&
         !window::host::WebtoonViewOf(ctx).active && !window::host::DualViewOf(ctx).active &&
         !window::host::QuadViewOf(ctx).active;
}

void StartWindowDrag(AppContext& ctx, HWND hwnd, int x, int y) {
  Release(hwnd);
  POINT screen{x, y};
  ClientToScreen(hwnd, &screen);
  (void)ctx;
  SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
}

bool IsOverInteractiveUi(AppContext& ctx, HWND hwnd, int x, int y) {
  WebtoonView& webtoonView = window::host::WebtoonViewOf(ctx);
  window::WindowState& window = window::host::WindowOf(ctx);
  if (window::host::ControlBarOf(ctx).Dragging()) return true;
  if (RegionBusy(ctx)) return true;
  if (window::host::GridViewOf(ctx).active) return true;
  if (views::AdjustPanelOpen(ctx) && AdjustPanel::HitTest(ctx, x, y) >= 0) return true;
  if (window::host::NavMapOf(ctx).dragging || MinimapHit(ctx, x, y)) return true;
  if (NavButtons::IsOverButton(ctx, x, y)) return true;
  if (ExifPanel::HitTest(ctx, x, y, window::host::Dpi(ctx)) >= 0) return true;
  if (TitleBar::ButtonAt(hwnd, x, y, window::host::Dpi(ctx), Pinned(ctx), window.fullscreen) != 0) return true;
  if (TitleBarIsOverIcon(ctx, x, y)) return true;
  if (TitleBar::IsOverCaption(hwnd, x, y, window::host::Dpi(ctx), Pinned(ctx), window.fullscreen)) return true;
  if (ControlBar::IsOverViewModePopup(hwnd, window::host::Dpi(ctx), x, y) ||
      ControlBar::IsOverBar(hwnd, window::host::Dpi(ctx), x, y))
    return true;
  if (FilmStrip::HitTest(ctx, x, y)) return true;
  if (webtoonView.active && InRect(webtoonView.scrollbarRect, x, y)) return true;
  if (WelcomeHit(ctx, x, y)) return true;
  if (RecentPanelContains(ctx, x, y)) return true;
  if (RegionTipContains(ctx, x, y)) return true;
  if (window::host::NotificationOf(ctx).HitTestBoundaryPrompt(x, y) != 0) return true;
  return false;
}

namespace {

constexpr bool kSingleClick = false;   // the press handlers' doubleClick
constexpr bool kNoWindowDrag = false;  // a loupe hold whose drag pans rather than moves the window

// A left-button press on the canvas, offered to each element in turn; each step returns whether
// it took the press.
struct ButtonPress {
  AppContext& c;
  HWND hwnd;
  POINT pt;
  int x, y;
  bool ctrl;
  bool regionBusy = false;   // read once the pointer and focus are back
  bool dragAllowed = false;  // read once the elements above the canvas have let the press go
  // The records the steps work on, bound once.
  window::InputState& input = window::host::InputOf(c);
  ControlBar& controlBar = window::host::ControlBarOf(c);

  void ShowPointerAndFocus() {
    UnhideCursor(c);
    RestoreFocusIfLost(hwnd, "click");
    regionBusy = RegionBusy(c);
  }

  // A busy region tool has the title bar wait until the tools below have seen the press.
  bool TitleBarUnlessRegionBusy() { return !regionBusy && TitleBarPress(&c, hwnd, x, y, kSingleClick, "client"); }

  bool BoundaryPrompt() {
    const int b = window::host::NotificationOf(c).HitTestBoundaryPrompt(x, y);
    if (b == 0) return false;
    commands::ExecuteCommand(c, b < 0 ? kNavPrevPath : kNavNextPath);
    return true;
  }

  bool Palette() {
    if (!CommandPalette::Contains(c, x, y)) return false;
    PaletteSizeEditClose(c, x, y);
    if (const unsigned cmd = CommandPalette::CommandAt(c, x, y); cmd != 0) {
      perf::Log("input", "exec cmd=%d", static_cast<int>(cmd));
      commands::ExecuteCommand(c, cmd);
    }
    return true;
  }

  bool RecentPanel() { return RecentPanelPress(c, hwnd, x, y, kSingleClick); }

  bool RegionTip() { return RegionTipPress(c, hwnd, x, y); }

  // The colour picker samples a press off the interactive elements.
  bool ColourPicker() {
    return region::colorpicker::Active(c) && !IsOverInteractiveUi(c, hwnd, x, y) &&
           region::colorpicker::OnMouseMove(c, x, y);
  }

  bool RegionTool() { return region::search::OnMouseDown(c, x, y, kSingleClick); }

  bool AdjustPanelPress() {
    if (!views::AdjustPanelOpen(c) || !AdjustPanel::OnLButtonDown(c, x, y)) return false;
    if (window::host::DispatchOf(c).adjustPanel.draggedSlider >= 0) SetCapture(hwnd);
    UpdateWindowTitle(c, window::host::CurrentIndex(c));
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }

  // Ctrl: a new region selection on a single picture.
  bool CtrlRegionSelection() {
    const region::search::RegionMode mode = region::search::State(c);
    if (!ctrl || mode == region::search::RegionMode::Armed || mode == region::search::RegionMode::Dragging ||
        !SingleImageShown(c) || OnChromeElement(c, hwnd, x, y))
      return false;
    region::search::BeginDrag(c, x, y);
    return true;
  }

  // Alt: the text layer's Alt-drag rectangle (refused on a load-error page or while busy).
  bool AltTextRectangle() {
    return (GetKeyState(VK_MENU) & 0x8000) && region::search::State(c) == region::search::RegionMode::Idle &&
           SingleViewMode(c) && (window::host::ShownOf(c).shownBitmap || IsErrorPageCurrent(c)) &&
           !OnChromeElement(c, hwnd, x, y) && AltDragStart(c, hwnd, x, y);
  }

  // The minimap, the navigation buttons, the metadata panel's header.
  bool NavigationAids() {
    if (!ComicCropShown(c) && NavMap::OnLButtonDown(c, x, y)) return true;
    if (NavButtons::OnClick(c, x, y)) return true;
    return ExifPanelButtonClick(c, x, y);
  }

  // The title-bar icon opens the context menu at the pointer.
  bool TitleBarIcon() {
    if (!TitleBarIsOverIcon(c, x, y)) return false;
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
    return true;
  }

  bool DeferredTitleBar() { return regionBusy && TitleBarPress(&c, hwnd, x, y, kSingleClick, "client"); }

  bool CaptionDrag() {
    if (!dragAllowed ||
        !TitleBar::IsOverCaption(hwnd, x, y, window::host::Dpi(c), Pinned(c), window::host::WindowOf(c).fullscreen))
      return false;
    StartWindowDrag(c, hwnd, x, y);
    return true;
  }

  // The grid takes every press; one on no thumbnail moves the window.
  bool Grid() {
    if (!window::host::GridViewOf(c).active) return false;
    if (!GridView::OnLButtonDown(c, x, y) && dragAllowed) StartWindowDrag(c, hwnd, x, y);
    return true;
  }

  bool FilmStripOrControlBar() {
    return FilmStrip::OnLButtonDown(c, x, y) || ControlBarPress(c, hwnd, x, y, kSingleClick);
  }

  void CloseViewModePopup() {
    if (!controlBar.viewModePopupOpen) return;
    controlBar.viewModePopupOpen = false;
    controlBar.viewModePopupHoveredRow = -1;
    InvalidateRect(hwnd, nullptr, FALSE);
  }

  // The continuous strip: the scroll bar's thumb, else a vertical hand drag.
  bool StripDrag() {
    if (!window::host::WebtoonViewOf(c).active) return false;
    SetCapture(hwnd);
    if (InRect(window::host::WebtoonViewOf(c).scrollbarRect, x, y)) {
      window::host::WebtoonViewOf(c).thumbDragging = true;
      WebtoonView::OnScrollbarDrag(c, y);
    } else {
      window::host::WebtoonViewOf(c).handDragging = true;
      window::host::WebtoonViewOf(c).lastDragY = y;
    }
    return true;
  }

  bool WelcomeOrTextLayer() { return WelcomeHit(c, x, y) || region::ocr::OnMouseDown(c, x, y); }

  // The canvas's own gestures: pan, click navigation, the loupe hold, plain-drag selection, window drag.
  void CanvasGesture() {
    const bool clickNav = ClickNavPossible(c);
    const bool plainCanvas = !dragAllowed && SingleImageShown(c) && !RegionBusy(c) && !OnChromeElement(c, hwnd, x, y);
    if (ImageOverflowsView(&c) || !region::search::ZoomStack().empty()) {
      PanPress(clickNav);
    } else if (clickNav) {
      ClickNavPress(plainCanvas);
    } else if (!window::host::ShownOf(c).shownBitmap || window::host::DualViewOf(c).active ||
               window::host::QuadViewOf(c).active) {
      if (dragAllowed) StartWindowDrag(c, hwnd, x, y);
    } else {
      LoupeOrPlainDrag(plainCanvas);
    }
  }

  // A picture larger than the view, or a region zoom, pans; a quick click still navigates or
  // pops the zoom.
  void PanPress(bool clickNav) {
    input.panDrag.active = true;
    input.panDrag.last = pt;
    if (clickNav) {
      input.clickNav.armed = true;
      input.clickNav.dragAllowed = false;
      input.clickNav.press = pt;
      input.clickNav.pressTick = GetTickCount();
    }
    if (!region::search::ZoomStack().empty()) {
      input.regionZoomClick.armed = true;
      input.regionZoomClick.press = pt;
      input.regionZoomClick.pressTick = GetTickCount();
    }
    SetCapture(hwnd);
    ArmLoupeHold(kNoWindowDrag);
  }

  void ClickNavPress(bool plainCanvas) {
    input.clickNav.armed = true;
    input.clickNav.dragAllowed = dragAllowed;
    input.clickNav.press = pt;
    input.clickNav.pressTick = GetTickCount();
    SetCapture(hwnd);
    ArmLoupeHold(dragAllowed);
    if (plainCanvas) MarkPlainDragCandidate();
  }

  // A fitted single picture: the loupe's hold, else a plain-drag candidate, else a window drag.
  void LoupeOrPlainDrag(bool plainCanvas) {
    SetCapture(hwnd);
    input.loupeLongDelay = false;
    if (ArmLoupe(c, hwnd, x, y)) {
      input.loupeHadCapture = true;
      input.loupeDragAllowed = dragAllowed;
      if (plainCanvas) MarkPlainDragCandidate();
    } else if (plainCanvas) {
      MarkPlainDragCandidate();
    } else {
      Release(hwnd);
      if (dragAllowed) StartWindowDrag(c, hwnd, x, y);
    }
  }

  void ArmLoupeHold(bool allowDrag) {
    input.loupeLongDelay = input.clickNav.armed;
    if (ArmLoupe(c, hwnd, x, y)) {
      input.loupeHadCapture = true;
      input.loupeDragAllowed = allowDrag;
    }
  }

  void MarkPlainDragCandidate() {
    input.plainDrag.candidate = true;
    input.plainDrag.press = pt;
  }
};

}  // namespace

LRESULT OnLButtonDown(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (!ctx) return 0;
  const POINT pt = ClientPoint(lParam);
  ButtonPress press{*ctx, hwnd, pt, pt.x, pt.y, (wParam & MK_CONTROL) != 0};
  press.ShowPointerAndFocus();
  if (press.TitleBarUnlessRegionBusy() || press.BoundaryPrompt() || press.Palette() || press.RecentPanel() ||
      press.RegionTip() || press.ColourPicker() || press.RegionTool() || press.AdjustPanelPress() ||
      press.CtrlRegionSelection() || press.AltTextRectangle() || press.NavigationAids() || press.TitleBarIcon() ||
      press.DeferredTitleBar())
    return 0;
  press.dragAllowed = WindowDragAllowed(*ctx);
  if (press.CaptionDrag() || press.Grid() || press.FilmStripOrControlBar()) return 0;
  press.CloseViewModePopup();
  if (press.StripDrag() || press.WelcomeOrTextLayer()) return 0;
  press.CanvasGesture();
  return 0;
}

namespace {

constexpr bool kPointerInside = true;  // NavButtons::UpdateZones: the pointer is over the client area

// A pointer move over the canvas, followed by the gesture under way or else by the hover of each
// element; each step that returns a bool says whether the move ends there.
struct PointerMove {
  AppContext& c;
  HWND hwnd;
  POINT pt;
  int x, y;
  // The records the steps work on, bound once.
  window::InputState& input = window::host::InputOf(c);
  ControlBar& controlBar = window::host::ControlBarOf(c);

  // A real move shows the pointer.
  void ShowPointerOnRealMove() {
    if (input.lastMouseValid && pt.x == input.lastMouse.x && pt.y == input.lastMouse.y) return;
    UnhideCursor(c);
    input.lastMouse = pt;
    input.lastMouseValid = true;
  }

  bool HeldTitleBarButton() {
    if (window::host::TitleBarOf(c).pressedButton == 0) return false;
    if (TitleBarOnMouseMove(c, hwnd, x, y)) InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }

  // A plain-drag candidate dragged far enough, in full screen or framed, begins a region selection.
  bool PlainDragBegins() {
    if (!input.plainDrag.candidate) return false;
    if (std::abs(x - input.plainDrag.press.x) <= 6 && std::abs(y - input.plainDrag.press.y) <= 6) return false;
    input.plainDrag.candidate = false;
    if (!(window::host::WindowOf(c).fullscreen || window::host::AttachOf(c).framed) || !SingleImageShown(c))
      return false;
    perf::Log("input", "plain-drag begin fs=%d framed=%d start=(%ld,%ld)", window::host::WindowOf(c).fullscreen ? 1 : 0,
              window::host::AttachOf(c).framed ? 1 : 0, static_cast<long>(input.plainDrag.press.x),
              static_cast<long>(input.plainDrag.press.y));
    region::search::BeginDrag(c, input.plainDrag.press.x, input.plainDrag.press.y);
    region::search::Region().plainDrag = true;
    region::search::Region().dragCurrent = {x, y};
    LoupeOff(c, hwnd);
    input.clickNav.armed = false;
    input.panDrag.active = false;
    return true;
  }

  bool LoupeFollows() {
    if (!input.loupeActive) return false;
    input.loupePoint = pt;
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }

  // A pending loupe follows the pointer until it moves away; then the press may move the window.
  bool PendingLoupe() {
    if (!input.loupeArmed) return false;
    if (std::abs(x - input.loupePressPoint.x) <= 4 && std::abs(y - input.loupePressPoint.y) <= 4) {
      input.loupePoint = pt;
      return false;
    }
    const bool allowDrag = input.loupeDragAllowed;
    const bool hadCapture = input.loupeHadCapture;
    KillTimer(hwnd, kTimerLoupe);
    input.loupeArmed = false;
    input.loupeDragAllowed = false;
    input.loupeHadCapture = false;
    if (allowDrag) {
      input.clickNav.armed = false;
      StartWindowDrag(c, hwnd, input.loupePressPoint.x, input.loupePressPoint.y);
      return true;
    }
    if (hadCapture && !input.plainDrag.candidate && !input.panDrag.active && !input.clickNav.armed) Release(hwnd);
    return false;
  }

  // The colour picker's sample follows the pointer over the picture; its panel follows the
  // pointer everywhere.
  void ColourPickerSample() {
    if (!region::colorpicker::Active(c) || !region::colorpicker::DismissIfStale(c)) return;
    region::colorpicker::SetLastCursor(c, x, y);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (region::colorpicker::Pinned(c) || !window::host::ShownOf(c).shownBitmap) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    UpdateViewInsets(c);
    const commands::MeasuredSize size = commands::VisibleSourceSize(c);
    window::host::ViewportOf(c).UpdateTransform(size.width, size.height, static_cast<float>(rc.right),
                                                static_cast<float>(rc.bottom));
    float ix = 0, iy = 0;
    if (window::host::ViewportOf(c).ClientToImage(static_cast<float>(x), static_cast<float>(y), ix, iy) && ix >= 0 &&
        iy >= 0 && ix < size.width && iy < size.height) {
      region::colorpicker::SetSamplePoint(c, static_cast<int>(ix), static_cast<int>(iy));
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }

  bool RegionToolOrTextLayer() { return region::search::OnMouseMove(c, x, y) || region::ocr::OnMouseMove(c, x, y); }

  bool AdjustSliderDrag() {
    if (window::host::DispatchOf(c).adjustPanel.draggedSlider < 0) return false;
    AdjustPanel::SetValueFromX(c, window::host::DispatchOf(c).adjustPanel.draggedSlider, x);
    return true;
  }

  // The minimap: its drag centres the view; else its hover follows the pointer.
  bool Minimap() {
    if (ComicCropShown(c)) return false;
    if (window::host::NavMapOf(c).dragging) {
      NavMap::CenterViewAt(c, window::host::NavMapOf(c).dragLayout, static_cast<float>(x), static_cast<float>(y));
      return true;
    }
    const bool hovered = MinimapHit(c, x, y);
    if (hovered != window::host::NavMapOf(c).hovered) {
      window::host::NavMapOf(c).hovered = hovered;
      InvalidateRect(hwnd, nullptr, FALSE);
    }
    return false;
  }

  bool AnimationSliderDrag() {
    if (!controlBar.animSliderDrag) return false;
    const int frame = ControlBar::CounterIndexAt(hwnd, window::host::Dpi(c), x);
    if (frame >= 0) commands::SeekAnimation(c, static_cast<size_t>(frame));
    return true;
  }

  // Click navigation armed without a pan: a drag away disarms it and may move the window.
  bool ClickNavDraggedAway() {
    if (!input.clickNav.armed || input.panDrag.active) return false;
    if (std::abs(x - input.clickNav.press.x) <= 5 && std::abs(y - input.clickNav.press.y) <= 5) return false;
    input.clickNav.armed = false;
    if (input.clickNav.dragAllowed) {
      StartWindowDrag(c, hwnd, input.clickNav.press.x, input.clickNav.press.y);
      return true;
    }
    if (!input.plainDrag.candidate) Release(hwnd);
    return false;
  }

  // The hover of the title bar, metadata panel, notice, palette, recent panel, region tip, adjust
  // panel, navigation buttons, grid or film strip (the strip's thumb or hand drag goes on here).
  void Hovers() {
    bool repaint = TitleBarOnMouseMove(c, hwnd, x, y);
    if (const int button = ExifPanel::HitTest(c, x, y, window::host::Dpi(c));
        button != window::host::ExifPanelOf(c).hoveredButton) {
      window::host::ExifPanelOf(c).hoveredButton = button;
      repaint = true;
    }
    if (window::host::NotificationOf(c).promptShown)
      repaint |= window::host::NotificationOf(c).OnPointerMove(hwnd, x, y);
    repaint |= CommandPalette::OnMouseMove(c, x, y, window::host::Dpi(c), window::host::WindowOf(c).fullscreen);
    repaint |= RecentPanelHover(c, x, y);
    repaint |= RegionTipHover(c, x, y);
    if (views::AdjustPanelOpen(c)) {
      const int row = AdjustPanel::HitTest(c, x, y);
      if (row != window::host::DispatchOf(c).adjustPanel.hoveredSlider) {
        window::host::DispatchOf(c).adjustPanel.hoveredSlider = row;
        repaint = true;
      }
    }
    NavButtons::UpdateZones(c, x, y, kPointerInside);
    if (const int hot = NavButtons::HitTest(c, x, y); hot != window::host::NavButtonsOf(c).hotButton) {
      window::host::NavButtonsOf(c).hotButton = hot;
      repaint = true;
    }
    if (window::host::GridViewOf(c).active) {
      repaint |= GridView::OnMouseMove(c, x, y);
    } else {
      repaint |= FilmStrip::OnMouseMove(c, x, y);
      if (window::host::WebtoonViewOf(c).active &&
          (window::host::WebtoonViewOf(c).thumbDragging || window::host::WebtoonViewOf(c).handDragging))
        WebtoonView::OnScrollbarDrag(c, y);
    }
    if (repaint) InvalidateRect(hwnd, nullptr, FALSE);
  }

  // A pan drag moves the view once the pointer leaves a pending click's reach.
  bool PanDrag() {
    if (!input.panDrag.active) return false;
    if (input.clickNav.armed) {
      if (std::abs(x - input.clickNav.press.x) <= 5 && std::abs(y - input.clickNav.press.y) <= 5) return true;
      input.clickNav.armed = false;
    }
    const float dx = static_cast<float>(x - input.panDrag.last.x);
    const float dy = static_cast<float>(y - input.panDrag.last.y);
    input.panDrag.last = pt;
    window::host::ViewportOf(c).SetPan(window::host::ViewportOf(c).panX + dx, window::host::ViewportOf(c).panY + dy);
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }

  void WelcomeHover() {
    if (!window::host::WelcomeOf(c).textRectValid) return;
    const bool hover = WelcomeHit(c, x, y);
    if (hover != window::host::WelcomeOf(c).hovered) {
      window::host::WelcomeOf(c).hovered = hover;
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }

  // The control bar, unless the minimap holds the pointer (the slider's drag goes on).
  void ControlBarHover() {
    if ((window::host::NavMapOf(c).hovered || window::host::NavMapOf(c).dragging) && !controlBar.sliderDrag) return;
    const int count = static_cast<int>(window::host::FileListOf(c).Count());
    if (ControlBar::OnMouseMove(hwnd, x, y, window::host::Dpi(c), count)) InvalidateRect(hwnd, nullptr, FALSE);
    if (controlBar.sliderDrag && window::host::SettingsOf(c).values.SliderLiveScrub &&
        perf::NowMs() - input.liveScrub.lastIssueMs >= 16)
      LiveScrubStep(c);
  }
};

}  // namespace

LRESULT OnMouseMove(AppContext* ctx, HWND hwnd, WPARAM, LPARAM lParam) {
  if (!ctx) return 0;
  const POINT pt = ClientPoint(lParam);
  PointerMove move{*ctx, hwnd, pt, pt.x, pt.y};
  move.ShowPointerOnRealMove();
  if (move.HeldTitleBarButton() || move.PlainDragBegins() || move.LoupeFollows() || move.PendingLoupe()) return 0;
  move.ColourPickerSample();
  if (move.RegionToolOrTextLayer() || move.AdjustSliderDrag() || move.Minimap() || move.AnimationSliderDrag() ||
      move.ClickNavDraggedAway())
    return 0;
  move.Hovers();
  if (move.PanDrag()) return 0;
  move.WelcomeHover();
  move.ControlBarHover();
  return 0;
}

namespace {

// A left-button release, ending the gesture the press began; each step returns whether the
// release ends there.
struct ButtonRelease {
  AppContext& c;
  HWND hwnd;
  int x, y;
  bool plainCandidate = false;  // the press's plain-drag candidate, taken first
  // The records the steps work on, bound once.
  window::InputState& input = window::host::InputOf(c);
  ControlBar& controlBar = window::host::ControlBarOf(c);

  void TakePlainDragCandidate() {
    plainCandidate = input.plainDrag.candidate;
    input.plainDrag.candidate = false;
  }

  bool TitleBarButton() { return TitleBarRelease(&c, hwnd, x, y); }

  // The position slider's drag commits the scrubbed picture.
  bool SliderDragEnd() {
    if (!controlBar.sliderDrag) return false;
    const int target = controlBar.scrubTarget;
    controlBar.scrubTarget = -1;
    controlBar.sliderDrag = false;
    Release(hwnd);
    if (window::host::SettingsOf(c).values.SliderLiveScrub) {
      KillTimer(hwnd, kTimerLiveScrub);
      perf::Log("shell", "live-scrub end idx=%d issued=%d", target, input.liveScrub.issued);
    }
    if (target >= 0) {
      perf::Log("shell", "slider commit idx=%d", target);
      commands::NavigateTo(c, target);
    }
    ControlBar::RefreshHover(hwnd, window::host::Dpi(c));
    if (window::host::DeferredOf(c).deferredResortPending) PostMessageW(hwnd, kMsgArchiveDateTaken, 0, 0);
    return true;
  }

  bool AnimationSliderDragEnd() {
    if (!controlBar.animSliderDrag) return false;
    controlBar.animSliderDrag = false;
    Release(hwnd);
    ControlBar::RefreshHover(hwnd, window::host::Dpi(c));
    return true;
  }

  // A control-bar element runs when released on the element it was pressed on.
  bool ControlBarElement() {
    if (controlBar.pressedElement < 0) return false;
    const int pressed = controlBar.pressedElement;
    const int hit = window::host::GridViewOf(c).active ? -1 : ControlBar::ButtonAt(hwnd, window::host::Dpi(c), x, y);
    controlBar.pressedElement = -1;
    controlBar.pressed = false;
    controlBar.pressScale = 1.0f;
    Release(hwnd);
    const bool exec = hit == pressed;
    perf::Log("shell", "controlbar release btn=%d hit=%d exec=%d", pressed, hit, exec ? 1 : 0);
    if (exec) ExecControlBarButton(c, hwnd, pressed);
    return true;
  }

  bool LoupeEnds() {
    if (!input.loupeActive) return false;
    LoupeOff(c, hwnd);
    input.panDrag.active = false;
    input.clickNav.armed = false;
    Release(hwnd);
    return true;
  }

  // A pending loupe is dropped; the release ends here unless a click or pan holds it.
  bool PendingLoupe() {
    if (!input.loupeArmed) return false;
    const bool allowDrag = input.loupeDragAllowed;
    const bool hadCapture = input.loupeHadCapture;
    LoupeOff(c, hwnd);
    if (!(allowDrag || hadCapture) || input.clickNav.armed || input.panDrag.active) return false;
    Release(hwnd);
    return true;
  }

  // A quick click on a region zoom pops it.
  bool RegionZoomClick() {
    if (!input.regionZoomClick.armed) return false;
    input.regionZoomClick.armed = false;
    if (std::abs(x - input.regionZoomClick.press.x) > 5 || std::abs(y - input.regionZoomClick.press.y) > 5 ||
        GetTickCount() - input.regionZoomClick.pressTick > 500 || !region::search::PopZoom(c, "click"))
      return false;
    input.clickNav.armed = false;
    input.panDrag.active = false;
    Release(hwnd);
    return true;
  }

  bool UnusedPlainDragCandidate() {
    if (!plainCandidate || input.clickNav.armed || input.panDrag.active) return false;
    Release(hwnd);
    return true;
  }

  bool RegionToolOrTextLayer() { return region::search::OnMouseUp(c, x, y) || TextLayerRelease(c, hwnd, x, y); }

  bool FilmStripRelease() { return FilmStrip::OnLButtonUp(c, x, y); }

  // The adjust panel's slider drag and the minimap's drag end; without capture, a release on the
  // open adjust panel or the shown minimap ends here.
  bool PanelDragsEnd() {
    if (window::host::DispatchOf(c).adjustPanel.draggedSlider >= 0) {
      window::host::DispatchOf(c).adjustPanel.draggedSlider = -1;
      Release(hwnd);
      UpdateWindowTitle(c, window::host::CurrentIndex(c));
    }
    const bool minimapTook = NavMap::OnLButtonUp(c, x, y);
    return GetCapture() != hwnd && ((views::AdjustPanelOpen(c) && AdjustPanel::HitTest(c, x, y) >= 0) || minimapTook);
  }

  // Click navigation: a quick click outside a region zoom turns the page.
  bool ClickNavigation() {
    if (!input.clickNav.armed) return false;
    input.clickNav.armed = false;
    input.panDrag.active = false;
    Release(hwnd);
    const size_t depth = region::search::ZoomStack().size();
    if (depth > 0) {
      perf::Log("shell", "click-nav suppressed (region zoom depth=%d)", static_cast<int>(depth));
    } else if (GetTickCount() - input.clickNav.pressTick > 500) {
      perf::Log("shell", "click-nav hold>%ums ignored", 500u);
    } else {
      ClickNavigate(c, hwnd, x);
    }
    return true;
  }

  // The grid's thumb drag, the continuous strip's thumb or hand drag.
  bool StripDrags() { return EndStripDrags(c, hwnd); }

  bool NavButton() {
    if (input.panDrag.active || controlBar.sliderDrag || !NavButtons::IsOverButton(c, x, y)) return false;
    Release(hwnd);
    return true;
  }

  bool ViewModePopupRow() {
    if (window::host::GridViewOf(c).active || !controlBar.viewModePopupOpen) return false;
    const int row = ControlBar::ViewModePopupItemAt(hwnd, window::host::Dpi(c), x, y);
    if (row < 0 || row > 9) return false;
    static const unsigned kRows[10] = {kViewFit1,   kViewOriginal, kViewFitWidth, kViewFitHeight, kWebtoon100,
                                       kWebtoon640, kWebtoon760,   kWebtoon800,   kDualView,      kDualUnassigned};
    controlBar.viewModePopupOpen = false;
    perf::Log("shell", "viewmode-panel select %d", row);
    commands::ExecuteCommand(c, kRows[row]);
    return true;
  }

  // A pan drag's end clamps the pan of a shown single picture.
  bool PanDragEnd() {
    if (!input.panDrag.active) return false;
    input.panDrag.active = false;
    Release(hwnd);
    if (window::host::ShownOf(c).shownBitmap && !window::host::WebtoonViewOf(c).active) {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      UpdateViewInsets(c);
      const commands::MeasuredSize size = commands::VisibleSourceSize(c);
      const float cw = static_cast<float>(rc.right), ch = static_cast<float>(rc.bottom);
      window::host::ViewportOf(c).ClampPan(size.width, size.height, cw, ch);
      const PanRange r = window::host::ViewportOf(c).PanLimits(
          size.width, size.height, cw - window::host::ViewportOf(c).rightInset,
          ch - window::host::ViewportOf(c).topInset - window::host::ViewportOf(c).bottomInset);
      perf::Log("view", "drag-pan pan=(%.1f,%.1f) x[%.1f,%.1f] y[%.1f,%.1f]",
                static_cast<double>(window::host::ViewportOf(c).panX),
                static_cast<double>(window::host::ViewportOf(c).panY), static_cast<double>(r.minX),
                static_cast<double>(r.maxX), static_cast<double>(r.minY), static_cast<double>(r.maxY));
      InvalidateRect(hwnd, nullptr, FALSE);
    }
    return true;
  }

  // A capture no button holds any more.
  void StrayCapture() {
    if (GetCapture() != hwnd || (GetKeyState(VK_RBUTTON) & 0x8000) || (GetKeyState(VK_MBUTTON) & 0x8000)) return;
    ReleaseCapture();
    perf::Log("input", "lbuttonup stray capture released");
  }

  // The empty viewer: the recent-files panel keeps its release; the welcome text opens the file dialog.
  void EmptyViewer() {
    if (window::host::FileListOf(c).Count() != 0 || window::host::ShownOf(c).shownBitmap) return;
    if (RecentPanelContains(c, x, y)) return;
    if (WelcomeHit(c, x, y)) commands::ShowOpenFileDialog(c);
  }
};

}  // namespace

LRESULT OnLButtonUp(AppContext* ctx, HWND hwnd, WPARAM, LPARAM lParam) {
  if (!ctx) return 0;
  const POINT pt = ClientPoint(lParam);
  ButtonRelease release{*ctx, hwnd, pt.x, pt.y};
  release.TakePlainDragCandidate();
  if (release.TitleBarButton() || release.SliderDragEnd() || release.AnimationSliderDragEnd() ||
      release.ControlBarElement() || release.LoupeEnds() || release.PendingLoupe() || release.RegionZoomClick() ||
      release.UnusedPlainDragCandidate())
    return 0;
  if (release.RegionToolOrTextLayer() || release.FilmStripRelease() || release.PanelDragsEnd() ||
      release.ClickNavigation() || release.StripDrags() || release.NavButton() || release.ViewModePopupRow() ||
      release.PanDragEnd())
    return 0;
  release.StrayCapture();
  release.EmptyViewer();
  return 0;
}

LRESULT OnCaptureChanged(AppContext* ctx, HWND hwnd, WPARAM, LPARAM lParam) {
  if (!ctx) return 0;
  if (reinterpret_cast<HWND>(lParam) == hwnd) return 0;
  AppContext& c = *ctx;
  if (window::host::TitleBarOf(c).pressedButton != 0) {
    perf::Log("shell", "titlebar press lost capture btn=%d", window::host::TitleBarOf(c).pressedButton);
    window::host::TitleBarOf(c).pressedButton = 0;
  }
  if (window::host::ControlBarOf(c).sliderDrag) {
    perf::Log("shell", "slider drag lost capture idx=%d", window::host::ControlBarOf(c).scrubTarget);
    window::host::ControlBarOf(c).sliderDrag = false;
    window::host::ControlBarOf(c).scrubTarget = -1;
    KillTimer(hwnd, kTimerLiveScrub);
    ControlBar::RefreshHover(hwnd, window::host::Dpi(c));
    if (window::host::DeferredOf(c).deferredResortPending) PostMessageW(hwnd, kMsgArchiveDateTaken, 0, 0);
  }
  window::host::ControlBarOf(c).animSliderDrag = false;
  window::host::ControlBarOf(c).pressedElement = -1;
  window::host::ControlBarOf(c).pressed = false;
  window::host::DispatchOf(c).adjustPanel.draggedSlider = -1;
  window::host::InputOf(c).clickNav.armed = false;
  window::host::InputOf(c).panDrag.active = false;
  LoupeOff(c, hwnd);
  region::search::OnCaptureLost(c);
  window::host::InputOf(c).plainDrag.candidate = false;
  window::host::InputOf(c).regionZoomClick.armed = false;
  TextGestureClear(c);
  window::host::NavMapOf(c).dragging = false;
  window::host::GridViewOf(c).thumbDragging = false;
  window::host::WebtoonViewOf(c).thumbDragging = false;
  window::host::WebtoonViewOf(c).handDragging = false;
  FilmStrip::EndDrag(c, "capture");
  InvalidateRect(hwnd, nullptr, FALSE);
  return 0;
}

}  // namespace window
