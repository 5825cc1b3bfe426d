// The chrome toolbars: creation, filling, slot widths, the label mode with its measured
// padding, fitting a main toolbar to a width, and the split buttons' arrow zones.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/window/common_controls.h"
#include "platform/window/toolbar.h"
#include "platform/window/vkeys.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/frame_icons.h"

namespace explorer {
namespace {

// Fills the native toolbars from constant row tables and then sizes them by measuring what the
// control really produces. RefillToolbars is the full path: buttons first, then label widths, then
// ApplyToolbarLabels, which corrects padding and separators step by step. The settled values are
// kept in the shared chrome state per label mode, and the next pass starts from them.
// FitToolbarToWidth hides what does not fit and lists the hidden commands. The subclass procedure
// uses the arrow geometry of SplitArrowRect for hovering and clicking.
LRESULT ToolbarSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);

bool IsMainToolbar(HWND hwnd) {
  const ChromeState& c = Chrome();
  return hwnd && (hwnd == c.listToolbar.window || hwnd == c.imageToolbar.window);
}

// The comma operator sets count and returns the table in one statement. A null or unknown window
// gives a null table and count 0.
const ToolbarButtonDef* RowsOf(HWND hwnd, size_t& count) {
  ChromeState& c = Chrome();
  count = 0;
  if (!hwnd) return nullptr;
  if (hwnd == c.listToolbar.window) return count = kMainSlots, ListToolbarTable();
  if (hwnd == c.imageToolbar.window) return count = kMainSlots, ImageToolbarTable();
  if (hwnd == c.modeToolbar) return count = kModeRows, ModeToolbarTable();
  if (hwnd == c.navToolbar) return count = kNavRows, NavToolbarTable();
  return nullptr;
}

void SetPadding(HWND tb, int cx, int cy) {
  if (tb) SendMessageW(tb, TB_SETPADDING, 0, MAKELPARAM(cx, cy));
}

// Label width in DIP, rounded up.
int MeasureDip(HDC dc, const std::wstring& text) {
  // Empty text, no device context and a failed measurement all give 0, which LabelSlotWidth turns
  // into its smallest slot.
  if (text.empty() || !dc) return 0;
  SIZE s{};
  if (!GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s)) return 0;
  return DipCeil(s.cx, Chrome().dpi);
}

void SetButtonWidth(HWND tb, int index, int width) {
  TBBUTTONINFOW info{};
  info.cbSize = sizeof(info);
  info.dwMask = TBIF_BYINDEX | TBIF_SIZE;
  // The field is 16 bits wide: without the clamp a width of 70000 would wrap to 4464.
  info.cx = static_cast<WORD>(std::clamp(width, 0, 0xFFFF));
  SendMessageW(tb, TB_SETBUTTONINFOW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

bool ButtonAt(HWND tb, int index, TBBUTTON& out) {
  return SendMessageW(tb, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&out)) != 0;
}

// Overwrites the whole state byte. A caller that wants to keep the other bits has to read them
// first, as SetHiddenByIndex does.
void SetStateByIndex(HWND tb, int index, BYTE state) {
  TBBUTTONINFOW info{};
  info.cbSize = sizeof(info);
  info.dwMask = TBIF_BYINDEX | TBIF_STATE;
  info.fsState = state;
  SendMessageW(tb, TB_SETBUTTONINFOW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

int ButtonCount(HWND tb) { return tb ? static_cast<int>(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0)) : 0; }

// Hides every separator, then shows each one that sits between two visible buttons.
void RedecideSeparators(HWND tb) {
  const int n = ButtonCount(tb);
  bool visibleBefore = false;
  int pendingSep = -1;
  for (int i = 0; i < n; ++i) {
    TBBUTTON b{};
    if (!ButtonAt(tb, i, b)) continue;
    if (b.fsStyle & BTNS_SEP) {
      SetStateByIndex(tb, i, TBSTATE_HIDDEN);
      // Only the first separator after a visible button is remembered. With A, separator, hidden
      // B, separator, C, the first separator is shown and the second stays hidden.
      if (visibleBefore && pendingSep < 0) pendingSep = i;
      continue;
    }
    if (b.fsState & TBSTATE_HIDDEN) continue;
    if (pendingSep >= 0) {
      // Shown only now that a visible button follows it, so a trailing separator stays hidden.
      SetStateByIndex(tb, pendingSep, TBSTATE_ENABLED);
      pendingSep = -1;
    }
    visibleBefore = true;
  }
}

// Changes the hidden bit alone, so a button keeps its enabled and checked state while it is out of
// sight. An index without a button is ignored.
void SetHiddenByIndex(HWND tb, int index, bool hidden) {
  TBBUTTON b{};
  if (!ButtonAt(tb, index, b)) return;
  SetStateByIndex(tb, index, static_cast<BYTE>(hidden ? (b.fsState | TBSTATE_HIDDEN) : (b.fsState & ~TBSTATE_HIDDEN)));
}

}  // namespace

// TB_GETBUTTONSIZE packs the width into the low word and the height into the high word.
int ToolbarButtonHeight(HWND toolbar) {
  return toolbar ? HIWORD(static_cast<std::uintptr_t>(SendMessageW(toolbar, TB_GETBUTTONSIZE, 0, 0))) : 0;
}

// The bar is created hidden with size zero, and its styles keep it from placing or sizing itself,
// so the layout has to do both. The caller gets null when creation fails.
HWND CreateToolbar(int controlId, bool navigation) {
  ChromeState& c = Chrome();
  HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                            WS_CHILD | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER |
                                CCS_NOPARENTALIGN | CCS_NORESIZE,
                            0, 0, 0, 0, c.frame, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(controlId)),
                            nullptr, nullptr);
  if (!tb) return nullptr;
  // The control has to know the structure size before any button is added.
  SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DOUBLEBUFFER);
  if (navigation)
    SetPadding(tb, Dip(10), Dip(6));
  else
    SetPadding(tb, 0, Dip(8));
  if (c.font) SendMessageW(tb, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
  SetWindowSubclass(tb, &ToolbarSubclassProc, kToolbarSubclassId, 0);
  return tb;
}

void FillToolbar(HWND toolbar, const ToolbarButtonDef* rows, size_t count, bool withTexts,
                 std::vector<std::wstring>& labelTexts, bool autosize) {
  if (!toolbar) return;
  while (ButtonCount(toolbar) > 0) SendMessageW(toolbar, TB_DELETEBUTTON, 0, 0);
  // Cleared only after the old buttons are deleted, because they hold pointers into these strings.
  labelTexts.clear();
  // Without the reservation a growing vector would move its strings and leave the pointers of
  // earlier buttons dangling.
  labelTexts.reserve(count);  // the buttons' strings point into it
  std::vector<TBBUTTON> buttons(count);
  int image = 0;
  for (size_t i = 0; i < count; ++i) {
    TBBUTTON& b = buttons[i];
    b = TBBUTTON{};
    if (rows[i].flags & kSeparator) {
      // An empty entry keeps the index into labelTexts equal to the slot index.
      labelTexts.emplace_back();
      // For a separator this field is its width in pixels, not an image index.
      b.iBitmap = Dip(11);
      b.fsStyle = BTNS_SEP;
      b.iString = -1;
      continue;
    }
    labelTexts.push_back(withTexts ? ButtonLabel(rows[i]) : std::wstring());
    // Images are numbered without the separators, so the image list has to follow the same order.
    // In the main tables slot 3 is a separator, and slot 4 therefore takes image 3.
    b.iBitmap = image++;
    b.idCommand = rows[i].commandId;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = static_cast<BYTE>(((rows[i].flags & kCheckButton) ? BTNS_CHECK : BTNS_BUTTON) | (autosize ? BTNS_AUTOSIZE : 0));
    b.iString = withTexts ? reinterpret_cast<std::intptr_t>(labelTexts.back().c_str()) : -1;
  }
  SendMessageW(toolbar, TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons.data()));
  SendMessageW(toolbar, TB_AUTOSIZE, 0, 0);
}

// Works out each slot's width with and without a label, and from these the total width the chrome
// needs in either mode. Widths are kept in DIP and the totals in pixels. Without a device context
// every labelled button falls back to 64.
void MeasureLabelWidths() {
  ChromeState& c = Chrome();
  HDC dc = c.frame ? GetDC(c.frame) : nullptr;
  HGDIOBJ old = (dc && c.font) ? SelectObject(dc, c.font) : nullptr;
  const ToolbarButtonDef* list = ListToolbarTable();
  const ToolbarButtonDef* image = ImageToolbarTable();
  for (size_t i = 0; i < kMainSlots; ++i) {
    if ((list[i].flags & kSeparator) || (image[i].flags & kSeparator)) {
      c.labelWidths[i] = c.iconWidths[i] = 11;
      continue;
    }
    // Both main toolbars share one width per slot, so the longer of the two labels decides.
    const int w = std::max(MeasureDip(dc, ButtonLabel(list[i])), MeasureDip(dc, ButtonLabel(image[i])));
    c.labelWidths[i] = dc ? LabelSlotWidth(w) : 64;
    // A dropdown or split button in either table widens the slot in both. Copy is plain in the
    // list table but split in the image table, so its slot is 48 in each.
    c.iconWidths[i] = ((list[i].flags | image[i].flags) & (kWholeDropdown | kSplitButton)) ? 48 : 36;
  }
  const ToolbarButtonDef* mode = ModeToolbarTable();
  for (size_t i = 0; i < kModeRows; ++i) {
    c.modeLabelWidths[i] = dc ? LabelSlotWidth(MeasureDip(dc, ButtonLabel(mode[i]))) : 64;
    c.modeIconWidths[i] = (mode[i].flags & (kWholeDropdown | kSplitButton)) ? 48 : 36;
  }
  // The font must be out of the device context before that is released.
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(c.frame, dc);
  int withLabels = 0, without = 0;
  for (size_t i = 0; i < kMainSlots; ++i) {
    withLabels += Dip(c.labelWidths[i]);
    without += Dip(c.iconWidths[i]);
  }
  // Each width is scaled on its own, as SetLabelsAndWidths does per button, so the rounding
  // agrees. Only the first two mode buttons are counted.
  c.neededWithLabels = withLabels + Dip(c.modeLabelWidths[0]) + Dip(c.modeLabelWidths[1]) + Dip(16) + 2 * Dip(2);
  c.neededWithoutLabels = without + Dip(c.modeIconWidths[0]) + Dip(c.modeIconWidths[1]) + Dip(16) + 2 * Dip(2);
}

namespace {

// The three toolbars' text rows, padding and button widths for labels on or off.
void SetLabelsAndWidths(const HWND (&three)[3], bool labels, int pad) {
  ChromeState& c = Chrome();
  const ButtonCellMetrics m = ButtonMetrics(labels, c.dpi);
  for (HWND tb : three) {
    if (!tb) continue;
    // Zero text rows hide the labels while the buttons keep their strings, so switching the mode
    // needs no refill.
    SendMessageW(tb, TB_SETMAXTEXTROWS, labels ? 1 : 0, 0);
    SetPadding(tb, 0, pad);
    // Once the icons are built, ApplyToolbarLabels attaches the image lists right after this step.
    if (!c.iconsBuilt) SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(m.cellWidth, m.cellHeight));
    const bool mode = tb == c.modeToolbar;
    const int n = ButtonCount(tb);
    for (int i = 0; i < n; ++i) {
      TBBUTTON b{};
      // Separators are skipped here; SettleSeparators corrects their width afterwards.
      if (!ButtonAt(tb, i, b) || (b.fsStyle & BTNS_SEP)) continue;
      int w = 0;
      if (mode)
        w = i < 2 ? (labels ? c.modeLabelWidths[i] : c.modeIconWidths[i]) : 36;
      else
        w = static_cast<size_t>(i) < kMainSlots ? (labels ? c.labelWidths[i] : c.iconWidths[i]) : 36;
      SetButtonWidth(tb, i, Dip(w));
    }
  }
}

void SetPaddingOfAll(const HWND (&three)[3], int pad) {
  for (HWND tb : three)
    if (tb) {
      SetPadding(tb, 0, pad);
      SendMessageW(tb, TB_AUTOSIZE, 0, 0);
    }
}

// The button height the padding gives is measured, and the padding corrected towards `want`
// until it is met or a padding comes round again; the best padding is left applied and
// returned, each try noted in `trace`.
int SettlePadding(const HWND (&three)[3], HWND measuring, int want, int p, std::string& trace) {
  // Each try assumes that one pixel of padding changes the height by one pixel. Wanting 54 with
  // padding 8 and measuring 50, the error is -4 and the next padding 12. The start value plus at
  // most six tries fit in the array of eight.
  int best = p, bestErr = -1, lastApplied = p, tried[8] = {p}, triedCount = 1;
  for (int attempt = 0; attempt < 6 && measuring; ++attempt) {
    const int h = ToolbarButtonHeight(measuring);
    if (h == 0) break;
    char entry[32];
    std::snprintf(entry, sizeof(entry), "%s%d@%d", trace.empty() ? "" : ",", h, p);
    // An entry that would take the trace past 84 characters is dropped whole rather than cut.
    if (trace.size() + std::char_traits<char>::length(entry) <= 84) trace += entry;
    const int err = h - want;
    if (bestErr < 0 || std::abs(err) < bestErr) {
      bestErr = std::abs(err);
      best = p;
    }
    if (err == 0) break;
    const int next = std::max(p - err, 0);
    // A padding already tried would only send the loop round in circles, so the search ends with
    // the best one found.
    if (std::find(tried, tried + triedCount, next) != tried + triedCount) break;
    if (triedCount < 8) tried[triedCount++] = next;
    SetPaddingOfAll(three, next);
    lastApplied = p = next;
  }
  // The last try may be worse than an earlier one, or may never have been measured after the sixth
  // pass, so the best padding is put back.
  if (lastApplied != best) SetPaddingOfAll(three, best);
  return best;
}

// The width of the first separator of `tb`, 0 when it has none.
int FirstSeparatorWidth(HWND tb) {
  for (int i = 0, n = ButtonCount(tb); i < n; ++i) {
    TBBUTTON b{};
    if (!ButtonAt(tb, i, b) || !(b.fsStyle & BTNS_SEP)) continue;
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_SIZE;
    // The message returns -1 on failure, and a width of 0 is reported then.
    if (SendMessageW(tb, TB_GETBUTTONINFOW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info)) >= 0)
      return info.cx;
    return 0;
  }
  return 0;
}

// The separators' width value of the two main toolbars is corrected until the measured item
// is `wantSep` wide; the value is returned, the last width measured in `actual`.
int SettleSeparators(HWND measuring, int wantSep, int sepB, int& actual) {
  ChromeState& c = Chrome();
  actual = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    for (HWND tb : {c.listToolbar.window, c.imageToolbar.window}) {
      if (!tb) continue;
      const int n = ButtonCount(tb);
      for (int i = 0; i < n; ++i) {
        TBBUTTON b{};
        if (!ButtonAt(tb, i, b) || !(b.fsStyle & BTNS_SEP)) continue;
        TBBUTTONINFOW info{};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_BYINDEX | TBIF_IMAGE;
        info.iImage = sepB;
        SendMessageW(tb, TB_SETBUTTONINFOW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
      }
      SendMessageW(tb, TB_AUTOSIZE, 0, 0);
    }
    actual = FirstSeparatorWidth(measuring);
    // Zero means there is no separator to measure, so there is nothing to correct against.
    if (actual <= 0 || actual == wantSep) break;
    // Scales the value by wanted over measured. With 11 wanted, a value of 11 and 8 measured, 121
    // / 8 gives 15. The lower bound of 1 keeps the value from reaching zero.
    const int next = std::max(MulDiv(sepB, wantSep, actual), 1);
    if (next == sepB) break;
    sepB = next;
  }
  return sepB;
}

}  // namespace

// Switches the three labelled toolbars to one mode. The order matters: text rows, widths and image
// lists all affect the button height, so they are set before the padding is measured against 54 or
// 36 DIP. The separators come last.
void ApplyToolbarLabels(bool labels) {
  ChromeState& c = Chrome();
  c.labelsShown = labels;
  c.labelsApplied = true;
  HWND three[3] = {c.listToolbar.window, c.imageToolbar.window, c.modeToolbar};
  // One toolbar is measured for all three: the image toolbar if it exists, then the list toolbar,
  // then the mode toolbar.
  HWND measuring = c.imageToolbar.window ? c.imageToolbar.window : c.listToolbar.window ? c.listToolbar.window : c.modeToolbar;
  const int li = labels ? 1 : 0;
  // Starts from the padding settled earlier for this mode, so a repeated call normally has little
  // to correct. Zero means none is known yet.
  const int p = c.padY[li] > 0 ? c.padY[li] : (labels ? Dip(8) : Dip(12));
  SetLabelsAndWidths(three, labels, p);
  if (c.iconsBuilt) ApplyToolbarImageLists(labels);
  for (HWND tb : three)
    if (tb) SendMessageW(tb, TB_AUTOSIZE, 0, 0);
  const int want = labels ? Dip(54) : Dip(36);
  std::string trace;
  const int best = SettlePadding(three, measuring, want, p, trace);
  c.padY[li] = best;
  const int h = measuring ? ToolbarButtonHeight(measuring) : 0;
  const int wantSep = Dip(11);
  int actual = 0;
  const int sepB = SettleSeparators(measuring, wantSep, c.sepBitmap[li] > 0 ? c.sepBitmap[li] : wantSep, actual);
  c.sepBitmap[li] = sepB;
  perf::Log("uimode", "toolbar mode labels=%d btnH=%d (want %d) padY=%d trace=[%s] sepW=%d (want %d) sepBmp=%d",
            labels ? 1 : 0, h, want, best, trace.c_str(), actual, wantSep, sepB);
}

int ToolbarIdealWidth(HWND toolbar) {
  if (!toolbar) return 0;
  SendMessageW(toolbar, TB_AUTOSIZE, 0, 0);
  // The extent of the visible buttons and separators from one layout of the bar: asking each
  // button's rectangle lays the whole bar out (and measures every label) once per button.
  SIZE s{};
  if (SendMessageW(toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&s)) && s.cx > 0) return s.cx;
  s = SIZE{};
  // Asked only when the first message gives no usable width. FALSE requests the ideal width rather
  // than the height.
  if (SendMessageW(toolbar, TB_GETIDEALSIZE, FALSE, reinterpret_cast<LPARAM>(&s)) && s.cx > 0) return s.cx;
  return 0;
}

// Hides buttons from the right until the rest fits, and records their command ids in that
// right-to-left order. A null window simply leaves an empty overflow list.
void FitToolbarToWidth(MainToolbar& toolbar, int width) {
  HWND tb = toolbar.window;
  toolbar.overflow.clear();
  toolbar.hasOverflow = false;
  if (!tb) return;
  const int n = ButtonCount(tb);
  // Everything is shown again first, so a wider window gets back the buttons a narrower one had
  // lost.
  for (int i = 0; i < n; ++i) SetHiddenByIndex(tb, i, false);
  if (n == 0 || width >= ToolbarIdealWidth(tb)) return;
  // The first button and the last one, which opens the overflow menu, are not candidates. In the
  // main tables slot 12 is a separator, so slot 11, Rename, is the first to go.
  for (int i = n - 2; i >= 1 && width < ToolbarIdealWidth(tb); --i) {
    TBBUTTON b{};
    if (!ButtonAt(tb, i, b) || (b.fsStyle & BTNS_SEP)) continue;
    SetHiddenByIndex(tb, i, true);
    toolbar.overflow.push_back(b.idCommand);
    // Done before the next width check, because hiding the last button of a group can also free
    // its separator's width.
    RedecideSeparators(tb);
  }
  toolbar.hasOverflow = !toolbar.overflow.empty();
}

// Computes the arrow zone in the toolbar's client coordinates: 14 by 20 DIP, starting 1 DIP to the
// right of the icon. The icon cell is taken as centred in the button, with half the vertical
// padding above it.
RECT SplitArrowRect(HWND toolbar, int index, const ToolbarButtonDef& def) {
  const ChromeState& c = Chrome();
  RECT r{};
  SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  const ButtonCellMetrics m = ButtonMetrics(c.labelsShown, c.dpi);
  const int x0 = r.left + ((r.right - r.left) - m.cellWidth) / 2;
  // The test tells slots of 48 from those of 36. A plain button in a wide slot, such as Copy in
  // the list toolbar, also uses the wide icon offset.
  const bool wideSlot = toolbar != c.modeToolbar && index >= 0 && static_cast<size_t>(index) < kMainSlots &&
                        c.iconWidths[index] > 47;
  const int iconX = (!c.labelsShown && (wideSlot || (def.flags & (kWholeDropdown | kSplitButton)))) ? m.iconXWide : m.iconX;
  const int li = c.labelsShown ? 1 : 0;
  // Has to use the same padding and the same defaults as ApplyToolbarLabels, or the zone would
  // drift away from the drawn icon.
  const int p = c.padY[li] > 0 ? c.padY[li] : (c.labelsShown ? Dip(8) : Dip(12));
  RECT out{};
  out.left = x0 + iconX + m.iconSize + Dip(1);
  out.top = r.top + Dip(2) + m.iconY + p / 2;
  out.right = out.left + Dip(14);
  out.bottom = out.top + Dip(20);
  return out;
}

// Writes commandId and index only on a hit. Separators and disabled or hidden buttons do not
// count.
bool HitSplitArrow(HWND toolbar, POINT p, int& commandId, int& index) {
  const int i = static_cast<int>(SendMessageW(toolbar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
  if (i < 0) return false;
  TBBUTTON b{};
  if (!ButtonAt(toolbar, i, b)) return false;
  if ((b.fsStyle & BTNS_SEP) || !(b.fsState & TBSTATE_ENABLED) || (b.fsState & TBSTATE_HIDDEN)) return false;
  size_t count = 0;
  const ToolbarButtonDef* rows = RowsOf(toolbar, count);
  const ToolbarButtonDef* def = nullptr;
  for (size_t k = 0; rows && k < count; ++k)
    if (!(rows[k].flags & kSeparator) && rows[k].commandId == b.idCommand) def = &rows[k];
  if (!def || !(def->flags & kSplitButton)) return false;
  const RECT z = SplitArrowRect(toolbar, i, *def);
  // The right and bottom edges lie outside the zone, as is usual for a RECT.
  if (p.x < z.left || p.x >= z.right || p.y < z.top || p.y >= z.bottom) return false;
  commandId = b.idCommand;
  index = i;
  return true;
}

// Command 0 stands for no button, which lets the hover code pass its old and new values without
// checking them.
void InvalidateToolbarButton(HWND toolbar, int commandId) {
  if (!toolbar || commandId == 0) return;
  RECT r{};
  if (SendMessageW(toolbar, TB_GETRECT, static_cast<WPARAM>(commandId), reinterpret_cast<LPARAM>(&r))) InvalidateRect(toolbar, &r, FALSE);
}

// Rebuilds all four toolbars, for instance after the texts have changed. The widths must be
// measured before the labels are applied, because ApplyToolbarLabels reads them. The navigation
// toolbar gets no texts and sizes its own buttons.
void RefillToolbars() {
  ChromeState& c = Chrome();
  FillToolbar(c.listToolbar.window, ListToolbarTable(), kMainSlots, true, c.listToolbar.labelTexts, false);
  FillToolbar(c.imageToolbar.window, ImageToolbarTable(), kMainSlots, true, c.imageToolbar.labelTexts, false);
  FillToolbar(c.modeToolbar, ModeToolbarTable(), kModeRows, true, c.modeTexts, false);
  FillToolbar(c.navToolbar, NavToolbarTable(), kNavRows, false, c.navTexts, true);
  c.listToolbar.viewStyleImage = c.imageToolbar.viewStyleImage = -1;
  MeasureLabelWidths();
  c.labelsApplied = false;
  c.secondLayout = false;
  ApplyToolbarLabels(c.labelsShown);
}

namespace {

LRESULT ToolbarSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  ChromeState& c = Chrome();
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(hwnd, &r);
      if (c.chromeBrush) FillRect(reinterpret_cast<HDC>(wParam), &r, c.chromeBrush);
      // Reports the background as erased even without a brush, so the default erasing does not
      // run.
      return 1;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (!IsMainToolbar(hwnd) || !c.app) break;
      // F4 and Alt+Down open the menu of the hot button. From here on the key is consumed, even
      // when that button has no menu.
      if (!((msg == WM_KEYDOWN && wParam == VK_F4) || (msg == WM_SYSKEYDOWN && wParam == VK_DOWN))) break;
      const int hot = static_cast<int>(SendMessageW(hwnd, TB_GETHOTITEM, 0, 0));
      TBBUTTON b{};
      if (hot < 0 || !ButtonAt(hwnd, hot, b)) return 0;
      if ((b.fsStyle & BTNS_SEP) || !(b.fsState & TBSTATE_ENABLED) || (b.fsState & TBSTATE_HIDDEN)) return 0;
      const ToolbarButtonDef* def = FindToolbarButton(b.idCommand);
      if (!def || !(def->flags & (kWholeDropdown | kSplitButton))) return 0;
      perf::Log("uimode", "split key menu id=%d", b.idCommand);
      ShowToolbarDropdown(hwnd, static_cast<unsigned>(b.idCommand), c.app);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!IsMainToolbar(hwnd)) break;
      int cmd = 0, index = 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!HitSplitArrow(hwnd, p, cmd, index)) cmd = 0;
      // Repaints only when the hovered arrow changes: once for the button left and once for the
      // one entered.
      if (cmd != c.hotSplitCommand) {
        const int was = c.hotSplitCommand;
        c.hotSplitCommand = cmd;
        InvalidateToolbarButton(hwnd, was);
        InvalidateToolbarButton(hwnd, cmd);
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsMainToolbar(hwnd) || !c.app) break;
      int cmd = 0, index = 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // A click on the arrow never reaches the toolbar, so the button's main command does not
      // fire. Double clicks take the same path, so a quick second click behaves like the first.
      if (!HitSplitArrow(hwnd, p, cmd, index)) break;
      perf::Log("uimode", "split zone id=%d", cmd);
      ShowToolbarDropdown(hwnd, static_cast<unsigned>(cmd), c.app);
      return 0;
    }
    case WM_MOUSELEAVE: {
      const int was = c.hotSplitCommand;
      c.hotSplitCommand = 0;
      InvalidateToolbarButton(hwnd, was);
      break;
    }
    case WM_NOTIFY: break;
    // The subclass is removed before the window is gone, and the message still goes on down the
    // chain.
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, &ToolbarSubclassProc, kToolbarSubclassId); break;
    default: break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace

}  // namespace explorer
