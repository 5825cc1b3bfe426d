// The self-drawn title bar: its three buttons, their mouse states and tooltips, and its paint.
#include "editor/base/editor_lang.h"
#include "editor/ui/kit/ui_kit.h"
#include "editor/ui/panels.h"
#include "platform/window/resources.h"

namespace {

// Right and bottom edges are outside, so a point on the edge shared by two neighbouring buttons
// belongs to only one of them.
bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// LineTo leaves out the end pixel, so (x1, y1) is exclusive; the glyph coordinates in Paint count
// on this.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}  // namespace

// Places the buttons from the right edge inwards. At 96 DPI with bounds from 0 to 800, close gets
// 762..800, maximise 724..762 and minimise 686..724. Call it again after a change of bounds or
// DPI, since hit tests read the stored rectangles.
void CTitleBar::Layout() {
  const int bw = Dip(38);
  buttons[2] = RECT{bounds.right - bw, bounds.top, bounds.right, bounds.bottom};
  buttons[1] = RECT{bounds.right - 2 * bw, bounds.top, bounds.right - bw, bounds.bottom};
  buttons[0] = RECT{bounds.right - 3 * bw, bounds.top, bounds.right - 2 * bw, bounds.bottom};
}

int CTitleBar::ButtonAt(int x, int y) const {
  // On a bar narrower than three buttons the leftmost rectangles reach past its left edge; this
  // test keeps that part from being hit.
  if (!Contains(bounds, x, y)) return -1;
  for (int i = 0; i < 3; ++i) {
    if (buttons[i].right > buttons[i].left && Contains(buttons[i], x, y)) return i;
  }
  return -1;
}

bool CTitleBar::OnMouseMove(int x, int y) {
  const int h = ButtonAt(x, y);
  // Repaints only when the button under the pointer changes, not on every move.
  if (h != hover) {
    hover = h;
    Repaint();
  }
  return h != -1;
}

bool CTitleBar::OnMouseDown(int x, int y) {
  const int h = ButtonAt(x, y);
  if (h == -1) return false;
  // Hover is set too, because Paint shows the pressed face only where pressed and hover agree, and
  // no move need have come first.
  hover = pressed = h;
  Repaint();
  return true;
}

// A click counts only when the release lands on the button that was pressed. A release elsewhere
// still returns true, as it ends a press this bar took. The press is cleared before the listener
// runs, so a call back into the bar finds no press pending.
bool CTitleBar::OnMouseUp(int x, int y) {
  if (pressed == -1) return false;
  const int p = pressed;
  pressed = -1;
  hover = ButtonAt(x, y);
  Repaint();
  if (hover == p && listener) {
    if (p == 0) listener->OnMinimize();
    else if (p == 1) listener->OnMaximizeRestore();
    else listener->OnClose();
  }
  return true;
}

void CTitleBar::OnMouseLeave() {
  if (hover != -1 || pressed != -1) {
    // Dropping the press as well means a later release does nothing.
    hover = pressed = -1;
    Repaint();
  }
}

bool CTitleBar::HitTest(int x, int y) { return ButtonAt(x, y) != -1; }

std::wstring CTitleBar::GetTooltip(int x, int y) {
  switch (ButtonAt(x, y)) {
    case 0: return editorlang::Lang(L"EditorCommon.TipMinimize");
    case 1: return editorlang::Lang(maximized ? L"EditorCommon.TipRestore" : L"EditorCommon.TipMaximize");
    case 2: return editorlang::Lang(L"EditorCommon.TipClose");
    default: return std::wstring();
  }
}

void CTitleBar::Paint(HDC dc) {
  if (!theme || !dc) return;
  // Covers only a first paint before any Layout; once the close button has a width, changed bounds
  // are not noticed here.
  if (buttons[2].right <= buttons[2].left) Layout();
  const bool dark = theme->dark;
  const COLORREF background = uikit::PaletteColor(active ? 1 : 2, dark);
  const COLORREF glyph = uikit::PaletteColor(11, dark);
  HBRUSH fill = CreateSolidBrush(background);
  FillRect(dc, &bounds, fill);
  DeleteObject(fill);

  // The program icon, or its red square when it cannot be loaded.
  const int s = Dip(20);
  const int ix = bounds.left + Dip(12);
  const int iy = bounds.top + (bounds.bottom - bounds.top - s) / 2;
  // LR_SHARED leaves the icon with the system, so it is not destroyed here.
  HICON icon = static_cast<HICON>(static_cast<void*>(LoadImageW(nullptr, MAKEINTRESOURCEW(101), IMAGE_ICON, s, s, LR_SHARED)));
  if (!icon || !DrawIconEx(dc, ix, iy, icon, s, s, 0, nullptr, DI_NORMAL)) {
    // The rounding is s * 46 / 512 to the nearest integer: for s = 20, (920 + 256) / 512 gives 2.
    uikit::FillRoundRect(dc, RECT{ix, iy, ix + s, iy + s}, (s * 46 + 256) / 512, RGB(232, 53, 46));
  }

  const RECT caption{ix + s + Dip(8), bounds.top, buttons[0].left - Dip(8), bounds.bottom};
  if (caption.right > caption.left) {
    const std::wstring shown = text.empty() ? std::wstring(editorlang::Lang(L"App.Name")) : text;
    // DT_NOPREFIX draws an ampersand in the caption as itself instead of underlining the next
    // letter.
    UINT format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (editorlang::IsRtl()) format |= DT_RTLREADING;
    uikit::DrawLabel(dc, caption, shown, glyph, uikit::CreateUiFont(7, dpi ? *dpi : 96), format);
  }

  for (int i = 0; i < 3; ++i) {
    const RECT& b = buttons[i];
    if (b.right <= b.left) continue;
    // Sliding off a held button removes its pressed look, matching the release rule in OnMouseUp.
    const bool pressedHot = pressed != -1 && pressed == hover && pressed == i;
    COLORREF colour = glyph;
    bool filled = false;
    COLORREF face = 0;
    if (i < 2) {
      if (pressedHot) {
        face = uikit::PaletteColor(6, dark);
        filled = true;
      } else if (hover == i) {
        face = uikit::PaletteColor(5, dark);
        filled = true;
        colour = dark ? RGB(255, 255, 255) : RGB(0x1B, 0x1B, 0x1D);
      }
    } else if (pressedHot || hover == i) {
      face = pressedHot ? uikit::LerpColor(RGB(230, 26, 26), background, 0.25f) : RGB(230, 26, 26);
      filled = true;
      colour = RGB(255, 255, 255);
    }
    if (filled) {
      HBRUSH brush = CreateSolidBrush(face);
      FillRect(dc, &b, brush);
      DeleteObject(brush);
    }
    const int g = Dip(10);
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    // Adding g to the start, rather than g / 2 to the centre, keeps the full size when g is odd: g
    // = 15 and cx = 100 give 93..108.
    const int x0 = cx - g / 2, x1 = x0 + g, y0 = cy - g / 2, y1 = y0 + g;
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    if (i == 0) {
      Line(dc, x0, cy, x1, cy);
    } else if (i == 1 && !maximized) {
      uikit::OutlineRect(dc, RECT{x0, y0, x1, y1}, colour);
    } else if (i == 1) {
      const int d = Dip(2);
      // The front square sits d lower and ends d further left; the two lines below add the visible
      // top and right edges of the one behind.
      uikit::OutlineRect(dc, RECT{x0, y0 + d, x1 - d, y1}, colour);
      Line(dc, x0 + d, y0, x1, y0);
      Line(dc, x1 - 1, y0, x1 - 1, y1 - d);
    } else {
      Line(dc, x0, y0, x1, y1);
      // Starts and ends one row higher so that, without the end pixel, it covers the same rows as
      // the first diagonal: for g = 10, both cover y0 to y0 + 9.
      Line(dc, x0, y1 - 1, x1, y0 - 1);
    }
    // The pen must be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
  }

  // Drawn last because the button faces reach down to the bottom edge and would cover it.
  const RECT line{bounds.left, bounds.bottom - 1, bounds.right, bounds.bottom};
  HBRUSH lineBrush = CreateSolidBrush(uikit::PaletteColor(10, dark));
  FillRect(dc, &line, lineBrush);
  DeleteObject(lineBrush);
}
