// The property bar's paint: labels, separators, swatches, sliders, the thickness preview,
// buttons in their three looks and the Text tool's controls.
#include <algorithm>
#include <cwchar>

#include "editor/app/editor_lang.h"
#include "editor/ui/editor_toolbar.h"
#include "editor/ui/toolbar/prop_layout.h"
#include "editor/ui/toolbar/toolbar_paint.h"

namespace {

using edtoolbar::Pair;

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

struct Palette {
  bool dark;
  COLORREF accent, accentHover, pale, band, face, border, primary, secondary, hoverFill, pressFill;
  explicit Palette(bool d)
      : dark(d),
        accent(Pair(d, RGB(0x00, 0x5F, 0xB8), RGB(0x00, 0x7A, 0xCC))),
        accentHover(Pair(d, RGB(0x00, 0x4C, 0x93), RGB(0x1B, 0x8F, 0xD8))),
        pale(Pair(d, RGB(0xD6, 0xE8, 0xF7), RGB(0x11, 0x32, 0x4A))),
        band(Pair(d, RGB(0xF3, 0xF3, 0xF3), RGB(0x20, 0x20, 0x20))),
        face(Pair(d, RGB(0xFF, 0xFF, 0xFF), RGB(0x33, 0x33, 0x33))),
        border(Pair(d, RGB(0xD0, 0xD0, 0xD4), RGB(0x4A, 0x4A, 0x4A))),
        primary(Pair(d, RGB(0x1B, 0x1B, 0x1D), RGB(0xE0, 0xE0, 0xE0))),
        secondary(Pair(d, RGB(0x5C, 0x5C, 0x62), RGB(0xB0, 0xB0, 0xB0))),
        hoverFill(Pair(d, RGB(0xE9, 0xE9, 0xEB), RGB(0x3D, 0x3D, 0x3D))),
        pressFill(Pair(d, RGB(0xDE, 0xDE, 0xE1), RGB(0x4D, 0x4D, 0x4D))) {}
};

enum class Look { Neutral, On, Primary };

}  // namespace

void CEditorToolbar::PaintPropertyBar(HDC dc) {
  // Measured on the surface itself: a window context taken while the window paints would be a
  // second painter on the window.
  const SPropBarLayout layout = edtoolbar::LayoutWithRefit(PropertyInput(dc));
  const Palette c(theme && theme->dark);
  const UINT d = dpi >= 48 && dpi <= 960 ? dpi : 96;
  auto px = [d](int n) { return MulDiv(n, static_cast<int>(d), 96); };
  RECT client{};
  GetClientRect(hwnd, &client);
  auto hovered = [this](int id) { return propHover == id; };
  auto pressed = [this](int id) { return propHover == id && propPressed == id; };

  // 1. Labels.
  for (const SPropLabel& l : layout.labels)
    uikit::DrawLabel(dc, l.rect, l.text, l.colorIndex == 11 ? c.primary : c.secondary,
                     uikit::CreateUiFont(static_cast<unsigned>(l.fontStyle), d), l.format);
  // 2. Separators.
  const int sepTop = (stripHeight + client.bottom - px(22)) / 2;
  for (int x : layout.separators)
    edtoolbar::FillSolid(dc, RECT{x, sepTop, x + 1, sepTop + px(22)}, Pair(c.dark, RGB(0xE4, 0xE4, 0xE7), RGB(0x3A, 0x3A, 0x3A)));

  const SPropBarRects& r = layout.rects;
  // 3. Swatches.
  const COLORREF target = TargetColor();
  for (int i = 0; i < 9; ++i) {
    const RECT& s = r.swatch[i];
    if (Empty(s)) continue;
    const int radius = (s.right - s.left) / 2;
    const int cx = (s.left + s.right) / 2, cy = (s.top + s.bottom) / 2;
    const bool selected = i < 8 ? target == edtoolbar::kPalette[i]
                                : customColorSet && target == customColor &&
                                      std::none_of(std::begin(edtoolbar::kPalette), std::end(edtoolbar::kPalette),
                                                   [target](COLORREF p) { return p == target; });
    int inner;
    if (selected) {
      uikit::FillCircle(dc, cx, cy, radius + px(2), c.accent);
      uikit::FillCircle(dc, cx, cy, radius, c.face);
      inner = radius - px(1);
    } else {
      uikit::FillCircle(dc, cx, cy, radius, hovered(i) ? c.secondary : c.border);
      inner = radius - 1;
    }
    if (i < 8) {
      uikit::FillCircle(dc, cx, cy, inner, edtoolbar::kPalette[i]);
    } else if (customColorSet) {
      uikit::FillCircle(dc, cx, cy, inner, customColor);
    } else {
      // Four quarters: red, yellow, green, blue clockwise from the top left.
      const COLORREF quarters[4] = {RGB(0xEB, 0x33, 0x24), RGB(0xFF, 0xE8, 0x4D), RGB(0x2D, 0xB8, 0x4D), RGB(0x00, 0x5F, 0xB8)};
      const RECT parts[4] = {{cx - inner, cy - inner, cx, cy},
                             {cx, cy - inner, cx + inner + 1, cy},
                             {cx, cy, cx + inner + 1, cy + inner + 1},
                             {cx - inner, cy, cx, cy + inner + 1}};
      for (int q = 0; q < 4; ++q) {
        HRGN clip = CreateRectRgn(parts[q].left, parts[q].top, parts[q].right, parts[q].bottom);
        SelectClipRgn(dc, clip);
        uikit::FillCircle(dc, cx, cy, inner, quarters[q]);
        SelectClipRgn(dc, nullptr);
        DeleteObject(clip);
      }
    }
  }
  // 4. Sliders.
  auto slider = [&](const RECT& s, int value, int min, int max, bool active) {
    if (Empty(s)) return;
    const int half = px(16) / 2;
    const int x0 = s.left + half, x1 = std::max<int>(x0 + 1, s.right - half);
    const int cy = (s.top + s.bottom) / 2;
    const int t = std::max(2, px(4));
    uikit::FillRoundRect(dc, RECT{x0, cy - t / 2, x1, cy - t / 2 + t}, t / 2, c.border);
    const int v = std::clamp(value, min, std::max(min, max));
    const int cx = max <= min ? x0 : x0 + MulDiv(v - min, x1 - x0, max - min);
    const int radius = active ? px(16) / 2 : px(14) / 2;
    uikit::FillCircle(dc, cx, cy, radius, c.face);
    uikit::FillCircle(dc, cx, cy, std::max(1, radius - px(2)), c.accent);
  };
  slider(r.thickness, thickness, thicknessMin, thicknessMax, thicknessDragging || hovered(100));
  slider(r.opacity, TargetOpacity(), 0, 255, opacityDragging || hovered(110));
  // 5. Thickness preview.
  if (!Empty(r.preview)) {
    const int tool = EffectiveTool();
    const int ph = r.preview.bottom - r.preview.top;
    const int cx = (r.preview.left + r.preview.right) / 2, cy = (r.preview.top + r.preview.bottom) / 2;
    if (tool == 7) {
      int radius = std::min(px(std::max(0, thickness) + 13), (ph - 2) / 2);
      if (radius <= 1) radius = 2;
      uikit::FillCircle(dc, cx, cy, radius, color);
      uikit::DrawLabel(dc, RECT{cx - radius, cy - radius, cx + radius, cy + radius}, L"1", RGB(255, 255, 255),
                       uikit::CreateUiFont(3, d), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    } else if (tool != 10) {
      int h = std::min(px(std::max(0, thickness * thicknessScale)), ph - 2);
      if (h <= 0) h = 1;
      COLORREF bar = color;
      if (tool == 2) bar = edtoolbar::BlendColor(c.band, color, 110);
      else if (tool >= 3 && tool <= 6) bar = edtoolbar::BlendColor(c.band, color, opacity);
      uikit::FillRoundRect(dc, RECT{r.preview.left + px(4), cy - h / 2, r.preview.right - px(4), cy - h / 2 + h}, h / 2, bar);
    }
  }
  // 6. Emoji cells: the hover and the current cell's look, then the glyphs and the size preview.
  for (int i = 0; i < 16; ++i) {
    const RECT& e = r.emoji[i];
    if (Empty(e)) continue;
    const bool current = (i == 0 && emojiIndex >= 16) || i == emojiIndex;
    if (current) uikit::FillStrokeRoundRect(dc, e, px(4), c.pale, c.accent, 1);
    else if (hovered(700 + i)) uikit::FillRoundRect(dc, e, px(4), pressed(700 + i) ? c.pressFill : c.hoverFill);
  }
  PaintEmoji(dc, r);
  // 7. Buttons.
  auto button = [&](const RECT& b, int id, const std::wstring& text, Look look) {
    if (Empty(b)) return;
    COLORREF fill = c.face, edge = c.border, ink = c.primary;
    if (look == Look::On) {
      fill = c.pale;
      edge = ink = c.accent;
    } else if (look == Look::Primary) {
      fill = edge = hovered(id) ? c.accentHover : c.accent;
      ink = RGB(255, 255, 255);
    } else if (pressed(id)) {
      fill = c.pressFill;
    } else if (hovered(id)) {
      fill = c.hoverFill;
    }
    uikit::FillStrokeRoundRect(dc, b, px(4), fill, edge, 1);
    if (!text.empty())
      uikit::DrawLabel(dc, b, text, ink, uikit::CreateUiFont(0, d), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  };
  auto on = [](bool v) { return v ? Look::On : Look::Neutral; };
  static const wchar_t* const kStrength[3] = {L"Editor.PropStrengthLow", L"Editor.PropStrengthMid", L"Editor.PropStrengthHigh"};
  for (int i = 0; i < 3; ++i) button(r.strength[i], 300 + i, editorlang::Lang(kStrength[i]), on(strength == i));
  button(r.region[0], 400, editorlang::Lang(L"Editor.ItemMosaic"), on(!blur));
  button(r.region[1], 401, editorlang::Lang(L"Editor.ItemBlur"), on(blur));
  button(r.fillSwitch[0], 402, editorlang::Lang(L"Editor.PropOutline"), on(!fillMode));
  button(r.fillSwitch[1], 403, editorlang::Lang(L"Editor.PropFill"), on(fillMode));
  button(r.crop[0], 500, editorlang::Lang(L"Editor.PropCropApply"), Look::Primary);
  button(r.crop[1], 501, editorlang::Lang(L"Editor.PropCropCancel"), Look::Neutral);
  button(r.numberReset, 600, editorlang::Lang(L"Editor.PropNumberReset"), Look::Neutral);
  button(r.emojiMore, 799, editorlang::Lang(L"Editor.PropEmojiMore"), Look::Neutral);
  // 8. Text controls.
  const bool flags[4] = {bold, italic, underline, strikeout};
  for (int i = 0; i < 4; ++i) {
    if (Empty(r.style[i])) continue;
    button(r.style[i], 800 + i, std::wstring(), on(flags[i]));
    if (styleFontDpi != d) {
      for (HFONT& f : styleFonts) {
        if (f) DeleteObject(f);
        f = nullptr;
      }
      styleFontDpi = d;
    }
    if (!styleFonts[i]) {
      LOGFONTW lf{};
      lf.lfHeight = -px(13);
      lf.lfWeight = i == 0 ? 700 : 400;
      lf.lfItalic = i == 1;
      lf.lfUnderline = i == 2;
      lf.lfStrikeOut = i == 3;
      lf.lfCharSet = DEFAULT_CHARSET;
      lf.lfQuality = 5;  // ClearType
      wcscpy(lf.lfFaceName, L"Segoe UI");
      styleFonts[i] = CreateFontIndirectW(&lf);
    }
    uikit::DrawLabel(dc, r.style[i], L"\uAC00", flags[i] ? c.accent : c.primary, styleFonts[i],
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  for (int i = 0; i < 3; ++i) {
    const RECT& a = r.align[i];
    if (Empty(a)) continue;
    const int shown = layout.compactAlign ? std::clamp(align, 0, 2) : i;
    const bool selected = !layout.compactAlign && align == i;
    button(a, 810 + i, std::wstring(), selected ? Look::On : Look::Neutral);
    const COLORREF ink = selected ? c.accent : c.primary;
    const int b = px(14), t = std::max(1, px(2)), gap = px(3);
    const int widths[3] = {b, b * 3 / 5, b * 4 / 5};
    const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    const int top = cy - (3 * t + 2 * gap) / 2;
    for (int k = 0; k < 3; ++k) {
      const int w = widths[k];
      int x0 = cx - b / 2;
      if (shown == 1) x0 = cx - w / 2;
      else if (shown == 2) x0 = cx + b / 2 - w;
      const int y = top + k * (t + gap);
      edtoolbar::FillSolid(dc, RECT{x0, y, x0 + w, y + t}, ink);
    }
  }
  if (!Empty(r.textBg)) {
    button(r.textBg, 820, std::wstring(), Look::Neutral);
    const int box = px(13);
    const int cy = (r.textBg.top + r.textBg.bottom) / 2;
    const int bx = layout.textBgCaptionHidden ? (r.textBg.left + r.textBg.right - box) / 2 : r.textBg.left + px(10);
    const RECT boxRect{bx, cy - box / 2, bx + box, cy - box / 2 + box};
    if (textBackground) {
      uikit::FillRoundRect(dc, boxRect, px(2), c.accent);
      const POINT check[3] = {{bx + box * 3 / 13, boxRect.top + box * 7 / 13},
                              {bx + box * 11 / 26, boxRect.top + box * 19 / 26},
                              {bx + box * 10 / 13, boxRect.top + box * 4 / 13}};
      edtoolbar::StrokeLine(dc, check, 3, static_cast<float>(std::max(1, px(2))), RGB(255, 255, 255));
    } else {
      uikit::FillStrokeRoundRect(dc, boxRect, 0, c.band, c.border, 1);
    }
    if (!layout.textBgCaptionHidden)
      uikit::DrawLabel(dc, RECT{boxRect.right + px(6), r.textBg.top, r.textBg.right, r.textBg.bottom},
                       editorlang::Lang(L"Editor.PropTextBg"), c.primary, uikit::CreateUiFont(0, d),
                       DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (!Empty(r.textBgSwatch))
    uikit::FillStrokeRoundRect(dc, r.textBgSwatch, px(3), fillColor, hovered(821) ? c.accent : c.border, 1);
}
