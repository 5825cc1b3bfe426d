// The adjust panel: a dark card at the canvas's top right with five sliders (brightness,
// contrast, gamma, saturation, sharpen) that edit the renderer's adjustment values; its
// geometry, hit codes, the value a track position gives, the press on it and its painting.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/renderer.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"

using app::AppContext;
using foundation::Lang;
using render::AdjustValues;
using render::GfxDevice;

namespace views {

using plat::gfx::ColorF;
using plat::gfx::RectF;

// The row index is the slider number shared by Value, ValueText, the hit codes 10 to 14 and Paint,
// so a reordering here must be matched in both of those switches. Gamma is held in hundredths: its
// default of 100 reads as 1.00.
const AdjustPanel::Slider AdjustPanel::kSliders[5] = {
    {"Adjust.Brightness", -100, 100, 0},
    {"Adjust.Contrast", -100, 100, 0},
    {"Adjust.Gamma", 20, 300, 100},
    {"Adjust.Saturation", 0, 200, 100},
    {"Adjust.Sharpen", 0, 100, 0},
};

namespace {

// Scales a length given for 96 dpi to pixels: at 144 dpi, 12 becomes 18.
float Dip(float n, int dpi) { return n * static_cast<float>(dpi) / 96.0f; }

bool Inside(const RectF& r, float x, float y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// The title takes 36 units, each row 44, and the track lies 31 into its row. At 96 dpi the track
// of row 2 is 36 + 88 + 31 = 155 pixels below the panel's top.
float TrackY(const RectF& panel, int row, int dpi) { return panel.top + Dip(36 + 44.0f * row + 31, dpi); }

// Centred, 96 by 28 units, ending 9 above the panel's bottom. HitTest and Paint both take the
// button from here, so the drawn and the clickable areas agree.
RectF ResetRect(const RectF& panel, int dpi) {
  const float cx = (panel.left + panel.right) / 2, top = panel.bottom - Dip(37, dpi);
  return RectF{cx - Dip(48, dpi), top, cx + Dip(48, dpi), top + Dip(28, dpi)};
}

// The x of a value on its slider's track.
float PositionOf(const RectF& panel, int dpi, const AdjustPanel::Slider& s, int value) {
  const float start = panel.left + Dip(14, dpi), end = panel.right - Dip(14, dpi);
  // Needs maximum above minimum, which holds for each row of the table. Gamma 100 in 20..300 gives
  // 80 / 280, about 0.29 of the track.
  const float fraction = static_cast<float>(value - s.minimum) / static_cast<float>(s.maximum - s.minimum);
  // The clamp keeps the knob on the track even when the stored value lies outside the slider's
  // range.
  return start + (end - start) * std::clamp(fraction, 0.0f, 1.0f);
}

void Invalidate(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

}  // namespace

RectF AdjustPanel::Rect(AppContext& ctx) {
  const int dpi = views::host::Dpi(ctx);
  // Stays 0 without a window or when the query fails; the right edge can then fall left of the
  // left edge, a case SetValueFromX refuses by its length test.
  float clientWidth = 0;
  RECT rc{};
  if (views::host::Hwnd(ctx) && GetClientRect(views::host::Hwnd(ctx), &rc))
    clientWidth = static_cast<float>(rc.right - rc.left);
  const float right = clientWidth - FilmStrip::RightInset(ctx) - Dip(12, dpi);
  // The panel is 236 units wide, but a narrow window cuts it down, since the left edge stops at 0.
  // With a client width of 1000, no inset and 96 dpi it runs from 752 to 988.
  const float left = std::max(0.0f, right - Dip(236, dpi));
  // The 58 is a length at 144 dpi, unlike the lengths passed to Dip, so at 96 dpi the top is about
  // 38.7 + 12 = 50.7.
  const float top = static_cast<float>(dpi) * 58.0f / 144.0f + Dip(12, dpi);
  return RectF{left, top, right, top + Dip(302, dpi)};
}

// The pointer leads into the live adjustment values, so writing through it edits them at once and
// the writer must repaint. Changed, the reset and Paint dereference it untested, which holds only
// while their loops stay within 0..4.
int* AdjustPanel::Value(AppContext& ctx, int slider) {
  AdjustValues& a = views::host::AdjustValuesOf(ctx);
  switch (slider) {
    case 0: return &a.brightness;
    case 1: return &a.contrast;
    case 2: return &a.gamma;
    case 3: return &a.saturation;
    case 4: return &a.sharpen;
    default: return nullptr;
  }
}

bool AdjustPanel::Changed(AppContext& ctx) {
  for (int i = 0; i < 5; ++i)
    if (*Value(ctx, i) != kSliders[i].defaultValue) return true;
  return false;
}

// Brightness and contrast carry their sign even at zero ("+0"), and gamma is divided by 100, so
// 150 reads "1.50". The value is not checked against the slider's range; an unknown slider gives
// an empty string.
std::wstring AdjustPanel::ValueText(int slider, int value) {
  char buf[32] = {};
  switch (slider) {
    case 0:
    case 1: std::snprintf(buf, sizeof buf, "%+d", value); break;
    case 2: std::snprintf(buf, sizeof buf, "%.2f", value / 100.0); break;
    case 3: std::snprintf(buf, sizeof buf, "%d%%", value); break;
    case 4: std::snprintf(buf, sizeof buf, "%d", value); break;
    default: return {};
  }
  // Widening char by char is enough here, since the formats yield only digits and ASCII signs.
  return std::wstring(buf, buf + std::char_traits<char>::length(buf));
}

int AdjustPanel::HitTest(AppContext& ctx, int x, int y) {
  if (!views::host::AdjustPanelOf(ctx).open) return -1;
  const int dpi = views::host::Dpi(ctx);
  const RectF r = Rect(ctx);
  const float px = static_cast<float>(x), py = static_cast<float>(y);
  if (!Inside(r, px, py)) return -1;
  const float cx = r.right - Dip(22, dpi), cy = r.top + Dip(18, dpi), radius = Dip(11, dpi);
  // Comparing squares saves the root. Paint fills this same circle when the button is hovered.
  if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) return 0;
  if (Inside(ResetRect(r, dpi), px, py)) return 1;
  // The band reaches 13 units above and below a track. Tracks are 44 apart, so bands don't meet,
  // and the last one ends at 243 + 13 = 256, above the reset button's top at 265.
  const float reach = Dip(13, dpi);
  for (int i = 0; i < 5; ++i) {
    // The band also runs past both track ends, so a knob standing at its minimum or maximum can be
    // caught by its outer half; SetValueFromX clamps the overshoot.
    if (std::fabs(py - TrackY(r, i, dpi)) <= reach && px >= r.left + Dip(14, dpi) - reach &&
        px <= r.right - Dip(14, dpi) + reach)
      return 10 + i;
  }
  // Not -1: OnLButtonDown then reports a press on the bare card as handled.
  return 2;
}

bool AdjustPanel::SetValueFromX(AppContext& ctx, int slider, int x) {
  int* value = Value(ctx, slider);
  if (!value) return false;
  const RectF r = Rect(ctx);
  const float start = r.left + Dip(14, views::host::Dpi(ctx)),
              length = r.right - Dip(14, views::host::Dpi(ctx)) - start;
  // A panel squeezed to nothing has no usable track, and dividing by its length would give no
  // meaningful fraction.
  if (!(length > 0)) return false;
  const float fraction = std::clamp((static_cast<float>(x) - start) / length, 0.0f, 1.0f);
  const Slider& s = kSliders[slider];
  // The product is never negative, so adding 0.5 and truncating rounds to the nearest step. The
  // minimum is added after the cast, which keeps rounding the same for negative results:
  // brightness at 0.752 gives 150.4, then 150, then 50.
  const int next = s.minimum + static_cast<int>(static_cast<float>(s.maximum - s.minimum) * fraction + 0.5f);
  // A drag that stays within one step causes no repaint.
  if (next == *value) return false;
  *value = next;
  Invalidate(ctx);
  return true;
}

// The result says whether the press fell on the panel, not whether a value changed.
bool AdjustPanel::OnLButtonDown(AppContext& ctx, int x, int y) {
  auto& panel = views::host::AdjustPanelOf(ctx);
  const int hit = HitTest(ctx, x, y);
  if (hit < 0) return false;
  if (hit == 0) {
    // Both go back to -1 so that a later opening starts with nothing lit or dragged.
    panel.draggedSlider = panel.hoveredSlider = -1;
    panel.open = false;
    perf::Log("adjust", "panel %s", "close");
    Invalidate(ctx);
  } else if (hit == 1) {
    for (int i = 0; i < 5; ++i) *Value(ctx, i) = kSliders[i].defaultValue;
    perf::Log("adjust", "reset");
    Invalidate(ctx);
  } else if (hit >= 10 && hit <= 14) {
    // draggedSlider holds the row 0..4, while Paint reads hoveredSlider as a HitTest code (0, 1 or
    // 10 to 14). The press itself already moves the knob to the pointer.
    panel.draggedSlider = hit - 10;
    SetValueFromX(ctx, panel.draggedSlider, x);
  }
  return true;
}

void AdjustPanel::Paint(AppContext& ctx, GfxDevice& gfx) {
  const auto& panel = views::host::AdjustPanelOf(ctx);
  if (!panel.open || !gfx.context) return;
  plat::gfx::DeviceContext& dc = *gfx.context;
  const int dpi = views::host::Dpi(ctx);
  const RectF r = Rect(ctx);
  // The formats follow the current UI font on every paint.
  plat::gfx::TextFormat labelFormat;
  labelFormat.family = foundation::UiFontName();
  labelFormat.sizePx = Dip(12, dpi);
  labelFormat.weight = 400;
  labelFormat.vAlign = 1;
  labelFormat.wrap = false;
  plat::gfx::TextFormat titleFormat = labelFormat;
  titleFormat.sizePx = Dip(13, dpi);
  titleFormat.weight = 600;

  // Card with a 1 px outline (the device strokes no rounded rectangles: four edges between
  // the rounded corners).
  const float corner = Dip(8, dpi);
  // A brush that could not be had skips just its own shape, here and in the rest of the painting.
  if (auto* b = gfx.SolidBrush(ColorF{0.08f, 0.08f, 0.08f, 0.94f})) dc.FillRoundedRectangle(r, corner, corner, *b);
  if (auto* b = gfx.SolidBrush(ColorF{0.32f, 0.32f, 0.32f, 0.8f})) {
    // The half pixel centres each 1 px line on a pixel row or column just inside the card's edge.
    dc.DrawLine(r.left + 0.5f, r.top + corner, r.left + 0.5f, r.bottom - corner, *b, 1);
    dc.DrawLine(r.left + corner, r.top + 0.5f, r.right - corner, r.top + 0.5f, *b, 1);
    dc.DrawLine(r.left + corner, r.bottom - 0.5f, r.right - corner, r.bottom - 0.5f, *b, 1);
    dc.DrawLine(r.right - 0.5f, r.top + corner, r.right - 0.5f, r.bottom - corner, *b, 1);
  }
  // Title, changed dot, close button.
  const RectF title{r.left + Dip(14, dpi), r.top, r.right - Dip(40, dpi), r.top + Dip(36, dpi)};
  if (auto* b = gfx.SolidBrush(ColorF{0.92f, 0.92f, 0.92f, 1})) dc.DrawText(Lang("Adjust.Title"), titleFormat, title, *b);
  const ColorF accent{0.3f, 0.6f, 1.0f, 1};
  const float cy = r.top + Dip(18, dpi);
  if (Changed(ctx))
    if (auto* b = gfx.SolidBrush(accent)) dc.FillEllipse(r.right - Dip(42, dpi), cy, Dip(3.5f, dpi), Dip(3.5f, dpi), *b);
  const float cx = r.right - Dip(22, dpi);
  if (panel.hoveredSlider == 0)
    if (auto* b = gfx.SolidBrush(ColorF{0.25f, 0.25f, 0.25f, 1})) dc.FillEllipse(cx, cy, Dip(11, dpi), Dip(11, dpi), *b);
  if (auto* b = gfx.SolidBrush(ColorF{0.8f, 0.8f, 0.8f, 1})) {
    const float d = Dip(4.5f, dpi), w = Dip(1.5f, dpi);
    dc.DrawLine(cx - d, cy - d, cx + d, cy + d, *b, w);
    dc.DrawLine(cx - d, cy + d, cx + d, cy - d, *b, w);
  }
  // Slider rows: label and value line, track, the span from the default, knob.
  plat::gfx::TextFormat valueFormat = labelFormat;
  // Label and value are drawn into the same rectangle; only this alignment keeps them apart.
  valueFormat.hAlign = 2;
  for (int i = 0; i < 5; ++i) {
    const Slider& s = kSliders[i];
    const int value = *Value(ctx, i);
    const bool differs = value != s.defaultValue;
    const RectF line{r.left + Dip(14, dpi), r.top + Dip(36 + 44.0f * i, dpi), r.right - Dip(14, dpi),
                     r.top + Dip(56 + 44.0f * i, dpi)};
    if (auto* b = gfx.SolidBrush(ColorF{0.85f, 0.85f, 0.85f, 1})) dc.DrawText(Lang(s.key), labelFormat, line, *b);
    if (auto* b = gfx.SolidBrush(differs ? accent : ColorF{0.62f, 0.62f, 0.62f, 1}))
      dc.DrawText(ValueText(i, value), valueFormat, line, *b);
    const float ty = TrackY(r, i, dpi), half = Dip(2, dpi);
    const RectF track{line.left, ty - half, line.right, ty + half};
    if (auto* b = gfx.SolidBrush(ColorF{0.28f, 0.28f, 0.28f, 1})) dc.FillRoundedRectangle(track, half, half, *b);
    const float at = PositionOf(r, dpi, s, value);
    if (differs) {
      const float from = PositionOf(r, dpi, s, s.defaultValue);
      // The value may lie on either side of the default, so the ends are sorted: brightness -50
      // fills from 0.25 to 0.5 of the track.
      if (auto* b = gfx.SolidBrush(accent))
        dc.FillRoundedRectangle(RectF{std::min(from, at), ty - half, std::max(from, at), ty + half}, half, half, *b);
    }
    // During a drag only the dragged knob is bright, even when the pointer passes over another
    // row.
    const bool bright = panel.draggedSlider == i || (panel.draggedSlider < 0 && panel.hoveredSlider == 10 + i);
    if (auto* b = gfx.SolidBrush(bright ? ColorF{1, 1, 1, 1} : ColorF{0.85f, 0.85f, 0.85f, 1}))
      dc.FillEllipse(at, ty, Dip(7, dpi), Dip(7, dpi), *b);
  }
  // Reset button.
  const RectF reset = ResetRect(r, dpi);
  const float rr = Dip(4, dpi);
  if (auto* b = gfx.SolidBrush(ColorF{0.35f, 0.35f, 0.35f, 1})) dc.FillRoundedRectangle(reset, rr, rr, *b);
  // The outline is made by two fills: the grey one beneath shows as a 1 px rim around this smaller
  // one, whose corner radius shrinks by 1 to match.
  const RectF inner{reset.left + 1, reset.top + 1, reset.right - 1, reset.bottom - 1};
  const ColorF fill = panel.hoveredSlider == 1 ? ColorF{0.24f, 0.24f, 0.24f, 1} : ColorF{0.16f, 0.16f, 0.16f, 1};
  if (auto* b = gfx.SolidBrush(fill)) dc.FillRoundedRectangle(inner, rr - 1, rr - 1, *b);
  plat::gfx::TextFormat resetFormat = labelFormat;
  resetFormat.hAlign = 1;
  if (auto* b = gfx.SolidBrush(ColorF{0.85f, 0.85f, 0.85f, 1})) dc.DrawText(Lang("Common.Reset"), resetFormat, reset, *b);
}

}  // namespace views
