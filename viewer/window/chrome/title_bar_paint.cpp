// Painting of the in-canvas title bar: band, program icon, caption, left buttons, right
// buttons with their icons or drawn glyphs, and the tooltip pill. The rectangles come from
// the same geometry code the hit tests use.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/gfx/text_layout.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/icon_cache.h"
#include "viewer/window/title_bar.h"
#include "viewer/window/title_bar_glyphs.h"

using foundation::Lang;
using render::GfxDevice;
using render::IconCache;

namespace window {

using namespace plat::gfx;

namespace {

// Draws the title bar in one pass from state that the TitleBar keeps between paints. Paint first
// advances the fade and the tooltip delay, leaves early when the bar is hidden, then builds one
// BarFrame that the painting functions share. Elements go down back to front: band, program icon,
// caption, left buttons, right buttons, tooltip. The left buttons start where the caption ends, so
// the caption must be drawn before they can be placed, and their rectangles are then written back
// to the bar with leftValid.
float D(int dpi) { return dpi / 96.0f; }
// Scale for lengths given in pixels at 144 dpi, while D's are given at 96. At 144 dpi, 2 * P is 2
// pixels and 2 * D is 3.
float P(int dpi) { return dpi / 144.0f; }

// One brush serves the whole paint and is recoloured before each use. Paint initialises the
// members by position, so their order matters.
struct Painter {
  GfxDevice& dev;
  DeviceContext& dc;
  std::shared_ptr<SolidColorBrush> brush;
  void Fill(const RectF& r, ColorF c) {
    brush->SetColor(c);
    dc.FillRectangle(r, *brush);
  }
  // The reference is to the shared brush, so it must be used before the next Fill or Brush call
  // changes its colour.
  SolidColorBrush& Brush(ColorF c) {
    brush->SetColor(c);
    return *brush;
  }
};

TextFormat UiFormat(float size) {
  TextFormat f;
  const wchar_t* name = foundation::UiFontName();
  // A null font name becomes an empty family, because a wstring must not be built from a null
  // pointer.
  f.family = name ? name : L"";
  f.sizePx = size;
  f.weight = 400;
  f.wrap = false;
  f.vAlign = 1;
  return f;
}

float TextWidth(DeviceContext& dc, const std::wstring& text, const TextFormat& f) {
  // Wrapping is off in the formats from UiFormat, so this is the width of a single line laid out
  // in at most 4096 units.
  return text.empty() ? 0.0f : dc.MeasureText(text, f, 4096.0f).width;
}

// The text cut at character granularity with an ellipsis sign to fit `room` (the longest
// prefix that fits, found by halving).
std::wstring Trimmed(DeviceContext& dc, const std::wstring& text, const TextFormat& f, float room, float& width) {
  // The whole text is tried first without the ellipsis. On return `width` belongs to the string
  // returned, not to the one passed in.
  width = TextWidth(dc, text, f);
  if (width <= room) return text;
  size_t lo = 0, hi = text.size();  // prefix lengths: lo fits (or is 0), hi does not
  // With 8 characters of which 5 fit, mid is 4 (fits), 6 (does not), then 5 (fits), and the loop
  // ends with lo 5 and hi 6.
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (TextWidth(dc, text.substr(0, mid) + L"\u2026", f) <= room)
      lo = mid;
    else
      hi = mid;
  }
  // Not even one character and the ellipsis fit, so the caller gets an empty string and a zero
  // width instead of a lone ellipsis.
  if (lo == 0) {
    width = 0;
    return std::wstring();
  }
  const std::wstring cut = text.substr(0, lo) + L"\u2026";
  width = TextWidth(dc, cut, f);
  return cut;
}

RectF R(const TitleBarRect& r) { return RectF{r.left, r.top, r.right, r.bottom}; }

// Draws the icon centred in `box` at `size`, or its drawn substitute when it cannot be loaded.
void IconOrGlyph(Painter& p, IconCache& icons, const std::wstring& name, float cx, float cy, float size, float opacity,
                 window::Kind substitute, bool flag, int dpi) {
  // The device generation goes with each request because a bitmap belongs to the device that made
  // it and cannot be drawn by another.
  BitmapPtr bmp = icons.Get(p.dev.context.get(), p.dev.deviceGeneration, name, size);
  if (bmp) {
    p.dc.DrawBitmap(bmp, RectF{cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2}, opacity,
                    Interpolation::Linear, nullptr);
    return;
  }
  window::Draw(p.dc, *p.brush, substitute, cx, cy, size, opacity, flag, dpi);
}

// What every element of one paint shares: the painter, the band's width and height, the
// bar's opacity, the foreground grey and the 12-pixel label format.
struct BarFrame {
  // Paint fills the members from here to A by position, so a new one without a default would have
  // to be added there too.
  Painter& p;
  IconCache& icons;
  // May be null: no repaint is then requested, no caption is drawn and the window counts as not
  // maximised.
  HWND hwnd;
  int dpi;
  bool pinned, fullscreen;
  float cr, H, A;
  // White until Paint stores the result of PaintBand, which must therefore run before any text is
  // drawn.
  float F = 1.0f;
  TextFormat label12;
  // Whether the device has its text factory. Without it the caption, the left group and the
  // tooltip are left out and the mode label's width is 0.
  bool factory = false;
  std::wstring modeLabel;
};

// The widths of the EXIF, GPS and text-layer buttons left of the caption, and of the group.
struct LeftGroupWidths {
  float exif, gps, text, group;
};

// `width` is that of the text as drawn, after trimming. Paint places the left buttons from it when
// `drawn` is set.
struct CaptionResult {
  float width = 0;
  bool drawn = false;
};

// Moves the opacity one step towards shown or hidden, asking for another frame while it moves.
void StepFade(TitleBar& bar, bool shown, HWND hwnd) {
  const float target = shown ? 1.0f : 0.0f;
  if (bar.opacity != target) {
    // The clamp makes the opacity land exactly on the target, which the inequality test above
    // relies on to stop. From 0 the steps run 0.15, 0.30 and so on to 0.90, then 1, so a full fade
    // takes seven paints.
    bar.opacity = bar.opacity < target ? std::min(target, bar.opacity + 0.15f) : std::max(target, bar.opacity - 0.15f);
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  }
}

// Shows the hovered button's tooltip once the pointer has rested 200 ms, repainting until then.
void StepTooltipDelay(TitleBar& bar, HWND hwnd) {
  if (bar.hoveredButton != 0 && !bar.tooltipShown && bar.pressedButton == 0) {
    // The wait is driven by painting: a paint that comes too early requests another, and that one
    // tests the time again.
    if (GetTickCount() - bar.hoverTick < 200) {
      if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
    } else {
      bar.tooltipShown = true;
      bar.tooltipButton = bar.hoveredButton;
    }
  }
}

// The band spans the frame being drawn, or the client area when there is no target.
float BandWidth(DeviceContext& dc, HWND hwnd) {
  const BitmapPtr& frame = dc.GetTarget();
  float cr = frame ? frame->Size().width : 0.0f;
  // Written as a negation so that a NaN width also falls back to the client area. With neither a
  // target nor a window the width stays 0.
  if (!(cr > 0) && hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    cr = static_cast<float>(rc.right - rc.left);
  }
  return cr;
}

// Fills the band in the bar's colour (or the built-in grey) and returns the foreground grey
// that reads on it.
float PaintBand(BarFrame& f, const TitleBar& bar) {
  float r = 0.15f, g = 0.15f, b = 0.15f;
  // All bits set means that no colour was chosen. Otherwise the value is read as 0xRRGGBB and the
  // top byte is ignored.
  if (bar.colour != 0xFFFFFFFFu) {
    r = ((bar.colour >> 16) & 0xFF) / 255.0f;
    g = ((bar.colour >> 8) & 0xFF) / 255.0f;
    b = (bar.colour & 0xFF) / 255.0f;
  }
  f.p.Fill(RectF{0, 0, f.cr, f.H}, ColorF{r, g, b, 0.95f * f.A});
  // The weights are the Rec. 709 luma ones, since green looks brighter than blue. The built-in
  // grey gives 0.15 and so white text; a white band gives 1.0 and so the near-black 0.08.
  return 0.2126f * r + 0.7152f * g + 0.0722f * b > 0.6f ? 0.08f : 1.0f;
}

void PaintProgramIcon(BarFrame& f, const TitleBar& bar) {
  const int dpi = f.dpi;
  // Around its centre at 23 D the icon covers 12 to 34 D, or 10.9 to 35.1 D when hovered, which
  // stays clear of the caption at 42 D.
  const float box = 22 * D(dpi) * (bar.iconHovered ? 1.1f : 1.0f);
  const float cx = 23 * D(dpi), cy = f.H / 2;
  // Requested at 28 D, above both drawn sizes, so hovering scales the same bitmap instead of
  // asking for another. There is no drawn substitute: without the bitmap the place stays empty.
  BitmapPtr icon = f.icons.Get(f.p.dev.context.get(), f.p.dev.deviceGeneration, L"pellavo.png", 28 * D(dpi));
  if (icon)
    f.p.dc.DrawBitmap(icon, RectF{cx - box / 2, cy - box / 2, cx + box / 2, cy + box / 2},
                      bar.iconHovered ? 1.0f : f.A, Interpolation::Linear, nullptr);
}

LeftGroupWidths MeasureLeftGroup(BarFrame& f) {
  const int dpi = f.dpi;
  LeftGroupWidths w;
  // Left padding, icon, gap, label and right padding, 38 D plus the label. PaintLeftButtons uses
  // the same 9, 15 and 5, so a change here must be made there as well.
  w.exif = 9 * D(dpi) + 15 * D(dpi) + 5 * D(dpi) + TextWidth(f.p.dc, L"EXIF", f.label12) + 9 * D(dpi);
  w.gps = 9 * D(dpi) + 15 * D(dpi) + 5 * D(dpi) + TextWidth(f.p.dc, L"GPS", f.label12) + 9 * D(dpi);
  // This button has no icon. The 30 D minimum keeps it from becoming narrow: at 96 dpi a 7-pixel
  // letter would give 25 and is raised to 30.
  w.text = std::max(30 * D(dpi), TextWidth(f.p.dc, L"T", f.label12) + 18 * D(dpi));
  w.group = w.exif + 4 * D(dpi) + w.gps + 4 * D(dpi) + w.text;
  return w;
}

// Draws the window's caption cut to `room`, from 42 D.
CaptionResult PaintCaption(BarFrame& f, float room) {
  CaptionResult result;
  if (!f.factory || !f.hwnd) return result;
  const int dpi = f.dpi;
  wchar_t text[513] = {};
  // The count includes the terminator, so at most 511 characters arrive. The zeroed buffer leaves
  // an empty caption if the call fails.
  GetWindowTextW(f.hwnd, text, 512);
  const std::wstring caption = text;
  // Below 60 D there is no caption at all, rather than a few letters and an ellipsis.
  if (caption.empty() || !(room >= 60 * D(dpi))) return result;
  const TextFormat f14 = CaptionTextFormat(dpi);
  const std::wstring shownText = Trimmed(f.p.dc, caption, f14, room, result.width);
  if (!shownText.empty()) {
    f.p.dc.DrawText(shownText, f14, RectF{42 * D(dpi), 0, 42 * D(dpi) + std::min(room, result.width) + 1, f.H},
                    f.p.Brush(ColorF{f.F, f.F, f.F, f.A}));
    result.drawn = true;
  }
  return result;
}

// Lays the three left buttons out from `x`, where the hit tests find them.
void PlaceLeftButtons(TitleBar& bar, const LeftGroupWidths& w, float x, float H, int dpi) {
  // At 96 dpi with x 42 and widths 64, 60 and 30, the buttons span 42 to 106, 110 to 170 and 174
  // to 204. Each takes the full height of the band.
  bar.exifRect = TitleBarRect{x, 0, x + w.exif, H};
  x += w.exif + 4 * D(dpi);
  bar.gpsRect = TitleBarRect{x, 0, x + w.gps, H};
  x += w.gps + 4 * D(dpi);
  bar.textRect = TitleBarRect{x, 0, x + w.text, H};
  bar.leftValid = true;
}

void PaintLeftButtons(BarFrame& f, const TitleBar& bar) {
  const int dpi = f.dpi;
  const float A = f.A, F = f.F, H = f.H;
  // The ids are those held in hoveredButton, pressedButton and tooltipButton: 1 to 3 on the left,
  // 4 to 14 on the right.
  struct Left {
    int id;
    const TitleBarRect* rect;
    const wchar_t* icon;
    const wchar_t* label;
    bool enabled, active;
  } lefts[3] = {{1, &bar.exifRect, L"info.svg", L"EXIF", true, bar.exifOpen},
                {2, &bar.gpsRect, L"location.svg", L"GPS", bar.hasGps || bar.gpsEditable, false},
                {3, &bar.textRect, nullptr, L"T", bar.textLayerAvailable, bar.textLayerOn}};
  for (const Left& l : lefts) {
    const RectF rr = R(*l.rect);
    const bool hovered = bar.hoveredButton == l.id, pressed = bar.pressedButton == l.id;
    // The active look takes precedence, so a button that is on shows no hover fill.
    if (l.active) {
      f.p.Fill(rr, ColorF{0.28f, 0.28f, 0.28f, A});
      f.p.Fill(RectF{rr.left, rr.bottom - 2 * P(dpi), rr.right, rr.bottom}, ColorF{1.0f, 0.65f, 0.0f, A});
    } else if (l.enabled && hovered) {
      const float gr = pressed ? 0.22f : 0.3f;
      f.p.Fill(rr, ColorF{gr, gr, gr, A});
    }
    // Being disabled is tested first, so a disabled button stays at 0.35 even under the pointer.
    // Multiplying by A makes the button fade with the bar.
    const float op = (!l.enabled ? 0.35f : pressed ? 0.7f : hovered ? 1.0f : 0.8f) * A;
    if (l.icon) {
      const float s = 15 * D(dpi);
      BitmapPtr bmp = f.icons.Get(f.p.dev.context.get(), f.p.dev.deviceGeneration, l.icon, s);
      const float ix = rr.left + 9 * D(dpi);
      // If the bitmap is missing its space stays blank and the label keeps its position, so the
      // button still matches its measured width.
      if (bmp)
        f.p.dc.DrawBitmap(bmp, RectF{ix, H / 2 - s / 2, ix + s, H / 2 + s / 2}, op, Interpolation::Linear, nullptr);
      f.p.dc.DrawText(l.label, f.label12, RectF{ix + s + 5 * D(dpi), 0, rr.right, H}, f.p.Brush(ColorF{F, F, F, op}));
    } else {
      // A copy is centred, because label12 is shared with the elements painted later.
      TextFormat centred = f.label12;
      centred.hAlign = 1;
      f.p.dc.DrawText(l.label, centred, rr, f.p.Brush(ColorF{F, F, F, op}));
    }
  }
}

// The hover fill (red for close) and the orange underline of a right button whose state is on.
void PaintRightButtonBack(BarFrame& f, const TitleBar& bar, int btn, const RectF& rr, bool hovered, bool pressed) {
  const float A = f.A;
  if (hovered) {
    if (btn == 14)
      f.p.Fill(rr, pressed ? ColorF{0.72f, 0.1f, 0.1f, A} : ColorF{0.9f, 0.1f, 0.1f, A});
    else
      f.p.Fill(rr, pressed ? ColorF{0.22f, 0.22f, 0.22f, A} : ColorF{0.3f, 0.3f, 0.3f, A});
  }
  // Drawn after the hover fill, which would otherwise cover the underline.
  if ((btn == 6 && bar.slideshowRunning) || (btn == 7 && bar.rating >= 1) || (btn == 8 && bar.bookmarked))
    f.p.Fill(RectF{rr.left, rr.bottom - 2 * P(f.dpi), rr.right, rr.bottom}, ColorF{1.0f, 0.65f, 0.0f, A});
}

// The UI-mode button: its icon and chevron, with the mode label between them unless compact.
void PaintModeButton(BarFrame& f, const TitleBar& bar, const RectF& rr, float icon, float op) {
  using window::Kind;
  const int dpi = f.dpi;
  const float cx = (rr.left + rr.right) / 2, cy = f.H / 2;
  const std::wstring name = bar.framed ? L"panel_left.svg" : L"window.svg";
  const float chev = 12 * D(dpi);
  // The compact group is centred in the button. At 96 dpi with a 20-pixel icon it is 20 + 4 + 12 =
  // 36 wide, so around a centre of 100 the icon covers 82 to 102 and the chevron 106 to 118.
  if (TitleBar::IsModeButtonCompactFor(bar, f.cr, dpi)) {
    const float groupW = icon + 4 * D(dpi) + chev;
    const float gx = cx - groupW / 2;
    IconOrGlyph(f.p, f.icons, name, gx + icon / 2, cy, icon, op, Kind::UiMode, bar.framed, dpi);
    IconOrGlyph(f.p, f.icons, L"chevron_down.svg", gx + icon + 4 * D(dpi) + chev / 2, cy, chev, op, Kind::Chevron,
                false, dpi);
    return;
  }
  // Here everything is laid out from the left edge. At 96 dpi with a label 50 wide, the icon
  // covers 10 to 30, the label starts at 36 and the chevron covers 90 to 102.
  const float ix = rr.left + 10 * D(dpi);
  IconOrGlyph(f.p, f.icons, name, ix + icon / 2, cy, icon, op, Kind::UiMode, bar.framed, dpi);
  const float lx = ix + icon + 6 * D(dpi);
  f.p.dc.DrawText(f.modeLabel, f.label12, RectF{lx, 0, lx + bar.modeLabelWidth + 2 * P(dpi), f.H},
                  f.p.Brush(ColorF{f.F, f.F, f.F, op}));
  IconOrGlyph(f.p, f.icons, L"chevron_down.svg", lx + bar.modeLabelWidth + 4 * D(dpi) + chev / 2, cy, chev, op,
              Kind::Chevron, false, dpi);
}

// The icon (or drawn glyph) of right button `btn`.
void PaintRightButtonGlyph(BarFrame& f, const TitleBar& bar, int btn, const RectF& rr, float icon, float op) {
  using window::Kind;
  const int dpi = f.dpi;
  const float cx = (rr.left + rr.right) / 2, cy = f.H / 2;
  Painter& p = f.p;
  switch (btn) {
    case 4: PaintModeButton(f, bar, rr, icon, op); break;
    case 5: IconOrGlyph(p, f.icons, L"eye.svg", cx, cy, icon, op, Kind::Eye, false, dpi); break;
    case 6: IconOrGlyph(p, f.icons, L"slideshow.svg", cx, cy, icon, op, Kind::Slideshow, false, dpi); break;
    case 7:
      // Buttons 7, 12, 13 and 14 are drawn directly and request no bitmap, which is why PaintIcons
      // does not list them.
      window::Draw(p.dc, *p.brush, Kind::Star, cx, cy, icon, op, false, dpi);
      break;
    case 8: IconOrGlyph(p, f.icons, L"bookmark.svg", cx, cy, icon, op, Kind::Bookmark, false, dpi); break;
    case 9: IconOrGlyph(p, f.icons, L"settings.svg", cx, cy, icon, op, Kind::Settings, false, dpi); break;
    case 10:
      IconOrGlyph(p, f.icons, f.fullscreen ? L"fullscreen_exit.svg" : L"fullscreen.svg", cx, cy, icon, op,
                  Kind::Fullscreen, f.fullscreen, dpi);
      break;
    case 11:
      IconOrGlyph(p, f.icons, f.pinned ? L"pin_on.svg" : L"pin_off.svg", cx, cy, icon, op, Kind::Pin, f.pinned, dpi);
      break;
    case 12:
      window::Draw(p.dc, *p.brush, Kind::Minimize, cx, cy, icon, op, false, dpi);
      break;
    case 13:
      // The flag tells the glyph whether the window is maximised, asked anew at each paint.
      window::Draw(p.dc, *p.brush, Kind::Maximize, cx, cy, icon, op, f.hwnd && IsZoomed(f.hwnd), dpi);
      break;
    case 14:
      window::Draw(p.dc, *p.brush, Kind::Close, cx, cy, icon, op, false, dpi);
      break;
    default: break;
  }
}

void PaintRightButtons(BarFrame& f, const TitleBar& bar) {
  const float icon = 20 * D(f.dpi);
  // Narrow bands may start at a later button. The same bar, width and dpi go to every geometry
  // call so that the answers agree.
  for (int btn = TitleBar::FirstVisibleButtonFor(bar, f.cr, f.dpi); btn <= 14; ++btn) {
    const RectF rr = R(TitleBar::ButtonRectFor(bar, f.cr, f.dpi, btn));
    const bool hovered = bar.hoveredButton == btn, pressed = bar.pressedButton == btn;
    PaintRightButtonBack(f, bar, btn, rr, hovered, pressed);
    const float op = (pressed ? 0.7f : hovered ? 1.0f : 0.8f) * f.A;
    PaintRightButtonGlyph(f, bar, btn, rr, icon, op);
  }
}

// The tooltip pill under its button, kept inside the band's width; not faded with the bar.
void PaintTooltip(BarFrame& f, const TitleBar& bar) {
  // A left button's tooltip also needs leftValid, since the rectangles of a group that was not
  // placed are out of date.
  if (!(bar.tooltipShown && bar.tooltipButton != 0 && (bar.tooltipButton >= 4 || bar.leftValid) && f.factory)) return;
  const std::wstring tip = TitleBar::TooltipText(bar.tooltipButton, f.hwnd, f.pinned);
  if (tip.empty()) return;
  const int dpi = f.dpi;
  DeviceContext& dc = f.p.dc;
  TextFormat tf = f.label12;
  tf.vAlign = 0;
  SizeF ts = dc.MeasureText(tip, tf, 500 * P(dpi));
  // The measured size is capped, so a long tip cannot make the pill wider than 500 P plus its
  // padding.
  ts.width = std::min(ts.width, 500 * P(dpi));
  ts.height = std::min(ts.height, 30 * P(dpi));
  const float pad = 6 * P(dpi);
  const float bw = ts.width + 2 * pad, bh = ts.height + 2 * pad;
  TitleBarRect anchor;
  if (bar.tooltipButton >= 4) anchor = TitleBar::ButtonRectFor(bar, f.cr, dpi, bar.tooltipButton);
  else anchor = bar.tooltipButton == 1 ? bar.exifRect : bar.tooltipButton == 2 ? bar.gpsRect : bar.textRect;
  float left = (anchor.left + anchor.right) / 2 - bw / 2;
  // The right edge is corrected first and the left edge last, so in a band narrower than the pill
  // the start of the text stays visible. At 144 dpi with a band of 300, a pill of 80 centred on
  // 290 moves from 250 to 218.
  if (left + bw > f.cr - 2 * P(dpi)) left = f.cr - 2 * P(dpi) - bw;
  left = std::max(left, 2 * P(dpi));
  const float top = f.H + 8 * P(dpi);
  const RectF box{left, top, left + bw, top + bh};
  f.p.Fill(box, ColorF{1.0f, 0.95f, 0.6f, 1.0f});
  dc.DrawRectangle(box, f.p.Brush(ColorF{0.6f, 0.6f, 0.4f, 1.0f}), 1 * P(dpi));
  dc.DrawText(tip, tf, RectF{left + pad, top + pad, left + pad + ts.width + 1, top + pad + ts.height + 1},
              f.p.Brush(ColorF{0, 0, 0, 1}));
}

}  // namespace

// Has external linkage, unlike the helpers above, so other code can measure a caption in the
// format it is painted in.
TextFormat CaptionTextFormat(int dpi) { return UiFormat(14 * D(dpi)); }

// Names and sizes of the bitmaps that a paint in this state can request. Each pair must stay equal
// to what the painting functions pass to the icon cache.
std::vector<std::pair<std::wstring, float>> TitleBar::PaintIcons(const TitleBar& bar, int dpi, bool pinned,
                                                                 bool fullscreen) {
  const float icon = 20 * D(dpi);
  return {{L"pellavo.png", 28 * D(dpi)},
          {L"info.svg", 15 * D(dpi)},
          {L"location.svg", 15 * D(dpi)},
          {bar.framed ? L"panel_left.svg" : L"window.svg", icon},
          {L"chevron_down.svg", 12 * D(dpi)},
          {L"eye.svg", icon},
          {L"slideshow.svg", icon},
          {L"bookmark.svg", icon},
          {L"settings.svg", icon},
          {fullscreen ? L"fullscreen_exit.svg" : L"fullscreen.svg", icon},
          {pinned ? L"pin_on.svg" : L"pin_off.svg", icon}};
}

// Runs the whole paint and updates the bar as it goes: fade, tooltip state, mode label width and
// left rectangles.
void TitleBar::Paint(TitleBar& bar, GfxDevice& device, IconCache& icons, HWND hwnd, int dpi, bool pinned,
                     bool fullscreen) {
  if (!device.context) return;
  if (bar.suppressed) {
    // Nothing is drawn, so the left rectangles of an earlier paint must no longer count.
    bar.leftValid = false;
    return;
  }
  DeviceContext& dc = *device.context;
  const bool shown = bar.Shown(pinned, fullscreen);
  StepFade(bar, shown, hwnd);
  StepTooltipDelay(bar, hwnd);
  // A pinned bar outside fullscreen is opaque at once, whatever the fade has reached.
  const float A = pinned && !fullscreen ? 1.0f : bar.opacity;
  // A bar that is fading out is still painted until its opacity is practically 0.
  if (!shown && bar.opacity <= 0.01f) {
    bar.leftValid = false;
    return;
  }
  Painter p{device, dc, nullptr};
  if (FAILED(dc.CreateSolidColorBrush(ColorF{1, 1, 1, 1}, p.brush)) || !p.brush) return;
  BarFrame f{p, icons, hwnd, dpi, pinned, fullscreen, BandWidth(dc, hwnd), Height(dpi), A};
  f.F = PaintBand(f, bar);
  PaintProgramIcon(f, bar);
  f.modeLabel = Lang(bar.framed ? "Toolbar.TipExplorerMode" : "Toolbar.TipViewerMode");
  f.label12 = UiFormat(12 * D(dpi));
  f.factory = device.dwriteFactory != nullptr;
  // Stored before the geometry calls below, which take the bar, and read again by PaintModeButton.
  // It is rounded up to whole pixels, and is 0 in host mode, where the row is taken to start at
  // button 5.
  bar.modeLabelWidth = f.factory && !bar.hostMode ? std::ceil(TextWidth(dc, f.modeLabel, f.label12)) : 0.0f;
  // The caption takes the room between the icon and the first right button, less the left
  // group's when the group fits.
  float room = ButtonRectFor(bar, f.cr, dpi, bar.hostMode ? 5 : 4).left - 42 * D(dpi) - 10 * D(dpi);
  const LeftGroupWidths left = MeasureLeftGroup(f);
  const bool leftFits = f.factory && room >= left.group;
  // At 96 dpi with the first right button at 600, room is 548. A group of 162 and its gap of 12
  // leave 374 for the caption.
  if (leftFits) room -= left.group + 12 * D(dpi);
  const CaptionResult caption = PaintCaption(f, room);
  bar.leftValid = false;
  if (leftFits) {
    // With the caption at that full 374 the group starts at 428 and ends at 590, 10 short of the
    // right buttons. Without a caption it starts at 42.
    PlaceLeftButtons(bar, left, 42 * D(dpi) + (caption.drawn ? caption.width + 12 * D(dpi) : 0), f.H, dpi);
    PaintLeftButtons(f, bar);
  }
  PaintRightButtons(f, bar);
  // Last, so that the pill lies on top of everything else in the bar.
  PaintTooltip(f, bar);
}

}  // namespace window
