// Canvas double click, wheel and cursor shape.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/region/region_escape.h"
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
#include "viewer/views/notification.h"
#include "viewer/views/recent_panel.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/welcome_message.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/chrome/popups.h"
#include "viewer/window/input/input_state.h"
#include "viewer/window/input/pointer.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/title_bar.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using metadata::ExifPanel;
using render::StepZoomPercent;
using render::Viewport;

namespace window {

using views::AdjustPanel;
using views::CommandPalette;
using views::ControlBar;
using views::FilmStrip;
using views::GridView;
using views::GridViewLayout;
using views::NavButtons;
using views::NavMap;
using views::UiState;
using views::WebtoonPage;
using views::WebtoonView;

namespace {

bool Pinned(AppContext& ctx) { return window::host::SettingsOf(ctx).values.TitleBarPinned; }

// The toggle acts on the frame window when the viewer is attached to one and its handle is known,
// otherwise on the viewer's own window.
void MaximizeToggle(AppContext& ctx) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  HWND target = attach.framed && attach.frameHwnd ? attach.frameHwnd : window::host::Hwnd(ctx);
  const bool zoomed = IsZoomed(target);
  ShowWindow(target, zoomed ? SW_RESTORE : SW_SHOWMAXIMIZED);
  // The state was read before ShowWindow, so the log prints its opposite, the state being switched
  // to.
  perf::Log("shell", "dblclick maximize-toggle zoomed=%d", zoomed ? 0 : 1);
}

// Zoom about the pointer by one 10 % step of the displayed scale.
void WheelZoom(AppContext& ctx, HWND hwnd, int x, int y, bool zoomIn, const char* src) {
  Viewport& viewport = window::host::ViewportOf(ctx);
  if (!window::host::ShownOf(ctx).shownBitmap) return;
  if (IsErrorPageCurrent(ctx)) {
    perf::Log("zoom", "ignored (load-error page) src=%s dir=%d step=10 idx=%d zoom=%.3f fit=%d", src, zoomIn ? 1 : -1,
              window::host::CurrentIndex(ctx), static_cast<double>(viewport.zoom), static_cast<int>(viewport.fitMode));
    return;
  }
  // The insets and the transform are brought up to date before the pointer is mapped, so that ix
  // and iy name the picture point under the pointer at the old zoom. That point is the anchor for
  // the pan correction below.
  RECT rc{};
  GetClientRect(hwnd, &rc);
  UpdateViewInsets(ctx);
  const commands::MeasuredSize size = commands::VisibleSourceSize(ctx);
  const float cw = static_cast<float>(rc.right), ch = static_cast<float>(rc.bottom);
  Viewport& vp = viewport;
  vp.UpdateTransform(size.width, size.height, cw, ch);
  float ix = 0, iy = 0;
  const bool mapped = vp.ClientToImage(static_cast<float>(x), static_cast<float>(y), ix, iy);
  const float s = vp.DisplayScale(size.width, size.height, cw, ch);
  float zoom = vp.zoom;
  // The step is taken on the displayed scale s, while the viewport stores a zoom that may differ
  // from it. Multiplying by the ratio of new to old scale carries the step over: with s 0.5, a
  // step from 50 % to 60 % gives 0.6 / 0.5, so a stored zoom of 1.0 becomes 1.2.
  if (s > 0) {
    const float percent = StepZoomPercent(100.0f * s, zoomIn, 10.0f);
    zoom *= (percent / 100.0f) / s;
  } else {
    // Without a usable scale the ratio would divide by zero, so the stored zoom itself changes by
    // a factor of 1.1.
    zoom = zoomIn ? zoom * 1.1f : zoom / 1.1f;
  }
  vp.SetZoom(std::clamp(zoom, 0.0001f, 5000.0f));
  // The new zoom moves the anchor point on the screen, and the pan takes up the difference. If the
  // pointer is at x 400 and the point now lands at 430, panX changes by -30 and the point is back
  // under the pointer.
  if (mapped) {
    vp.UpdateTransform(size.width, size.height, cw, ch);
    float nx = 0, ny = 0;
    if (vp.ImageToClient(ix, iy, nx, ny)) vp.SetPan(vp.panX + (static_cast<float>(x) - nx), vp.panY + (static_cast<float>(y) - ny));
  }
  // The limits are applied after the anchoring, so near the edge of the pan range the anchor gives
  // way to the clamp.
  vp.ClampPan(size.width, size.height, cw, ch);
  perf::Log("zoom", "wheel-zoom pan=(%.1f,%.1f) zoom=%.3f", static_cast<double>(vp.panX), static_cast<double>(vp.panY),
            static_cast<double>(vp.zoom));
  commands::ShowZoomToast(ctx);
  InvalidateRect(hwnd, nullptr, FALSE);
  float upscale = 0, displayScale = 0;
  // Setting a timer with the same window and id restarts it, so a run of quick wheel steps keeps
  // pushing the 150 ms back and the timer fires once the zooming pauses.
  if (window::DisplayUpscale(ctx, upscale, displayScale)) SetTimer(hwnd, kTimerZoomUpgrade, 150, nullptr);
}

// A double click on a grid cell opens its entry and leaves the grid.
void OpenGridCell(AppContext& ctx, int x, int y) {
  GridView& gridView = window::host::GridViewOf(ctx);
  const GridViewLayout layout = GridView::ComputeLayout(ctx);
  // The header is not part of the cells, and a layout without columns has nothing to hit.
  if (static_cast<float>(y) < layout.header || layout.columns <= 0) return;
  // The point is moved into content coordinates: the cells start 16 px below the header, and the
  // scroll offset is added back.
  const float cy = static_cast<float>(y) - layout.header - 16.0f + gridView.scrollY;
  const float cx = static_cast<float>(x) - layout.leftMargin;
  // Negative values must go before the casts below, which cut towards zero: -50 / 200 would become
  // column 0 and open a cell from a click in the margin.
  if (cx < 0 || cy < 0) return;
  const int column = static_cast<int>(cx / 200.0f), row = static_cast<int>(cy / 218.0f);
  // Cells repeat every 200 by 218 px but fill 192 by 210 of that, and a click in the 8 px gap
  // opens nothing. With cx 395 the column is 1 and the offset 195, which is in the gap.
  if (cx - static_cast<float>(column) * 200.0f >= 192.0f || cy - static_cast<float>(row) * 218.0f >= 210.0f) return;
  // A column past the last would run into the next row: with 4 columns, column 4 of row 0 would
  // give index 4, the first cell of row 1.
  if (column >= layout.columns) return;
  const long long index = static_cast<long long>(row) * layout.columns + column;
  // The last row may be partly filled, so a position past the final item is ignored. The index is
  // computed in 64 bits and narrowed after this check.
  if (index >= layout.itemCount) return;
  const int i = static_cast<int>(index);
  GridView::SetSelection(ctx, i);
  gridView.followCurrent = false;
  gridView.hoveredIndex = -1;
  const std::wstring path = window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(i));
  perf::Log("grid", "open idx=%d via=dblclk %ls", i, path.c_str());
  GridView::Exit(ctx);
  // The grid is left in either case, and navigation is needed when the cell is not already the
  // current entry.
  if (i != window::host::CurrentIndex(ctx)) commands::NavigateTo(ctx, i);
}

}  // namespace

int WheelNotches(int& rest, int delta) {
  // A zero delta has no direction, so it leaves the kept rest as it is.
  if (delta == 0) return 0;
  // A turn against the kept rest starts afresh, so a reversal is never swallowed.
  if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0)) rest = 0;
  rest += delta;
  // Integer division cuts towards zero, so both directions behave alike and the rest stays between
  // -119 and 119. Three turns of 50 give 0, 0 and 1 notches and leave 30; a single -130 gives -1
  // and leaves -10.
  const int notches = rest / 120;
  rest -= notches * 120;
  return notches;
}

namespace {

constexpr bool kDoubleClick = true;      // the press handlers' doubleClick
constexpr bool kWordUnderPoint = false;  // region::ocr::WordAtPoint: not the nearest word

// A left-button double click, offered to each element in turn; each step returns whether it
// took the click.
struct DoubleClick {
  AppContext& c;
  HWND hwnd;
  int x, y;
  bool ctrl;
  // Taken once, before any step runs. The early and the deferred title-bar step test opposite
  // values of it, so the title bar gets at most one try per click even if a step in between
  // changes the region tool's state.
  bool regionBusy;

  // A busy region tool has the title bar wait until the tools below have seen the click.
  bool TitleBarUnlessRegionBusy() { return !regionBusy && TitleBarPress(&c, hwnd, x, y, kDoubleClick, "dblclk"); }

  // The hit test's sign picks the direction: negative goes to the previous path, positive to the
  // next, and 0 means the prompt was missed.
  bool BoundaryPrompt() {
    const int b = window::host::NotificationOf(c).HitTestBoundaryPrompt(x, y);
    if (b == 0) return false;
    commands::ExecuteCommand(c, b < 0 ? cmdid::kNavPrevPath : cmdid::kNavNextPath);
    return true;
  }

  // The command palette: the size editor closes and the command under the point runs.
  bool Palette() {
    if (!CommandPalette::Contains(c, x, y)) return false;
    PaletteSizeEditClose(c, x, y);
    // A command of 0 means there is none under the point; the palette still keeps the click from
    // the elements below it.
    if (const unsigned cmd = CommandPalette::CommandAt(c, x, y); cmd != 0) commands::ExecuteCommand(c, cmd);
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }

  // The recent-files panel: a row's remove button; the rest of the panel swallows the click.
  bool RecentPanel() { return RecentPanelPress(c, hwnd, x, y, kDoubleClick); }

  bool RegionTip() {
    if (!RegionTipPress(c, hwnd, x, y)) return false;
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }

  // The colour picker off the interactive elements, then the region tool's adjust state.
  bool ColourPickerOrRegionAdjust() {
    // The picker is handed the point as a mouse move, and the click ends here when it reports
    // true. Otherwise the region tool still gets its turn.
    if (region::colorpicker::Active(c) && !IsOverInteractiveUi(c, hwnd, x, y) &&
        region::colorpicker::OnMouseMove(c, x, y))
      return true;
    return region::search::State(c) == region::search::RegionMode::Adjust &&
           region::search::OnMouseDown(c, x, y, kDoubleClick);
  }

  // Ctrl: a new selection on a single picture.
  bool CtrlRegionSelection() {
    // The title-bar icon, the control bar's buttons and the film strip keep their clicks even with
    // Ctrl held.
    if (!ctrl || !SingleImageShown(c) || TitleBarIsOverIcon(c, x, y) ||
        ControlBar::ButtonAt(hwnd, window::host::Dpi(c), x, y) >= 0 || FilmStrip::HitTest(c, x, y))
      return false;
    // A selection already armed or being dragged is not started again, but the click is still
    // taken.
    const region::search::RegionMode mode = region::search::State(c);
    if (mode != region::search::RegionMode::Armed && mode != region::search::RegionMode::Dragging)
      region::search::BeginDrag(c, x, y);
    return true;
  }

  bool AdjustPanelPress() {
    if (!views::AdjustPanelOpen(c) || !AdjustPanel::OnLButtonDown(c, x, y)) return false;
    // The capture keeps mouse moves coming to this window when a slider drag leaves it. A press
    // elsewhere on the panel leaves draggedSlider negative and needs none.
    if (window::host::DispatchOf(c).adjustPanel.draggedSlider >= 0) SetCapture(hwnd);
    UpdateWindowTitle(c, window::host::CurrentIndex(c));
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }

  // The minimap, the metadata panel's header, the navigation buttons, then the control bar.
  bool NavigationAidsOrControlBar() {
    if (!ComicCropShown(c) && NavMap::OnLButtonDown(c, x, y)) return true;
    if (ExifPanelButtonClick(c, x, y)) return true;
    if (NavButtons::OnClick(c, x, y)) return true;
    // The control bar gives way to an active grid and to the film strip, which are handled by
    // later steps.
    return !window::host::GridViewOf(c).active && !FilmStrip::HitTest(c, x, y) &&
           ControlBarPress(c, hwnd, x, y, kDoubleClick);
  }

  // The text layer: the word under the point becomes the selection (not in the title band).
  bool TextLayerWord() {
    if (!region::ocr::DismissLayerIfStale(c)) return false;
    // The band's height follows the DPI: 58 px at 144 DPI and about 38.7 px at 96 DPI, where y 38
    // is inside and y 39 is outside.
    const bool inBand =
        TitleBarShown(c) && static_cast<float>(y) < static_cast<float>(window::host::Dpi(c)) * 58.0f / 144.0f;
    // Declining here lets the deferred title bar and the caption's maximize step see the click.
    if (inBand) return false;
    const int word = region::ocr::WordAtPoint(c, x, y, 8.0f, kWordUnderPoint);
    // When no word is hit, the selection stays as it was and the click is still taken, so it does
    // not reach the canvas action.
    if (word >= 0) region::ocr::SetSelection(c, word, word);
    return true;
  }

  bool DeferredTitleBar() { return regionBusy && TitleBarPress(&c, hwnd, x, y, kDoubleClick, "dblclk"); }

  bool CaptionMaximize() {
    if (!TitleBar::IsOverCaption(hwnd, x, y, window::host::Dpi(c), Pinned(c), window::host::WindowOf(c).fullscreen))
      return false;
    MaximizeToggle(c);
    return true;
  }

  // An active grid takes the click even when it falls in a gap or on the header, so no canvas
  // action runs behind it.
  bool Grid() {
    if (!window::host::GridViewOf(c).active) return false;
    OpenGridCell(c, x, y);
    return true;
  }

  // On the canvas: click navigation's edges, the framed viewer's own action, else the chosen action.
  void CanvasAction() {
    if (FilmStrip::HitTest(c, x, y) || window::host::WebtoonViewOf(c).active) return;
    if (EdgeNavigation() || FramedAction()) return;
    ChosenAction();
  }

  // With click navigation, the outer thirds turn the page.
  bool EdgeNavigation() {
    if (!ClickNavPossible(c)) return false;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // The thirds are measured on the width left of the strip's right inset. A client width of 1300
    // with an inset of 100 gives w 1200 and t 400: x from 400 to 799 is the middle and falls
    // through, the rest turns the page.
    const int w = rc.right - static_cast<int>(FilmStrip::RightInset(c));
    const int t = w / 3;
    if (x >= t && x < w - t) return false;
    ClickNavigate(c, hwnd, x);
    return true;
  }

  // The framed viewer (not full screen): back to the list or full screen, as its setting says.
  bool FramedAction() {
    if (!window::host::AttachOf(c).framed || window::host::WindowOf(c).fullscreen) return false;
    const int setting = explorer::ReadImageDblClick();
    if (setting == 0) {
      perf::Log("input", "dblclick framed -> list");
      explorer::SetState(c, UiState::List, "dblclick");
      return true;
    }
    if (setting == 1) {
      perf::Log("input", "dblclick framed -> fullscreen");
      commands::ExecuteCommand(c, cmdid::kFullscreen);
      return true;
    }
    // Other setting values leave the click to the action chosen in the mouse settings.
    return false;
  }

  void ChosenAction() {
    const int action = window::host::SettingsOf(c).values.MouseDoubleAction;
    perf::Log("input", "dblclick custom action=%d", action);
    const auto& table = commands::MouseActionTable();
    // The action is an index from the settings, so it is checked against the table before use.
    // Zero, a negative or too large value, or an entry without a command does nothing. The sign is
    // tested first because the cast would turn a negative into a huge number.
    if (action > 0 && static_cast<size_t>(action) < table.size() && table[action].commandId != 0) {
      perf::Log("input", "mouse-custom %s action=%d cmd=%d", "dbl", action, static_cast<int>(table[action].commandId));
      commands::ExecuteCommand(c, table[action].commandId);
    }
  }
};

}  // namespace

LRESULT OnLButtonDblClk(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (!ctx) return 0;
  // LOWORD and HIWORD are unsigned; the casts to short restore the sign, so 0xFFFF reads as -1 and
  // not 65535.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  const bool regionBusy = region::search::State(*ctx) != region::search::RegionMode::Idle;
  DoubleClick click{*ctx, hwnd, x, y, (wParam & MK_CONTROL) != 0, regionBusy};
  // The chain stops at the first step that returns true, so its order is the priority among
  // overlapping elements. Moving a step changes which element wins a click; the canvas action runs
  // when all of them decline.
  if (click.TitleBarUnlessRegionBusy() || click.BoundaryPrompt() || click.Palette() || click.RecentPanel() ||
      click.RegionTip() || click.ColourPickerOrRegionAdjust() || click.CtrlRegionSelection() ||
      click.AdjustPanelPress() || click.NavigationAidsOrControlBar() || click.TextLayerWord() ||
      click.DeferredTitleBar() || click.CaptionMaximize() || click.Grid())
    return 0;
  click.CanvasAction();
  return 0;
}

namespace {

// A wheel turn over the canvas, offered to each element in turn; each step returns whether it
// took the turn.
struct WheelTurn {
  AppContext& c;
  HWND hwnd;
  POINT pt;  // client coordinates
  // Signed: positive when the wheel turns away from the user, 120 for a whole notch, less for
  // finely divided wheels.
  int delta;
  bool ctrl, shift;

  // The adjust panel: 2 per whole notch on a slider row, clamped to the row's range.
  bool AdjustSlider() {
    if (!views::AdjustPanelOpen(c)) return false;
    const int row = AdjustPanel::HitTest(c, pt.x, pt.y);
    // Hit codes 10 to 14 are the slider rows and map to slider indices 0 to 4.
    if (row >= 10 && row <= 14) {
      const int notches = WheelNotches(window::host::InputOf(c).wheelRest.adjust, delta);
      const int i = row - 10;
      const AdjustPanel::Slider& slider = AdjustPanel::kSliders[i];
      int* value = AdjustPanel::Value(c, i);
      // The clamp cuts a step short at the end of the range: with a maximum of 100, one notch up
      // from 99 gives 100. An unchanged value skips the repaint.
      const int next = std::clamp(*value + 2 * notches, slider.minimum, slider.maximum);
      if (next != *value) {
        *value = next;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      UpdateWindowTitle(c, window::host::CurrentIndex(c));
      return true;
    }
    // A negative code is off the panel, and the turn passes on. The panel's other parts swallow
    // it, so the picture behind does not move.
    if (row < 0) return false;
    UpdateWindowTitle(c, window::host::CurrentIndex(c));
    return true;
  }

  // The grid scrolls by one and a half rows per notch.
  bool GridScroll() {
    if (!window::host::GridViewOf(c).active) return false;
    const GridViewLayout layout = GridView::ComputeLayout(c);
    // Content shorter than the view gives a limit of 0, which holds the grid at the top and keeps
    // the clamp's bounds in order.
    const float limit = std::max(0.0f, layout.contentHeight - layout.visibleHeight);
    // The raw delta is used here, not whole notches, so fine wheels scroll smoothly: 120 moves 327
    // px and 60 moves 163.5 px. A positive delta scrolls up.
    window::host::GridViewOf(c).scrollY = std::clamp(
        window::host::GridViewOf(c).scrollY - static_cast<float>(delta) / 120.0f * 218.0f * 1.5f, 0.0f, limit);
    GridView::RequestVisibleThumbnails(c, layout);
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }

  // The plain wheel scrolls the metadata panel that overflows, else the film strip.
  bool MetadataPanelOrFilmStrip() {
    if (ctrl || shift) return false;
    const float d = static_cast<float>(window::host::Dpi(c)) / 96.0f;
    ExifPanel& panel = window::host::ExifPanelOf(c);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // The panel's area is taken as 600 px wide at 96 DPI, so 900 px at 144 DPI, and it ends above
    // the bottom strip.
    const bool overPanel = pt.x >= 0 && static_cast<float>(pt.x) < 600.0f * d &&
                           static_cast<float>(pt.y) < static_cast<float>(rc.bottom) - BottomStripInset(c);
    if (window::host::SettingsOf(c).values.ExifPanelScroll && panel.visible && !panel.animating && overPanel) {
      // The excess is the part of the content that does not fit, and is also the furthest scroll
      // position. Half a pixel or less counts as fitting.
      const float excess = panel.contentHeight - (static_cast<float>(rc.bottom) - BottomStripInset(c));
      if (excess > 0.5f) {
        panel.scrollY = std::clamp(panel.scrollY - 57.0f * d * static_cast<float>(delta) / 120.0f, 0.0f, excess);
        InvalidateRect(hwnd, nullptr, FALSE);
        // The turn is taken even when the panel is already at its end, so scrolling on there does
        // not start moving through the entries.
        return true;
      }
    }
    return FilmStrip::OnMouseWheel(c, delta, pt.x, pt.y);
  }

  // The empty viewer asks for a file.
  bool EmptyViewer() {
    // The dialog needs all three to be missing: entries in the list, a document path and a shown
    // picture.
    if (window::host::FileListOf(c).Count() != 0 || !window::host::DocPath(c).empty() ||
        window::host::ShownOf(c).shownBitmap)
      return false;
    commands::ShowOpenFileDialog(c);
    return true;
  }

  // The continuous strip: the plain wheel scrolls and the page at the centre becomes current.
  bool StripScroll() {
    if (!window::host::WebtoonViewOf(c).active) return false;
    // Turns with Ctrl or Shift are swallowed, so the zoom steps further down are not reached while
    // the strip is active.
    if (ctrl || shift) return true;
    WebtoonView& strip = window::host::WebtoonViewOf(c);
    // The user's scroll overrides a jump still waiting for its target page; -1 means none is
    // waiting.
    if (strip.pendingTarget >= 0) {
      perf::Log("webtoon", "nav-pending cancel target=%d (user scroll)", strip.pendingTarget);
      strip.pendingTarget = -1;
    }
    const float d = static_cast<float>(window::host::Dpi(c)) / 96.0f;
    // One notch is 100 px at 96 DPI and 150 px at 144 DPI. The inner max keeps the upper bound
    // from falling below 0, which std::clamp requires.
    strip.scrollY = std::clamp(strip.scrollY - 100.0f * d * static_cast<float>(delta) / 120.0f, 0.0f,
                               std::max(0.0f, WebtoonView::MaxScroll(c)));
    if (const WebtoonPage* page = WebtoonView::PageAtViewCenter(c)) {
      const int index = WebtoonView::ListIndexOfPage(c, *page);
      if (index >= 0 && index != window::host::CurrentIndex(c)) {
        // The index is written directly rather than through a navigation command, so the strip
        // stays where the wheel put it. The title and the mini title are then updated by hand.
        window::host::CurrentIndex(c) = index;
        UpdateWindowTitle(c, index);
        ShowMiniTitle(c, index);
      }
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }

  // Shift zooms by 50 on the ladder.
  bool ShiftZoom() {
    if (!shift) return false;
    // With no picture the turn is taken before the rest is touched, so nothing is saved up for a
    // later zoom.
    if (!window::host::ShownOf(c).shownBitmap) return true;
    // This rest is shared with the pointer zoom, so part of a notch begun with Shift can be
    // completed with Ctrl.
    const int notches = WheelNotches(window::host::InputOf(c).wheelRest.zoom, delta);
    if (IsErrorPageCurrent(c)) {
      perf::Log("zoom", "%s (load-error page) src=%s dir=%d step=%.0f idx=%d zoom=%.3f fit=%d%s", "ignored",
                "shift-wheel", delta > 0 ? 1 : -1, 50.0, window::host::CurrentIndex(c),
                static_cast<double>(window::host::ViewportOf(c).zoom),
                static_cast<int>(window::host::ViewportOf(c).fitMode), "");
      return true;
    }
    // One message may carry several notches: a delta of 240 with no rest makes two zoom steps.
    for (int i = 0; i < std::abs(notches); ++i) commands::ZoomStep(c, notches > 0, 50.0f);
    return true;
  }

  // The plain wheel moves one entry per whole notch; over an open size editor it zooms instead.
  bool PlainNavigation() {
    // The size editor counts as open only in the region tool's adjust state.
    const bool sizeEdit =
        region::search::State(c) == region::search::RegionMode::Adjust && region::search::IsSizeEditOpen(c);
    if (!ctrl && !sizeEdit) {
      const int notches = WheelNotches(window::host::InputOf(c).wheelRest.navigate, delta);
      // Turning towards the user gives negative notches and moves forward; turning away moves
      // back.
      for (int i = 0; i < std::abs(notches); ++i) commands::NavigateBy(c, notches < 0 ? +1 : -1);
      return true;
    }
    if (sizeEdit && !ctrl) perf::Log("input", "size-edit wheel zoom delta=%d", delta);
    return false;
  }

  // Ctrl (or the size editor): zoom about the pointer.
  void PointerZoom() {
    // Reached with Ctrl held or with the size editor open. The notches are counted before the
    // check for a picture, so the rest advances even when nothing is shown.
    const int notches = WheelNotches(window::host::InputOf(c).wheelRest.zoom, delta);
    if (!window::host::ShownOf(c).shownBitmap) return;
    const char* src = ctrl ? "ctrl-wheel" : "edit-wheel";
    for (int i = 0; i < std::abs(notches); ++i) WheelZoom(c, hwnd, pt.x, pt.y, notches > 0, src);
  }
};

}  // namespace

LRESULT OnMouseWheel(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (!ctx) return 0;
  UnhideCursor(*ctx);
  // A drag on the control bar ignores the wheel, so the view does not change in the middle of it.
  if (window::host::ControlBarOf(*ctx).Dragging()) return 0;
  // Wheel messages carry screen coordinates, unlike the button messages, so the point is converted
  // before any hit test.
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ScreenToClient(hwnd, &pt);
  WheelTurn wheel{*ctx, hwnd, pt, static_cast<short>(HIWORD(wParam)), (wParam & MK_CONTROL) != 0,
                  (wParam & MK_SHIFT) != 0};
  // The first step that takes the turn ends the chain. Shift is tested before the plain wheel, so
  // Ctrl and Shift together zoom by the Shift step and not about the pointer.
  if (wheel.AdjustSlider() || wheel.GridScroll() || wheel.MetadataPanelOrFilmStrip() || wheel.EmptyViewer() ||
      wheel.StripScroll() || wheel.ShiftZoom() || wheel.PlainNavigation())
    return 0;
  wheel.PointerZoom();
  return 0;
}

LRESULT OnSetCursor(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The low word of lParam is the hit-test code. Outside the client area the system picks the
  // shape, such as the sizing arrows on the borders.
  if (!ctx || LOWORD(lParam) != HTCLIENT) return DefWindowProcW(hwnd, WM_SETCURSOR, wParam, lParam);
  AppContext& c = *ctx;
  const bool picker = region::colorpicker::Active(c);
  // 1. Fullscreen with the idle pointer hidden.
  if (window::host::WindowOf(c).fullscreen && window::host::WindowOf(c).cursorHidden && !picker) {
    // A null cursor hides the pointer, and returning 1 stops further processing that would put a
    // shape back. An active colour picker skips this, since its user has to see the aim.
    SetCursor(nullptr);
    return 1;
  }
  POINT pt{};
  // WM_SETCURSOR carries no position, so the pointer is asked for it.
  GetCursorPos(&pt);
  ScreenToClient(hwnd, &pt);
  const int x = pt.x, y = pt.y;
  auto set = [](LPCWSTR shape) {
    // Cursors loaded with a null instance are shared system cursors and must not be destroyed, so
    // no handle is kept.
    SetCursor(LoadCursorW(nullptr, shape));
    return static_cast<LRESULT>(1);
  };
  // 2. The colour picker over the picture, below the title band.
  if (picker && !IsOverInteractiveUi(c, hwnd, x, y) && region::colorpicker::DismissIfStale(c) &&
      window::host::ShownOf(c).shownBitmap) {
    const float band = TitleBarShown(c) ? static_cast<float>(window::host::Dpi(c)) * 58.0f / 144.0f : 0.0f;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    UpdateViewInsets(c);
    const commands::MeasuredSize size = commands::VisibleSourceSize(c);
    window::host::ViewportOf(c).UpdateTransform(size.width, size.height, static_cast<float>(rc.right),
                                                static_cast<float>(rc.bottom));
    float ix = 0, iy = 0;
    // The mapped point must also lie within the picture's size, so the cross does not appear over
    // the empty area around it.
    if (static_cast<float>(y) >= band &&
        window::host::ViewportOf(c).ClientToImage(static_cast<float>(x), static_cast<float>(y), ix, iy) && ix >= 0 &&
        iy >= 0 && ix < size.width && iy < size.height)
      return set(IDC_CROSS);
  }
  // 3. The region tool's cursor.
  if (region::search::UpdateCursor(c, x, y)) return 1;
  // 4-5. The text layer.
  const region::ocr::Gesture& g = window::host::TextGestureOf(c);
  // This gesture is tested before the layer check, so its cross shows even when that check fails.
  if (g.kind == 3) return set(IDC_CROSS);
  if (region::ocr::DismissLayerIfStale(c)) {
    if (g.kind == 1) return set(IDC_IBEAM);
    // Without the latch a gesture of this kind falls through to the hover tests below.
    if (g.kind == 2 && g.dragLatch) return set(IDC_SIZEALL);
    int first = -1, last = -1;
    region::ocr::Selection(c, first, last);
    region::ocr::ChipLayout chips;
    // The chips' bar is tested before the words, so the hand wins where the bar covers text. A
    // first index of -1 means there is no selection to lay the bar out for.
    if (first >= 0 && region::ocr::LayoutChips(c, chips) && InRect(chips.bar, x, y)) return set(IDC_HAND);
    if (region::ocr::WordAtPoint(c, x, y, 8.0f, false) >= 0) return set(IDC_IBEAM);
  }
  // An editor hand-over being prepared shows the busy arrow.
  const LPCWSTR arrow = integration::PreparingSequence(c) != 0 ? IDC_APPSTARTING : IDC_ARROW;
  // 6. Boundary buttons, the title-bar icon, the metadata panel's header buttons.
  if (window::host::NotificationOf(c).HitTestBoundaryPrompt(x, y) != 0 || TitleBarIsOverIcon(c, x, y) ||
      ExifPanel::HitTest(c, x, y, window::host::Dpi(c)) >= 0)
    return set(IDC_HAND);
  // 7. A pan drag.
  if (window::host::InputOf(c).panDrag.active || window::host::WebtoonViewOf(c).handDragging) return set(IDC_SIZEALL);
  // 8. The film strip.
  if (FilmStrip::HitTest(c, x, y)) return set(arrow);
  // 9. A picture that can be panned.
  if (ImageOverflowsView(ctx)) return set(integration::PreparingSequence(c) != 0 ? IDC_APPSTARTING : IDC_HAND);
  // 10. Recent-files rows and close box, the welcome text.
  if (RecentPanelShown(c) &&
      (window::host::RecentPanelOf(c).RowAt(x, y) >= 0 || InRect(window::host::RecentPanelOf(c).closeRect, x, y)))
    return set(IDC_HAND);
  // The welcome text counts as clickable while the list is empty, no picture is shown and its
  // rectangle is marked valid.
  if (window::host::FileListOf(c).Count() == 0 && !window::host::ShownOf(c).shownBitmap &&
      window::host::WelcomeOf(c).textRectValid &&
      window::host::WelcomeOf(c).Hovers(static_cast<float>(x), static_cast<float>(y)))
    return set(IDC_HAND);
  // 11. The arrow.
  return set(arrow);
}

}  // namespace window
