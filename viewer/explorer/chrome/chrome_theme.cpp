// The chrome's colour theme applied to what the frame owns, the user's theme choice, the one
// relabelling once the language is loaded, and the frame's relayout on request.
#include <algorithm>
#include <cstring>

#include "core/base/perf_log.h"
#include "platform/window/dialog.h"
#include "platform/window/toolbar.h"
#include "platform/window/tree_view.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;
using views::MenuState;

namespace explorer {
// Turns the stored theme choice into a palette in the shared chrome state, then hands that palette
// to brushes, icons, tooltips, menu bar and pane. A choice enters through ApplyThemeChoice, which
// leaves the settings alone, or through SetColorTheme, which also saves it. New texts go through
// UpdateSearchCue, which refills the toolbars and so discards their button states and measured
// widths. RelocalizeChrome and RefreshMenuTexts share the relabelled flag, so the latter does
// nothing once either has run.
void ApplyChromeTheme(bool fullRepaint) {
  ChromeState& c = Chrome();
  c.palette = ResolveTheme(c.colorTheme, c.darkCapableOs);
  // The new palette has to be in the shared state by now, since the pane's copy and the menu bar
  // test further down read it from there.
  ResetPaletteBrushes(true);
  // The icons take the palette's tints.
  if (fullRepaint || c.iconsBuilt) RebuildChromeIcons();
  const bool dark = c.palette.dark;
  for (HWND bar : {c.listToolbar.window, c.imageToolbar.window, c.modeToolbar, c.navToolbar}) {
    if (!bar) continue;
    // The tooltip is a window of its own, so theming the bar does not reach it. Null names put the
    // default theme back.
    if (HWND tips = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0)))
      SetWindowTheme(tips, dark ? L"DarkMode_Explorer" : nullptr, nullptr);
  }
  if (c.searchBox) SetWindowTheme(c.searchBox, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
  if (c.sliderTooltip) SetWindowTheme(c.sliderTooltip, dark ? L"DarkMode_Explorer" : nullptr, nullptr);
  ApplyMenuBarColors();
  // The pane's half of the theme: its tree, details list, edits and splitters draw with
  // these colours.
  explorer::PaneState& pane = explorer::Pane();
  pane.dark = dark;
  // Stored even when the pane has no windows yet; only the repainting waits for pane.created.
  pane.palette = c.palette;
  if (pane.created) explorer::ApplyPaneTheme();
  perf::Log("uimode", "list theme dark=%d", dark ? 1 : 0);
  if (fullRepaint && c.frame) {
    // Nothing moves or resizes here: SWP_FRAMECHANGED makes Windows recompute the non-client area,
    // and the redraw that follows paints frame and children at once.
    SetWindowPos(c.frame, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(c.frame, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
  }
  // Used for the log line only.
  const bool uah = dark && !c.palette.highContrast && c.uahMenuBar && c.menuAttached && !c.chromeHidden;
  perf::Log("uimode", "theme mode=%d dark=%d hc=%d uah=%d osBuild=%lu", c.colorTheme, dark ? 1 : 0,
            c.palette.highContrast ? 1 : 0, uah ? 1 : 0, static_cast<unsigned long>(c.osBuild));
}

// Before the frame exists the answer comes from the stored setting. A value that cannot be read
// counts as on; only a stored 0 turns the labels off.
bool ToolbarLabelsSetting() {
  const ChromeState& c = Chrome();
  if (c.frame) return c.toolbarLabels;
  DWORD value = 1;
  return !ReadExplorerDword(L"ToolbarLabels", value) || value != 0;
}

// Changes the running state only: nothing is saved, and the relayout is left to the caller.
void SetToolbarLabelsSetting(bool labels) {
  ChromeState& c = Chrome();
  if (!c.frame) return;
  c.toolbarLabels = labels;
  c.secondLayout = false;
}

void ApplyTheme(AppContext&) {
  if (!Chrome().frame) return;
  ApplyChromeTheme(true);
  InvalidateChromeCaches();
}

// Out-of-range modes are clamped, so 5 is treated as 2. Returns false when there is no frame or
// the mode is already in force.
bool ApplyThemeChoice(AppContext& ctx, int mode) {
  ChromeState& c = Chrome();
  mode = std::clamp(mode, 0, 2);
  if (!c.frame || mode == c.colorTheme) return false;
  c.colorTheme = mode;
  ApplyTheme(ctx);
  return true;
}

// Saves before looking for the frame, so the choice is kept even when there is no window to
// repaint. The same mode given twice is applied twice.
void SetColorTheme(int mode, AppContext* app) {
  ChromeState& c = Chrome();
  mode = std::clamp(mode, 0, 2);
  c.colorTheme = mode;
  WriteExplorerDword(L"ColorTheme", mode);
  perf::Log("uimode", "theme set mode=%d", mode);
  if (!c.frame) return;
  ApplyChromeTheme(true);
  c.snapshotValid = false;
  AppContext* ctx = app ? app : c.app;
  if (ctx) RefreshChrome(*ctx);
}

void UpdateSearchCue() {
  ChromeState& c = Chrome();
  if (!c.frame) return;
  RefillToolbars();
  if (c.app) {
    // The refill left the buttons merely enabled, so their real states are set again from a fresh
    // snapshot.
    c.snapshotCache = CaptureChromeSnapshot(*c.app);
    c.snapshotValid = true;
    UpdateToolbarStates();
  }
  if (c.searchBox) SendMessageW(c.searchBox, EM_SETCUEBANNER, 1, reinterpret_cast<LPARAM>(Lang("Explorer.SearchCue")));
}

void RelocalizeChrome(AppContext& app) {
  ChromeState& c = Chrome();
  if (!c.frame) return;
  if (HFONT font = CreateUiFont(c.dpi)) {
    for (HWND h : {c.listToolbar.window, c.imageToolbar.window, c.modeToolbar, c.navToolbar, c.searchBox})
      if (h) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The old font goes only after the controls have received the new one. If creation fails, the
    // old font stays in use.
    if (c.font) DeleteObject(c.font);
    c.font = font;
  }
  c.relabelled = true;
  // Zero makes ApplyToolbarLabels start again from its default padding and separator width. This
  // must come before UpdateSearchCue, whose refill runs it.
  c.padY[0] = c.padY[1] = c.sepBitmap[0] = c.sepBitmap[1] = 0;
  LabelMenuBar();
  UpdateSearchCue();
  MenuState* state = host::CaptureMenuState(app);
  c.snapshotCache = CaptureChromeSnapshot(app);
  c.snapshotValid = true;
  for (unsigned popup = 0; popup < 7; ++popup) PrepareMenuPopup(popup, *state, &app);
  host::FreeMenuState(state);
  InvalidateChromeCaches();
  RefreshChrome(app);
  RelayoutFrame();
  InvalidateRect(c.frame, nullptr, FALSE);
}

void RefreshMenuTexts() {
  ChromeState& c = Chrome();
  if (c.relabelled || !c.frame) return;
  // A text equal to its own key is taken to mean that the language is not loaded. The flag stays
  // false, so a later call can try again.
  if (std::wcscmp(Lang("Explorer.MenuFile"), L"Explorer.MenuFile") == 0) return;
  c.relabelled = true;
  LabelMenuBar();
  UpdateSearchCue();
  InvalidateChromeCaches();
  RelayoutFrame();
  InvalidateRect(c.frame, nullptr, FALSE);
}

void RelayoutFrame() {
  ChromeState& c = Chrome();
  if (!c.frame) return;
  if (c.app) {
    Layout(*c.app);
    return;
  }
  // Without an application context only the chrome's bands can be placed, from the bare client
  // area.
  RECT client{};
  GetClientRect(c.frame, &client);
  LayoutChromeBands(client);
}

}  // namespace explorer
