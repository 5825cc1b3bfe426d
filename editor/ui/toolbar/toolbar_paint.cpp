// The strip's paint: bands, separators, the items in their looks and the More button, all
// drawn into one off-screen surface shared by every toolbar and copied in one blit.
#include "editor/ui/toolbar/toolbar_paint.h"

#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "editor/ui/toolbar/overflow_popup.h"
#include "editor/ui/toolbar/toolbar_items.h"

namespace edtoolbar {

// The right and bottom edges are exclusive, as in FillRect, so bands that share an edge do not
// overlap. Empty or inverted rectangles are skipped before a brush is made.
void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

COLORREF BlendColor(COLORREF a, COLORREF b, int t) {
  t = std::clamp(t, 0, 255);
  // At t = 0 the result is a and at t = 255 it is b. Both terms truncate, so in between the sum
  // can fall one short: two channels of 100 at t = 100 give 60 + 39 = 99.
  auto mix = [t](int x, int y) { return x * (255 - t) / 255 + y * t / 255; };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

void StrokeLine(HDC dc, const POINT* points, int count, float width, COLORREF colour) {
  // The pen takes whole pixels, so the width is rounded to the nearest and kept at 1 or more: 1.5
  // becomes 2.
  HPEN pen = CreatePen(PS_SOLID, std::max(1, static_cast<int>(width + 0.5f)), colour);
  HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, points, count);
  // The pen has to leave the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace edtoolbar

namespace {

using edtoolbar::Pair;

// The surface every toolbar paints into; it only grows.
uikit::MemoryDC& SharedSurface() {
  // Built on first use and kept between paints, so it may still hold another toolbar's pixels.
  // PaintStrip therefore has to cover the whole client area before anything else is drawn.
  static uikit::MemoryDC surface;
  return surface;
}

// Scales a length given for 96 dpi, rounding to nearest: 6 at 144 dpi is 9.
int Px(int n, UINT dpi) { return MulDiv(n, static_cast<int>(dpi), 96); }

}  // namespace

void CEditorToolbar::OnPaint() {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even when nothing can be drawn; without them the area stays
  // invalid and WM_PAINT keeps coming.
  HDC screen = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int w = client.right, h = client.bottom;
  uikit::MemoryDC& surface = SharedSurface();
  if (w > 0 && h > 0 && theme && surface.Ensure(w, h, screen)) {
    PaintStrip(surface.dc, w);
    // Drawn second, because PaintStrip fills the band that lies under the property bar.
    PaintPropertyBar(surface.dc);
    BitBlt(screen, 0, 0, w, h, surface.dc, 0, 0, SRCCOPY);
  }
  EndPaint(hwnd, &ps);
}

void CEditorToolbar::PaintStrip(HDC dc, int width) {
  const bool dark = theme->dark;
  RECT client{};
  GetClientRect(hwnd, &client);
  const COLORREF line = Pair(dark, RGB(0xE4, 0xE4, 0xE7), RGB(0x3A, 0x3A, 0x3A));
  // Two bands meet at stripHeight and together cover the client area. The one-pixel lines follow
  // because they lie on the last row of each band.
  edtoolbar::FillSolid(dc, RECT{0, 0, width, stripHeight}, Pair(dark, RGB(0xFB, 0xFB, 0xFB), RGB(0x2D, 0x2D, 0x2D)));
  edtoolbar::FillSolid(dc, RECT{0, stripHeight, width, client.bottom}, Pair(dark, RGB(0xF3, 0xF3, 0xF3), RGB(0x20, 0x20, 0x20)));
  edtoolbar::FillSolid(dc, RECT{0, stripHeight - 1, width, stripHeight}, line);
  edtoolbar::FillSolid(dc, RECT{0, client.bottom - 1, width, client.bottom}, line);
  const int s = iconPx;
  const int sepHeight = Px(s + (showLabels ? 10 : 4), dpi);
  for (int i = 0; i < kToolbarItemCount; ++i) {
    const RECT& r = itemRects[i];
    // An item without a rectangle, hidden or in the overflow, takes its separator with it.
    if (!edtoolbar::kToolbarItems[i].separator || r.right <= r.left) continue;
    // Puts the line in the middle of the gap that SeparatorWidth reserved. At 96 dpi an item
    // starting at 100 has its gap from 91 to 100 and the line at 95, with 4 pixels free on either
    // side.
    const int x = r.left - Px(4, dpi) - 1;
    const int top = (stripHeight - sepHeight) / 2;
    edtoolbar::FillSolid(dc, RECT{x, top, x + 1, top + sepHeight}, line);
  }
  for (int i = 0; i < kToolbarItemCount; ++i) PaintItem(dc, i);
  PaintMore(dc);
}

void CEditorToolbar::PaintItem(HDC dc, int item) {
  const RECT& r = itemRects[item];
  if (r.right <= r.left) return;
  const bool dark = theme->dark;
  const bool on = enabled[item];
  // The looks are tried in a fixed order: item 2 has its own filled look, then active wins over
  // pressed, and pressed over hovered. A disabled item can still look active, but never hovered or
  // pressed.
  const bool active = edtoolbar::ItemActive(item, currentTool);
  const bool hovered = on && hoverItem == item;
  // Pressed needs hover too, so dragging off the item drops the look, just as OnButtonUp then runs
  // no command.
  const bool pressed = hovered && pressedItem == item;
  const int radius = Px(6, dpi);
  const COLORREF accent = Pair(dark, RGB(0x00, 0x5F, 0xB8), RGB(0x00, 0x7A, 0xCC));
  const COLORREF pale = Pair(dark, RGB(0xD6, 0xE8, 0xF7), RGB(0x11, 0x32, 0x4A));
  const COLORREF grey = Pair(dark, RGB(0x8A, 0x8A, 0x90), RGB(0x8A, 0x8A, 0x8A));
  const COLORREF strong = Pair(dark, RGB(0x1B, 0x1B, 0x1D), RGB(0xE0, 0xE0, 0xE0));
  COLORREF content;
  if (item == 2 && on) {
    uikit::FillRoundRect(dc, r, radius, hovered ? Pair(dark, RGB(0x00, 0x4C, 0x93), RGB(0x1B, 0x8F, 0xD8)) : accent);
    content = RGB(255, 255, 255);
  } else if (item == 2) {
    uikit::FillRoundRect(dc, r, radius, pale);
    content = grey;
  } else if (active) {
    uikit::FillStrokeRoundRect(dc, r, radius, pale, accent, 1);
    content = accent;
  } else if (pressed) {
    uikit::FillRoundRect(dc, r, radius, Pair(dark, RGB(0xDE, 0xDE, 0xE1), RGB(0x4D, 0x4D, 0x4D)));
    content = strong;
  } else if (hovered) {
    uikit::FillRoundRect(dc, r, radius, Pair(dark, RGB(0xE9, 0xE9, 0xEB), RGB(0x3D, 0x3D, 0x3D)));
    content = strong;
  } else {
    content = on ? Pair(dark, RGB(0x5C, 0x5C, 0x62), RGB(0xB0, 0xB0, 0xB0)) : grey;
  }
  const int size = Px(iconPx, dpi);
  const int icon = static_cast<int>(edtoolbar::kToolbarItems[item].icon);
  const int cx = (r.left + r.right) / 2;
  if (labelShown[item]) {
    // Lengths here count from the item's top. With iconPx 20 at 96 dpi the icon takes 8 to 28 and
    // the label 31 to 46, inside the 54 pixel button that LayoutStrip makes.
    if (icons) icons->DrawCentered(dc, icon, cx, r.top + Px(8, dpi) + size / 2, size, content);
    const RECT label{r.left + Px(2, dpi), r.top + Px(iconPx + 11, dpi), r.right - Px(2, dpi), r.top + Px(iconPx + 26, dpi)};
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (editorlang::IsRtl()) format |= DT_RTLREADING;
    // Font style 4 has to stay the one MeasureLabels uses, since the item's width came from that
    // measurement.
    uikit::DrawLabel(dc, label, editorlang::Lang(edtoolbar::kToolbarItems[item].key), content,
                     uikit::CreateUiFont(4, dpi), format);
  } else if (icons) {
    icons->DrawCentered(dc, icon, cx, (r.top + r.bottom) / 2, size, content);
  }
}

void CEditorToolbar::PaintMore(HDC dc) {
  const RECT& r = moreRect;
  // LayoutStrip leaves moreRect empty while all items fit.
  if (r.right <= r.left) return;
  const bool dark = theme->dark;
  // An open popup keeps the accent look on the button wherever the pointer is.
  const bool open = popup && popup->Visible();
  const bool hovered = hoverItem == kToolbarMoreItem;
  const bool pressed = hovered && pressedItem == kToolbarMoreItem;
  const int radius = Px(6, dpi);
  COLORREF content = Pair(dark, RGB(0x5C, 0x5C, 0x62), RGB(0xB0, 0xB0, 0xB0));
  if (open) {
    content = Pair(dark, RGB(0x00, 0x5F, 0xB8), RGB(0x00, 0x7A, 0xCC));
    uikit::FillStrokeRoundRect(dc, r, radius, Pair(dark, RGB(0xD6, 0xE8, 0xF7), RGB(0x11, 0x32, 0x4A)), content, 1);
  } else if (pressed || hovered) {
    uikit::FillRoundRect(dc, r, radius,
                         pressed ? Pair(dark, RGB(0xDE, 0xDE, 0xE1), RGB(0x4D, 0x4D, 0x4D))
                                 : Pair(dark, RGB(0xE9, 0xE9, 0xEB), RGB(0x3D, 0x3D, 0x3D)));
    content = Pair(dark, RGB(0x1B, 0x1B, 0x1D), RGB(0xE0, 0xE0, 0xE0));
  }
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int h = Px(5, dpi), w = Px(4, dpi), d = Px(5, dpi);
  const float stroke = static_cast<float>(std::max(1, Px(3, dpi))) / 2.0f;
  for (int sign : {-1, 1}) {
    // Shifts both tips by half a chevron so that the pair is centred. At 96 dpi d is 5 and w is 4,
    // so the tips land on cx and cx + 4 and the drawing spans cx - 4 to cx + 4.
    const int tip = cx + sign * d / 2 + w / 2;
    const POINT chevron[3] = {{tip - w, cy - h}, {tip, cy}, {tip - w, cy + h}};
    edtoolbar::StrokeLine(dc, chevron, 3, stroke, content);
  }
}
