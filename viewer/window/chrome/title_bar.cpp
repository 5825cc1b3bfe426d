// The title bar's geometry, hit tests, pointer following, tooltip texts, press and release,
// button actions and test dump. Painting (title_bar_paint.cpp) reads the same geometry.
#include "viewer/window/title_bar.h"

#include <algorithm>
#include <cstdio>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/window_commands.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/chrome/popups.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::Lang;

namespace window {

using views::UiState;

namespace {

// Reads the context pointer from the window's user data. It may be passed only windows that keep
// an AppContext there or nothing; for a null window or an empty slot it gives null, which the
// callers test.
AppContext* ContextOf(HWND hwnd) {
  return hwnd ? reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

// Gives the client width, or 0 when the window is null or the call fails. The button layout is
// computed from this right edge.
float ClientRight(HWND hwnd) {
  RECT rc{};
  if (!hwnd || !GetClientRect(hwnd, &rc)) return 0.0f;
  return static_cast<float>(rc.right - rc.left);
}

// Two scales are in use: D counts in units of 96 dpi and P in units of 144 dpi. At 144 dpi D is
// 1.5 and P is 1; at 96 dpi D is 1 and a width of 55 * P is about 36.7 pixels. Mixing them up
// shifts the layout by half again.
float D(int dpi) { return dpi / 96.0f; }
float P(int dpi) { return dpi / 144.0f; }

// A default bar for the calls that have no context to take one from. It is constant and shared, so
// nothing may be stored in it.
const TitleBar& EmptyBar() {
  static const TitleBar bar;
  return bar;
}

}  // namespace

// Suppression wins over everything else. A held button keeps the bar shown even if the pointer
// leaves it, so the release can still be matched to the button. Pinning has no effect in
// fullscreen, where the bar must be revealed or summoned.
bool TitleBar::Shown(bool pinned, bool fullscreen) const {
  if (suppressed) return false;
  return pressedButton != 0 || (pinned && !fullscreen) || revealed || summoned;
}

// Button 4 shows its label only if at least 154 units stay free to its left. At 96 dpi with a
// label of 80 pixels the full button is 142 wide and ten buttons take about 367: a client width of
// 700 leaves about 191 and keeps the label, while 600 leaves about 91 and makes it compact.
bool TitleBar::IsModeButtonCompactFor(const TitleBar& bar, float clientRight, int dpi) {
  const float W = 55.0f * P(dpi);
  // A width of 0 means there is no label width to lay out, so the button takes the plain size.
  if (bar.modeLabelWidth <= 0) return true;
  return clientRight - 10 * W - (62 * D(dpi) + bar.modeLabelWidth) < 154 * D(dpi);
}

// Buttons 5 to 14 are equal slots counted from the right edge, and button 4 sits left of them with
// its own width. At 144 dpi and a client width of 1500, button 14 covers 1445 to 1500, button 5
// covers 950 to 1005, and button 4 ends at 950. Buttons 1 to 3 have no place here; their
// rectangles are stored in the bar.
TitleBarRect TitleBar::ButtonRectFor(const TitleBar& bar, float clientRight, int dpi, int button) {
  const float W = 55.0f * P(dpi);
  TitleBarRect r;
  r.top = 0;
  r.bottom = Height(dpi);
  if (button >= 5 && button <= 14) {
    r.left = clientRight - (15 - button) * W;
    r.right = clientRight - (14 - button) * W;
  } else if (button == 4) {
    r.right = clientRight - 10 * W;
    const float width = IsModeButtonCompactFor(bar, clientRight, dpi) ? W : 62 * D(dpi) + bar.modeLabelWidth;
    r.left = r.right - width;
  }
  return r;
}

// In a narrow window the leftmost buttons drop out first, so that none reaches into the first 38
// units, where the icon sits. At 96 dpi and a width of 300, button 7 would start at about 7 and
// button 8 at about 43, so 8 is returned. Host mode has no button 4. Button 14 is the answer even
// when nothing fits.
int TitleBar::FirstVisibleButtonFor(const TitleBar& bar, float clientRight, int dpi) {
  for (int b = bar.hostMode ? 5 : 4; b <= 14; ++b) {
    if (ButtonRectFor(bar, clientRight, dpi, b).left >= 38 * D(dpi)) return b;
  }
  return 14;
}

// Returns 0 for no button. The search starts at the first visible button, so one that dropped out
// cannot be hit. The right group is tested before buttons 1 to 3 and wins where they overlap.
int TitleBar::ButtonAtFor(const TitleBar& bar, float clientRight, int x, int y, int dpi, bool pinned, bool fullscreen) {
  if (!bar.Shown(pinned, fullscreen) || y < 0 || y >= Height(dpi)) return 0;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  for (int b = FirstVisibleButtonFor(bar, clientRight, dpi); b <= 14; ++b) {
    const TitleBarRect r = ButtonRectFor(bar, clientRight, dpi, b);
    // The right edge is excluded, so a point on the border of two buttons belongs to the right one
    // only.
    if (fx >= r.left && fx < r.right) return b;
  }
  // The stored rectangles of buttons 1 to 3 count only while leftValid is set.
  if (bar.leftValid) {
    if (bar.exifRect.Contains(fx, fy)) return 1;
    if (bar.gpsRect.Contains(fx, fy)) return 2;
    if (bar.textRect.Contains(fx, fy)) return 3;
  }
  return 0;
}

TitleBarRect TitleBar::ButtonRect(float clientRight, int dpi, int button) {
  return ButtonRectFor(EmptyBar(), clientRight, dpi, button);
}

bool TitleBar::IsModeButtonCompact(float clientRight, int dpi) {
  return IsModeButtonCompactFor(EmptyBar(), clientRight, dpi);
}

int TitleBar::FirstVisibleButton(float clientRight, int dpi) { return FirstVisibleButtonFor(EmptyBar(), clientRight, dpi); }

int TitleBar::ButtonAt(HWND hwnd, int x, int y, int dpi, bool pinned, bool fullscreen) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return 0;
  return ButtonAtFor(window::host::TitleBarOf(*ctx), ClientRight(hwnd), x, y, dpi, pinned, fullscreen);
}

// The icon spans 12 to 34 units, which is 18 to 51 pixels at 144 dpi. OnMouseMove and DumpState
// repeat these two numbers, so a change has to be made in all three.
bool TitleBar::IsOverIcon(int x, int y, int dpi, bool pinned, bool fullscreen) const {
  if (!Shown(pinned, fullscreen)) return false;
  return y >= 0 && y <= Height(dpi) && x >= 12 * D(dpi) && x < 34 * D(dpi);
}

// The caption is what remains of the bar left of the first visible button, without buttons 1 to 3.
// The icon area counts as caption here, so a caller that treats the icon apart must ask IsOverIcon
// as well.
bool TitleBar::IsOverCaption(HWND hwnd, int x, int y, int dpi, bool pinned, bool fullscreen) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return false;
  const TitleBar& bar = window::host::TitleBarOf(*ctx);
  if (!bar.Shown(pinned, fullscreen) || y < 0 || y > Height(dpi)) return false;
  const float cr = ClientRight(hwnd);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (fx >= ButtonRectFor(bar, cr, dpi, FirstVisibleButtonFor(bar, cr, dpi)).left) return false;
  if (bar.leftValid && (bar.exifRect.Contains(fx, fy) || bar.gpsRect.Contains(fx, fy) || bar.textRect.Contains(fx, fy)))
    return false;
  return true;
}

// Updates reveal, hover and tooltip state in that order and returns whether a repaint is needed.
// The old values are taken first, because the result compares them with the new ones. A suppressed
// bar keeps its state unchanged.
bool TitleBar::OnMouseMove(HWND hwnd, int x, int y, int dpi, bool pinned, bool fullscreen) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return false;
  TitleBar& bar = window::host::TitleBarOf(*ctx);
  if (bar.suppressed) return false;
  const bool shownBefore = bar.Shown(pinned, fullscreen);
  const int hoverBefore = bar.hoveredButton;
  const bool iconBefore = bar.iconHovered;
  const float H = Height(dpi);
  // A pointer near the top edge, within 70 units of 144 dpi, reveals the bar, and it then stays
  // revealed as long as the pointer is within its height. Only a bar that is not held by pinning
  // is hidden again on leaving.
  if (y <= 70 * P(dpi) || (bar.revealed && y <= H))
    bar.revealed = true;
  else if ((!pinned || fullscreen) && y > H)
    bar.revealed = false;
  int hovered = 0;
  bool icon = false;
  // Asks Shown again, since the step above may just have revealed or hidden the bar and the hit
  // test must go by the new state.
  if (bar.Shown(pinned, fullscreen) && y >= 0 && y <= H) {
    hovered = ButtonAtFor(bar, ClientRight(hwnd), x, y, dpi, pinned, fullscreen);
    if (!hovered) icon = x >= 12 * D(dpi) && x < 34 * D(dpi);
  }
  // While a button is held, only that button can be highlighted. Moving off it clears the
  // highlight, and moving back restores it, which matches what a release at that point would do.
  if (bar.pressedButton != 0) {
    if (hovered != bar.pressedButton) hovered = 0;
    icon = false;
  }
  bar.iconHovered = icon;
  const DWORD now = GetTickCount();
  // Entering another button hides the tooltip and restarts the delay. Moving within the same
  // button leaves the tick alone, so the wait goes on.
  if (hovered != bar.hoveredButton) {
    bar.hoveredButton = hovered;
    bar.tooltipShown = false;
    bar.tooltipButton = hovered;
    bar.hoverTick = now;
  }
  if (!hovered) {
    bar.tooltipShown = false;
  } else if (bar.pressedButton == 0 && now - bar.hoverTick > 199) {
    bar.tooltipShown = true;
  }
  // Besides real changes, the result is true during a fade, when opacity lies between 0 and 1, and
  // while a hovered button still waits for its tooltip.
  return hovered != hoverBefore || icon != iconBefore || shownBefore != bar.Shown(pinned, fullscreen) ||
         (bar.opacity > 0 && bar.opacity < 1) || (hovered != 0 && !bar.tooltipShown);
}

std::wstring TitleBar::TooltipText(int button, HWND hwnd, bool pinned) {
  AppContext* ctx = ContextOf(hwnd);
  const TitleBar& bar = ctx ? window::host::TitleBarOf(*ctx) : EmptyBar();
  switch (button) {
    case 1: return Lang("Toolbar.TipExif");
    // Three cases in order: coordinates present, none but the file can be edited, and neither.
    // Coordinates win even if the file is editable.
    case 2: return Lang(bar.hasGps ? "Toolbar.TipGpsMap" : bar.gpsEditable ? "Menu.EditGps" : "Toolbar.TipGpsNone");
    case 3: return Lang("Toolbar.TipTextLayer");
    // Joins the menu name, the current mode and, if one is bound, the shortcut in brackets. The
    // shortcut is looked up on each call, so a changed key binding shows at once.
    case 4: {
      std::wstring text = std::wstring(Lang("Menu.PopupUiMode")) + L": " +
                          Lang(bar.framed ? "Toolbar.TipExplorerMode" : "Toolbar.TipViewerMode");
      std::wstring key;
      if (foundation::MenuAccel(cmdid::kUiModeToggle, key) && !key.empty()) text += L" (" + key + L")";
      return text;
    }
    case 5: return Lang("Menu.PopupViewMode");
    case 6: return Lang(bar.slideshowRunning ? "Menu.PopupSlideshowRunning" : "Menu.PopupSlideshow");
    case 7: return Lang("Menu.Rating");
    case 8: return Lang("Toolbar.TipBookmark");
    case 9: return Lang("Toolbar.TipSettings");
    case 10: return Lang("Toolbar.TipFullscreen");
    case 11: return Lang(pinned ? "Toolbar.UnpinTitleBar" : "Toolbar.PinTitleBar");
    case 12: return Lang("Toolbar.TipMinimize");
    case 13: return Lang(hwnd && IsZoomed(hwnd) ? "Toolbar.TipRestore" : "Toolbar.TipMaximize");
    case 14: return Lang("Common.Close");
    default: return std::wstring();
  }
}

// Writes the bar as key=value lines, and only when TestDumpPath names a file. Button places come
// from the same functions as the hit tests, so the dump shows what a click would meet.
void TitleBar::DumpState(HWND hwnd, int dpi) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return;
  const TitleBar& bar = window::host::TitleBarOf(*ctx);
  const std::wstring path = window::TestDumpPath(L"xq-titlebar-state.txt");
  if (path.empty()) return;
  FILE* f = std::fopen(plat::WideToUtf8(path).c_str(), "w");
  if (!f) return;
  const float cr = ClientRight(hwnd);
  const int firstRight = bar.hostMode ? 5 : 4;
  const int firstVisible = FirstVisibleButtonFor(bar, cr, dpi);
  std::fprintf(f, "clientW=%.1f\ndpi=%d\niconL=%.1f\niconR=%.1f\nfirstRight=%d\nfirstVisible=%d\nbtnCount=%d\n",
               static_cast<double>(cr), dpi, 12.0 * dpi / 96, 34.0 * dpi / 96, firstRight, firstVisible, 15);
  std::fprintf(f, "uimodeLabelW=%.1f\nuimodeCompact=%d\nuimodeFramed=%d\n", static_cast<double>(bar.modeLabelWidth),
               IsModeButtonCompactFor(bar, cr, dpi) ? 1 : 0, bar.framed ? 1 : 0);
  // Each line holds the left edge, the right edge and a flag. Buttons that dropped out for lack of
  // room are listed too, with 0 as the flag.
  for (int b = firstRight; b <= 14; ++b) {
    const TitleBarRect r = ButtonRectFor(bar, cr, dpi, b);
    std::fprintf(f, "btn%d=%.1f,%.1f,%d\n", b, static_cast<double>(r.left), static_cast<double>(r.right),
                 b >= firstVisible ? 1 : 0);
  }
  // The visible line gives the revealed flag, not the result of Shown, so it can be 0 for a pinned
  // bar.
  std::fprintf(f, "pressed=%d\nhover=%d\nvisible=%d\nleftValid=%d\n", bar.pressedButton, bar.hoveredButton,
               bar.revealed ? 1 : 0, bar.leftValid ? 1 : 0);
  auto rect = [f](const char* name, const TitleBarRect& r) {
    std::fprintf(f, "%s=%.1f,%.1f,%.1f,%.1f\n", name, static_cast<double>(r.left), static_cast<double>(r.top),
                 static_cast<double>(r.right), static_cast<double>(r.bottom));
  };
  rect("exif", bar.exifRect);
  rect("gps", bar.gpsRect);
  rect("text", bar.textRect);
  std::fclose(f);
}

namespace {

bool Pinned(const AppContext& ctx) { return window::host::SettingsOf(ctx).values.TitleBarPinned; }

}  // namespace

bool TitleBarIsOverIcon(AppContext& ctx, int x, int y) {
  return window::host::TitleBarOf(ctx).IsOverIcon(x, y, window::host::Dpi(ctx), Pinned(ctx),
                                                  window::host::WindowOf(ctx).fullscreen);
}

// Callers of this form expect -1 for no button, while the class uses 0.
int TitleBarButtonAt(HWND hwnd, int x, int y, int dpi, bool pinned, bool fullscreen) {
  const int b = TitleBar::ButtonAt(hwnd, x, y, dpi, pinned, fullscreen);
  return b == 0 ? -1 : b;
}

bool TitleBarIsOverCaption(HWND hwnd, int x, int y, int dpi, bool fullscreen) {
  AppContext* ctx = ContextOf(hwnd);
  return ctx && TitleBar::IsOverCaption(hwnd, x, y, dpi, Pinned(*ctx), fullscreen);
}

bool TitleBarShown(AppContext& ctx) {
  return window::host::TitleBarOf(ctx).Shown(Pinned(ctx), window::host::WindowOf(ctx).fullscreen);
}

bool TitleBarOnMouseMove(AppContext& ctx, HWND hwnd, int x, int y) {
  TitleBar& titleBar = window::host::TitleBarOf(ctx);
  const bool repaint =
      TitleBar::OnMouseMove(hwnd, x, y, window::host::Dpi(ctx), Pinned(ctx), window::host::WindowOf(ctx).fullscreen);
  if (titleBar.hoveredButton != 0 || titleBar.iconHovered) {
    // Windows drops a leave request once it has fired, so it is made again on each move over a
    // button or the icon. Without it a pointer that leaves the window quickly would send no
    // message to clear the highlight.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
    TrackMouseEvent(&tme);
  }
  return repaint;
}

// Clears hover and tooltip but leaves pressedButton alone, so a press in progress survives the
// pointer leaving. The old state is read first, so that a repaint is asked for only when something
// was highlighted.
void TitleBarClearHover(AppContext& ctx, HWND hwnd) {
  TitleBar& bar = window::host::TitleBarOf(ctx);
  const bool changed = bar.hoveredButton != 0 || bar.iconHovered || bar.tooltipShown;
  bar.hoveredButton = 0;
  bar.iconHovered = false;
  bar.tooltipShown = false;
  bar.tooltipButton = 0;
  if (!Pinned(ctx) || window::host::WindowOf(ctx).fullscreen) bar.revealed = false;
  if (changed && hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

// Returns 1 when the press hit a button and 0 when it is left to others. Buttons 1 to 9 act at
// once on the press, while 10 to 14 wait for the release, so the user can still move off to
// cancel.
LRESULT TitleBarPress(AppContext* ctx, HWND hwnd, int x, int y, bool doubleClick, const char* source) {
  if (!ctx) return 0;
  TitleBar& bar = window::host::TitleBarOf(*ctx);
  const int button =
      TitleBar::ButtonAt(hwnd, x, y, window::host::Dpi(*ctx), Pinned(*ctx), window::host::WindowOf(*ctx).fullscreen);
  if (button == 0) return 0;
  if (button >= 10) {
    bar.pressedButton = button;
    bar.tooltipShown = false;
    // With the capture the release reaches this window even if the pointer has left it; otherwise
    // pressedButton could stay set and keep the bar shown.
    SetCapture(hwnd);
    perf::Log("shell", "titlebar press btn=%d dblclk=%d src=%s pinned=%d fs=%d", button, doubleClick ? 1 : 0,
              source ? source : "", Pinned(*ctx) ? 1 : 0, window::host::WindowOf(*ctx).fullscreen ? 1 : 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
  }
  // The second press of a double click is used up without acting, since the first one has already
  // run the command or opened the popup.
  if (!doubleClick) {
    perf::Log("shell", "titlebar exec-on-down btn=%d src=%s", button, source ? source : "");
    ExecTitleBarButton(*ctx, hwnd, button);
  }
  return 1;
}

LRESULT TitleBarRelease(AppContext* ctx, HWND hwnd, int x, int y) {
  if (!ctx || window::host::TitleBarOf(*ctx).pressedButton == 0) return 0;
  TitleBar& bar = window::host::TitleBarOf(*ctx);
  const int pressed = bar.pressedButton;
  // The hit test sees the bar as it was while the button was held.
  const int hit =
      TitleBar::ButtonAt(hwnd, x, y, window::host::Dpi(*ctx), Pinned(*ctx), window::host::WindowOf(*ctx).fullscreen);
  // The press is cleared before the capture is released, because ReleaseCapture sends
  // WM_CAPTURECHANGED right away and code run by it should find no press pending.
  bar.pressedButton = 0;
  if (GetCapture() == hwnd) ReleaseCapture();
  const bool exec = hit == pressed;
  perf::Log("shell", "titlebar release btn=%d hit=%d exec=%d", pressed, hit, exec ? 1 : 0);
  InvalidateRect(hwnd, nullptr, FALSE);
  // Runs last, after press state and capture are settled, since the action may change fullscreen
  // or minimize the window. A release on another button ends the press without an action.
  if (exec) ExecTitleBarButton(*ctx, hwnd, pressed);
  return 1;
}

void ExecTitleBarButton(AppContext& ctx, HWND hwnd, int button) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  window::WindowState& window = window::host::WindowOf(ctx);
  // Minimize and maximize act on the explorer frame while the viewer is framed in one, and on the
  // viewer's own window otherwise.
  HWND target = attach.framed && attach.frameHwnd ? attach.frameHwnd : window::host::Hwnd(ctx);
  switch (button) {
    case 1: commands::ExecuteCommand(ctx, cmdid::kViewExif); break;
    case 2: {
      HMENU menu = BuildGpsMenu(ctx);
      if (!menu) break;
      POINT at = TitleBarPopupAnchor(ctx, hwnd, 2);
      const UINT cmd = TrackTitleBarPopup(ctx, hwnd, menu, at, false);
      if (cmd) commands::ExecuteCommand(ctx, cmd);
      break;
    }
    case 3: commands::ExecuteCommand(ctx, cmdid::kTextLayer); break;
    case 4: ShowUiModeMenu(ctx, hwnd); break;
    case 5: ShowViewModeMenu(ctx, hwnd); break;
    case 6: ShowSlideshowMenu(ctx, hwnd); break;
    case 7: ShowRatingMenu(ctx, hwnd); break;
    case 8: ShowBookmarkMenu(ctx, hwnd); break;
    case 9: commands::ExecuteCommand(ctx, cmdid::kOptions); break;
    case 10: commands::ToggleFullscreen(ctx); break;
    case 11: {
      // The pin has no effect in fullscreen, so the button does nothing there and the saved
      // setting stays as it was.
      if (window.fullscreen) break;
      settings.values.TitleBarPinned = !settings.values.TitleBarPinned;
      settings.Save();
      InvalidateRect(hwnd, nullptr, FALSE);
      if (settings.values.AutoFitWindow) commands::RearmWindowAutoFit(ctx, "titlebar-pin");
      break;
    }
    case 12: ShowWindow(target, SW_MINIMIZE); break;
    case 13:
      // From fullscreen the button leaves that state first and then maximizes, whatever the window
      // was before. Otherwise it switches between maximized and restored.
      if (window.fullscreen) {
        commands::ToggleFullscreen(ctx);
        ShowWindow(target, SW_SHOWMAXIMIZED);
      } else {
        ShowWindow(target, IsZoomed(target) ? SW_RESTORE : SW_SHOWMAXIMIZED);
      }
      break;
    case 14:
      // Closing a framed fullscreen view goes back to the list and does not end the viewer. In the
      // other cases WM_CLOSE goes to the viewer's own window; it is posted, so it is handled after
      // this call has returned.
      if (attach.framed && window.fullscreen) {
        commands::ToggleFullscreen(ctx);
        explorer::SetState(ctx, UiState::List, "fullscreen-close");
        perf::Log("shell", "fullscreen close -> list");
      } else {
        PostMessageW(window::host::Hwnd(ctx), WM_CLOSE, 0, 0);
      }
      break;
    default: break;
  }
}

}  // namespace window
