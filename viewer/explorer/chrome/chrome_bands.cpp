// The chrome's life in the frame: creating and destroying it, its list and image states and
// fullscreen hiding, the band layout with what it invalidates, DPI changes and its painting.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/window/common_controls.h"
#include "platform/clipboard/clipboard.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/toolbar.h"
#include "platform/window/tree_view.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;
using views::UiState;

namespace explorer {

// Keeps a single shared record of the frame's bars, rectangles, fonts and brushes, and takes it
// from creation through layout and painting to teardown. CreateChrome fills the record,
// LayoutChromeBands measures the bands into it and invalidates what moved, and PaintChrome later
// draws from the stored rectangles without measuring again. A non-null `frame` in the record is
// the sign that the chrome exists, and most entry points return early without it. State changes
// such as hiding, switching between list and image, or a new DPI alter the record and the child
// windows; the band heights follow at the next layout. Nothing here takes a lock, so the calls
// belong on the frame's window thread.
ChromeState& Chrome() {
  static ChromeState state;
  return state;
}

// MulDiv rounds to the nearest pixel instead of cutting off: at 120 DPI Dip(2) is 2.5 and gives 3,
// at 144 DPI Dip(22) gives 33. Sums of rounded parts can therefore differ from the rounded sum, so
// code that must agree on a size has to add the same parts.
int Dip(int value) { return MulDiv(value, Chrome().dpi, 96); }

// Right and bottom are exclusive, as FillRect takes them, so a one-pixel line is a rectangle from
// bottom - 1 to bottom. Empty or inverted rectangles draw nothing, which lets callers pass bands
// of zero height unchecked.
void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Frees the four brushes and, when `make` is true, builds them again from the current palette, so
// the palette has to be filled in first. Teardown passes false. A brush handle fetched before this
// call is dead afterwards.
void ResetPaletteBrushes(bool make) {
  ChromeState& c = Chrome();
  for (HBRUSH* b : {&c.chromeBrush, &c.statusBrush, &c.contentBrush, &c.fieldBrush}) {
    // The handle is cleared as well as deleted, so a second reset, or one that makes nothing new,
    // cannot delete the same brush twice.
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
  if (!make) return;
  c.chromeBrush = CreateSolidBrush(c.palette.colors[kChrome]);
  c.statusBrush = CreateSolidBrush(c.palette.colors[kStatusBg]);
  c.contentBrush = CreateSolidBrush(c.palette.colors[kContent]);
  c.fieldBrush = CreateSolidBrush(c.palette.colors[kField]);
}

namespace {

// The fallback covers a value that could not be read; a stored 0 is a real answer and is returned
// as 0.
DWORD ReadSetting(const wchar_t* name, DWORD fallback) {
  DWORD v = 0;
  return ReadExplorerDword(name, v) ? v : fallback;
}

// SW_SHOWNA shows the window without activating it, so switching bars does not take the focus from
// where the user is working. A null handle is skipped, because a bar may have failed to be
// created.
void Show(HWND h, bool shown) {
  if (h) ShowWindow(h, shown ? SW_SHOWNA : SW_HIDE);
}

// Negative sizes from a very narrow client become 0. The z-order and activation stay as they are,
// since this runs on each layout.
void Move(HWND h, int x, int y, int w, int hgt) {
  if (h) SetWindowPos(h, nullptr, x, y, std::max(0, w), std::max(0, hgt), SWP_NOACTIVATE | SWP_NOZORDER);
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The bands above the content, from `client`'s top: the toolbars' band and the path row.
void PaintTopBands(HDC dc, const RECT& client) {
  const ChromeState& c = Chrome();
  const COLORREF* col = c.palette.colors;
  // The main band's lowest pixel row is its dividing line, so the line is part of the band's
  // height and takes nothing from the row below.
  RECT band{client.left, client.top, client.right, client.top + c.mainBand};
  FillSolid(dc, band, col[kChrome]);
  FillSolid(dc, RECT{band.left, band.bottom - 1, band.right, band.bottom}, col[kLine]);
  // navBand is 0 in the image state; the path row, both boxes and the slider are then left out
  // altogether.
  if (c.navBand > 0) {
    RECT nav{client.left, band.bottom, client.right, band.bottom + c.navBand};
    FillSolid(dc, nav, col[kChrome]);
    FillSolid(dc, RECT{nav.left, nav.bottom - 1, nav.right, nav.bottom}, col[kLine]);
    // Both frames are painted here, but only the search box has a real edit window lying inside
    // its frame. The path is plain text drawn over the frame, so the frame has to come first.
    DrawBoxFrame(dc, c.addressRect);
    DrawBoxFrame(dc, c.searchRect);
    PaintCellSizeSlider(dc);
    if (!c.addressText.empty()) {
      HGDIOBJ oldFont = c.font ? SelectObject(dc, c.font) : nullptr;
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, col[kText]);
      // The text keeps 8 dip clear at both ends: a box from 132 to 490 at 96 DPI gives the text
      // 140 to 482.
      RECT t{c.addressRect.left + Dip(8), c.addressRect.top, c.addressRect.right - Dip(8), c.addressRect.bottom};
      // A long path loses its middle: the folder shown stays readable at its end.
      DrawTextW(dc, c.addressText.c_str(), static_cast<int>(c.addressText.size()), &t,
                DT_PATH_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
      // The caller's font goes back into the DC, because a font still selected into a DC cannot be
      // deleted, and a DPI change deletes this one.
      if (oldFont) SelectObject(dc, oldFont);
    }
  }
}

// Strict comparisons make rectangles that only touch count as apart: one ending at y = 62 does not
// meet one starting at 62.
bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// One band painted into its kept memory picture (`slot`) at the picture's origin and copied at
// once to `at`, so that it never flickers; straight onto `dc` when no picture can be had.
void PaintBand(HDC dc, int slot, const RECT& at, void (*paint)(HDC, const RECT&)) {
  ChromeState& c = Chrome();
  const int w = at.right - at.left, h = at.bottom - at.top;
  // A band with no area must stop here, before a bitmap of zero size is asked for.
  if (w <= 0 || h <= 0) return;
  ChromeState::BandPicture& pic = c.bandPictures[slot];
  HDC mem = CreateCompatibleDC(dc);
  // The picture is kept between paints and made again only when the band's size changes, so hover
  // repaints cost no new bitmap.
  if (mem && (!pic.bitmap || pic.width != w || pic.height != h)) {
    if (pic.bitmap) DeleteObject(pic.bitmap);
    // The bitmap is made compatible with the target `dc`, not with `mem`: a fresh memory DC holds
    // a monochrome bitmap, and a picture made from it would have no colours.
    pic.bitmap = CreateCompatibleBitmap(dc, w, h);
    // After a failed creation the stored size is 0 and the bitmap null, so the next paint tries
    // again.
    pic.width = pic.bitmap ? w : 0;
    pic.height = pic.bitmap ? h : 0;
  }
  if (!mem || !pic.bitmap) {
    if (mem) DeleteDC(mem);
    paint(dc, at);
    return;
  }
  HGDIOBJ old = SelectObject(mem, pic.bitmap);
  // The painter gets a rectangle at the origin here and the real place in the fallback above, so
  // it has to work from the rectangle it is given.
  paint(mem, RECT{0, 0, w, h});
  BitBlt(dc, at.left, at.top, w, h, mem, 0, 0, SRCCOPY);
  // The picture has to leave the DC before the DC goes; it lives on in the slot and must be free
  // to be deleted when the size changes.
  SelectObject(mem, old);
  DeleteDC(mem);
}

// The slider tooltip's one tool: the slider's zone of the frame, its text asked when shown.
TOOLINFOW SliderTool() {
  // The window handle and the id 1 together identify the tool, so the call that adds it and the
  // one that moves it have to use the same pair. No subclass flag is set, which is why the slider
  // code relays mouse messages to the tooltip by hand.
  const ChromeState& c = Chrome();
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = c.frame;
  tool.uId = 1;
  tool.rect = c.sliderZone;
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  return tool;
}

}  // namespace

bool ChromeExists() { return Chrome().frame != nullptr; }

ChromeBands ChromeBandHeights() {
  const ChromeState& c = Chrome();
  if (!c.frame) return {};
  return ChromeBands{c.mainBand, c.navBand, c.statusHeight};
}

RECT ChromePathBoxRect() {
  const ChromeState& c = Chrome();
  // The stored rectangle keeps its last value while the chrome is hidden or the path row is gone,
  // so these cases are answered with an empty one instead of a stale place.
  if (!c.frame || c.chromeHidden || c.navBand <= 0) return RECT{};
  return c.addressRect;
}

bool MenuBarAttached() { return Chrome().menuAttached; }

HWND ChromeSearchBox() { return Chrome().searchBox; }

// Sets the seven titles by position, so the order of the keys has to match the order in which the
// popups were appended. It can run again at any time to put new texts on the existing bar.
void LabelMenuBar() {
  ChromeState& c = Chrome();
  if (!c.menuBar) return;
  static const char* const kKeys[7] = {"Explorer.MenuFile", "Explorer.MenuEdit", "Explorer.MenuView", "Explorer.MenuGo",
                                       "Explorer.MenuFav",  "Explorer.MenuTools", "Explorer.MenuHelp"};
  for (int i = 0; i < 7; ++i) {
    // A local copy, because the structure wants a pointer to writable text; it only has to live
    // until the call below returns.
    std::wstring text = Lang(kKeys[i]);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text.data();
    SetMenuItemInfoW(c.menuBar, static_cast<UINT>(i), TRUE, &info);
  }
  // Windows does not repaint a menu bar whose items changed, so an attached one is redrawn
  // explicitly.
  if (c.menuAttached) DrawMenuBar(c.frame);
}

int MenuBarPopupIndex(HMENU menu) {
  const ChromeState& c = Chrome();
  // A null menu skips the loop; otherwise it would match a popup entry that is null and pass for a
  // real menu.
  for (int i = 0; menu && i < 7; ++i)
    if (c.popups[i] == menu) return i;
  return -1;
}

// The bar is drawn in the palette's colours only when all of these hold: a dark palette, no high
// contrast, the setting on, and the bar attached and visible. High contrast leaves the bar to the
// system's colours.
bool DarkMenuBarActive() {
  const ChromeState& c = Chrome();
  return c.palette.dark && !c.palette.highContrast && c.uahMenuBar && c.menuAttached && !c.chromeHidden;
}

void ApplyMenuBarColors() {
  const ChromeState& c = Chrome();
  if (!c.frame || !c.menuAttached) return;
  // Null is passed when the dark bar does not apply, so that a change from dark to light also
  // withdraws the colours set earlier.
  if (!DarkMenuBarActive()) {
    plat::SetMenuBarColors(c.frame, nullptr);
    return;
  }
  const COLORREF* col = c.palette.colors;
  const plat::MenuBarColors colors{col[kChrome], col[kText], col[kDim], col[kDisabled], col[kHover], col[kPressed]};
  plat::SetMenuBarColors(c.frame, &colors);
}

bool CreateChrome(HWND frame, AppContext& app) {
  ChromeState& c = Chrome();
  // A second call while the chrome exists changes nothing and reports success, even for another
  // frame handle.
  if (c.frame) return true;
  if (!frame) return false;
  c.frame = frame;
  c.app = &app;
  c.dpi = static_cast<int>(host::DpiForWindow(frame));
  // The DPI is settled first because the icon masks, the font and each Dip() below depend on it; a
  // DPI of 0 would turn all sizes into 0.
  if (c.dpi <= 0) c.dpi = 96;
  // The icons' masks are made while the bars and the menu are built.
  BeginChromeIconMasks(c.dpi);
  // Stored values above 2 are cut to 2, so a setting of 7 behaves like 2.
  c.colorTheme = static_cast<int>(std::min<DWORD>(ReadSetting(L"ColorTheme", 0), 2));
  c.uahMenuBar = ReadSetting(L"MenuBarUah", 1) != 0;
  c.toolbarLabels = ReadSetting(L"ToolbarLabels", 1) != 0;
  c.osBuild = GetOsBuild();
  c.darkCapableOs = c.osBuild >= 17763;
  // The palette is set before the toolbars, the search box and the menu colours, since the code
  // below reads it.
  ApplyChromeTheme(false);
  c.font = CreateUiFont(c.dpi);
  // The chrome starts in state 1 with the image toolbar current; the path row's windows stay
  // hidden until SetChromeState puts it in the list state.
  c.uiState = 1;
  c.chromeHidden = false;

  c.listToolbar = MainToolbar{};
  c.listToolbar.table = ListToolbarTable();
  c.listToolbar.count = kMainSlots;
  c.imageToolbar = MainToolbar{};
  c.imageToolbar.table = ImageToolbarTable();
  c.imageToolbar.count = kMainSlots;
  c.listToolbar.window = CreateToolbar(kListToolbarId, false);
  c.imageToolbar.window = CreateToolbar(kImageToolbarId, false);
  c.modeToolbar = CreateToolbar(kModeToolbarId, false);
  c.navToolbar = CreateToolbar(kNavToolbarId, true);
  c.currentToolbar = c.imageToolbar.window;
  c.labelsShown = c.toolbarLabels;
  RefillToolbars();
  Show(c.imageToolbar.window, true);
  Show(c.modeToolbar, true);

  c.menuBar = CreateMenu();
  if (c.menuBar) {
    for (HMENU& popup : c.popups) {
      popup = CreatePopupMenu();
      // The popups go in without a title; LabelMenuBar names them right after, by position.
      AppendMenuW(c.menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"");
    }
    LabelMenuBar();
    // The result is kept because it also decides who destroys the menu: the window for an attached
    // bar, DestroyChrome for a loose one.
    c.menuAttached = SetMenu(frame, c.menuBar) != FALSE;
  }

  // Created hidden and with no size: SetChromeState shows it and ComputeChromeBands places it.
  c.searchBox = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_CLIPSIBLINGS | ES_AUTOHSCROLL, 0, 0, 0, 0, frame,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kSearchBoxId)),
                                nullptr, nullptr);
  if (c.searchBox) {
    if (c.font) SendMessageW(c.searchBox, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
    // The 1 keeps the cue visible while the box has the focus but is still empty.
    SendMessageW(c.searchBox, EM_SETCUEBANNER, 1, reinterpret_cast<LPARAM>(Lang("Explorer.SearchCue")));
    SetWindowTheme(c.searchBox, c.palette.dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
  }
  ApplyMenuBarColors();
  AddClipboardFormatListener(frame);
  InvalidateChromeCaches();
  perf::Log("uimode", "chrome created theme=%d dark=%d labels=%d uahSwitch=%d", c.colorTheme, c.palette.dark ? 1 : 0,
            c.toolbarLabels ? 1 : 0, c.uahMenuBar ? 1 : 0);
  return true;
}

// Frees what the record owns and then resets it. The child windows created on the frame go with
// the frame; the loose menu, font, pictures, brushes, icons and tooltip are released here.
void DestroyChrome() {
  ChromeState& c = Chrome();
  if (!c.frame) return;
  RemoveClipboardFormatListener(c.frame);
  // An attached bar goes with the window.
  if (c.menuBar && !c.menuAttached) DestroyMenu(c.menuBar);
  host::FreeMenuState(c.cachedMenuState);
  if (c.font) DeleteObject(c.font);
  for (const ChromeState::BandPicture& pic : c.bandPictures)
    if (pic.bitmap) DeleteObject(pic.bitmap);
  ResetPaletteBrushes(false);
  DestroyChromeIcons();
  // The tooltip is a popup owned by the frame and may already have gone with it, hence the check
  // of the handle.
  if (c.sliderTooltip && IsWindow(c.sliderTooltip)) DestroyWindow(c.sliderTooltip);
  // The reset clears `frame` last, so the functions that test it do nothing from here on and
  // CreateChrome could start afresh.
  c = ChromeState{};
}

// Works while the chrome is hidden too: the state and the current toolbar are recorded but nothing
// is shown, and SetChromeHidden(false) later shows the right bars from them.
void SetChromeState(UiState state) {
  ChromeState& c = Chrome();
  if (!c.frame) return;
  c.uiState = static_cast<int>(state);
  HWND next = state == UiState::List ? c.listToolbar.window : c.imageToolbar.window;
  if (c.currentToolbar && c.currentToolbar != next) Show(c.currentToolbar, false);
  // The other main toolbar is hidden even if it was not the recorded one, so the two can never
  // both stay visible in the same place.
  HWND other = next == c.listToolbar.window ? c.imageToolbar.window : c.listToolbar.window;
  if (other != next) Show(other, false);
  c.currentToolbar = next;
  Show(next, !c.chromeHidden);
  const bool nav = c.uiState == 0 && !c.chromeHidden;
  Show(c.navToolbar, nav);
  Show(c.searchBox, nav);
  InvalidateChromeCaches();
  if (c.app) RefreshChrome(*c.app);
  InvalidateRect(c.frame, nullptr, FALSE);
}

void SetChromeHidden(bool hidden) {
  ChromeState& c = Chrome();
  if (!c.frame || hidden == c.chromeHidden) return;
  c.chromeHidden = hidden;
  if (hidden) {
    // Passing null takes the bar off the window without destroying it, so the handle stays usable.
    // Clearing menuAttached makes this code its owner until it is attached again.
    if (c.menuAttached) SetMenu(c.frame, nullptr);
    c.menuAttached = false;
    for (HWND h : {c.listToolbar.window, c.imageToolbar.window, c.modeToolbar, c.navToolbar, c.searchBox}) Show(h, false);
    return;
  }
  if (c.menuBar && !c.menuAttached) {
    c.menuAttached = SetMenu(c.frame, c.menuBar) != FALSE;
    // The colours are set again after attaching, since ApplyMenuBarColors does nothing while the
    // bar is off the frame.
    ApplyMenuBarColors();
  }
  Show(c.currentToolbar, true);
  Show(c.modeToolbar, true);
  Show(c.navToolbar, c.uiState == 0);
  Show(c.searchBox, c.uiState == 0);
}

// Works out the band heights and moves the bars, writing the results straight into the record. It
// invalidates nothing itself; LayoutChromeBands compares old and new values around it.
void ComputeChromeBands(const RECT& client) {
  ChromeState& c = Chrome();
  const int W = client.right - client.left;
  if (c.chromeHidden) {
    c.mainBand = c.navBand = c.statusHeight = 0;
    c.sliderVisible = false;
    c.sliderZone = RECT{};
    PlaceCellSizeSlider(c.sliderZone);
    return;
  }
  // Icons are built only once the frame is visible, so layouts before that do without the work.
  if (IsWindowVisible(c.frame)) BuildChromeIcons();
  const int margin = Dip(6), gap = Dip(2);
  // Hidden labels need 16 dip more than their plain width to come back, so a window dragged around
  // the limit does not flicker between modes. With 800 needed, they go below 800 and return at
  // 816. The very first layout adds nothing.
  const int extra = (c.labelsApplied && c.secondLayout && !c.labelsShown) ? Dip(16) : 0;
  const bool wantLabels = c.toolbarLabels && W >= c.neededWithLabels + extra;
  c.secondLayout = true;
  if (!c.labelsApplied || wantLabels != c.labelsShown) ApplyToolbarLabels(wantLabels);

  const int modeWidth = ToolbarIdealWidth(c.modeToolbar);
  // The mode toolbar keeps its place at the right and the main toolbar gets the rest: at 96 DPI a
  // width of 900 with a mode bar of 120 leaves 900 - 4 - 120 - 16 = 760.
  const int available = std::max(0, W - 2 * gap - modeWidth - Dip(16));
  const int modeHeight = ToolbarButtonHeight(c.modeToolbar);
  FitToolbarToWidth(c.listToolbar, available);
  FitToolbarToWidth(c.imageToolbar, available);
  // The tallest of all three bars counts, including the main toolbar that is hidden, so switching
  // between list and image does not change the band's height.
  c.buttonHeight = std::max({ToolbarButtonHeight(c.listToolbar.window), ToolbarButtonHeight(c.imageToolbar.window), modeHeight});
  // The minimum holds for small buttons; taller ones push the band. At 96 DPI a labelled button of
  // 54 gives 54 + 3 + 4 + 1 = 62, just the minimum, and one of 60 gives 68.
  c.mainBand = std::max(c.labelsShown ? Dip(62) : Dip(44), c.buttonHeight + Dip(3) + Dip(4) + 1);
  for (MainToolbar* t : {&c.listToolbar, &c.imageToolbar})
    if (t->window)
      Move(t->window, client.left + gap, client.top + Dip(4), std::min(ToolbarIdealWidth(t->window), available),
           ToolbarButtonHeight(t->window));
  Move(c.modeToolbar, client.right - modeWidth - gap, client.top + Dip(4), modeWidth, modeHeight);

  if (c.uiState != 0) {
    c.navBand = 0;
    c.sliderVisible = false;
    c.sliderZone = RECT{};
    PlaceCellSizeSlider(c.sliderZone);
  } else {
    c.navBand = Dip(38);
    const int navWidth = ToolbarIdealWidth(c.navToolbar);
    const int navH = ToolbarButtonHeight(c.navToolbar);
    Move(c.navToolbar, client.left + margin, client.top + c.mainBand + (c.navBand - navH) / 2, navWidth, navH);
    const int boxH = Dip(28);
    const int rowTop = client.top + c.mainBand + (c.navBand - boxH) / 2;
    // A third of the width up to 240 dip: at 96 DPI a client of 600 gives 200, one of 900 gives
    // 240.
    const int searchW = std::min(std::max(W / 3, 0), Dip(240));
    const int addrLeft = client.left + navWidth + 2 * margin;
    int right = client.right - margin;
    const int sliderW = Dip(100) + 2 * (Dip(22) + Dip(4));
    // The slider appears only in view mode 0 and only if the path box keeps 160 dip. At 96 DPI
    // with a width of 900 and a navigation bar of 120, 894 - 240 - 12 - 152 - 132 = 358, so it
    // fits: zone 742 to 894, search 496 to 736, path 132 to 490.
    if (explorer::Pane().viewMode == 0 && right - searchW - 2 * margin - sliderW - addrLeft >= Dip(160)) {
      c.sliderVisible = true;
      c.sliderZone = RECT{right - sliderW, rowTop, right, rowTop + boxH};
      right = c.sliderZone.left - margin;
    } else {
      c.sliderVisible = false;
      c.sliderZone = RECT{};
    }
    // Called in both cases: an empty zone also clears the button and track positions left from
    // before.
    PlaceCellSizeSlider(c.sliderZone);
    c.searchRect = RECT{right - searchW, rowTop, right, rowTop + boxH};
    c.addressRect = RECT{addrLeft, rowTop, std::max(right - searchW - margin, addrLeft + Dip(40)), rowTop + boxH};
    // A single-line edit draws its text at its top, so the control itself is made as tall as the
    // font and centred in the frame. A font height of 15 in the 28-pixel box puts it 6 below the
    // box's top.
    int th = Dip(12);
    if (c.font) {
      HDC dc = GetDC(c.frame);
      if (dc) {
        HGDIOBJ old = SelectObject(dc, c.font);
        SIZE s{};
        if (GetTextExtentPoint32W(dc, L"Ag", 2, &s)) th = std::max<int>(th, s.cy);
        SelectObject(dc, old);
        ReleaseDC(c.frame, dc);
      }
    }
    Move(c.searchBox, c.searchRect.left + Dip(8), rowTop + (boxH - th) / 2, std::max(searchW - Dip(16), 0), th);
  }
  c.statusHeight = Dip(24);
}

void LayoutChromeBands(const RECT& client) {
  ChromeState& c = Chrome();
  if (!c.frame) return;
  // The old geometry has to be copied before the computation, which overwrites the record; all the
  // decisions below are comparisons against these copies.
  const int oldMain = c.mainBand, oldNav = c.navBand, oldStatus = c.statusHeight;
  const RECT oldAddress = c.addressRect, oldSearch = c.searchRect, oldZone = c.sliderZone, oldClient = c.lastClient;
  const bool oldSlider = c.sliderVisible;
  ComputeChromeBands(client);
  c.lastClient = client;

  const bool unchanged = SameRect(oldClient, client) && oldMain + oldNav == c.mainBand + c.navBand &&
                         oldStatus == c.statusHeight && SameRect(oldAddress, c.addressRect) &&
                         SameRect(oldSearch, c.searchRect) && SameRect(oldZone, c.sliderZone);
  if (!unchanged) {
    // The area covers the larger of the old and new extents, so a band that shrank does not leave
    // its old pixels behind.
    RECT top{client.left, client.top, std::max(client.right, oldClient.right),
             client.top + std::max(c.mainBand + c.navBand, oldMain + oldNav)};
    InvalidateRect(c.frame, &top, FALSE);
    RECT status{client.left, client.bottom - c.statusHeight, client.right, client.bottom};
    InvalidateRect(c.frame, &status, FALSE);
    ++c.statusGeneration;
    if (oldStatus > 0 && oldClient.right > oldClient.left && oldClient.bottom > oldClient.top) {
      // The status bar hangs on the bottom edge, so after a resize its old place lies elsewhere
      // and needs repainting too. It is skipped when there was no earlier layout.
      RECT was{oldClient.left, oldClient.bottom - oldStatus, oldClient.right, oldClient.bottom};
      InvalidateRect(c.frame, &was, FALSE);
    }
  }
  if (oldSlider != c.sliderVisible || !SameRect(oldZone, c.sliderZone)) {
    if (!c.sliderVisible) {
      // A slider that vanishes during a drag would otherwise keep the mouse captured.
      EndSliderDrag();
      c.hotPart = 0;
    }
    // The tooltip is created the first time the slider is shown and then reused; later layouts
    // move its tool and switch it on or off.
    if (c.sliderVisible && !c.sliderTooltip) {
      c.sliderTooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                        0, 0, 0, 0, c.frame, nullptr, nullptr, nullptr);
      if (c.sliderTooltip) {
        TOOLINFOW tool = SliderTool();
        SendMessageW(c.sliderTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(c.sliderTooltip, TTM_SETMAXTIPWIDTH, 0, 480);
        SetWindowTheme(c.sliderTooltip, c.palette.dark ? L"DarkMode_Explorer" : nullptr, nullptr);
      }
    }
    if (c.sliderTooltip) {
      TOOLINFOW tool = SliderTool();
      SendMessageW(c.sliderTooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
      SendMessageW(c.sliderTooltip, TTM_ACTIVATE, c.sliderVisible ? TRUE : FALSE, 0);
      // Deactivating alone may leave a tip on the screen, so it is also taken down.
      if (!c.sliderVisible) SendMessageW(c.sliderTooltip, TTM_POP, 0, 0);
    }
  }
  if (oldMain != c.mainBand || oldNav != c.navBand || oldStatus != c.statusHeight) {
    const bool inFrameLayout = Frame().layoutDepth > 0;
    perf::Log("uimode", "chrome bands %d,%d,%d -> %d,%d,%d inFrameLayout=%d", oldMain, oldNav, oldStatus, c.mainBand,
              c.navBand, c.statusHeight, inFrameLayout ? 1 : 0);
    // Changed bands move the content below, so the frame is laid out again, unless this call
    // already comes from a frame layout. The guard keeps a nested call from starting another one.
    if (!inFrameLayout && !c.relayoutGuard && c.app) {
      const host::Attachment link = host::Link(*c.app);
      if (link.framed && *link.framed) {
        c.relayoutGuard = true;
        Layout(*c.app);
        c.relayoutGuard = false;
      }
    }
  }
}

namespace {

// The pane's splitters, in the gaps between its windows: a line through the middle of each one
// it shows.
void PaintPaneSplitters(HDC dc, COLORREF line) {
  if (!Pane().created) return;
  const RECT v = TreeSplitterRect();
  if (v.right > v.left && v.bottom > v.top) {
    const LONG x = v.left + (v.right - v.left) / 2;
    FillSolid(dc, RECT{x, v.top, x + 1, v.bottom}, line);
  }
  const RECT h = PreviewSplitterRect();
  if (h.right > h.left && h.bottom > h.top) {
    const LONG y = h.top + (h.bottom - h.top) / 2;
    FillSolid(dc, RECT{h.left, y, h.right, y + 1}, line);
  }
}

}  // namespace

void PaintChrome(HDC dc, const RECT& client, const RECT& dirty) {
  ChromeState& c = Chrome();
  if (!c.frame || !dc) return;
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;
  const COLORREF* col = c.palette.colors;
  if (c.chromeHidden) {
    FillSolid(dc, client, col[kContent]);
    return;
  }
  // The bands go through memory pictures of their own size; the content between them is one
  // plain fill, most of it under the pane's windows, drawn straight. Only what meets the dirty
  // area is painted. The top bands' picture starts at the client's origin, where the band
  // rectangles (path box, search box, slider) are placed.
  const int top = std::min(client.top + c.mainBand + c.navBand, static_cast<int>(client.bottom));
  const int bottom = std::max(client.bottom - c.statusHeight, top);
  const RECT bands{client.left, client.top, client.right, top};
  const RECT content{client.left, top, client.right, bottom};
  const RECT status{client.left, bottom, client.right, client.bottom};
  if (Meets(bands, dirty)) PaintBand(dc, 0, bands, PaintTopBands);
  if (Meets(content, dirty)) {
    FillSolid(dc, content, col[kContent]);
    PaintPaneSplitters(dc, col[kLine]);
  }
  // Slot 1 is the status bar's own picture and slot 0 the top bands'; a shared one would be made
  // again at each change of size between them.
  if (c.statusHeight > 0 && Meets(status, dirty)) PaintBand(dc, 1, status, PaintStatusBar);
}

void OnChromeDpiChanged(int dpi) {
  ChromeState& c = Chrome();
  if (!c.frame) return;
  c.dpi = dpi > 0 ? dpi : 96;
  // The controls get the new font before the old one is deleted, so none is left drawing with a
  // dead handle. If no font can be made, the old one stays in use.
  if (HFONT font = CreateUiFont(c.dpi)) {
    for (HWND h : {c.listToolbar.window, c.imageToolbar.window, c.modeToolbar, c.navToolbar, c.searchBox})
      if (h) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (c.font) DeleteObject(c.font);
    c.font = font;
  }
  if (c.navToolbar) SendMessageW(c.navToolbar, TB_SETPADDING, 0, MAKELPARAM(Dip(10), Dip(6)));
  c.padY[0] = c.padY[1] = c.sepBitmap[0] = c.sepBitmap[1] = 0;
  RebuildChromeIcons();
  RefillToolbars();
  // The refilled buttons come enabled: they take the states of the snapshot they had again.
  if (c.snapshotValid) UpdateToolbarStates();
  if (c.labelsApplied && c.imageToolbar.window) {
    const int want = c.labelsShown ? Dip(54) : Dip(36);
    const int h = ToolbarButtonHeight(c.imageToolbar.window);
    // Buttons still clearly lower than the new DPI calls for are forced to be measured again by
    // switching the labels over and back, ending in the mode they had. At 144 DPI with labels 81
    // is wanted, so a height of 54 triggers it. A height of 0 means nothing could be measured.
    if (h != 0 && h < want - 2) {
      perf::Log("uimode", "toolbar dpi kick h=%d (want %d)", h, want);
      const bool mode = c.labelsShown;
      ApplyToolbarLabels(!mode);
      ApplyToolbarLabels(mode);
    }
  }
  explorer::SetPaneDpi(c.dpi);
}

}  // namespace explorer
