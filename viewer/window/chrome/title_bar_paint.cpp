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
#include "viewer/window/gfx_device.h"
#include "viewer/window/icon_cache.h"
#include "viewer/window/title_bar.h"
#include "viewer/window/title_bar_glyphs.h"

using namespace plat::gfx;

namespace {

float D(int dpi) { return dpi / 96.0f; }
float P(int dpi) { return dpi / 144.0f; }

struct Painter {
  GfxDevice& dev;
  DeviceContext& dc;
  std::shared_ptr<SolidColorBrush> brush;
  void Fill(const RectF& r, ColorF c) {
    brush->SetColor(c);
    dc.FillRectangle(r, *brush);
  }
  SolidColorBrush& Brush(ColorF c) {
    brush->SetColor(c);
    return *brush;
  }
};

TextFormat UiFormat(float size) {
  TextFormat f;
  const wchar_t* name = lang::UiFontName();
  f.family = name ? name : L"";
  f.sizePx = size;
  f.weight = 400;
  f.wrap = false;
  f.vAlign = 1;
  return f;
}

float TextWidth(DeviceContext& dc, const std::wstring& text, const TextFormat& f) {
  return text.empty() ? 0.0f : dc.MeasureText(text, f, 4096.0f).width;
}

// The text cut at character granularity with an ellipsis sign to fit `room` (the longest
// prefix that fits, found by halving).
std::wstring Trimmed(DeviceContext& dc, const std::wstring& text, const TextFormat& f, float room, float& width) {
  width = TextWidth(dc, text, f);
  if (width <= room) return text;
  size_t lo = 0, hi = text.size();  // prefix lengths: lo fits (or is 0), hi does not
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (TextWidth(dc, text.substr(0, mid) + L"\u2026", f) <= room)
      lo = mid;
    else
      hi = mid;
  }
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
                 titleglyph::Kind substitute, bool flag, int dpi) {
  BitmapPtr bmp = icons.Get(p.dev.context.get(), p.dev.deviceGeneration, name, size);
  if (bmp) {
    p.dc.DrawBitmap(bmp, RectF{cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2}, opacity,
                    Interpolation::Linear, nullptr);
    return;
  }
  titleglyph::Draw(p.dc, *p.brush, substitute, cx, cy, size, opacity, flag, dpi);
}

}  // namespace

void TitleBar::Paint(TitleBar& bar, GfxDevice& device, IconCache& icons, HWND hwnd, int dpi, bool pinned,
                     bool fullscreen) {
  if (!device.context) return;
  if (bar.suppressed) {
    bar.leftValid = false;
    return;
  }
  DeviceContext& dc = *device.context;
  const bool shown = bar.Shown(pinned, fullscreen);
  // Fade.
  const float target = shown ? 1.0f : 0.0f;
  if (bar.opacity != target) {
    bar.opacity = bar.opacity < target ? std::min(target, bar.opacity + 0.15f) : std::max(target, bar.opacity - 0.15f);
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  }
  // Tooltip delay.
  if (bar.hoveredButton != 0 && !bar.tooltipShown && bar.pressedButton == 0) {
    if (GetTickCount() - bar.hoverTick < 200) {
      if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
    } else {
      bar.tooltipShown = true;
      bar.tooltipButton = bar.hoveredButton;
    }
  }
  const float A = pinned && !fullscreen ? 1.0f : bar.opacity;
  if (!shown && bar.opacity <= 0.01f) {
    bar.leftValid = false;
    return;
  }
  Painter p{device, dc, nullptr};
  if (FAILED(dc.CreateSolidColorBrush(ColorF{1, 1, 1, 1}, p.brush)) || !p.brush) return;
  // The band spans the frame being drawn.
  const BitmapPtr& frame = dc.GetTarget();
  float cr = frame ? frame->Size().width : 0.0f;
  if (!(cr > 0) && hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    cr = static_cast<float>(rc.right - rc.left);
  }
  const float H = Height(dpi);
  // Background and foreground grey.
  float r = 0.15f, g = 0.15f, b = 0.15f;
  if (bar.colour != 0xFFFFFFFFu) {
    r = ((bar.colour >> 16) & 0xFF) / 255.0f;
    g = ((bar.colour >> 8) & 0xFF) / 255.0f;
    b = (bar.colour & 0xFF) / 255.0f;
  }
  p.Fill(RectF{0, 0, cr, H}, ColorF{r, g, b, 0.95f * A});
  const float F = 0.2126f * r + 0.7152f * g + 0.0722f * b > 0.6f ? 0.08f : 1.0f;
  // Program icon.
  {
    const float box = 22 * D(dpi) * (bar.iconHovered ? 1.1f : 1.0f);
    const float cx = 23 * D(dpi), cy = H / 2;
    BitmapPtr icon = icons.Get(device.context.get(), device.deviceGeneration,
                               L"pellavo.png", 28 * D(dpi));
    if (icon)
      dc.DrawBitmap(icon, RectF{cx - box / 2, cy - box / 2, cx + box / 2, cy + box / 2}, bar.iconHovered ? 1.0f : A,
                    Interpolation::Linear, nullptr);
  }
  // UI-mode label.
  const std::wstring modeLabel = Lang(bar.framed ? "Toolbar.TipExplorerMode" : "Toolbar.TipViewerMode");
  const TextFormat label12 = UiFormat(12 * D(dpi));
  const bool factory = device.dwriteFactory != nullptr;
  bar.modeLabelWidth = factory && !bar.hostMode ? std::ceil(TextWidth(dc, modeLabel, label12)) : 0.0f;
  // Caption and left buttons.
  const int firstRight = bar.hostMode ? 5 : 4;
  float K = ButtonRectFor(bar, cr, dpi, firstRight).left - 42 * D(dpi) - 10 * D(dpi);
  const float exifW = 9 * D(dpi) + 15 * D(dpi) + 5 * D(dpi) + TextWidth(dc, L"EXIF", label12) + 9 * D(dpi);
  const float gpsW = 9 * D(dpi) + 15 * D(dpi) + 5 * D(dpi) + TextWidth(dc, L"GPS", label12) + 9 * D(dpi);
  const float textW = std::max(30 * D(dpi), TextWidth(dc, L"T", label12) + 18 * D(dpi));
  const float groupW = exifW + 4 * D(dpi) + gpsW + 4 * D(dpi) + textW;
  const bool leftFits = factory && K >= groupW;
  if (leftFits) K -= groupW + 12 * D(dpi);
  float captionW = 0;
  bool captionDrawn = false;
  if (factory && hwnd) {
    wchar_t text[513] = {};
    GetWindowTextW(hwnd, text, 512);
    const std::wstring caption = text;
    if (!caption.empty() && K >= 60 * D(dpi)) {
      const TextFormat f14 = UiFormat(14 * D(dpi));
      const std::wstring shownText = Trimmed(dc, caption, f14, K, captionW);
      if (!shownText.empty()) {
        dc.DrawText(shownText, f14, RectF{42 * D(dpi), 0, 42 * D(dpi) + std::min(K, captionW) + 1, H},
                    p.Brush(ColorF{F, F, F, A}));
        captionDrawn = true;
      }
    }
  }
  bar.leftValid = false;
  if (leftFits) {
    float x = 42 * D(dpi) + (captionDrawn ? captionW + 12 * D(dpi) : 0);
    bar.exifRect = TitleBarRect{x, 0, x + exifW, H};
    x += exifW + 4 * D(dpi);
    bar.gpsRect = TitleBarRect{x, 0, x + gpsW, H};
    x += gpsW + 4 * D(dpi);
    bar.textRect = TitleBarRect{x, 0, x + textW, H};
    bar.leftValid = true;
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
      if (l.active) {
        p.Fill(rr, ColorF{0.28f, 0.28f, 0.28f, A});
        p.Fill(RectF{rr.left, rr.bottom - 2 * P(dpi), rr.right, rr.bottom}, ColorF{1.0f, 0.65f, 0.0f, A});
      } else if (l.enabled && hovered) {
        const float gr = pressed ? 0.22f : 0.3f;
        p.Fill(rr, ColorF{gr, gr, gr, A});
      }
      const float op = (!l.enabled ? 0.35f : pressed ? 0.7f : hovered ? 1.0f : 0.8f) * A;
      if (l.icon) {
        const float s = 15 * D(dpi);
        BitmapPtr bmp = icons.Get(device.context.get(), device.deviceGeneration, l.icon, s);
        const float ix = rr.left + 9 * D(dpi);
        if (bmp) dc.DrawBitmap(bmp, RectF{ix, H / 2 - s / 2, ix + s, H / 2 + s / 2}, op, Interpolation::Linear, nullptr);
        dc.DrawText(l.label, label12, RectF{ix + s + 5 * D(dpi), 0, rr.right, H}, p.Brush(ColorF{F, F, F, op}));
      } else {
        TextFormat centred = label12;
        centred.hAlign = 1;
        dc.DrawText(l.label, centred, rr, p.Brush(ColorF{F, F, F, op}));
      }
    }
  }
  // Right buttons.
  const float icon = 20 * D(dpi);
  for (int btn = FirstVisibleButtonFor(bar, cr, dpi); btn <= 14; ++btn) {
    const RectF rr = R(ButtonRectFor(bar, cr, dpi, btn));
    const bool hovered = bar.hoveredButton == btn, pressed = bar.pressedButton == btn;
    if (hovered) {
      if (btn == 14)
        p.Fill(rr, pressed ? ColorF{0.72f, 0.1f, 0.1f, A} : ColorF{0.9f, 0.1f, 0.1f, A});
      else
        p.Fill(rr, pressed ? ColorF{0.22f, 0.22f, 0.22f, A} : ColorF{0.3f, 0.3f, 0.3f, A});
    }
    const float op = (pressed ? 0.7f : hovered ? 1.0f : 0.8f) * A;
    if ((btn == 6 && bar.slideshowRunning) || (btn == 7 && bar.rating >= 1) || (btn == 8 && bar.bookmarked))
      p.Fill(RectF{rr.left, rr.bottom - 2 * P(dpi), rr.right, rr.bottom}, ColorF{1.0f, 0.65f, 0.0f, A});
    const float cx = (rr.left + rr.right) / 2, cy = H / 2;
    using titleglyph::Kind;
    switch (btn) {
      case 4: {
        const std::wstring name = bar.framed ? L"panel_left.svg" : L"window.svg";
        const float chev = 12 * D(dpi);
        if (IsModeButtonCompactFor(bar, cr, dpi)) {
          const float groupW = icon + 4 * D(dpi) + chev;
          const float gx = cx - groupW / 2;
          IconOrGlyph(p, icons, name, gx + icon / 2, cy, icon, op, Kind::UiMode, bar.framed, dpi);
          IconOrGlyph(p, icons, L"chevron_down.svg", gx + icon + 4 * D(dpi) + chev / 2, cy, chev, op, Kind::Chevron,
                      false, dpi);
        } else {
          const float ix = rr.left + 10 * D(dpi);
          IconOrGlyph(p, icons, name, ix + icon / 2, cy, icon, op, Kind::UiMode, bar.framed, dpi);
          const float lx = ix + icon + 6 * D(dpi);
          dc.DrawText(modeLabel, label12, RectF{lx, 0, lx + bar.modeLabelWidth + 2 * P(dpi), H},
                      p.Brush(ColorF{F, F, F, op}));
          IconOrGlyph(p, icons, L"chevron_down.svg", lx + bar.modeLabelWidth + 4 * D(dpi) + chev / 2, cy, chev, op,
                      Kind::Chevron, false, dpi);
        }
        break;
      }
      case 5: IconOrGlyph(p, icons, L"eye.svg", cx, cy, icon, op, Kind::Eye, false, dpi); break;
      case 6: IconOrGlyph(p, icons, L"slideshow.svg", cx, cy, icon, op, Kind::Slideshow, false, dpi); break;
      case 7: titleglyph::Draw(dc, *p.brush, Kind::Star, cx, cy, icon, op, false, dpi); break;
      case 8: IconOrGlyph(p, icons, L"bookmark.svg", cx, cy, icon, op, Kind::Bookmark, false, dpi); break;
      case 9: IconOrGlyph(p, icons, L"settings.svg", cx, cy, icon, op, Kind::Settings, false, dpi); break;
      case 10:
        IconOrGlyph(p, icons, fullscreen ? L"fullscreen_exit.svg" : L"fullscreen.svg", cx, cy, icon, op,
                    Kind::Fullscreen, fullscreen, dpi);
        break;
      case 11:
        IconOrGlyph(p, icons, pinned ? L"pin_on.svg" : L"pin_off.svg", cx, cy, icon, op, Kind::Pin, pinned, dpi);
        break;
      case 12: titleglyph::Draw(dc, *p.brush, Kind::Minimize, cx, cy, icon, op, false, dpi); break;
      case 13:
        titleglyph::Draw(dc, *p.brush, Kind::Maximize, cx, cy, icon, op, hwnd && IsZoomed(hwnd), dpi);
        break;
      case 14: titleglyph::Draw(dc, *p.brush, Kind::Close, cx, cy, icon, op, false, dpi); break;
      default: break;
    }
  }
  // Tooltip pill (not faded with the bar).
  if (bar.tooltipShown && bar.tooltipButton != 0 && (bar.tooltipButton >= 4 || bar.leftValid) && factory) {
    const std::wstring tip = TooltipText(bar.tooltipButton, hwnd, pinned);
    if (!tip.empty()) {
      TextFormat f = label12;
      f.vAlign = 0;
      SizeF ts = dc.MeasureText(tip, f, 500 * P(dpi));
      ts.width = std::min(ts.width, 500 * P(dpi));
      ts.height = std::min(ts.height, 30 * P(dpi));
      const float pad = 6 * P(dpi);
      const float bw = ts.width + 2 * pad, bh = ts.height + 2 * pad;
      TitleBarRect anchor;
      if (bar.tooltipButton >= 4) anchor = ButtonRectFor(bar, cr, dpi, bar.tooltipButton);
      else anchor = bar.tooltipButton == 1 ? bar.exifRect : bar.tooltipButton == 2 ? bar.gpsRect : bar.textRect;
      float left = (anchor.left + anchor.right) / 2 - bw / 2;
      if (left + bw > cr - 2 * P(dpi)) left = cr - 2 * P(dpi) - bw;
      left = std::max(left, 2 * P(dpi));
      const float top = H + 8 * P(dpi);
      const RectF box{left, top, left + bw, top + bh};
      p.Fill(box, ColorF{1.0f, 0.95f, 0.6f, 1.0f});
      dc.DrawRectangle(box, p.Brush(ColorF{0.6f, 0.6f, 0.4f, 1.0f}), 1 * P(dpi));
      dc.DrawText(tip, f, RectF{left + pad, top + pad, left + pad + ts.width + 1, top + pad + ts.height + 1},
                  p.Brush(ColorF{0, 0, 0, 1}));
    }
  }
}
