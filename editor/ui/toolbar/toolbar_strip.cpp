// The strip's layout: item widths with and without labels, labels dropped group by group, and
// the items from the first that does not fit behind the More button.
#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "editor/ui/toolbar/overflow_popup.h"
#include "editor/ui/toolbar/toolbar_items.h"

namespace {

using edtoolbar::kToolbarItems;

int Px(int n, int dpi) { return MulDiv(n, dpi, 96); }

// Right and bottom edges are exclusive, so a point on a shared edge belongs to one rectangle and
// an empty rectangle holds none.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Label widths of every item in UI font style 4 at the dpi; zeros without a device context.
void MeasureLabels(HWND hwnd, int dpi, int widths[27]) {
  // Cleared first, so the early return below still leaves usable widths.
  for (int i = 0; i < 27; ++i) widths[i] = 0;
  // Without a window a memory device context serves for measuring. The two kinds are given back by
  // different calls, hence the branch at the end.
  HDC dc = hwnd ? GetDC(hwnd) : CreateCompatibleDC(nullptr);
  if (!dc) return;
  HFONT font = uikit::CreateUiFont(4, static_cast<unsigned>(dpi));
  for (int i = 0; i < 27; ++i) widths[i] = uikit::TextWidth(dc, editorlang::Lang(kToolbarItems[i].key), font);
  if (hwnd) ReleaseDC(hwnd, dc);
  else DeleteDC(dc);
}

int ItemWidth(bool label, int labelWidth, int s, int dpi) {
  // With s = 20 at 96 dpi an unlabelled item is 34 wide. A label of 30 gives max(46, 42) = 46, and
  // one of 60 gives 72.
  return label ? std::max(Px(s + 26, dpi), labelWidth + Px(12, dpi)) : Px(s + 14, dpi);
}

int SeparatorWidth(int dpi) { return 2 * Px(4, dpi) + 1; }

// The strip's width for the labels shown.
int NeededWidth(const bool shown[27], const int labelWidths[27], int s, int dpi) {
  // Starts with the margins at both ends. The sum must follow the same steps as the placing loop
  // in LayoutStrip, item 6 left out included, or the overflow decision will not match the
  // positions.
  int width = 2 * Px(4, dpi);
  bool first = true;
  for (int i = 0; i < 27; ++i) {
    if (i == 6) continue;
    width += ItemWidth(shown[i], labelWidths[i], s, dpi);
    if (!first) width += Px(2, dpi);
    if (kToolbarItems[i].separator) width += SeparatorWidth(dpi);
    first = false;
  }
  return width;
}

}  // namespace

int CEditorToolbar::PreferredWidth(int atDpi) const {
  // An unusable dpi counts as 96, the same range test as in LayoutStrip.
  if (atDpi < 48 || atDpi > 960) atDpi = 96;
  int widths[27];
  MeasureLabels(hwnd, atDpi, widths);
  bool shown[27];
  for (bool& b : shown) b = showLabels;
  return Px(24, atDpi) + NeededWidth(shown, widths, iconPx, atDpi);
}

void CEditorToolbar::LayoutStrip() {
  const int d = static_cast<int>(dpi >= 48 && dpi <= 960 ? dpi : 96);
  const int s = iconPx;
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  const int w = client.right - client.left;
  const bool labels = showLabels;
  // The height is the button's plus 12, which leaves 6 above and below: 46 against 34 with labels,
  // 28 against 16 without.
  stripHeight = Px(s + (labels ? 46 : 28), d);

  int widths[27] = {};
  if (labels) MeasureLabels(hwnd, d, widths);
  for (bool& b : labelShown) b = labels;
  int needed = NeededWidth(labelShown, widths, s, d);
  // Drops one whole group at a time and measures again, stopping at the first width that fits.
  // Items overflow only once all five groups have lost their labels.
  for (int group = 0; labels && group <= 4 && needed > w; ++group) {
    for (int i = 0; i < 27; ++i)
      if (edtoolbar::LabelGroup(i) == group) labelShown[i] = false;
    needed = NeededWidth(labelShown, widths, s, d);
  }

  if (popup) popup->Hide();
  for (bool& b : inOverflow) b = false;
  overflowCount = 0;
  moreRect = RECT{};

  const bool overflow = needed > w;
  // Keeps room for a gap of 2, the More button and the margin of 4. At 96 dpi with w = 400 and s =
  // 20 items must end by 360, and More takes 362 to 396.
  const int usableRight = overflow ? w - Px(4, d) - Px(2, d) - Px(s + 14, d) : w;
  const int buttonHeight = Px(s + (labels ? 34 : 16), d);
  const int top = (stripHeight - buttonHeight) / 2;
  int x = Px(4, d);
  bool first = true, overflowed = false;
  for (int i = 0; i < 27; ++i) {
    // Item 6 gets no place and does not count as overflow; skipping it before the gap is added
    // leaves no hole.
    if (i == 6) {
      itemRects[i] = RECT{};
      labelShown[i] = false;
      continue;
    }
    const int width = ItemWidth(labelShown[i], widths[i], s, d);
    if (!first) x += Px(2, d);
    if (kToolbarItems[i].separator) x += SeparatorWidth(d);
    first = false;
    // Once one item fails to fit, those after it follow even if narrower, so the order carries on
    // unbroken behind More.
    if (overflow && (overflowed || x + width > usableRight)) {
      overflowed = true;
      itemRects[i] = RECT{};
      inOverflow[i] = true;
      ++overflowCount;
      continue;
    }
    itemRects[i] = RECT{x, top, x + width, top + buttonHeight};
    x += width;
  }
  if (overflow) moreRect = RECT{w - Px(4, d) - Px(s + 14, d), top, w - Px(4, d), top + buttonHeight};
  DumpLayout();
}

int CEditorToolbar::ItemAt(POINT p) const {
  for (int i = 0; i < 27; ++i) {
    if (itemRects[i].right > itemRects[i].left && Contains(itemRects[i], p)) return i;
  }
  if (moreRect.right > moreRect.left && Contains(moreRect, p)) return kToolbarMoreItem;
  return -1;
}

// An index of -1 does nothing, so callers can pass the old hover item without testing it.
void CEditorToolbar::InvalidateItem(int item) const {
  if (!hwnd) return;
  if (item >= 0 && item < 27) InvalidateRect(hwnd, &itemRects[item], FALSE);
  else if (item == kToolbarMoreItem) InvalidateRect(hwnd, &moreRect, FALSE);
}

void CEditorToolbar::SetItemEnabled(int item, bool on) {
  if (item < 0 || item >= 27 || enabled[item] == on) return;
  enabled[item] = on;
  InvalidateItem(item);
  // The item may be showing in the open popup rather than on the strip.
  if (popup && popup->Visible()) popup->Invalidate();
  DumpLayout();
}
