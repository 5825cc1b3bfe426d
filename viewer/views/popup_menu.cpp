// The dark popup menus: theme, item building, tracking, and the owner-draw handlers that
// measure and draw every item on the menu's device context.
#include "viewer/views/popup_menu.h"

#include <algorithm>
#include <cwctype>

#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"

namespace views {

namespace {

// Owner-draw messages carry an item id but no label, so the text is read back from the menu in
// drawnMenu. MF_BYCOMMAND searches submenus too, so the root menu is enough. With no menu or no
// such id the zeroed buffer yields an empty string; longer labels are cut at 255 characters.
std::wstring LabelOf(UINT id) {
  wchar_t buffer[256] = {};
  const Theme& t = SharedTheme();
  if (t.drawnMenu) GetMenuStringW(t.drawnMenu, id, buffer, 256, MF_BYCOMMAND);
  return buffer;
}

// Ignores case. The terminators are compared like other characters, so a prefix does not match:
// "Segoe" against "Segoe UI" fails where the end meets the space.
bool SameFace(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
    if (!*a) return true;
  }
}

}  // namespace

// Built on the first call. Its brushes, pens and font stay null until CreateResources runs, and
// the functions here share this one object without a lock.
Theme& SharedTheme() {
  static Theme theme;
  return theme;
}

// Cheap to call before a menu opens: the font is rebuilt only when its face or height differs from
// what the desktop and the UI language now ask for. On failure the current font stays in use.
void EnsureFont() {
  Theme& t = SharedTheme();
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, t.dpi ? t.dpi : 96)) return;
  LOGFONTW lf = metrics.lfMenuFont;
  const wchar_t* ui = foundation::UiFontName();
  if (ui && *ui) {
    // Copies at most LF_FACESIZE - 1 characters, which leaves room for the terminator in the
    // fixed-size face name.
    size_t n = 0;
    for (; ui[n] && n < LF_FACESIZE - 1; ++n) lf.lfFaceName[n] = ui[n];
    lf.lfFaceName[n] = L'\0';
    // The character set came with the desktop's menu font; left in place it could steer GDI away
    // from the face just named.
    lf.lfCharSet = DEFAULT_CHARSET;
  }
  if (t.font) {
    // lfHeight is in pixels and follows the DPI, so a move to a monitor with another DPI fails
    // this test and rebuilds the font.
    LOGFONTW current{};
    if (GetObjectW(t.font, sizeof(current), &current) && SameFace(current.lfFaceName, lf.lfFaceName) &&
        current.lfHeight == lf.lfHeight)
      return;
  }
  HFONT created = CreateFontIndirectW(&lf);
  if (!created) return;  // the old font stays
  if (t.font) DeleteObject(t.font);
  t.font = created;
}

void UseDpi(UINT dpi) {
  Theme& t = SharedTheme();
  // Set before the rest, because the metrics below and EnsureFont read t.dpi.
  t.dpi = dpi ? dpi : 96;
  t.itemHeight = GetSystemMetricsForDpi(SM_CYMENU, t.dpi);
  t.checkWidth = GetSystemMetricsForDpi(SM_CXMENUCHECK, t.dpi);
  t.checkHeight = GetSystemMetricsForDpi(SM_CYMENUCHECK, t.dpi);
  // MulDiv rounds to nearest: 7 px at 96 dpi becomes 11 at 144 (10.5 rounded up) and 14 at 192.
  t.separatorHeight = MulDiv(7, static_cast<int>(t.dpi), 96);
  EnsureFont();
}

void CreateResources(const std::wstring& modulePath) {
  Theme& t = SharedTheme();
  // A starting size only; ChooseItemScale switches to the DPI of the monitor a menu opens on.
  UseDpi(96);
  // The null checks here and below keep existing objects on a second call instead of leaking them.
  if (!t.backBrush) t.backBrush = CreateSolidBrush(t.backColor);
  if (!t.selectedBackBrush) t.selectedBackBrush = CreateSolidBrush(t.selectedBackColor);
  if (!t.separatorDarkPen) t.separatorDarkPen = CreatePen(PS_SOLID, 1, 0x3D3D3D);
  if (!t.separatorLightPen) t.separatorLightPen = CreatePen(PS_SOLID, 1, 0x1D1D1D);
  plat::SetMenuMessageFilter(MsgFilterHook);
  t.filterInstalled = true;
  // Keeps at most the first 260 characters; a shorter path is stored whole.
  t.modulePath = modulePath.substr(0, 260);
}

void DeleteFont() {
  Theme& t = SharedTheme();
  // The filter goes first, so that menu clicks stop reaching MsgFilterHook before the theme's
  // objects are deleted.
  if (t.filterInstalled) plat::SetMenuMessageFilter(nullptr);
  t.filterInstalled = false;
  // The list holds the addresses of the theme's handles, so one loop can delete an object and null
  // its handle. The nulls let a later CreateResources build them anew.
  for (HGDIOBJ* o : {reinterpret_cast<HGDIOBJ*>(&t.separatorDarkPen), reinterpret_cast<HGDIOBJ*>(&t.separatorLightPen),
                     reinterpret_cast<HGDIOBJ*>(&t.backBrush), reinterpret_cast<HGDIOBJ*>(&t.selectedBackBrush),
                     reinterpret_cast<HGDIOBJ*>(&t.font)}) {
    if (*o) DeleteObject(*o);
    *o = nullptr;
  }
}

// Returns a reference, so assigning to it changes the menu in which LabelOf and DrawItem look up
// ids.
HMENU& CurrentMenu() { return SharedTheme().drawnMenu; }
// MeasureItem multiplies the base item height by this, so a new value has to be in place before
// the menu is measured.
float& ItemScale() { return SharedTheme().scale; }

// ---------------------------------------------------------------- building

void AppendItem(HMENU menu, UINT id, const wchar_t* label, ItemState state, const wchar_t* accel) {
  std::wstring text = label ? label : L"";
  // A shortcut already in the label is dropped, so that the one added below is not a second one. A
  // null label counts as empty.
  const size_t tab = text.find(L'\t');
  if (tab != std::wstring::npos) text.resize(tab);
  std::wstring shortcut;
  // Null looks the shortcut up by id, while an empty string means no shortcut: "Open\tCtrl+O" with
  // an empty accel becomes plain "Open".
  if (accel)
    shortcut = accel;
  else
    foundation::MenuAccel(static_cast<int>(id), shortcut);
  // The tab is the divider the owner-draw code relies on: MeasureItem widens the item for it and
  // DrawItem right-aligns what follows.
  if (!shortcut.empty()) text += L"\t" + shortcut;
  UINT flags = MF_STRING;
  if (!state.enabled) flags |= MF_GRAYED;
  if (state.checked) flags |= MF_CHECKED;
  AppendMenuW(menu, flags, id, text.c_str());
}

namespace {
// FALSE selects the item by command id, so it must already be in the menu. The mask limits the
// write to the data; text and state stay as they were.
void SetItemData(HMENU menu, UINT id, ULONG_PTR data) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_DATA;
  info.dwItemData = data;
  SetMenuItemInfoW(menu, id, FALSE, &info);
}
}  // namespace

// Nonzero item data makes DrawItem draw a box whether or not the item is checked. MsgFilterHook
// passes this kind on, so a click closes the menu as for a plain item.
void AppendCheckItem(HMENU menu, UINT id, const wchar_t* label, ItemState state) {
  AppendItem(menu, id, label, state, nullptr);
  SetItemData(menu, id, kCheckBoxItem);
}

// Drawn like a check item, but its data value is the one MsgFilterHook looks for, so a click runs
// the command without closing the menu.
void AppendToggleItem(HMENU menu, UINT id, const wchar_t* label, ItemState state) {
  AppendItem(menu, id, label, state, nullptr);
  SetItemData(menu, id, kToggleItem);
}

// With MF_POPUP the id argument of AppendMenuW carries the submenu handle, so the id needs a
// second call. It addresses the item by position, the last one, as the id is not there yet. The
// owner-draw handlers need this id to find the label.
void AppendSubmenu(HMENU parent, HMENU submenu, UINT id, const wchar_t* label, bool enabled) {
  if (!AppendMenuW(parent, MF_POPUP | (enabled ? 0u : MF_GRAYED), reinterpret_cast<UINT_PTR>(submenu), label)) return;
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID;
  info.wID = id;
  SetMenuItemInfoW(parent, static_cast<UINT>(GetMenuItemCount(parent) - 1), TRUE, &info);
}

// A single & is dropped and a double one becomes one: "Save && E&xit" gives "Save & Exit". Looking
// at p[1] stays within the string, since at the last character it is the terminator. Null gives an
// empty string.
std::wstring StripMnemonics(const wchar_t* label) {
  std::wstring out;
  if (!label) return out;
  for (const wchar_t* p = label; *p; ++p) {
    if (*p == L'&') {
      if (p[1] == L'&') {
        out += L'&';
        ++p;
      }
      continue;
    }
    out += *p;
  }
  return out;
}

// Returns at least one part, which lets DrawItem use parts[0] unchecked: "" gives one empty part,
// "Open\tCtrl+O" gives two, and a trailing tab adds an empty one.
std::vector<std::wstring> SplitTabs(const std::wstring& label) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t tab = label.find(L'\t', start);
    parts.push_back(label.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
    if (tab == std::wstring::npos) break;
    start = tab + 1;
  }
  return parts;
}

// Channels are clamped, so they cannot wrap around as a BYTE: +32 turns 240 into 255 and -32 turns
// 16 into 0.
COLORREF AdjustColor(int delta, COLORREF c) {
  auto ch = [delta](int v) { return static_cast<BYTE>(std::clamp(v + delta, 0, 255)); };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

// ---------------------------------------------------------------- showing

UINT Track(HWND owner, HMENU menu, int x, int y) {
  // The same result as a menu closed without a choice.
  if (!menu) return 0;
  Theme& t = SharedTheme();
  EnsureFont();
  // TrackPopupMenu runs its own message loop, in which another menu may be shown. Saving and
  // restoring these two lets the outer menu go on drawing, and drawnMenu is not left at a
  // destroyed handle.
  HMENU previousMenu = t.drawnMenu;
  const float previousScale = t.scale;
  // Must be set before tracking starts: the measure and draw messages arrive inside TrackPopupMenu
  // and find their labels through it.
  t.drawnMenu = menu;
  MarkOwnerDraw(menu);
  ApplyBackground(menu);
  ChooseItemScale(menu, x, y);
  // TPM_RETURNCMD hands the chosen id back here instead of sending WM_COMMAND to the owner.
  const UINT id = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr));
  // Destroys the attached submenus as well, so the caller must not use any of these handles again.
  DestroyMenu(menu);
  t.drawnMenu = previousMenu;
  t.scale = previousScale;
  return id;
}

// Runs on the finished menu. Only the type is written, so the text and item data stored while
// building remain for LabelOf and DrawItem.
void MarkOwnerDraw(HMENU menu) {
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.hSubMenu) MarkOwnerDraw(info.hSubMenu);
    info.fMask = MIIM_FTYPE;
    // The flag is added to the type just read, so MFT_SEPARATOR survives; ChooseItemScale counts
    // separators by it afterwards.
    info.fType |= MFT_OWNERDRAW;
    SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
  }
}

// Covers the menu area that no item paints. The menu refers to the brush without owning it, so
// backBrush has to outlive the menu.
void ApplyBackground(HMENU menu) {
  MENUINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
  info.hbrBack = SharedTheme().backBrush;
  SetMenuInfo(menu, &info);
}

// Tries the largest scale first. With 20 px items, 7 px separators, 40 items, 5 separators and 940
// px of room, 1.2 needs 35 + 960 + 6 = 1001, and 1.1 needs 35 + 880 + 6 = 921 and is taken. If
// none fits, the last one tried, 1.0, is returned; if maxScale is below 1.0, maxScale is.
float ScaleForHeight(int separators, int items, int workHeight) {
  const Theme& t = SharedTheme();
  float scale = t.maxScale;
  for (float f : {1.2f, 1.1f, 1.0f}) {
    // The small tolerance keeps float rounding from skipping a scale equal to maxScale.
    if (f > t.maxScale + 1e-6f) continue;
    scale = f;
    // The item height is truncated to int before multiplying, as MeasureItem does, so the sum
    // matches the real rows. Separators are not scaled.
    if (separators * t.separatorHeight + items * static_cast<int>(t.itemHeight * f) + 6 <= workHeight) break;
  }
  return scale;
}

void ChooseItemScale(HMENU menu, int x, int y) {
  Theme& t = SharedTheme();
  // The fallback for the early returns below, which leave the scale at its maximum.
  t.scale = t.maxScale;
  HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
  // The menu is measured after this, on the monitor it opens on: its sizes follow that DPI.
  if (const UINT dpi = monitor ? plat::MonitorDpi(monitor) : 0; dpi != 0 && dpi != t.dpi) UseDpi(dpi);
  if (!menu || t.itemHeight <= 0) return;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return;
  // The work area leaves out the taskbar.
  const int work = info.rcWork.bottom - info.rcWork.top;
  if (work <= 0) return;
  int separators = 0, items = 0;
  // Counts the top level only; submenus are drawn at the scale chosen for it.
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_FTYPE;
    if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mi) && (mi.fType & MFT_SEPARATOR))
      ++separators;
    else
      ++items;
  }
  t.scale = ScaleForHeight(separators, items, work);
}

// ---------------------------------------------------------------- measuring and drawing

bool MeasureItem(void* item) {
  auto* mis = static_cast<MEASUREITEMSTRUCT*>(item);
  if (!mis || mis->CtlType != ODT_MENU) return false;
  const Theme& t = SharedTheme();
  // Separators come with id 0 and take the unscaled height that ScaleForHeight reckons with. Their
  // width hardly matters, as a menu is as wide as its widest item.
  if (static_cast<int>(mis->itemID) <= 0) {
    mis->itemHeight = static_cast<UINT>(t.separatorHeight);
    mis->itemWidth = 100;
    return true;
  }
  const std::wstring label = StripMnemonics(LabelOf(mis->itemID).c_str());
  SIZE extent{0, 0};
  // The measure message brings no device context, so the screen's is borrowed. Without the menu
  // font selected, the extent would be that of the default font.
  if (HDC dc = GetDC(nullptr)) {
    HGDIOBJ old = t.font ? SelectObject(dc, t.font) : nullptr;
    GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &extent);
    if (old) SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }
  // The four glyph widths leave room beside the text for the mark and the arrow; a shortcut adds
  // two item heights as a gap. A 120 px text with 15 px glyphs and 20 px items gives 120 + 60 =
  // 180, or 220 with a shortcut.
  int width = extent.cx + 4 * t.checkWidth;
  if (label.find(L'\t') != std::wstring::npos) width += 2 * t.itemHeight;
  mis->itemWidth = static_cast<UINT>(std::max(0, width));
  mis->itemHeight = static_cast<UINT>(static_cast<int>(t.itemHeight * t.scale));
  return true;
}

// An opaque text call with no characters fills the rectangle with the background colour, so no
// brush is needed. It leaves c as the context's background colour.
void FillSolid(HDC dc, int x, int y, int w, int h, COLORREF c) {
  const RECT r{x, y, x + w, y + h};
  SetBkColor(dc, c);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// DrawFrameControl draws black on white, so the glyph is drawn into a one-bit mask, inverted,
// coloured in a second bitmap and then merged into the item.
void DrawGlyph(HDC dc, const RECT& item, UINT glyph, COLORREF c) {
  const Theme& t = SharedTheme();
  if (t.checkWidth <= 0 || t.checkHeight <= 0) return;
  const int w = t.checkWidth, h = t.checkHeight;
  HDC maskDc = CreateCompatibleDC(dc);
  HDC colorDc = CreateCompatibleDC(dc);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HBITMAP color = CreateCompatibleBitmap(dc, w, h);
  // If one of the four could not be created, nothing is drawn and the clean-up below frees the
  // others.
  if (maskDc && colorDc && mask && color) {
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    HGDIOBJ oldColor = SelectObject(colorDc, color);
    RECT box{0, 0, w, h};
    DrawFrameControl(maskDc, &box, DFC_MENU, glyph);
    BitBlt(maskDc, 0, 0, w, h, nullptr, 0, 0, DSTINVERT);
    // The glyph (white in the inverted mask) takes the colour, everything else turns black.
    FillSolid(colorDc, 0, 0, w, h, c);
    // Copying a one-bit bitmap to a colour one turns 1 bits into the background colour and 0 bits
    // into the text colour. White and black make the AND keep or clear a pixel. This has to follow
    // FillSolid, which sets the background colour to c.
    SetBkColor(colorDc, RGB(255, 255, 255));
    SetTextColor(colorDc, RGB(0, 0, 0));
    BitBlt(colorDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
    // The check mark sits at the left edge, other glyphs such as the submenu arrow at the right.
    const int x = glyph == DFCS_MENUCHECK ? item.left : item.right - w;
    const int y = item.top + (item.bottom - item.top - w) / 2;
    // The bitmap is combined with OR, so its black surround leaves the item's background
    // unchanged.
    BitBlt(dc, x, y, w, h, colorDc, 0, 0, SRCPAINT);
    // A bitmap cannot be deleted while selected into a context, so the old ones go back first.
    SelectObject(maskDc, oldMask);
    SelectObject(colorDc, oldColor);
  }
  if (maskDc) DeleteDC(maskDc);
  if (colorDc) DeleteDC(colorDc);
  if (mask) DeleteObject(mask);
  if (color) DeleteObject(color);
}

void DrawCheckBox(HDC dc, const RECT& item, bool checked, COLORREF c, COLORREF uncheckedFrame) {
  const int dpi = static_cast<int>(SharedTheme().dpi ? SharedTheme().dpi : 96);
  const int h = item.bottom - item.top;
  // The box is 11/20 of the row height, centred in a square at the row's left end. A 24 px row
  // gives a 13 px box, 5 px in from the left and the top.
  const int s = h * 11 / 20;
  const int o = (h - s) / 2;
  const int x0 = item.left + o, y0 = item.top + o;
  // The 96-dpi strokes (a 1 px frame rounded by 3, a 2 px tick) at the menu's DPI.
  HPEN frame = CreatePen(PS_SOLID, std::max(1, dpi / 96), checked ? c : uncheckedFrame);
  if (!frame) return;
  HGDIOBJ oldPen = SelectObject(dc, frame);
  // The null brush leaves the inside of the box showing the row's background.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int corner = MulDiv(3, dpi, 96);
  RoundRect(dc, x0, y0, x0 + s, y0 + s, corner, corner);
  if (checked) {
    if (HPEN tick = CreatePen(PS_SOLID, MulDiv(2, dpi, 96), c)) {
      SelectObject(dc, tick);
      // Three points as fractions of the box: for a 13 px box the tick runs from (2, 6) down to
      // (5, 9) and up to (10, 3).
      const POINT points[] = {{x0 + s / 5, y0 + s / 2}, {x0 + 2 * s / 5, y0 + 7 * s / 10}, {x0 + 4 * s / 5, y0 + s / 4}};
      Polyline(dc, points, 3);
      // Takes the tick pen out of the context so that it can be deleted.
      SelectObject(dc, frame);
      DeleteObject(tick);
    }
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(frame);
}

bool DrawItem(void* item) {
  const auto* dis = static_cast<const DRAWITEMSTRUCT*>(item);
  if (!dis || dis->CtlType != ODT_MENU) return false;
  const Theme& t = SharedTheme();
  HDC dc = dis->hDC;
  // Text is drawn without its own background, which would otherwise cover the row's fill.
  SetBkMode(dc, TRANSPARENT);
  RECT r = dis->rcItem;
  const int inset = MulDiv(5, static_cast<int>(t.dpi ? t.dpi : 96), 96);  // the right margin, 5 px at 96 dpi
  if (dis->itemID == 0) {
    FillRect(dc, &r, t.backBrush);
    // Two touching one-pixel lines at mid-height: a 7 px row starting at 0 has them at 2 and 3.
    // They start at the text's left inset.
    const int y = r.top + (r.bottom - r.top) / 2;
    HGDIOBJ old = SelectObject(dc, t.separatorDarkPen);
    MoveToEx(dc, r.left + t.itemHeight, y - 1, nullptr);
    LineTo(dc, r.right - inset, y - 1);
    SelectObject(dc, t.separatorLightPen);
    MoveToEx(dc, r.left + t.itemHeight, y, nullptr);
    LineTo(dc, r.right - inset, y);
    if (old) SelectObject(dc, old);
    return true;
  }
  const std::wstring label = LabelOf(dis->itemID);
  COLORREF text = t.textColor;
  HBRUSH back = t.backBrush;
  // Disabled is tested first, so a greyed item under the pointer gets no highlight.
  if (dis->itemState & ODS_DISABLED) {
    text = t.disabledTextColor;
  } else if (dis->itemState & ODS_SELECTED) {
    text = t.selectedTextColor;
    back = t.selectedBackBrush;
  }
  FillRect(dc, &r, back);
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_DATA | MIIM_SUBMENU;
  // The lookup by id covers submenus of drawnMenu too. If it fails, the row has neither box nor
  // arrow, but its background is still painted.
  const bool known = t.drawnMenu && GetMenuItemInfoW(t.drawnMenu, dis->itemID, FALSE, &info);
  const bool checked = (dis->itemState & ODS_CHECKED) != 0;
  // Item data of either kind means a box, empty or ticked; a plain item shows a mark only when
  // checked.
  if (known && info.dwItemData != 0)
    DrawCheckBox(dc, r, checked, text, t.disabledTextColor);
  else if (checked)
    DrawGlyph(dc, r, DFCS_MENUCHECK, text);
  if (known && info.hSubMenu) DrawGlyph(dc, r, DFCS_MENUARROW, text);
  HGDIOBJ oldFont = t.font ? SelectObject(dc, t.font) : nullptr;
  SetTextColor(dc, text);
  // Mnemonics are removed just as in MeasureItem, so the drawn text is the measured one.
  const std::vector<std::wstring> parts = SplitTabs(StripMnemonics(label.c_str()));
  RECT textRect{r.left + t.itemHeight, r.top, r.right - inset, r.bottom};
  DrawTextW(dc, parts[0].c_str(), static_cast<int>(parts[0].size()), &textRect, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  // The shortcut shares the label's rectangle but is aligned to its right edge. Parts after the
  // second are not drawn.
  if (parts.size() >= 2)
    DrawTextW(dc, parts[1].c_str(), static_cast<int>(parts[1].size()), &textRect,
              DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  if (oldFont) SelectObject(dc, oldFont);
  return true;
}

// ---------------------------------------------------------------- the toggle click

bool MsgFilterHook(int code, MSG* msg) {
  Theme& t = SharedTheme();
  // Only a left button release inside a menu loop is of interest; false leaves the message to the
  // menu.
  if (code != MSGF_MENU || !msg || msg->message != WM_LBUTTONUP) return false;
  t.trackedMenu = plat::ActivePopupMenu();
  HMENU tracked = t.trackedMenu;
  if (!tracked) return false;
  // Without a window, MenuItemFromPoint finds the popup's own window and takes screen coordinates,
  // which msg->pt holds. A negative result means no item is there.
  const int position = MenuItemFromPoint(nullptr, tracked, msg->pt);
  if (position < 0) return false;
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_DATA | MIIM_STATE | MIIM_ID;
  if (!GetMenuItemInfoW(tracked, static_cast<UINT>(position), TRUE, &info)) return false;
  // Plain and check items, and toggles that are greyed, fall through to the menu's normal
  // handling.
  if (info.dwItemData != kToggleItem || (info.fState & (MFS_GRAYED | MFS_DISABLED))) return false;
  HWND owner = msg->hwnd;
  if (!owner) return false;
  // SendMessageW returns after the command has been handled, so the menu is redrawn with the new
  // state already in force.
  SendMessageW(owner, WM_COMMAND, info.wID, 0);
  // The command's handler may have changed trackedMenu in the meantime, so the menu that was
  // clicked is put back.
  t.trackedMenu = tracked;
  // info.fState was read before the command ran, so the mark becomes the opposite of what the user
  // clicked on.
  CheckMenuItem(tracked, info.wID, MF_BYCOMMAND | ((info.fState & MFS_CHECKED) ? MF_UNCHECKED : MF_CHECKED));
  plat::RedrawTrackedMenus();
  return true;
}

}  // namespace views
