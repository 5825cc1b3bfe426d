// Canvas pointer input: press, move, release and loss of capture, routed to the first
// element that claims the gesture, and the canvas's own gestures (window drag, pan, click
// navigation, loupe hold, plain-drag selection).
#include "viewer/views/dual_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/welcome_message.h"
#include "viewer/window/input/pointer.h"

#include <cmath>
#include <cstdlib>

#include "core/base/perf_log.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/view_steps.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/region/region_escape_least.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/views/command_palette.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/nav_buttons.h"
#include "viewer/views/nav_map.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/chrome/popups.h"
#include "viewer/window/mw/mw_ids.h"

namespace appwindow {

using namespace cmdid;

namespace {

POINT ClientPoint(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

bool RegionBusy(AppContext& ctx) { return regionsearch::State(ctx) != regionsearch::RegionMode::Idle; }

bool Pinned(AppContext& ctx) { return ctx.settings.values.TitleBarPinned; }

bool WindowDragAllowed(AppContext& ctx) { return !ctx.fullscreen && !ctx.framed; }

void Release(HWND hwnd) {
  if (GetCapture() == hwnd) ReleaseCapture();
}

// The press lies on a title-bar button or its icon, a control-bar element or the film strip.
bool OnChromeElement(AppContext& ctx, HWND hwnd, int x, int y) {
  return TitleBar::ButtonAt(hwnd, x, y, ctx.dpi, Pinned(ctx), ctx.fullscreen) != 0 ||
         TitleBarIsOverIcon(ctx, x, y) || ControlBar::ButtonAt(hwnd, ctx.dpi, x, y) >= 0 ||
         FilmStrip::HitTest(ctx, x, y);
}

// No grid, continuous strip, two- or four-page view.
bool SingleViewMode(AppContext& ctx) {
  return !ctx.gridView.active && !ctx.webtoonView.active && !ctx.dualView.active && !ctx.quadView.active;
}

bool WelcomeHit(AppContext& ctx, int x, int y) {
  return ctx.fileList.Count() == 0 && !ctx.shown.shownBitmap && ctx.welcome.textRectValid &&
         ctx.welcome.Hovers(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace

bool ClickNavPossible(AppContext& ctx) {
  return ctx.settings.values.ClickNavigate && !ctx.gridView.active && !ctx.webtoonView.active &&
         ctx.shown.shownBitmap != nullptr && ctx.fileList.Count() > 0;
}

bool SingleImageShown(AppContext& ctx) {
  return ctx.shown.shownBitmap && !ctx.gridView.active && !ctx.webtoonView.active && !ctx.dualView.active &&
         !ctx.quadView.active;
}

void StartWindowDrag(AppContext& ctx, HWND hwnd, int x, int y) {
  Release(hwnd);
  POINT screen{x, y};
  ClientToScreen(hwnd, &screen);
  (void)ctx;
  SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
}

bool IsOverInteractiveUi(AppContext& ctx, HWND hwnd, int x, int y) {
  if (ctx.controlBar.Dragging()) return true;
  if (RegionBusy(ctx)) return true;
  if (ctx.gridView.active) return true;
  if (viewstate::AdjustPanelOpen(ctx) && AdjustPanel::HitTest(ctx, x, y) >= 0) return true;
  if (ctx.navMap.dragging || MinimapHit(ctx, x, y)) return true;
  if (NavButtons::IsOverButton(ctx, x, y)) return true;
  if (ExifPanel::HitTest(ctx, x, y, ctx.dpi) >= 0) return true;
  if (TitleBar::ButtonAt(hwnd, x, y, ctx.dpi, Pinned(ctx), ctx.fullscreen) != 0) return true;
  if (TitleBarIsOverIcon(ctx, x, y)) return true;
  if (TitleBar::IsOverCaption(hwnd, x, y, ctx.dpi, Pinned(ctx), ctx.fullscreen)) return true;
  if (ControlBar::IsOverViewModePopup(hwnd, ctx.dpi, x, y) || ControlBar::IsOverBar(hwnd, ctx.dpi, x, y)) return true;
  if (FilmStrip::HitTest(ctx, x, y)) return true;
  if (ctx.webtoonView.active && InRect(ctx.webtoonView.scrollbarRect, x, y)) return true;
  if (WelcomeHit(ctx, x, y)) return true;
  if (RecentPanelContains(ctx, x, y)) return true;
  if (RegionTipContains(ctx, x, y)) return true;
  if (ctx.notification.HitTestBoundaryPrompt(x, y) != 0) return true;
  return false;
}

LRESULT OnLButtonDown(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (!ctx) return 0;
  AppContext& c = *ctx;
  const POINT pt = ClientPoint(lParam);
  const int x = pt.x, y = pt.y;
  // 1. Pointer and focus.
  UnhideCursor(c);
  RestoreFocusIfLost(hwnd, "click");
  const bool regionBusy = RegionBusy(c);
  // 2. Title bar.
  if (!regionBusy && TitleBarPress(ctx, hwnd, x, y, false, "client")) return 0;
  // 3. Notice boundary prompt.
  if (const int b = c.notification.HitTestBoundaryPrompt(x, y); b != 0) {
    commands::ExecuteCommand(c, b < 0 ? kNavPrevPath : kNavNextPath);
    return 0;
  }
  // 4. Command palette.
  if (CommandPalette::Contains(c, x, y)) {
    PaletteSizeEditClose(c, x, y);
    if (const unsigned cmd = CommandPalette::CommandAt(c, x, y); cmd != 0) {
      perf::Log("input", "exec cmd=%d", static_cast<int>(cmd));
      commands::ExecuteCommand(c, cmd);
    }
    return 0;
  }
  // 5. Recent-files panel.
  if (RecentPanelPress(c, hwnd, x, y, false)) return 0;
  // 6. Region tip.
  if (RegionTipPress(c, hwnd, x, y)) return 0;
  // 7. Colour picker, off the interactive elements.
  if (colorpicker::Active(c) && !IsOverInteractiveUi(c, hwnd, x, y) && colorpicker::OnMouseMove(c, x, y)) return 0;
  // 8. Region tool.
  if (regionsearch::OnMouseDown(c, x, y, false)) return 0;
  // 9. Adjust panel.
  if (viewstate::AdjustPanelOpen(c) && AdjustPanel::OnLButtonDown(c, x, y)) {
    if (c.dispatch.adjustPanel.draggedSlider >= 0) SetCapture(hwnd);
    UpdateWindowTitle(c, c.currentIndex);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  }
  // 10. Ctrl: a new region selection on a single picture.
  const bool ctrl = (wParam & MK_CONTROL) != 0;
  const regionsearch::RegionMode mode = regionsearch::State(c);
  if (ctrl && mode != regionsearch::RegionMode::Armed && mode != regionsearch::RegionMode::Dragging &&
      SingleImageShown(c) && !OnChromeElement(c, hwnd, x, y)) {
    regionsearch::BeginDrag(c, x, y, x, y);
    return 0;
  }
  // 11. Alt: the text layer's Alt-drag rectangle (refused on a load-error page or while busy).
  if ((GetKeyState(VK_MENU) & 0x8000) && mode == regionsearch::RegionMode::Idle && SingleViewMode(c) &&
      (c.shown.shownBitmap || IsErrorPageCurrent(c)) && !OnChromeElement(c, hwnd, x, y) &&
      AltDragStart(c, hwnd, x, y))
    return 0;
  // 12. Minimap, navigation buttons, the metadata panel's header.
  if (!ComicCropShown(c) && NavMap::OnLButtonDown(c, x, y)) return 0;
  if (NavButtons::OnClick(c, x, y)) return 0;
  if (ExifPanelButtonClick(c, x, y)) return 0;
  // 13. Title-bar icon: the context menu at the pointer.
  if (TitleBarIsOverIcon(c, x, y)) {
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
    return 0;
  }
  // 14. The deferred title-bar press.
  if (regionBusy && TitleBarPress(ctx, hwnd, x, y, false, "client")) return 0;
  // 15. Caption drag.
  const bool dragAllowed = WindowDragAllowed(c);
  if (dragAllowed && TitleBar::IsOverCaption(hwnd, x, y, c.dpi, Pinned(c), c.fullscreen)) {
    StartWindowDrag(c, hwnd, x, y);
    return 0;
  }
  // 16. Grid.
  if (c.gridView.active) {
    if (!GridView::OnLButtonDown(c, x, y) && dragAllowed) StartWindowDrag(c, hwnd, x, y);
    return 0;
  }
  // 17. Film strip, then the control bar.
  if (FilmStrip::OnLButtonDown(c, x, y)) return 0;
  if (ControlBarPress(c, hwnd, x, y, false)) return 0;
  if (c.controlBar.viewModePopupOpen) {
    c.controlBar.viewModePopupOpen = false;
    c.controlBar.viewModePopupHoveredRow = -1;
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  // 18. Continuous strip: the scroll bar's thumb, else a vertical hand drag.
  if (c.webtoonView.active) {
    SetCapture(hwnd);
    if (InRect(c.webtoonView.scrollbarRect, x, y)) {
      c.webtoonView.thumbDragging = true;
      WebtoonView::OnScrollbarDrag(c, y);
    } else {
      c.webtoonView.handDragging = true;
      c.webtoonView.lastDragY = y;
    }
    return 0;
  }
  // 19. Welcome text, then the text layer.
  if (WelcomeHit(c, x, y)) return 0;
  if (textocr::OnMouseDown(c, x, y)) return 0;
  // 20. Canvas gestures.
  const bool clickNav = ClickNavPossible(c);
  const bool plainCanvas = !dragAllowed && SingleImageShown(c) && !RegionBusy(c) && !OnChromeElement(c, hwnd, x, y);
  auto armLoupeHold = [&](bool allowDrag) {
    c.loupeLongDelay = c.clickNav.armed;
    if (ArmLoupe(c, hwnd, x, y)) {
      c.loupeHadCapture = true;
      c.loupeDragAllowed = allowDrag;
    }
  };
  if (ImageOverflowsView(ctx) || !regionsearch::ZoomStack().empty()) {
    c.panDrag.active = true;
    c.panDrag.last = pt;
    if (clickNav) {
      c.clickNav.armed = true;
      c.clickNav.dragAllowed = false;
      c.clickNav.press = pt;
      c.clickNav.pressTick = GetTickCount();
    }
    if (!regionsearch::ZoomStack().empty()) {
      c.regionZoomClick.armed = true;
      c.regionZoomClick.press = pt;
      c.regionZoomClick.pressTick = GetTickCount();
    }
    SetCapture(hwnd);
    armLoupeHold(false);
    return 0;
  }
  if (clickNav) {
    c.clickNav.armed = true;
    c.clickNav.dragAllowed = dragAllowed;
    c.clickNav.press = pt;
    c.clickNav.pressTick = GetTickCount();
    SetCapture(hwnd);
    armLoupeHold(dragAllowed);
    if (plainCanvas) {
      c.plainDrag.candidate = true;
      c.plainDrag.press = pt;
    }
    return 0;
  }
  if (!c.shown.shownBitmap || c.dualView.active || c.quadView.active) {
    if (dragAllowed) StartWindowDrag(c, hwnd, x, y);
    return 0;
  }
  SetCapture(hwnd);
  c.loupeLongDelay = false;
  if (ArmLoupe(c, hwnd, x, y)) {
    c.loupeHadCapture = true;
    c.loupeDragAllowed = dragAllowed;
    if (plainCanvas) {
      c.plainDrag.candidate = true;
      c.plainDrag.press = pt;
    }
  } else if (plainCanvas) {
    c.plainDrag.candidate = true;
    c.plainDrag.press = pt;
  } else {
    Release(hwnd);
    if (dragAllowed) StartWindowDrag(c, hwnd, x, y);
  }
  return 0;
}

LRESULT OnMouseMove(AppContext* ctx, HWND hwnd, WPARAM, LPARAM lParam) {
  if (!ctx) return 0;
  AppContext& c = *ctx;
  const POINT pt = ClientPoint(lParam);
  const int x = pt.x, y = pt.y;
  // 1. A real move shows the pointer.
  if (!c.lastMouseValid || pt.x != c.lastMouse.x || pt.y != c.lastMouse.y) {
    UnhideCursor(c);
    c.lastMouse = pt;
    c.lastMouseValid = true;
  }
  // 2. A held title-bar button.
  if (c.titleBar.pressedButton != 0) {
    if (TitleBarOnMouseMove(c, hwnd, x, y)) InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  }
  // 3. Plain-drag candidate.
  if (c.plainDrag.candidate) {
    if (std::abs(x - c.plainDrag.press.x) > 6 || std::abs(y - c.plainDrag.press.y) > 6) {
      c.plainDrag.candidate = false;
      if ((c.fullscreen || c.framed) && SingleImageShown(c)) {
        perf::Log("input", "plain-drag begin fs=%d framed=%d start=(%ld,%ld)", c.fullscreen ? 1 : 0,
                  c.framed ? 1 : 0, static_cast<long>(c.plainDrag.press.x), static_cast<long>(c.plainDrag.press.y));
        regionsearch::BeginDrag(c, c.plainDrag.press.x, c.plainDrag.press.y, x, y);
        LoupeOff(c, hwnd);
        c.clickNav.armed = false;
        c.panDrag.active = false;
        return 0;
      }
    }
  }
  // 4. Loupe on.
  if (c.loupeActive) {
    c.loupePoint = pt;
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  }
  // 5. Loupe pending.
  if (c.loupeArmed) {
    if (std::abs(x - c.loupePressPoint.x) > 4 || std::abs(y - c.loupePressPoint.y) > 4) {
      const bool allowDrag = c.loupeDragAllowed;
      const bool hadCapture = c.loupeHadCapture;
      KillTimer(hwnd, kTimerLoupe);
      c.loupeArmed = false;
      c.loupeDragAllowed = false;
      c.loupeHadCapture = false;
      if (allowDrag) {
        c.clickNav.armed = false;
        StartWindowDrag(c, hwnd, c.loupePressPoint.x, c.loupePressPoint.y);
        return 0;
      }
      if (hadCapture && !c.plainDrag.candidate && !c.panDrag.active && !c.clickNav.armed) Release(hwnd);
    } else {
      c.loupePoint = pt;
    }
  }
  // 6. The colour picker's sample follows the pointer over the picture.
  if (colorpicker::Active(c) && !colorpicker::Pinned(c) && c.shown.shownBitmap) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    UpdateViewInsets(c);
    const commands::viewsteps::MeasuredSize size = commands::viewsteps::VisibleSourceSize(c);
    c.viewport.UpdateTransform(size.width, size.height, static_cast<float>(rc.right), static_cast<float>(rc.bottom));
    float ix = 0, iy = 0;
    if (c.viewport.ClientToImage(static_cast<float>(x), static_cast<float>(y), ix, iy) && ix >= 0 && iy >= 0 &&
        ix < size.width && iy < size.height) {
      colorpicker::SetSamplePoint(c, static_cast<int>(ix), static_cast<int>(iy));
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }
  // 7. Region tool, then the text layer.
  if (regionsearch::OnMouseMove(c, x, y)) return 0;
  if (textocr::OnMouseMove(c, x, y)) return 0;
  // 8. Adjust panel slider drag.
  if (c.dispatch.adjustPanel.draggedSlider >= 0) {
    AdjustPanel::SetValueFromX(c, c.dispatch.adjustPanel.draggedSlider, x);
    return 0;
  }
  // 9. Minimap: its drag centres the view; else its hover follows the pointer.
  if (!ComicCropShown(c)) {
    if (c.navMap.dragging) {
      NavMap::CenterViewAt(c, c.navMap.dragLayout, static_cast<float>(x), static_cast<float>(y));
      return 0;
    }
    const bool hovered = MinimapHit(c, x, y);
    if (hovered != c.navMap.hovered) {
      c.navMap.hovered = hovered;
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }
  // 10. Animation slider drag.
  if (c.controlBar.animSliderDrag) {
    const int frame = ControlBar::CounterIndexAt(hwnd, c.dpi, x);
    if (frame >= 0) commands::SeekAnimation(c, static_cast<size_t>(frame));
    return 0;
  }
  // 11. Click navigation armed without pan drag.
  if (c.clickNav.armed && !c.panDrag.active) {
    if (std::abs(x - c.clickNav.press.x) > 5 || std::abs(y - c.clickNav.press.y) > 5) {
      c.clickNav.armed = false;
      if (c.clickNav.dragAllowed) {
        StartWindowDrag(c, hwnd, c.clickNav.press.x, c.clickNav.press.y);
        return 0;
      }
      if (!c.plainDrag.candidate) Release(hwnd);
    }
  }
  // 12. Hover updates.
  bool repaint = TitleBarOnMouseMove(c, hwnd, x, y);
  if (const int button = ExifPanel::HitTest(c, x, y, c.dpi); button != c.exifPanel.hoveredButton) {
    c.exifPanel.hoveredButton = button;
    repaint = true;
  }
  if (c.notification.promptShown) repaint |= c.notification.OnPointerMove(hwnd, x, y);
  repaint |= CommandPalette::OnMouseMove(c, x, y, c.dpi, c.fullscreen);
  repaint |= RecentPanelHover(c, x, y);
  repaint |= RegionTipHover(c, x, y);
  if (viewstate::AdjustPanelOpen(c)) {
    const int row = AdjustPanel::HitTest(c, x, y);
    if (row != c.dispatch.adjustPanel.hoveredSlider) {
      c.dispatch.adjustPanel.hoveredSlider = row;
      repaint = true;
    }
  }
  NavButtons::UpdateZones(c, x, y, true);
  if (const int hot = NavButtons::HitTest(c, x, y); hot != c.navButtons.hotButton) {
    c.navButtons.hotButton = hot;
    repaint = true;
  }
  if (c.gridView.active) {
    repaint |= GridView::OnMouseMove(c, x, y);
  } else {
    repaint |= FilmStrip::OnMouseMove(c, x, y);
    if (c.webtoonView.active && (c.webtoonView.thumbDragging || c.webtoonView.handDragging))
      WebtoonView::OnScrollbarDrag(c, y);
  }
  if (repaint) InvalidateRect(hwnd, nullptr, FALSE);
  // 13. Pan drag.
  if (c.panDrag.active) {
    if (c.clickNav.armed) {
      if (std::abs(x - c.clickNav.press.x) <= 5 && std::abs(y - c.clickNav.press.y) <= 5) return 0;
      c.clickNav.armed = false;
    }
    const float dx = static_cast<float>(x - c.panDrag.last.x);
    const float dy = static_cast<float>(y - c.panDrag.last.y);
    c.panDrag.last = pt;
    c.viewport.SetPan(c.viewport.panX + dx, c.viewport.panY + dy);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  }
  // 14. Welcome text hover.
  if (c.welcome.textRectValid) {
    const bool hover = WelcomeHit(c, x, y);
    if (hover != c.welcome.hovered) {
      c.welcome.hovered = hover;
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }
  // 15. Control bar, unless the minimap holds the pointer (the slider's drag goes on).
  if ((!c.navMap.hovered && !c.navMap.dragging) || c.controlBar.sliderDrag) {
    const int count = static_cast<int>(c.fileList.Count());
    if (ControlBar::OnMouseMove(hwnd, x, y, c.dpi, count)) InvalidateRect(hwnd, nullptr, FALSE);
    if (c.controlBar.sliderDrag && c.settings.values.SliderLiveScrub && perf::NowMs() - c.liveScrub.lastIssueMs >= 16)
      LiveScrubStep(c);
  }
  return 0;
}

LRESULT OnLButtonUp(AppContext* ctx, HWND hwnd, WPARAM, LPARAM lParam) {
  if (!ctx) return 0;
  AppContext& c = *ctx;
  const POINT pt = ClientPoint(lParam);
  const int x = pt.x, y = pt.y;
  // 1.
  const bool plainCandidate = c.plainDrag.candidate;
  c.plainDrag.candidate = false;
  // 2.
  if (TitleBarRelease(ctx, hwnd, x, y)) return 0;
  // 3. Slider drag end.
  if (c.controlBar.sliderDrag) {
    const int target = c.controlBar.scrubTarget;
    c.controlBar.scrubTarget = -1;
    c.controlBar.sliderDrag = false;
    Release(hwnd);
    if (c.settings.values.SliderLiveScrub) {
      KillTimer(hwnd, kTimerLiveScrub);
      perf::Log("shell", "live-scrub end idx=%d issued=%d", target, c.liveScrub.issued);
    }
    if (target >= 0) {
      perf::Log("shell", "slider commit idx=%d", target);
      commands::NavigateTo(c, target);
    }
    ControlBar::RefreshHover(hwnd, c.dpi);
    if (c.deferredResortPending) PostMessageW(hwnd, kMsgArchiveDateTaken, 0, 0);
    return 0;
  }
  // 4. Animation slider drag end.
  if (c.controlBar.animSliderDrag) {
    c.controlBar.animSliderDrag = false;
    Release(hwnd);
    ControlBar::RefreshHover(hwnd, c.dpi);
    return 0;
  }
  // 5. Control-bar element press.
  if (c.controlBar.pressedElement >= 0) {
    const int pressed = c.controlBar.pressedElement;
    const int hit = c.gridView.active ? -1 : ControlBar::ButtonAt(hwnd, c.dpi, x, y);
    c.controlBar.pressedElement = -1;
    c.controlBar.pressed = false;
    c.controlBar.pressScale = 1.0f;
    Release(hwnd);
    const bool exec = hit == pressed;
    perf::Log("shell", "controlbar release btn=%d hit=%d exec=%d", pressed, hit, exec ? 1 : 0);
    if (exec) ExecControlBarButton(c, hwnd, pressed);
    return 0;
  }
  // 6. Loupe on.
  if (c.loupeActive) {
    LoupeOff(c, hwnd);
    c.panDrag.active = false;
    c.clickNav.armed = false;
    Release(hwnd);
    return 0;
  }
  // 7. Loupe pending.
  if (c.loupeArmed) {
    const bool allowDrag = c.loupeDragAllowed;
    const bool hadCapture = c.loupeHadCapture;
    LoupeOff(c, hwnd);
    if ((allowDrag || hadCapture) && !c.clickNav.armed && !c.panDrag.active) {
      Release(hwnd);
      return 0;
    }
  }
  // 8. Region-zoom click.
  if (c.regionZoomClick.armed) {
    c.regionZoomClick.armed = false;
    if (std::abs(x - c.regionZoomClick.press.x) <= 5 && std::abs(y - c.regionZoomClick.press.y) <= 5 &&
        GetTickCount() - c.regionZoomClick.pressTick <= 500 && regionsearch::PopZoom(c, "click")) {
      c.clickNav.armed = false;
      c.panDrag.active = false;
      Release(hwnd);
      return 0;
    }
  }
  // 9. An unused plain-drag candidate.
  if (plainCandidate && !c.clickNav.armed && !c.panDrag.active) {
    Release(hwnd);
    return 0;
  }
  // 10. Region tool.
  if (regionsearch::OnMouseUp(c, x, y)) return 0;
  // 11. Text layer gesture.
  if (TextLayerRelease(c, hwnd, x, y)) return 0;
  // 12. Film strip, the adjust panel's slider drag, the minimap's drag.
  if (FilmStrip::OnLButtonUp(c, x, y)) return 0;
  if (c.dispatch.adjustPanel.draggedSlider >= 0) {
    c.dispatch.adjustPanel.draggedSlider = -1;
    Release(hwnd);
    UpdateWindowTitle(c, c.currentIndex);
  }
  const bool minimapTook = NavMap::OnLButtonUp(c, x, y);
  // 13. Without capture, a release on the open adjust panel or the shown minimap ends here.
  if (GetCapture() != hwnd &&
      ((viewstate::AdjustPanelOpen(c) && AdjustPanel::HitTest(c, x, y) >= 0) || minimapTook))
    return 0;
  // 14. Click navigation.
  if (c.clickNav.armed) {
    c.clickNav.armed = false;
    c.panDrag.active = false;
    Release(hwnd);
    const size_t depth = regionsearch::ZoomStack().size();
    if (depth > 0) {
      perf::Log("shell", "click-nav suppressed (region zoom depth=%d)", static_cast<int>(depth));
    } else if (GetTickCount() - c.clickNav.pressTick > 500) {
      perf::Log("shell", "click-nav hold>%ums ignored", 500u);
    } else {
      ClickNavigate(c, hwnd, x);
    }
    return 0;
  }
  // 15. The grid's thumb drag, the continuous strip's thumb or hand drag.
  if (EndStripDrags(c, hwnd)) return 0;
  // 16. A release on a navigation button.
  if (!c.panDrag.active && !c.controlBar.sliderDrag && NavButtons::IsOverButton(c, x, y)) {
    Release(hwnd);
    return 0;
  }
  // 17. Control bar view-mode popup row.
  if (!c.gridView.active && c.controlBar.viewModePopupOpen) {
    const int row = ControlBar::ViewModePopupItemAt(hwnd, c.dpi, x, y);
    if (row >= 0 && row <= 9) {
      static const unsigned kRows[10] = {kViewFit1,   kViewOriginal, kViewFitWidth, kViewFitHeight, kWebtoon100,
                                         kWebtoon640, kWebtoon760,   kWebtoon800,   kDualView,      kDualUnassigned};
      c.controlBar.viewModePopupOpen = false;
      perf::Log("shell", "viewmode-panel select %d", row);
      commands::ExecuteCommand(c, kRows[row]);
      return 0;
    }
  }
  // 18. Pan drag end.
  if (c.panDrag.active) {
    c.panDrag.active = false;
    Release(hwnd);
    if (c.shown.shownBitmap && !c.webtoonView.active) {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      UpdateViewInsets(c);
      const commands::viewsteps::MeasuredSize size = commands::viewsteps::VisibleSourceSize(c);
      const float cw = static_cast<float>(rc.right), ch = static_cast<float>(rc.bottom);
      c.viewport.ClampPan(size.width, size.height, cw, ch);
      const PanRange r = c.viewport.PanLimits(size.width, size.height, cw - c.viewport.rightInset,
                                              ch - c.viewport.topInset - c.viewport.bottomInset);
      perf::Log("view", "drag-pan pan=(%.1f,%.1f) x[%.1f,%.1f] y[%.1f,%.1f]", static_cast<double>(c.viewport.panX),
                static_cast<double>(c.viewport.panY), static_cast<double>(r.minX), static_cast<double>(r.maxX),
                static_cast<double>(r.minY), static_cast<double>(r.maxY));
      InvalidateRect(hwnd, nullptr, FALSE);
    }
    return 0;
  }
  // 19. A stray capture.
  if (GetCapture() == hwnd && !(GetKeyState(VK_RBUTTON) & 0x8000) && !(GetKeyState(VK_MBUTTON) & 0x8000)) {
    ReleaseCapture();
    perf::Log("input", "lbuttonup stray capture released");
  }
  // 20. The empty viewer: the recent-files panel keeps its release; the welcome text opens the
  // file dialog.
  if (c.fileList.Count() == 0 && !c.shown.shownBitmap) {
    if (RecentPanelContains(c, x, y)) return 0;
    if (WelcomeHit(c, x, y)) commands::ShowOpenFileDialog(c);
  }
  return 0;
}

LRESULT OnCaptureChanged(AppContext* ctx, HWND hwnd, WPARAM, LPARAM lParam) {
  if (!ctx) return 0;
  if (reinterpret_cast<HWND>(lParam) == hwnd) return 0;
  AppContext& c = *ctx;
  if (c.titleBar.pressedButton != 0) {
    perf::Log("shell", "titlebar press lost capture btn=%d", c.titleBar.pressedButton);
    c.titleBar.pressedButton = 0;
  }
  if (c.controlBar.sliderDrag) {
    perf::Log("shell", "slider drag lost capture idx=%d", c.controlBar.scrubTarget);
    c.controlBar.sliderDrag = false;
    c.controlBar.scrubTarget = -1;
    KillTimer(hwnd, kTimerLiveScrub);
    ControlBar::RefreshHover(hwnd, c.dpi);
    if (c.deferredResortPending) PostMessageW(hwnd, kMsgArchiveDateTaken, 0, 0);
  }
  c.controlBar.animSliderDrag = false;
  c.controlBar.pressedElement = -1;
  c.controlBar.pressed = false;
  c.dispatch.adjustPanel.draggedSlider = -1;
  c.clickNav.armed = false;
  c.panDrag.active = false;
  LoupeOff(c, hwnd);
  if (regionsearch::State(c) == regionsearch::RegionMode::Adjust) regionsearch::SnapSelection(c, 0, "capture");
  c.plainDrag.candidate = false;
  c.regionZoomClick.armed = false;
  TextGestureClear(c);
  c.navMap.dragging = false;
  c.gridView.thumbDragging = false;
  c.webtoonView.thumbDragging = false;
  c.webtoonView.handDragging = false;
  FilmStrip::EndDrag(c, "capture");
  InvalidateRect(hwnd, nullptr, FALSE);
  return 0;
}

}  // namespace appwindow
