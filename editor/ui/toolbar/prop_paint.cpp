// The property bar's paint: labels, separators, swatches, sliders, the thickness preview,
// buttons in their three looks and the Text tool's controls.
#include <algorithm>
#include <cwchar>

#include "editor/base/editor_lang.h"
#include "editor/ui/toolbar/editor_toolbar.h"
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

Look On(bool v) { return v ? Look::On : Look::Neutral; }

// What every element of one paint shares: the surface, the colours, the DPI and the control
// under the pointer (pressed when the button is down on it).
struct PropPainter {
  HDC dc;
  const Palette& c;
  UINT d;
  int hover, press;
  int px(int n) const { return MulDiv(n, static_cast<int>(d), 96); }
  bool hovered(int id) const { return hover == id; }
  bool pressed(int id) const { return hover == id && press == id; }

  // A rounded button in one of its three looks, with its caption centred.
  void Button(const RECT& b, int id, const std::wstring& text, Look look) const {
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
  }

  // The track and the thumb at `value` of min..max; the thumb grows while dragged or hovered.
  void Slider(const RECT& s, int value, int min, int max, bool active) const {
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
  }
};

void PaintLabels(const PropPainter& p, const SPropBarLayout& layout) {
  for (const SPropLabel& l : layout.labels)
    uikit::DrawLabel(p.dc, l.rect, l.text, l.colorIndex == 11 ? p.c.primary : p.c.secondary,
                     uikit::CreateUiFont(static_cast<unsigned>(l.fontStyle), p.d), l.format);
}

// The separators, 22 pixels high, centred in the band below the strip.
void PaintSeparators(const PropPainter& p, const SPropBarLayout& layout, int stripHeight, const RECT& client) {
  const int sepTop = (stripHeight + client.bottom - p.px(22)) / 2;
  for (int x : layout.separators)
    edtoolbar::FillSolid(p.dc, RECT{x, sepTop, x + 1, sepTop + p.px(22)},
                         Pair(p.c.dark, RGB(0xE4, 0xE4, 0xE7), RGB(0x3A, 0x3A, 0x3A)));
}

// The custom swatch before a colour is chosen: four quarters, red, yellow, green, blue
// clockwise from the top left.
void FillQuarters(HDC dc, int cx, int cy, int inner) {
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

// The eight palette swatches and the custom one (index 8); the target colour's is ringed in
// the accent, the custom one only when the colour is none of the palette's.
void PaintSwatches(const PropPainter& p, const SPropBarRects& r, COLORREF target, const CEditorToolbar& tb) {
  for (int i = 0; i < 9; ++i) {
    const RECT& s = r.swatch[i];
    if (Empty(s)) continue;
    const int radius = (s.right - s.left) / 2;
    const int cx = (s.left + s.right) / 2, cy = (s.top + s.bottom) / 2;
    const bool selected = i < 8 ? target == edtoolbar::kPalette[i]
                                : tb.customColorSet && target == tb.customColor &&
                                      std::none_of(std::begin(edtoolbar::kPalette), std::end(edtoolbar::kPalette),
                                                   [target](COLORREF c) { return c == target; });
    int inner;
    if (selected) {
      uikit::FillCircle(p.dc, cx, cy, radius + p.px(2), p.c.accent);
      uikit::FillCircle(p.dc, cx, cy, radius, p.c.face);
      inner = radius - p.px(1);
    } else {
      uikit::FillCircle(p.dc, cx, cy, radius, p.hovered(i) ? p.c.secondary : p.c.border);
      inner = radius - 1;
    }
    if (i < 8) uikit::FillCircle(p.dc, cx, cy, inner, edtoolbar::kPalette[i]);
    else if (tb.customColorSet) uikit::FillCircle(p.dc, cx, cy, inner, tb.customColor);
    else FillQuarters(p.dc, cx, cy, inner);
  }
}

// The Number tool shows its marker with "1"; the drawing tools a bar of the thickness (the
// highlighter's at its fixed see-through strength, the shapes' at the opacity); the Text tool
// none.
void PaintThicknessPreview(const PropPainter& p, const RECT& preview, int tool, const CEditorToolbar& tb) {
  if (Empty(preview)) return;
  const int ph = preview.bottom - preview.top;
  const int cx = (preview.left + preview.right) / 2, cy = (preview.top + preview.bottom) / 2;
  if (tool == 7) {
    int radius = std::min(p.px(std::max(0, tb.thickness) + 13), (ph - 2) / 2);
    if (radius <= 1) radius = 2;
    uikit::FillCircle(p.dc, cx, cy, radius, tb.color);
    uikit::DrawLabel(p.dc, RECT{cx - radius, cy - radius, cx + radius, cy + radius}, L"1", RGB(255, 255, 255),
                     uikit::CreateUiFont(3, p.d), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  } else if (tool != 10) {
    int h = std::min(p.px(std::max(0, tb.thickness * tb.thicknessScale)), ph - 2);
    if (h <= 0) h = 1;
    COLORREF bar = tb.color;
    if (tool == 2) bar = edtoolbar::BlendColor(p.c.band, tb.color, 110);
    else if (tool >= 3 && tool <= 6) bar = edtoolbar::BlendColor(p.c.band, tb.color, tb.opacity);
    uikit::FillRoundRect(p.dc, RECT{preview.left + p.px(4), cy - h / 2, preview.right - p.px(4), cy - h / 2 + h}, h / 2, bar);
  }
}

// The emoji cells' hover and the current cell's look (the first cell stands for an emoji
// chosen in the picker beyond the sixteen).
void PaintEmojiCells(const PropPainter& p, const SPropBarRects& r, int emojiIndex) {
  for (int i = 0; i < 16; ++i) {
    const RECT& e = r.emoji[i];
    if (Empty(e)) continue;
    const bool current = (i == 0 && emojiIndex >= 16) || i == emojiIndex;
    if (current) uikit::FillStrokeRoundRect(p.dc, e, p.px(4), p.c.pale, p.c.accent, 1);
    else if (p.hovered(700 + i)) uikit::FillRoundRect(p.dc, e, p.px(4), p.pressed(700 + i) ? p.c.pressFill : p.c.hoverFill);
  }
}

// The captioned buttons: strength, mosaic or blur, outline or fill, the crop's apply and
// cancel, the number reset and the emoji picker's.
void PaintCaptionedButtons(const PropPainter& p, const SPropBarRects& r, const CEditorToolbar& tb) {
  static const wchar_t* const kStrength[3] = {L"Editor.PropStrengthLow", L"Editor.PropStrengthMid", L"Editor.PropStrengthHigh"};
  for (int i = 0; i < 3; ++i) p.Button(r.strength[i], 300 + i, editorlang::Lang(kStrength[i]), On(tb.strength == i));
  p.Button(r.region[0], 400, editorlang::Lang(L"Editor.ItemMosaic"), On(!tb.blur));
  p.Button(r.region[1], 401, editorlang::Lang(L"Editor.ItemBlur"), On(tb.blur));
  p.Button(r.fillSwitch[0], 402, editorlang::Lang(L"Editor.PropOutline"), On(!tb.fillMode));
  p.Button(r.fillSwitch[1], 403, editorlang::Lang(L"Editor.PropFill"), On(tb.fillMode));
  p.Button(r.crop[0], 500, editorlang::Lang(L"Editor.PropCropApply"), Look::Primary);
  p.Button(r.crop[1], 501, editorlang::Lang(L"Editor.PropCropCancel"), Look::Neutral);
  p.Button(r.numberReset, 600, editorlang::Lang(L"Editor.PropNumberReset"), Look::Neutral);
  p.Button(r.emojiMore, 799, editorlang::Lang(L"Editor.PropEmojiMore"), Look::Neutral);
}

// The style button's font (bold, italic, underlined or struck out), kept until the DPI changes.
HFONT StyleFont(CEditorToolbar& tb, int i, const PropPainter& p) {
  if (tb.styleFontDpi != p.d) {
    for (HFONT& f : tb.styleFonts) {
      if (f) DeleteObject(f);
      f = nullptr;
    }
    tb.styleFontDpi = p.d;
  }
  if (!tb.styleFonts[i]) {
    LOGFONTW lf{};
    lf.lfHeight = -p.px(13);
    lf.lfWeight = i == 0 ? 700 : 400;
    lf.lfItalic = i == 1;
    lf.lfUnderline = i == 2;
    lf.lfStrikeOut = i == 3;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = 5;  // ClearType
    wcscpy(lf.lfFaceName, L"Segoe UI");
    tb.styleFonts[i] = CreateFontIndirectW(&lf);
  }
  return tb.styleFonts[i];
}

// The bold, italic, underline and strike-out buttons, each showing "가" in its style.
void PaintStyleButtons(const PropPainter& p, const SPropBarRects& r, CEditorToolbar& tb) {
  const bool flags[4] = {tb.bold, tb.italic, tb.underline, tb.strikeout};
  for (int i = 0; i < 4; ++i) {
    if (Empty(r.style[i])) continue;
    p.Button(r.style[i], 800 + i, std::wstring(), On(flags[i]));
    HFONT font = StyleFont(tb, i, p);
    uikit::DrawLabel(p.dc, r.style[i], L"\uAC00", flags[i] ? p.c.accent : p.c.primary, font,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// The alignment buttons, three bars each aligned left, centre or right; the compact form is one
// button showing the current alignment.
void PaintAlignButtons(const PropPainter& p, const SPropBarRects& r, bool compact, int align) {
  for (int i = 0; i < 3; ++i) {
    const RECT& a = r.align[i];
    if (Empty(a)) continue;
    const int shown = compact ? std::clamp(align, 0, 2) : i;
    const bool selected = !compact && align == i;
    p.Button(a, 810 + i, std::wstring(), selected ? Look::On : Look::Neutral);
    const COLORREF ink = selected ? p.c.accent : p.c.primary;
    const int b = p.px(14), t = std::max(1, p.px(2)), gap = p.px(3);
    const int widths[3] = {b, b * 3 / 5, b * 4 / 5};
    const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    const int top = cy - (3 * t + 2 * gap) / 2;
    for (int k = 0; k < 3; ++k) {
      const int w = widths[k];
      int x0 = cx - b / 2;
      if (shown == 1) x0 = cx - w / 2;
      else if (shown == 2) x0 = cx + b / 2 - w;
      const int y = top + k * (t + gap);
      edtoolbar::FillSolid(p.dc, RECT{x0, y, x0 + w, y + t}, ink);
    }
  }
}

// The text background's check box button, its caption unless the layout hid it.
void PaintTextBackground(const PropPainter& p, const RECT& bg, bool captionHidden, bool checked) {
  if (Empty(bg)) return;
  p.Button(bg, 820, std::wstring(), Look::Neutral);
  const int box = p.px(13);
  const int cy = (bg.top + bg.bottom) / 2;
  const int bx = captionHidden ? (bg.left + bg.right - box) / 2 : bg.left + p.px(10);
  const RECT boxRect{bx, cy - box / 2, bx + box, cy - box / 2 + box};
  if (checked) {
    uikit::FillRoundRect(p.dc, boxRect, p.px(2), p.c.accent);
    const POINT check[3] = {{bx + box * 3 / 13, boxRect.top + box * 7 / 13},
                            {bx + box * 11 / 26, boxRect.top + box * 19 / 26},
                            {bx + box * 10 / 13, boxRect.top + box * 4 / 13}};
    edtoolbar::StrokeLine(p.dc, check, 3, static_cast<float>(std::max(1, p.px(2))), RGB(255, 255, 255));
  } else {
    uikit::FillStrokeRoundRect(p.dc, boxRect, 0, p.c.band, p.c.border, 1);
  }
  if (!captionHidden)
    uikit::DrawLabel(p.dc, RECT{boxRect.right + p.px(6), bg.top, bg.right, bg.bottom}, editorlang::Lang(L"Editor.PropTextBg"),
                     p.c.primary, uikit::CreateUiFont(0, p.d), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

void CEditorToolbar::PaintPropertyBar(HDC dc) {
  // Measured on the surface itself: a window context taken while the window paints would be a
  // second painter on the window.
  const SPropBarLayout layout = edtoolbar::LayoutWithRefit(PropertyInput(dc));
  const Palette c(theme && theme->dark);
  const PropPainter p{dc, c, dpi >= 48 && dpi <= 960 ? dpi : 96, propHover, propPressed};
  RECT client{};
  GetClientRect(hwnd, &client);
  const SPropBarRects& r = layout.rects;

  PaintLabels(p, layout);
  PaintSeparators(p, layout, stripHeight, client);
  PaintSwatches(p, r, TargetColor(), *this);
  p.Slider(r.thickness, thickness, thicknessMin, thicknessMax, thicknessDragging || p.hovered(100));
  p.Slider(r.opacity, TargetOpacity(), 0, 255, opacityDragging || p.hovered(110));
  PaintThicknessPreview(p, r.preview, EffectiveTool(), *this);
  PaintEmojiCells(p, r, emojiIndex);
  PaintEmoji(dc, r);
  PaintCaptionedButtons(p, r, *this);
  PaintStyleButtons(p, r, *this);
  PaintAlignButtons(p, r, layout.compactAlign, align);
  PaintTextBackground(p, r.textBg, layout.textBgCaptionHidden, textBackground);
  if (!Empty(r.textBgSwatch))
    uikit::FillStrokeRoundRect(dc, r.textBgSwatch, p.px(3), fillColor, p.hovered(821) ? c.accent : c.border, 1);
}
