// The UI kit's drawing: the memory context, outlines, rounded rectangles, circles, labels,
// text widths and colour blending.
#include <cmath>

#include "editor/ui/kit/ui_kit.h"

namespace uikit {

// Keeps the present bitmap while both sides suffice, otherwise builds a new one and loses the old
// contents. The 64 spare pixels absorb small growth: asking for 200 × 100 makes 264 × 164, which
// also serves 250 × 150.
bool MemoryDC::Ensure(int w, int h, HDC reference) {
  if (w <= 0 || h <= 0) return false;
  if (dc && width >= w && height >= h) return true;
  Release();
  dc = CreateCompatibleDC(reference);
  // The bitmap is made from the reference context, since a fresh memory context holds a monochrome
  // bitmap and would yield another one.
  if (dc) bitmap = CreateCompatibleBitmap(reference, w + 64, h + 64);
  if (!dc || !bitmap) {
    Release();
    return false;
  }
  previous = SelectObject(dc, bitmap);
  width = w + 64;
  height = h + 64;
  return true;
}

void MemoryDC::Release() {
  // The original bitmap goes back first, because a bitmap still selected into a context cannot be
  // deleted.
  if (dc && previous) SelectObject(dc, previous);
  if (dc) DeleteDC(dc);
  if (bitmap) DeleteObject(bitmap);
  *this = MemoryDC{};
}

// The outline lies wholly inside r, as FillRect leaves out the right and bottom edges: for a
// height of 5 from 0, the lower strip is row 4.
void OutlineRect(HDC dc, const RECT& r, COLORREF colour) {
  if (!dc || r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT edges[4] = {{r.left, r.top, r.right, r.top + 1},
                         {r.left, r.bottom - 1, r.right, r.bottom},
                         {r.left, r.top, r.left + 1, r.bottom},
                         {r.right - 1, r.top, r.right, r.bottom}};
  for (const RECT& e : edges) FillRect(dc, &e, brush);
  DeleteObject(brush);
}

namespace {

// The rounded figure filled with `fill` and outlined by a pen of `stroke` × strokeWidth.
void RoundFigure(HDC dc, const RECT& r, int radius, COLORREF fill, COLORREF stroke, int strokeWidth) {
  HBRUSH brush = CreateSolidBrush(fill);
  // Without a stroke the pen takes the fill colour, so the border RoundRect draws blends into the
  // figure.
  HPEN pen = CreatePen(PS_SOLID, strokeWidth > 0 ? strokeWidth : 1, strokeWidth > 0 ? stroke : fill);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // RoundRect wants the width and height of the corner ellipse, hence twice the radius.
  RoundRect(dc, r.left, r.top, r.right, r.bottom, 2 * radius, 2 * radius);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

}  // namespace

void FillRoundRect(HDC dc, const RECT& r, int radius, COLORREF colour) {
  if (!dc || r.right <= r.left || r.bottom <= r.top) return;
  // Square corners need no pen, so a plain fill does.
  if (radius <= 0) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    return;
  }
  RoundFigure(dc, r, radius, colour, colour, 0);
}

void FillStrokeRoundRect(HDC dc, const RECT& r, int radius, COLORREF fill, COLORREF stroke, int strokeWidth) {
  if (!dc || r.right <= r.left || r.bottom <= r.top) return;
  // A negative radius becomes 0, which gives square corners but keeps the outline.
  RoundFigure(dc, r, radius > 0 ? radius : 0, fill, stroke, strokeWidth);
}

void FillCircle(HDC dc, int cx, int cy, int radius, COLORREF colour) {
  if (!dc || radius <= 0) return;
  HBRUSH brush = CreateSolidBrush(colour);
  // The pen matches the brush; otherwise the context's current pen would draw a rim around the
  // circle.
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Ellipse(dc, cx - radius, cy - radius, cx + radius, cy + radius);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// Puts mode, colour and font back afterwards, so calls don't affect one another. A null font means
// the one already selected.
void DrawLabel(HDC dc, const RECT& r, const std::wstring& text, COLORREF colour, HFONT font, UINT format) {
  if (!dc || text.empty()) return;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, colour);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  // DrawTextW may write to its rectangle, for example with DT_CALCRECT, so it works on a copy and
  // the caller's r stays as it was.
  RECT box = r;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format);
  if (font) SelectObject(dc, oldFont);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

// Needs the same font as the later DrawLabel call for the width to match. Line breaks are not
// interpreted; the text is measured as one line.
int TextWidth(HDC dc, const std::wstring& text, HFONT font) {
  if (!dc || text.empty()) return 0;
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (font) SelectObject(dc, oldFont);
  return size.cx;
}

// A t outside 0 to 1 gives the nearer end colour, with the top byte cleared.
COLORREF LerpColor(COLORREF a, COLORREF b, float t) {
  if (t <= 0.0f) return a & 0xFFFFFF;
  if (t >= 1.0f) return b & 0xFFFFFF;
  auto mix = [t](BYTE x, BYTE y) {
    // Adding 0.5 before the cut rounds to the nearest value, also when falling: from 100 to 50 at
    // t = 0.25 is 87.5, plus 0.5 gives 88.
    return static_cast<BYTE>(static_cast<int>(static_cast<float>(x) + (static_cast<float>(y) - x) * t + 0.5f));
  };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

}  // namespace uikit
