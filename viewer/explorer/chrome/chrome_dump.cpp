// The chrome's state dump for automated checks: its settings, palette, bands, toolbars with
// their buttons, the menus and dropdowns as they fill for the current state, the status bar,
// the slider and colour samples of the screen, written whole to "xq-uimode-chrome.txt".
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "platform/window/toolbar.h"
#include "viewer/explorer/chrome/chrome_dump.h"
#include "viewer/explorer/chrome/chrome_menus.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/dump_file.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/keybind.h"
#include "viewer/views/popup_menu.h"

using app::AppContext;
using views::MenuState;

namespace explorer {

// Writes the chrome's state as key=value lines, so that a check can compare what the program holds
// with what the screen shows. DumpChrome opens the file and WriteGroups runs the writers in a
// fixed order, passing them the shared ChromeState and one client rectangle. One captured
// MenuState serves both the popups and the dropdowns. The popups come first because they also
// refresh the snapshot that the dropdown builders read. Menus built just for the dump are
// destroyed once listed, and the file counts as written only after Commit succeeds.
std::string WideToUtf8(const std::wstring& text) { return text.empty() ? std::string() : plat::WideToUtf8(text); }

namespace {

// Tabs and line feeds inside a text would break the dump's lines and fields.
std::string Escaped(const std::wstring& text) {
  std::string out;
  // Going byte by byte works because UTF-8 never uses the tab or line feed byte inside a longer
  // character.
  for (const char c : WideToUtf8(text)) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string Hex(COLORREF c) {
  // Six digits and the terminator take 7 of the 8 bytes. A COLORREF keeps red in its lowest byte,
  // so the macros restore the usual order: RGB(255, 128, 0) gives FF8000.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Converts both corners from the window's client area. With the client origin at 100,200 the
// rectangle 10,5,40,30 becomes 110,205,140,230.
RECT ToScreen(HWND hwnd, const RECT& r) {
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(hwnd, &a);
  ClientToScreen(hwnd, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// Takes the array by reference so that N is deduced from it; a plain pointer would not compile.
// The values 24, 30 and 0 give "24,30,0".
template <class T, size_t N>
std::string Joined(const T (&values)[N]) {
  std::string out;
  for (size_t i = 0; i < N; ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out;
}

// Reads no pixel: it writes a screen position together with the palette colour expected there, and
// the comparison is left to the reader of the dump.
void Sample(FILE* f, const char* name, HWND hwnd, POINT client, COLORREF colour) {
  ClientToScreen(hwnd, &client);
  std::fprintf(f, "sample.%s=%ld,%ld,%s\n", name, static_cast<long>(client.x), static_cast<long>(client.y),
               Hex(colour).c_str());
}

}  // namespace

// Submenus are walked depth first under the same name, so their items follow the parent's line
// without any mark of depth. Null or invalid handles write nothing, which lets callers pass a
// popup unchecked.
void DumpMenuItems(FILE* f, HMENU menu, const char* name) {
  if (!f || !menu || !IsMenu(menu)) return;
  const int count = GetMenuItemCount(menu);
  for (int pos = 0; pos < count; ++pos) {
    wchar_t text[512] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    // The capacity has to be set for each item, because GetMenuItemInfoW replaces cch with the
    // length of the text it found. Longer labels are cut to fit the buffer.
    info.cch = 512;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(pos), TRUE, &info)) continue;
    if (info.fType & MFT_SEPARATOR) continue;
    std::wstring label = text;
    std::wstring accel;
    // Menu text carries its key after a tab: "Print\tCtrl+P" splits into "Print" and "Ctrl+P". The
    // key must be copied before resize cuts it off.
    if (const size_t tab = label.find(L'\t'); tab != std::wstring::npos) {
      accel = label.substr(tab + 1);
      label.resize(tab);
    }
    std::wstring shortcut;
    // The shortcut looked up by command id is written beside the one in the label, so a difference
    // between the two shows up in the dump.
    foundation::MenuAccel(static_cast<int>(info.wID), shortcut);
    // The fields are id, label, key from the label, shortcut by id, then 1 or 0 for enabled,
    // checked and having a submenu. Escaping the texts keeps the tab count constant.
    std::fprintf(f, "%s=%u\t%s\t%s\t%s\t%d\t%d\t%d\n", name, info.wID, Escaped(label).c_str(), Escaped(accel).c_str(),
                 Escaped(shortcut).c_str(), (info.fState & (MFS_GRAYED | MFS_DISABLED)) ? 0 : 1,
                 (info.fState & MFS_CHECKED) ? 1 : 0, info.hSubMenu ? 1 : 0);
    if (info.hSubMenu) DumpMenuItems(f, info.hSubMenu, name);
  }
}

// All buttons share one line, with entries ended by semicolons. A null toolbar leaves out the
// whole line, its name included.
void DumpToolbarButtons(FILE* f, const char* name, HWND toolbar) {
  if (!f || !toolbar) return;
  std::fprintf(f, "%s=", name);
  // Arrow zones are collected here and written after the line feed, since printing them inside the
  // loop would split the button line.
  std::string zones;
  const int n = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    TBBUTTON b{};
    SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
    if (b.fsStyle & BTNS_SEP) {
      std::fputs("sep;", f);
      continue;
    }
    // Starts zeroed because TB_GETITEMRECT does not fill in the rectangle of a hidden button; such
    // a button is reported with width 0.
    RECT r{};
    SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    const int width = r.right - r.left;
    const RECT s = ToScreen(toolbar, r);
    const ToolbarButtonDef* def = FindToolbarButton(b.idCommand);
    // A command without a definition counts as having no flags, so it is listed as a plain button.
    const int flags = def ? def->flags : 0;
    const bool visible = !(b.fsState & TBSTATE_HIDDEN);
    std::fprintf(f, "%d,%d,%d,%d,%d,%ld,%ld,%ld,%ld,%d,%d;", b.idCommand, (b.fsState & TBSTATE_ENABLED) ? 1 : 0,
                 (b.fsState & TBSTATE_CHECKED) ? 1 : 0, visible ? 1 : 0, (flags & (kWholeDropdown | kSplitButton)) ? 1 : 0,
                 static_cast<long>(s.left), static_cast<long>(s.top), static_cast<long>(s.right), static_cast<long>(s.bottom),
                 (flags & kSplitButton) ? 1 : 0, width);
    // Only a visible split button has an arrow to hit. The entry's own last fields are the split
    // flag and the width.
    if (visible && def && (flags & kSplitButton)) {
      const RECT z = ToScreen(toolbar, SplitArrowRect(toolbar, i, *def));
      zones += "split.zone." + std::to_string(b.idCommand) + "=" + RectText(z) + "\n";
    }
  }
  std::fprintf(f, "\n%s", zones.c_str());
}

namespace {

// The state, the theme, the palette, the bands, the labels and the overflow.
void WriteLook(FILE* f, const ChromeState& c, const RECT& client) {
  const COLORREF* col = c.palette.colors;
  std::fprintf(f, "state=%d\nchromeHidden=%d\ndpi=%d\n", c.uiState, c.chromeHidden ? 1 : 0, c.dpi);
  std::fprintf(f, "theme.mode=%d\ntheme.dark=%d\ntheme.hc=%d\ntheme.uah=%d\ntheme.uahSwitch=%d\ntheme.osBuild=%u\n"
               "theme.osDarkCapable=%d\ntheme.systemLight=%d\n",
               c.colorTheme, c.palette.dark ? 1 : 0, c.palette.highContrast ? 1 : 0, DarkMenuBarActive() ? 1 : 0,
               c.uahMenuBar ? 1 : 0, c.osBuild, c.darkCapableOs ? 1 : 0, SystemUsesLightTheme() ? 1 : 0);
  static const struct {
    const char* name;
    int index;
  } kNamed[] = {{"chrome", kChrome}, {"statusBg", kStatusBg}, {"content", kContent}, {"field", kField},
                {"line", kLine},     {"hover", kHover},       {"pressed", kPressed}, {"checked", kChecked},
                {"text", kText},     {"dim", kDim},           {"disabled", kDisabled}, {"icon", kIcon},
                {"iconDisabled", kIconDisabled}};
  for (const auto& n : kNamed) std::fprintf(f, "palette.%s=%s\n", n.name, Hex(col[n.index]).c_str());
  POINT origin{0, 0};
  ClientToScreen(c.frame, &origin);
  // The bands are written as address, main and status; topHeight adds the first two, so 32 and 40
  // give 72.
  std::fprintf(f, "bands=%d,%d,%d\nclient=%ld,%ld\ntopHeight=%d\nframeClientOrigin=%ld,%ld\n", c.navBand, c.mainBand,
               c.statusHeight, static_cast<long>(client.right), static_cast<long>(client.bottom), c.mainBand + c.navBand,
               static_cast<long>(origin.x), static_cast<long>(origin.y));
  const MainToolbar& main = c.uiState == 0 ? c.listToolbar : c.imageToolbar;
  // Lists the commands that did not fit. The setting and the effective state of the labels are
  // separate lines because they can differ.
  std::string hidden;
  for (size_t i = 0; i < main.overflow.size(); ++i) hidden += (i ? "," : "") + std::to_string(main.overflow[i]);
  std::fprintf(f, "labels.setting=%d\nlabels.effective=%d\nchevron=%d\nhidden=%s\n", c.toolbarLabels ? 1 : 0,
               c.labelsShown ? 1 : 0, main.hasOverflow ? 1 : 0, hidden.c_str());
}

// The menu bar's items and whether its popups have their own background brush.
void WriteMenuBar(FILE* f, const ChromeState& c) {
  // The test for a menu bar gives a count of 0 when there is none; GetMenuItemCount would return
  // -1 for a null handle.
  std::fprintf(f, "menubar=%d\nmenu.count=%d\n", c.menuAttached ? 1 : 0, c.menuBar ? GetMenuItemCount(c.menuBar) : 0);
  for (int i = 0; c.menuBar && i < GetMenuItemCount(c.menuBar); ++i) {
    wchar_t text[128] = {};
    GetMenuStringW(c.menuBar, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    std::fprintf(f, "menu.%d=%s\n", i, Escaped(text).c_str());
  }
  MENUINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIM_BACKGROUND;
  // Only the first popup is asked, and its brush stands for the whole group.
  const bool brush = c.popups[0] && GetMenuInfo(c.popups[0], &mi) && mi.hbrBack != nullptr;
  std::fprintf(f, "menu.hbrBack=%d\n", brush ? 1 : 0);
}

// The popups and the context menu as they fill for the current state.
void WritePopups(FILE* f, ChromeState& c, AppContext& app, MenuState& state) {
  // Replaces the shared snapshot, so everything later in the dump, the dropdown builders included,
  // works from this fresh one.
  c.snapshotCache = CaptureChromeSnapshot(app);
  c.snapshotValid = true;
  for (unsigned i = 0; i < 7; ++i) {
    // The popups belong to ChromeState: they are filled in place and must not be destroyed here,
    // unlike the context menu below, which is built for the dump alone.
    PrepareMenuPopup(i, state, &app);
    const std::string name = "popup." + std::to_string(i);
    DumpMenuItems(f, c.popups[i], name.c_str());
  }
  if (HMENU context = views::BuildContextMenu(state)) {
    DumpMenuItems(f, context, "ctx");
    DestroyMenu(context);
  }
}

// The toolbars with their buttons and measures, the lines' colours and the padding.
void WriteToolbars(FILE* f, const ChromeState& c) {
  const COLORREF* col = c.palette.colors;
  DumpToolbarButtons(f, "tb.main", c.currentToolbar);
  DumpToolbarButtons(f, "tb.right", c.modeToolbar);
  DumpToolbarButtons(f, "tb.addr", c.navToolbar);
  std::fprintf(f, "tb.main.hwnd=%p\ntb.right.hwnd=%p\n", static_cast<void*>(c.currentToolbar),
               static_cast<void*>(c.modeToolbar));
  // The needed widths are kept in pixels and converted to DIPs for the dump, with needPx giving
  // the raw value too. The hysteresis is fixed text, not read from the state.
  std::fprintf(f, "slots=%s\nslots.right=%s\nlabels.needPx=%d\nlabels.needDip=%d\nlabels.iconNeedDip=%d\nbtn.height=%d\n"
               "hysteresisDip=16\nsplitHot=%d\n",
               Joined(c.labelWidths).c_str(), Joined(c.modeLabelWidths).c_str(), c.neededWithLabels,
               DipCeil(c.neededWithLabels, c.dpi), DipCeil(c.neededWithoutLabels, c.dpi), c.buttonHeight,
               c.hotSplitCommand);
  // sepWidth repeats the sepBitmap entry in use: the second with labels shown, the first without.
  std::fprintf(f, "palette.hoverBorder=%s\npalette.pressedBorder=%s\npalette.sep=%s\npadY=%d,%d\nsepBitmap=%d,%d\n"
               "sepWidth=%d\nclipboardFiles=%d\n",
               Hex(col[kHoverBorder]).c_str(), Hex(col[kPressedBorder]).c_str(), Hex(col[kSep]).c_str(), c.padY[0],
               c.padY[1], c.sepBitmap[0], c.sepBitmap[1], c.sepBitmap[c.labelsShown ? 1 : 0],
               IsClipboardFormatAvailable(CF_HDROP) ? 1 : 0);
}

// The dropdowns of the state: the overflow, and the view style (list) or the information menu.
void WriteDropdowns(FILE* f, const ChromeState& c, AppContext& app, MenuState& state) {
  // The same builders serve the real buttons, so the dump lists what a click would show.
  // Destroying the menu also destroys the submenus attached to it.
  if (HMENU more = BuildOverflowMenu(app, state)) {
    DumpMenuItems(f, more, "dd.more");
    DestroyMenu(more);
  }
  if (c.uiState == 0) {
    if (HMENU style = BuildViewStyleMenu(state)) {
      DumpMenuItems(f, style, "dd.style");
      DestroyMenu(style);
    }
  } else if (HMENU info = BuildInfoMenu(app, state)) {
    DumpMenuItems(f, info, "dd.info");
    DestroyMenu(info);
  }
}

// The status bar with the parts drawn, the address and the size slider.
void WriteStatusAndSlider(FILE* f, const ChromeState& c, const RECT& client) {
  std::fprintf(f, "status=%s|%s|%s|%s|%s\n", Escaped(c.segment[0]).c_str(), Escaped(c.segment[1]).c_str(),
               Escaped(c.segment[2]).c_str(), Escaped(c.segment[3]).c_str(), Escaped(c.ratingText).c_str());
  std::string drawn;
  // Painted parts store only left and right; top and bottom come from the bar. A client height of
  // 600 and a bar of 24 put the top at 576. Semicolons separate the parts because each rectangle
  // already contains commas.
  const int barTop = client.bottom - c.statusHeight;
  for (const auto& p : c.painted)
    if (p.painted) drawn += (drawn.empty() ? "" : ";") + RectText(ToScreen(c.frame, RECT{p.left, barTop, p.right, client.bottom}));
  std::fprintf(f, "status.drawn=%s\nstatus.drawnGen=%u\naddr=%s\n", drawn.c_str(), c.paintedGeneration,
               Escaped(c.addressText).c_str());
  const std::wstring tip = CellSizeTipText();
  // The rectangles are converted to screen positions, while the track and the thumb are written as
  // stored or computed. A hidden slider reports thumb 0 without asking for its position.
  std::fprintf(f, "sizeSlider.visible=%d\nsizeSlider.rect=%s\nsizeSlider.minus=%s\nsizeSlider.plus=%s\n"
               "sizeSlider.track=%d,%d,%d,%d\nsizeSlider.thumb=%d\nsizeSlider.step=%d\nsizeSlider.steps=6\n"
               "sizeSlider.hot=%d\nsizeSlider.pressed=%d\nsizeSlider.drag=%d\nsizeSlider.tipHwnd=%p\nsizeSlider.tip=%s\n"
               "sizeSlider.pathRect=%s\nsizeSlider.searchRect=%s\n",
               c.sliderVisible ? 1 : 0, RectText(ToScreen(c.frame, c.sliderZone)).c_str(),
               RectText(ToScreen(c.frame, c.minusRect)).c_str(), RectText(ToScreen(c.frame, c.plusRect)).c_str(),
               c.trackLeft, c.trackTop, c.trackRight, c.trackBottom, c.sliderVisible ? SliderThumbX() : 0, SliderStep(),
               c.hotPart, c.pressedPart, c.dragging ? 1 : 0, static_cast<void*>(c.sliderTooltip), Escaped(tip).c_str(),
               RectText(ToScreen(c.frame, c.addressRect)).c_str(), RectText(ToScreen(c.frame, c.searchRect)).c_str());
}

// The main toolbar's separators and its hot button, where the screen shows which colour.
void WriteToolbarSamples(FILE* f, const ChromeState& c, HWND toolbar) {
  const COLORREF* col = c.palette.colors;
  const int n = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    TBBUTTON b{};
    SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
    // A hidden separator is not on the screen, so there is no colour to sample.
    if (!(b.fsStyle & BTNS_SEP) || (b.fsState & TBSTATE_HIDDEN)) continue;
    RECT r{};
    SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // Sample expects client coordinates of the window it is given, here the frame, so the point
    // goes from the toolbar over the screen into the frame.
    ClientToScreen(toolbar, &p);
    ScreenToClient(c.frame, &p);
    // The name holds the button index, so numbers skip the ordinary buttons: separators at 2 and 5
    // give tbsep2 and tbsep5.
    const std::string name = "tbsep" + std::to_string(i);
    Sample(f, name.c_str(), c.frame, p, col[kSep]);
  }
  const int hot = static_cast<int>(SendMessageW(toolbar, TB_GETHOTITEM, 0, 0));
  TBBUTTON b{};
  // TB_GETHOTITEM returns -1 when no button is hot; the hot lines are then left out entirely.
  if (hot < 0 || !SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(hot), reinterpret_cast<LPARAM>(&b)) ||
      (b.fsStyle & BTNS_SEP))
    return;
  RECT r{};
  SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(hot), reinterpret_cast<LPARAM>(&r));
  std::fprintf(f, "hot.id=%d\n", b.idCommand);
  // Both points lie on the button's vertical centre line: one 3 DIPs above the bottom edge for the
  // hover fill, the other 1 DIP below the top for the border.
  POINT inside{(r.left + r.right) / 2, r.bottom - Dip(3)}, edge{(r.left + r.right) / 2, r.top + Dip(1)};
  for (POINT* p : {&inside, &edge}) {
    ClientToScreen(toolbar, p);
    ScreenToClient(c.frame, p);
  }
  Sample(f, "tbhover", c.frame, inside, col[kHover]);
  Sample(f, "tbhoverborder", c.frame, edge, col[kHoverBorder]);
}

// Where the screen shows which palette colour.
void WriteSamples(FILE* f, const ChromeState& c, const RECT& client) {
  const COLORREF* col = c.palette.colors;
  // Takes a point near the left edge, 3 pixels above the end of the main band: a band of 40 gives
  // y 37.
  Sample(f, "tbar", c.frame, POINT{client.left + 1, client.top + c.mainBand - 3}, col[kChrome]);
  Sample(f, "status", c.frame, POINT{client.left + 2, client.bottom - c.statusHeight / 2}, col[kStatusBg]);
  // Without an address band there is no field on the screen to sample.
  if (c.navBand > 0)
    Sample(f, "addr", c.frame, POINT{c.addressRect.right - 3, (c.addressRect.top + c.addressRect.bottom) / 2}, col[kField]);
  const MainToolbar& main = c.uiState == 0 ? c.listToolbar : c.imageToolbar;
  if (main.window) WriteToolbarSamples(f, c, main.window);
  MENUBARINFO bar{};
  if (DarkMenuBarActive() && GetMenuBarInfo(c.frame, OBJID_MENU, 0, &bar)) {
    std::fprintf(f, "sample.menubar=%ld,%ld,%s\n", static_cast<long>(bar.rcBar.right - 2),
                 static_cast<long>((bar.rcBar.top + bar.rcBar.bottom) / 2), Hex(col[kChrome]).c_str());
  }
}

void WriteGroups(FILE* f, AppContext& app) {
  ChromeState& c = Chrome();
  RECT client{};
  GetClientRect(c.frame, &client);
  WriteLook(f, c, client);
  WriteMenuBar(f, c);
  MenuState* state = host::CaptureMenuState(app);
  WritePopups(f, c, app, *state);
  WriteToolbars(f, c);
  WriteDropdowns(f, c, app, *state);
  // Freed only after the dropdowns, the last writers to use it.
  host::FreeMenuState(state);
  WriteStatusAndSlider(f, c, client);
  explorer::DumpPaneState(app, f);
  // With the chrome hidden, the sample points would show other content.
  if (!c.chromeHidden) WriteSamples(f, c, client);
}

}  // namespace

// Without a frame the file still gets written, holding only "frame=0".
void DumpChrome(AppContext& app) {
  ChromeState& c = Chrome();
  explorer::DumpFile dump(L"xq-uimode-chrome.txt");
  if (!dump.Ok()) return;
  FILE* f = dump.File();
  // The UTF-8 byte order mark has to come before any other output.
  std::fputs("\xEF\xBB\xBF", f);
  std::fprintf(f, "frame=%d\n", c.frame ? 1 : 0);
  if (c.frame) {
    // Runs before the groups, so the values they read are those after the icons have been built.
    BuildChromeIcons();
    WriteGroups(f, app);
  }
  // A failed commit is logged and skips the summary line, so that line in the log means the file
  // is complete.
  if (!dump.Commit()) {
    perf::Log("uimode", "chrome dump failed");
    return;
  }
  const MainToolbar& main = c.uiState == 0 ? c.listToolbar : c.imageToolbar;
  perf::Log("uimode", "chrome dump written state=%d dark=%d labels=%d chevron=%d hidden=%zu", c.uiState,
            c.palette.dark ? 1 : 0, c.labelsShown ? 1 : 0, main.hasOverflow ? 1 : 0, main.overflow.size());
}

}  // namespace explorer
