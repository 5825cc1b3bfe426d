// The chrome's share of the frame's messages: the menu-bar popups prepared as they open and
// dark while the chrome is, mnemonics the owner-drawn menus lose, toolbar clicks on split
// bodies and whole dropdowns, the search box's debounce and colours, tooltips, the toast's end,
// and theme and clipboard changes.
#include <cwctype>
#include <string>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/toolbar.h"
#include "viewer/explorer/chrome/chrome_menus.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/popup_menu.h"

using foundation::Lang;

namespace explorer {
namespace {

constexpr UINT_PTR kToastTimer = 154;
// Set on the pane's window, not on the frame, so its WM_TIMER does not come through
// HandleChromeMessage.
constexpr UINT_PTR kSearchTimer = 151;
constexpr UINT kSearchDelayMs = 300;
constexpr WPARAM kHighContrastChange = 0x43;  // SPI_SETHIGHCONTRAST

bool IsChromeToolbar(HWND h) {
  const ChromeState& c = Chrome();
  // The null test matters because a toolbar that was not created has a null handle and would
  // otherwise match a command without a sender.
  return h && (h == c.listToolbar.window || h == c.imageToolbar.window || h == c.modeToolbar || h == c.navToolbar);
}

void Rethemed() {
  ChromeState& c = Chrome();
  if (!c.app) return;
  // The theme comes first so that the refresh works with the new palette, and the snapshot is
  // marked stale before the refresh looks at it.
  ApplyTheme(*c.app);
  c.snapshotValid = false;
  RefreshChrome(*c.app);
}

// The command a split button's body runs.
int SplitBodyCommand(int id) {
  // The ids are those of the split buttons; 0 means the body has no command, and OnCommand then
  // swallows the click.
  switch (id) {
    case 39003: return static_cast<int>(cmdid::kSlideshow);
    case 39006: return static_cast<int>(cmdid::kCopyImage);
    case 39027: return static_cast<int>(cmdid::kViewExif);
    default: return 0;
  }
}

bool OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT* out) {
  ChromeState& c = Chrome();
  // A command run from an open menu may change the viewer, so the next popup captures its state
  // anew.
  if (c.inMenuLoop) c.menuStateCaptured = false;
  const HWND from = reinterpret_cast<HWND>(lParam);
  if (from && from == c.searchBox) {
    if (HIWORD(wParam) == EN_CHANGE && c.app) {
      const HWND pane = explorer::Pane().frameWindow;
      // Setting the same timer again restarts it, so the search waits for a pause: keys at 0, 100
      // and 200 ms give one timeout at about 500 ms.
      if (pane && IsWindow(pane)) SetTimer(pane, kSearchTimer, kSearchDelayMs, nullptr);
    }
    *out = 0;
    return true;
  }
  // Menu and accelerator commands carry no sender window, so they leave here and go on to the
  // frame.
  if (!IsChromeToolbar(from)) return false;
  const int id = LOWORD(wParam);
  const ToolbarButtonDef* def = FindToolbarButton(id);
  if (!def) return false;
  if (def->flags & kSplitButton) {
    const int body = SplitBodyCommand(id);
    perf::Log("uimode", "split body id=%d -> cmd %d", id, body);
    // Sent with a null lParam, so the command passes the sender test above instead of being caught
    // here again.
    if (body) SendMessageW(hwnd, WM_COMMAND, static_cast<WPARAM>(body), 0);
    *out = 0;
    return true;
  }
  if ((def->flags & kWholeDropdown) && c.app) {
    ShowToolbarDropdown(from, static_cast<unsigned>(id), c.app);
    *out = 0;
    return true;
  }
  return false;
}

bool OnInitMenuPopup(WPARAM wParam, LPARAM lParam, LRESULT* out) {
  ChromeState& c = Chrome();
  // A non-zero high word marks the window's system menu, which is not the chrome's.
  if (HIWORD(lParam) != 0) return false;
  HMENU popup = reinterpret_cast<HMENU>(wParam);
  const int index = MenuBarPopupIndex(popup);
  // Submenus have no index in the bar; they were filled together with their parent popup.
  if (index < 0 || !c.app) return false;
  // Inside one menu loop the state is captured once and reused as the user moves from popup to
  // popup. Outside a loop each opening captures again.
  if (!c.inMenuLoop || !c.menuStateCaptured || !c.cachedMenuState) {
    host::FreeMenuState(c.cachedMenuState);
    c.cachedMenuState = host::CaptureMenuState(*c.app);
    c.menuStateCaptured = c.inMenuLoop;
  }
  // Taken for each popup even when the menu state is reused, because CurrentMenuContext reads this
  // cache.
  c.snapshotCache = CaptureChromeSnapshot(*c.app);
  c.snapshotValid = true;
  PrepareMenuPopup(static_cast<unsigned>(index), *c.cachedMenuState, c.app);
  if (c.palette.dark && !c.palette.highContrast) {
    if (c.inMenuLoop) {
      views::CurrentMenu() = c.menuBar;
      views::ItemScale() = views::SharedTheme().maxScale;
    }
    POINT anchor{0, 0};
    MENUBARINFO info{};
    // Item numbers here start at 1, as 0 stands for the whole bar, hence index + 1.
    if (GetMenuBarInfo(c.frame, OBJID_MENU, index + 1, &info)) {
      anchor = POINT{info.rcBar.left, info.rcBar.bottom};
    } else {
      RECT w{};
      GetWindowRect(c.frame, &w);
      anchor = POINT{w.left, w.top};
    }
    views::EnsureFont();
    // Must come after PrepareMenuPopup, since items added later would not be marked.
    views::MarkOwnerDraw(popup);
    views::ApplyBackground(popup);
    views::ChooseItemScale(popup, anchor.x, anchor.y);
  } else {
    // The popup handles outlive a theme change, so a background set while dark would remain; the
    // null brush restores the default in the popup and its submenus.
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
    info.hbrBack = nullptr;
    SetMenuInfo(popup, &info);
  }
  *out = 0;
  return true;
}

bool OnMenuChar(WPARAM wParam, LPARAM lParam, LRESULT* out) {
  const ChromeState& c = Chrome();
  // Only owner-drawn dark menus need this; otherwise the system finds the mnemonic itself.
  if (!c.palette.dark || c.palette.highContrast || !(c.inMenuLoop || c.inToolbarMenu)) return false;
  if (HIWORD(static_cast<DWORD>(wParam)) == MF_SYSMENU) return false;
  HMENU menu = reinterpret_cast<HMENU>(lParam);
  *out = 0;
  if (!menu || !IsMenu(menu)) return true;
  // The layer gives the whole code point above the low 32 bits; LOWORD holds a basic-plane one.
  std::uint32_t typed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wParam) >> 32);
  if (typed == 0) typed = LOWORD(static_cast<DWORD>(wParam));
  const auto upper = [](std::uint32_t ch) { return static_cast<std::uint32_t>(std::towupper(static_cast<wint_t>(ch))); };
  const std::uint32_t want = upper(typed);
  const int count = GetMenuItemCount(menu);
  for (int pos = 0; pos < count; ++pos) {
    wchar_t text[257] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_STATE;
    info.dwTypeData = text;
    // One less than the zeroed buffer holds, so the text stays terminated.
    info.cch = 256;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(pos), TRUE, &info)) continue;
    // A grayed item is passed over, so a later enabled one with the same mnemonic can still be
    // chosen.
    if (info.fState & (MF_GRAYED | MF_DISABLED)) continue;
    const std::wstring label = text;
    if (label.empty()) continue;
    // "&&" is a literal ampersand and is skipped as a pair: in "R&&D &Print" the mnemonic is P.
    // Stopping one short of the end ignores a trailing "&".
    for (size_t i = 0; i + 1 < label.size(); ++i) {
      if (label[i] != L'&') continue;
      if (label[i + 1] == L'&') {
        ++i;
        continue;
      }
      if (upper(static_cast<std::uint32_t>(label[i + 1])) == want) {
        *out = MAKELPARAM(pos, MNC_EXECUTE);
        return true;
      }
      // Only an item's first mnemonic counts.
      break;
    }
  }
  // No match still counts as handled, with the answer 0 that ignores the key.
  return true;
}

bool OnNotify(LPARAM lParam, LRESULT* out) {
  ChromeState& c = Chrome();
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr) return false;
  if (hdr->code == NM_CUSTOMDRAW && IsChromeToolbar(hdr->hwndFrom)) {
    *out = OnToolbarCustomDraw(reinterpret_cast<void*>(lParam));
    return true;
  }
  if (hdr->code == TTN_GETDISPINFOW) {
    auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    if (c.sliderTooltip && hdr->hwndFrom == c.sliderTooltip) {
      // The text is kept in the chrome's state because the tooltip reads the pointer after this
      // function has returned; a local string would be gone.
      c.sliderTipText = CellSizeTipText();
      tip->lpszText = c.sliderTipText.data();
    } else {
      const ToolbarButtonDef* def = FindToolbarButton(static_cast<int>(hdr->idFrom));
      if (!def) return false;
      c.tooltipText = ButtonTooltip(*def);
      tip->lpszText = c.tooltipText.data();
    }
    // A null instance says that lpszText is a text and not a resource.
    tip->hinst = nullptr;
    *out = 0;
    return true;
  }
  return false;
}

}  // namespace

std::wstring CellSizeTipText() {
  // Shows the nearest listed size, not the exact one: a cell of 150 is 10 from 160 and 22 from
  // 128, so it reads as 160.
  return std::wstring(Lang("Explorer.CellSize")) + L": " + CellSizeLabel(CellSizeStepOf(explorer::Pane().gridCellDip)) +
         L" \u00B7 " + Lang("Explorer.CellSizeWheel");
}

bool HandleChromeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* out) {
  ChromeState& c = Chrome();
  // Until the chrome has a frame, and for other windows, nothing is handled. Several cases below
  // do their work and still return false so that the frame sees the message too.
  if (!c.frame || hwnd != c.frame || !out) return false;
  switch (msg) {
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      Rethemed();
      return false;
    case WM_SETTINGCHANGE: {
      const auto* area = reinterpret_cast<const wchar_t*>(lParam);
      bool immersive = false;
      if (area) {
        const std::wstring a = area;
        const std::wstring want = L"immersivecolorset";
        immersive = a.size() == want.size();
        for (size_t i = 0; immersive && i < a.size(); ++i)
          immersive = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(a[i]))) == want[i];
      }
      // The theme name, compared without case, matters only while the system theme (2) is chosen;
      // a high-contrast change matters under each theme.
      if ((c.colorTheme == 2 && immersive) || wParam == kHighContrastChange) Rethemed();
      return false;
    }
    case WM_DRAWITEM:
      if (views::DrawItem(reinterpret_cast<void*>(lParam))) {
        *out = TRUE;
        return true;
      }
      return false;
    case WM_MEASUREITEM:
      if (views::MeasureItem(reinterpret_cast<void*>(lParam))) {
        *out = TRUE;
        return true;
      }
      return false;
    case WM_NOTIFY:
      return OnNotify(lParam, out);
    case WM_COMMAND:
      return OnCommand(hwnd, wParam, lParam, out);
    case WM_TIMER:
      if (wParam != kToastTimer) return false;
      KillTimer(hwnd, kToastTimer);
      c.toastText.clear();
      // Marks the status as stale so that the refresh replaces the toast text.
      c.statusValid = false;
      if (c.app) RefreshChrome(*c.app);
      *out = 0;
      return true;
    case WM_INITMENUPOPUP:
      return OnInitMenuPopup(wParam, lParam, out);
    case WM_MENUCHAR:
      return OnMenuChar(wParam, lParam, out);
    case WM_CTLCOLOREDIT:
      // The second test covers a missing search box, whose null handle would equal a null lParam.
      if (reinterpret_cast<HWND>(lParam) != c.searchBox || !c.searchBox) return false;
      SetTextColor(reinterpret_cast<HDC>(wParam), c.palette.colors[kText]);
      SetBkColor(reinterpret_cast<HDC>(wParam), c.palette.colors[kField]);
      *out = reinterpret_cast<LRESULT>(c.fieldBrush);
      return true;
    case WM_ENTERMENULOOP:
      // A non-zero wParam means a shortcut menu, so popups tracked that way do not count as the
      // menu bar's loop.
      if (wParam != 0) return false;
      c.inMenuLoop = true;
      c.menuStateCaptured = false;
      if (c.palette.dark && !c.palette.highContrast) {
        views::CurrentMenu() = c.menuBar;
        views::ItemScale() = views::SharedTheme().maxScale;
      }
      return false;
    case WM_EXITMENULOOP:
      if (wParam != 0) return false;
      c.inMenuLoop = false;
      c.menuStateCaptured = false;
      host::FreeMenuState(c.cachedMenuState);
      // Cleared after the release, so the next popup cannot use or free the old state again.
      c.cachedMenuState = nullptr;
      views::CurrentMenu() = nullptr;
      views::ItemScale() = views::SharedTheme().maxScale;
      return false;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_CAPTURECHANGED:
    case WM_MOUSELEAVE:
      return HandleSliderMessage(msg, wParam, lParam, out);
    case WM_CLIPBOARDUPDATE:
      if (c.app) RefreshChrome(*c.app);
      return false;
    default:
      return false;
  }
}

}  // namespace explorer
