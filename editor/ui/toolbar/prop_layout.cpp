// The property bar's sections per tool and their refitting.
#include "editor/ui/toolbar/prop_layout.h"

#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/ui/kit/ui_kit.h"

namespace edtoolbar {

const COLORREF kPalette[8] = {RGB(0xEB, 0x33, 0x24), RGB(0xFF, 0x8C, 0x00), RGB(0xA0, 0xDC, 0x3C), RGB(0x2D, 0xB8, 0x4D),
                              RGB(0x00, 0x5F, 0xB8), RGB(0x8B, 0x5C, 0xF6), RGB(0x1B, 0x1B, 0x1F), RGB(0xFF, 0xFF, 0xFF)};

namespace {

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// One pass of the band, advancing x along it.
class Band {
 public:
  Band(const SPropBarInput& in, SPropBarLayout& out)
      : in_(in), out_(out), x(in.left + Px(12)), limit(in.right - Px(12)), cy((in.top + in.bottom) / 2), gap(Px(10)) {}

  int Px(int n) const { return MulDiv(n, in_.dpi, 96); }
  int Width(const std::wstring& text, int style) const {
    return uikit::TextWidth(in_.dc, text, uikit::CreateUiFont(static_cast<unsigned>(style), static_cast<unsigned>(in_.dpi)));
  }
  RECT Control(int w, int h) const { return RECT{x, cy - h / 2, x + w, cy - h / 2 + h}; }
  RECT Take(int w, int h) {
    const RECT r = Control(w, h);
    x += w;
    return r;
  }
  void Label(const std::wstring& text, int style, int colour, UINT format, int width) {
    out_.labels.push_back(SPropLabel{RECT{x, in_.top, x + width, in_.bottom}, text, style, colour, format});
  }
  void Caption(const wchar_t* key) {
    const std::wstring text = editorlang::Lang(key);
    const int w = Width(text, 0);
    UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;
    if (editorlang::IsRtl()) format |= DT_RTLREADING;
    Label(text, 0, 12, format, w);
    x += w + gap;
  }
  // A value label with room for the widest text.
  void Value(const std::wstring& text, const std::wstring& widest) {
    const int w = std::max(Width(text, 3), Width(widest, 3));
    Label(text, 3, 11, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER, w);
    x += w + gap;
  }
  void Separator() {
    x += Px(2);
    out_.separators.push_back(x);
    x += Px(2) + (in_.level < 4 ? gap : gap / 2) + 1;
  }
  RECT Button(const wchar_t* key) {
    const int w = Width(editorlang::Lang(key), 0) + 2 * Px(10);
    const RECT r = Take(w, Px(24));
    x += gap;
    return r;
  }
  void Colours(bool caption) {
    if (caption) Caption(L"Editor.PropColor");
    for (int i = 0; i < 8; ++i) {
      out_.rects.swatch[i] = Control(Px(18), Px(18));
      x += Px(18) + Px(6);
    }
    out_.rects.swatch[8] = Take(Px(18), Px(18));
    x += gap;
  }
  void Thickness(const wchar_t* key) {
    Separator();
    Caption(key);
    out_.rects.thickness = Take(Px(120), Px(24));
    x += gap;
    if (in_.level == 0) {
      out_.rects.preview = Take(Px(72), Px(28));
      x += gap;
    }
    if (in_.level <= 1) {
      if (in_.tool == 7)
        Value(std::to_wstring(2 * (in_.thickness + 13)), std::to_wstring(2 * (in_.thicknessMax + 13)));
      else
        Value(std::to_wstring(in_.thickness * in_.thicknessScale), std::to_wstring(in_.thicknessMax * in_.thicknessScale));
    }
  }
  void Opacity(int value) {
    Separator();
    Caption(L"Editor.PropOpacity");
    out_.rects.opacity = Take(Px(100), Px(24));
    x += gap;
    if (in_.level <= 1) Value(std::to_wstring(MulDiv(value, 100, 255)) + L"%", L"100%");
  }
  void TrailingHint(const wchar_t* key) {
    if (limit - x < Px(80)) return;
    out_.labels.push_back(SPropLabel{RECT{x, in_.top, limit, in_.bottom}, editorlang::Lang(key), 1, 12,
                                     DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_RIGHT | DT_END_ELLIPSIS});
  }
  void FullHint(const wchar_t* key) {
    out_.labels.push_back(SPropLabel{RECT{x, in_.top, limit, in_.bottom}, editorlang::Lang(key), 0, 12,
                                     DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS});
    x = limit;
  }

  void Text() {
    const int level = in_.level;
    if (level < 2) Caption(L"Editor.PropFont");
    out_.rects.fontBox = Take(Px(level >= 1 ? 110 : 160), Px(24));
    x += gap;
    if (level < 2) Caption(L"Editor.PropSize");
    out_.rects.sizeBox = Take(Px(64), Px(24));
    x += gap;
    Separator();
    Colours(level < 2);
    Separator();
    for (int i = 0; i < 4; ++i) {
      if (i) x += Px(2);
      out_.rects.style[i] = Take(Px(28), Px(24));
    }
    x += gap;
    Separator();
    const int aligns = level >= 5 ? 1 : 3;
    for (int i = 0; i < aligns; ++i) {
      if (i) x += Px(2);
      out_.rects.align[i] = Take(Px(28), Px(24));
    }
    x += gap - Px(2);
    Separator();
    const bool caption = level < 3;
    int w = Px(13) + 2 * Px(10);
    if (caption) w += Px(6) + Width(editorlang::Lang(L"Editor.PropTextBg"), 0);
    out_.rects.textBg = Take(w, Px(24));
    x += Px(6);
    out_.rects.textBgSwatch = Take(Px(18), Px(18));
    x += gap;
  }

  const SPropBarInput& in_;
  SPropBarLayout& out_;
  int x;
  int limit;
  int cy;
  int gap;
};

}  // namespace

SPropBarLayout LayoutPropertyBand(const SPropBarInput& in) {
  SPropBarLayout out;
  out.level = in.level;
  out.compactAlign = in.level > 4;
  out.textBgCaptionHidden = in.level > 2;
  Band b(in, out);
  switch (in.tool) {
    case 0: b.FullHint(L"Editor.PropSelectHint"); break;
    case 1:
      b.Colours(true);
      b.Thickness(L"Editor.PropThickness");
      break;
    case 2:
      b.Colours(true);
      b.Thickness(L"Editor.PropThickness");
      b.TrailingHint(L"Editor.PropHighlighterHint");
      break;
    case 3:
    case 4:
      b.Colours(true);
      b.Opacity(in.opacity);
      b.Thickness(L"Editor.PropThickness");
      break;
    case 5:
    case 6:
      out.rects.fillSwitch[0] = b.Button(L"Editor.PropOutline");
      out.rects.fillSwitch[1] = b.Button(L"Editor.PropFill");
      b.Separator();
      b.Colours(true);
      if (in.fillMode) {
        b.Opacity(in.fillOpacity);
      } else {
        b.Opacity(in.opacity);
        b.Thickness(L"Editor.PropThickness");
      }
      break;
    case 7: {
      b.Colours(true);
      b.Thickness(L"Editor.PropSize");
      b.Separator();
      const std::wstring prefix = editorlang::Lang(L"Editor.PropNextNumberPrefix");
      const int pw = b.Width(prefix, 0);
      UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;
      if (editorlang::IsRtl()) format |= DT_RTLREADING;
      b.Label(prefix, 0, 12, format, pw);
      b.x += pw;
      b.Value(std::to_wstring(in.nextNumber), std::wstring());
      out.rects.numberReset = b.Button(L"Editor.PropNumberReset");
      break;
    }
    case 8: b.Text(); break;
    case 9: b.FullHint(L"Editor.PropEraserHint"); break;
    case 10:
      for (int i = 0; i < 16; ++i) {
        if (i) b.x += b.Px(2);
        out.rects.emoji[i] = b.Take(b.Px(32), b.Px(32));
      }
      b.x += b.gap - b.Px(2);
      out.rects.emojiMore = b.Button(L"Editor.PropEmojiMore");
      b.Thickness(L"Editor.PropSize");
      b.TrailingHint(L"Editor.PropEmojiHint");
      break;
    case 11:
    case 12:
      out.rects.region[0] = b.Button(L"Editor.ItemMosaic");
      out.rects.region[1] = b.Button(L"Editor.ItemBlur");
      b.Separator();
      b.Caption(L"Editor.PropStrength");
      out.rects.strength[0] = b.Button(L"Editor.PropStrengthLow");
      out.rects.strength[1] = b.Button(L"Editor.PropStrengthMid");
      out.rects.strength[2] = b.Button(L"Editor.PropStrengthHigh");
      b.TrailingHint(L"Editor.PropRasterHint");
      break;
    case 13:
      b.Caption(L"Editor.PropCropHint");
      b.Separator();
      out.rects.crop[0] = b.Button(L"Editor.PropCropApply");
      out.rects.crop[1] = b.Button(L"Editor.PropCropCancel");
      if (in.cropWidth >= 1 && in.cropHeight >= 1) {
        b.Separator();
        b.Value(uikit::FormatSize(in.cropWidth, in.cropHeight), std::wstring());
      }
      break;
    default: break;
  }
  out.overflow = b.limit < b.x - b.gap;
  return out;
}

SPropBarLayout LayoutWithRefit(SPropBarInput in) {
  in.level = 0;
  SPropBarLayout out = LayoutPropertyBand(in);
  const int top = in.tool == 8 ? 5 : 2;
  while (out.overflow && in.level < top) {
    ++in.level;
    out = LayoutPropertyBand(in);
  }
  return out;
}

int PropertyAt(const SPropBarRects& r, POINT p) {
  auto in = [&](const RECT& rect) { return rect.right > rect.left && Contains(rect, p); };
  for (int i = 0; i < 9; ++i)
    if (in(r.swatch[i])) return i;
  if (in(r.thickness)) return 100;
  if (in(r.opacity)) return 110;
  if (in(r.fillSwitch[0])) return 402;
  if (in(r.fillSwitch[1])) return 403;
  for (int i = 0; i < 16; ++i)
    if (in(r.emoji[i])) return 700 + i;
  if (in(r.emojiMore)) return 799;
  for (int i = 0; i < 4; ++i)
    if (in(r.style[i])) return 800 + i;
  for (int i = 0; i < 3; ++i)
    if (in(r.align[i])) return 810 + i;
  if (in(r.textBg)) return 820;
  if (in(r.textBgSwatch)) return 821;
  for (int i = 0; i < 3; ++i)
    if (in(r.strength[i])) return 300 + i;
  if (in(r.region[0])) return 400;
  if (in(r.region[1])) return 401;
  if (in(r.crop[0])) return 500;
  if (in(r.crop[1])) return 501;
  if (in(r.numberReset)) return 600;
  return -1;
}

int SliderValue(const RECT& r, int x, int min, int max, int dpi) {
  if (max <= min) return min;
  const int h = MulDiv(16, dpi, 96) / 2;
  const int span = std::max(1, static_cast<int>(r.right - r.left) - 2 * h);
  const int offset = std::clamp(x - static_cast<int>(r.left + h), 0, span);
  return std::clamp(min + MulDiv(offset, max - min, span), min, max);
}

}  // namespace edtoolbar
