// Painting of the control bar: the dark pill, the position slider, the icon buttons with their
// hover and press circles, the animation section and the tooltip. Every rectangle comes from
// the geometry the hit tests use (BarRect, PillRect, ElementRect).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/base/perf_log.h"
#include "platform/gfx/device_context.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/icon_cache.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/control_bar_tips.h"

using render::GfxDevice;
using render::IconCache;

namespace views {

using namespace plat::gfx;

namespace {

// Scales a DIP length to pixels, with 96 dpi as scale 1: 42 DIP at 144 dpi gives 63 px.
float Dip(float n, int dpi) { return n * static_cast<float>(dpi) / 96.0f; }

// half is half the element's width; circles and icons are sized from it alone, so the height of
// the rectangle plays no part.
struct Centre {
  float x, y, half;
};

Centre CentreOf(const RectF& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2, (r.right - r.left) / 2}; }

// The resting icon size: 25.2 px at 96 dpi and 37.8 px at 144. Paint uses the same factor 0.6 on
// half an element's width, so for a 42 DIP element the icon box and the requested bitmap agree at
// scale 1.
float IconPx(int dpi) { return 0.6f * Dip(42, dpi); }

// The slider (6) and the element number 15 draw no icon.
bool HasIcon(int element) { return element != 6 && element != 15; }

// Elements 1 and 16 change their icon with attachedToFrame and pinned, so both must be current
// before this is called. Null means that no icon file exists for the number; 17 and 18 are among
// these because PaintAnimationSection draws them as shapes.
const wchar_t* IconName(int element, const ControlBar& bar) {
  switch (element) {
    case 0: return L"folder_open.svg";
    case 1: return bar.attachedToFrame ? L"image_multiple.svg" : L"apps_list.svg";
    case 2: return L"chevron_left.svg";
    case 3: return L"chevron_right.svg";
    case 4: return L"grid.svg";
    case 5: return L"filmstrip.svg";
    case 7: return L"arrow_reset.svg";
    case 8: return L"zoom_out.svg";
    case 9: return L"zoom_in.svg";
    case 10: return L"arrow_rotate_clockwise.svg";
    case 11: return L"arrow_rotate_clockwise_10.svg";
    case 12: return L"flip_vertical.svg";
    case 13: return L"flip_horizontal.svg";
    case 14: return L"image_edit.svg";
    case 16: return bar.pinned ? L"pin_on.svg" : L"pin_off.svg";
    default: return nullptr;
  }
}

// Affects painting only: a dimmed button gets half the icon opacity and no hover circle. The film
// strip button (5) needs at least two images, while 4 and 14 need one.
bool Dimmed(int element, size_t count, const ControlBarPaintState& state) {
  switch (element) {
    case 4: return count == 0;
    case 5: return count <= 1;
    case 14: return count == 0 || state.webtoonActive;
    default: return false;
  }
}

// A horizontal track from left + 8 DIP to right - 8 DIP with its progress and knob.
void PaintTrack(DeviceContext& dc, SolidColorBrush& brush, const RectF& r, int dpi, float height, float fraction,
                float knobRadius, bool bright, float alpha) {
  // The 8 DIP inset gives the knob room at both ends: the position slider's knob has radius 8, so
  // at fraction 0 its left edge just touches r.left.
  const float start = r.left + Dip(8, dpi), end = r.right - Dip(8, dpi);
  const float cy = (r.top + r.bottom) / 2, half = Dip(height, dpi) / 2;
  brush.SetColor(ColorF{0.3f, 0.3f, 0.3f, alpha});
  dc.FillRoundedRectangle(RectF{start, cy - half, end, cy + half}, half, half, brush);
  // The clamp keeps the knob on the track. With r from 0 to 216 at 96 dpi the track runs from 8 to
  // 208, and a fraction of 0.25 puts the knob at 58.
  const float x = start + (end - start) * std::clamp(fraction, 0.0f, 1.0f);
  brush.SetColor(ColorF{0.3f, 0.6f, 1.0f, alpha});
  if (x > start) dc.FillRoundedRectangle(RectF{start, cy - half, x, cy + half}, half, half, brush);
  const float k = bright ? 1.0f : 0.9f;
  brush.SetColor(ColorF{k, k, k, alpha});
  const float kr = Dip(knobRadius, dpi);
  dc.FillEllipse(x, cy, kr, kr, brush);
}

// Hover and press circles are independent and may lie over each other. Dimming suppresses the
// hover circle but not the press ripple.
void PaintCircles(DeviceContext& dc, SolidColorBrush& brush, const ControlBar& bar, int element, const Centre& c,
                  bool dimmed, float alpha) {
  if (bar.hovered == element && !dimmed) {
    brush.SetColor(ColorF{1, 1, 1, 0.15f * alpha});
    dc.FillEllipse(c.x, c.y, c.half, c.half, brush);
  }
  if (bar.rippleElement == element && bar.rippleAlpha > 0) {
    brush.SetColor(ColorF{1, 1, 1, bar.rippleAlpha * alpha * 0.4f});
    dc.FillEllipse(c.x, c.y, c.half, c.half, brush);
  }
}

// element indexes hoverScale directly and must be 0 to 19. The press scale multiplies the hover
// scale, so 1.1 hovered and 0.9 pressed gives 0.99.
float GlyphScale(const ControlBar& bar, int element) {
  float s = bar.hoverScale[element];
  if (element == bar.rippleElement) s *= bar.rippleScale;
  return s;
}

// Three rows of a small square outline and a line to its right.
void ListGlyph(DeviceContext& dc, SolidColorBrush& brush, float cx, float cy, float half, float alpha, int dpi) {
  brush.SetColor(ColorF{1, 1, 1, alpha});
  // The outer rows reach 0.68 + 0.22 = 0.9 of half from the centre, so the glyph stays inside the
  // box an icon would fill.
  const float stroke = Dip(1.5f, dpi), box = 0.44f * half, gap = 0.68f * half;
  const float left = cx - half;
  for (int row = -1; row <= 1; ++row) {
    const float y = cy + static_cast<float>(row) * gap;
    dc.DrawRectangle(RectF{left, y - box / 2, left + box, y + box / 2}, brush, stroke);
    dc.DrawLine(left + box + 0.3f * half, y, cx + half, y, brush, stroke);
  }
}

// A filled triangle pointing right, as one-pixel horizontal runs.
void FillPlayTriangle(DeviceContext& dc, SolidColorBrush& brush, float cx, float cy, float g) {
  // The caller sets the brush colour beforehand; this function draws with whatever colour the
  // brush holds. The shape is 1.3 g wide and 1.5 g high.
  const float left = cx - 0.5f * g, tip = cx + 0.8f * g, top = cy - 0.75f * g, bottom = cy + 0.75f * g;
  // Starting at a whole pixel keeps the runs on the pixel grid; the first and last are trimmed to
  // top and bottom when drawn.
  for (float y = std::floor(top); y < bottom; y += 1.0f) {
    const float mid = std::clamp(y + 0.5f, top, bottom);
    // t is 1 on the centre line and falls to 0 at top and bottom. With g = 10 and cy = 50, the run
    // at y = 46 has mid 46.5, t = 0.53 and a length of about 6.9 of the full 13.
    const float t = 1.0f - std::fabs(mid - cy) / (0.75f * g);
    const float right = left + (tip - left) * std::max(0.0f, t);
    if (right > left) dc.FillRectangle(RectF{left, std::max(y, top), right, std::min(y + 1.0f, bottom)}, brush);
  }
}

}  // namespace

// Uses the same element range, filter, names and size as the button loop in Paint, and must change
// together with it. The names reflect pinned and attachedToFrame at the time of the call; Paint
// refreshes the latter from its state argument.
std::vector<std::pair<std::wstring, float>> ControlBar::PaintIcons(int dpi) const {
  std::vector<std::pair<std::wstring, float>> icons;
  for (int e = 0; e <= 16; ++e)
    if (HasIcon(e) && IconName(e, *this)) icons.emplace_back(IconName(e, *this), IconPx(dpi));
  return icons;
}

// Paints back to front, so later steps cover earlier ones. attachedToFrame is stored before the
// visibility check and therefore stays current while the bar is invisible; the icon and tooltip of
// element 1 depend on it.
void ControlBar::Paint(GfxDevice& device, IconCache& icons, float clientWidth, float clientHeight, int dpi, size_t count,
                       int currentIndex, const ControlBarPaintState& state, engine::Engine* engine, bool preview) {
  // 1. Layout facts, logged when a right inset moves the bar.
  attachedToFrame = state.framed;
  const RectF barRect = BarRect(clientWidth, clientHeight, dpi);
  // loggedRight keeps this true for one more pass after the inset returns to 0, so the move back
  // is logged too.
  if (rightInset != 0 || loggedRight != 0) {
    const bool fit = UsableWidth(clientWidth, dpi) < clientWidth;
    const float width = barRect.right - barRect.left;
    // Exact float comparison is enough, because the logged values are stored copies of the same
    // calculation; an unchanged layout writes nothing.
    if (rightInset != loggedRight || fit != loggedFit || barRect.left != loggedBarLeft || width != loggedBarWidth) {
      loggedRight = rightInset;
      loggedFit = fit;
      loggedBarLeft = barRect.left;
      loggedBarWidth = width;
      const RectF pill = PillRect(clientWidth, clientHeight, dpi);
      perf::Log("shell", "controlbar layout right=%.0f fit=%d bar=%.0f..%.0f pill=%.0f..%.0f",
                static_cast<double>(rightInset), fit ? 1 : 0, static_cast<double>(barRect.left),
                static_cast<double>(barRect.right), static_cast<double>(pill.left), static_cast<double>(pill.right));
    }
  }
  // 2. Nothing more while invisible.
  if (opacity <= 0 || Hidden() || !device.context) return;
  DeviceContext& dc = *device.context;
  std::shared_ptr<SolidColorBrush> brush;
  // One brush serves the pill, the slider and the buttons, so each step must set its colour before
  // drawing.
  if (FAILED(dc.CreateSolidColorBrush(ColorF{1, 1, 1, 1}, brush)) || !brush) return;
  const float alpha = opacity;
  // 3. The pill.
  brush->SetColor(ColorF{0.1f, 0.1f, 0.1f, 0.85f * alpha});
  const float radius = Dip(29, dpi);
  dc.FillRoundedRectangle(PillRect(clientWidth, clientHeight, dpi), radius, radius, *brush);
  // 4. The position slider.
  {
    // During a drag the knob follows the scrub target, even while another image is still current.
    const int index = scrubbing ? scrubIndex : currentIndex;
    // Fewer than two images would divide by zero or have no range, so the knob rests in the
    // middle, as it does without a current index. Index 3 of 13 gives 3 / 12 = 0.25.
    const float fraction = count < 2 || index < 0 ? 0.5f : static_cast<float>(index) / static_cast<float>(count - 1);
    PaintTrack(dc, *brush, ElementRect(clientWidth, clientHeight, dpi, 6), dpi, 4, fraction, 8,
               scrubbing || hovered == 6, alpha);
  }
  // 5. The buttons.
  const float iconPx = IconPx(dpi);
  // Stops at 16 because the elements of the animation section are painted separately, under their
  // own condition.
  for (int e = 0; e <= 16; ++e) {
    if (!HasIcon(e)) continue;
    const Centre c = CentreOf(ElementRect(clientWidth, clientHeight, dpi, e));
    const bool dimmed = Dimmed(e, count, state);
    PaintCircles(dc, *brush, *this, e, c, dimmed, alpha);
    const float half = 0.6f * c.half * GlyphScale(*this, e);
    const float iconAlpha = dimmed ? alpha * 0.5f : alpha;
    // The icon is requested at its resting size whatever the hover scale, so the scale animation
    // stretches one bitmap instead of asking for a new size at each step.
    BitmapPtr bmp = icons.Get(device.context.get(), device.deviceGeneration, IconName(e, *this), iconPx);
    if (bmp) {
      // At its resting scale the icon is placed pixel for pixel: a scaled placement would
      // be resampled and pushed into the device's pre-scale cache, evicting the picture's.
      RectF dest{c.x - half, c.y - half, c.x + half, c.y + half};
      // The tolerance lets a scale that has only nearly returned to 1 count as resting.
      if (std::fabs(GlyphScale(*this, e) - 1.0f) < 1e-3f) {
        const float w = static_cast<float>(bmp->Width()), h = static_cast<float>(bmp->Height());
        // Rounding the corner puts the bitmap on whole pixels: 25 px wide around x = 100 starts at
        // 87.5, rounded to 88, and ends at 113.
        const float l = std::round(c.x - w / 2), t = std::round(c.y - h / 2);
        dest = RectF{l, t, l + w, t + h};
      }
      dc.DrawBitmap(bmp, dest, iconAlpha, Interpolation::Linear, nullptr);
    } else if (e == 1) {
      // Only element 1 has a drawn substitute; another button without a bitmap shows just its
      // circles.
      ListGlyph(dc, *brush, c.x, c.y, half, iconAlpha, dpi);
    }
    if (e == 5 && state.filmStripShown) {
      const RectF r = ElementRect(clientWidth, clientHeight, dpi, 5);
      // The mark under the film strip icon is rounded to whole pixels for sharp edges and is at
      // least 1 px high. At 120 dpi it is 20 px wide and 3 px high.
      const float w = std::round(Dip(16, dpi));
      const float bottom = std::round(r.bottom - Dip(4, dpi));
      const float h = std::max(1.0f, std::round(Dip(2, dpi)));
      brush->SetColor(ColorF{1, 0.65f, 0, alpha});
      dc.FillRectangle(RectF{std::round(c.x - w / 2), bottom - h, std::round(c.x - w / 2) + w, bottom}, *brush);
    }
  }
  // 6. The animation section.
  if (SectionShows()) PaintAnimationSection(device, clientWidth, clientHeight, dpi, alpha);
  // 7. The position counter and the scrub preview.
  PaintScrubCounter(device, *this, dpi, count);
  if (preview) PaintScrubPreview(scrubThumbs, device, *this, dpi, count, engine, alpha);
  // 8. The tooltip.
  if (hovered >= 0 && hovered != 6 && ((hovered != 17 && hovered != 18) || SectionShows())) {
    const wchar_t* tip = ControlBarTooltip(hovered, pinned, attachedToFrame);
    const RectF r = ElementRect(clientWidth, clientHeight, dpi, hovered);
    if (tip && *tip)
      PaintTooltipPill(device, tip, Dip(14, dpi), Dip(8, dpi), (r.left + r.right) / 2, r.top - Dip(8, dpi), alpha, 5,
                       Dip(4, dpi));
  }
}

// The caller checks SectionShows() and the opacity; without the section, elements 17 and 18 have
// no usable rectangles.
void ControlBar::PaintAnimationSection(GfxDevice& device, float clientWidth, float clientHeight, int dpi,
                                       float alpha) {
  if (!device.context) return;
  DeviceContext& dc = *device.context;
  std::shared_ptr<SolidColorBrush> brush;
  if (FAILED(dc.CreateSolidColorBrush(ColorF{1, 1, 1, 1}, brush)) || !brush) return;
  // Play/pause.
  const Centre c = CentreOf(ElementRect(clientWidth, clientHeight, dpi, 17));
  PaintCircles(dc, *brush, *this, 17, c, false, alpha);
  const float g = 0.6f * c.half * GlyphScale(*this, 17);
  brush->SetColor(ColorF{1, 1, 1, alpha});
  if (animationPlaying) {
    const float w = 0.32f * g;
    for (float side : {-1.0f, 1.0f}) {
      // Each pause bar runs from 0.18 g to 0.5 g off the centre. On the left side outer is the
      // smaller x, hence the min and max below.
      const float inner = c.x + side * 0.18f * g, outer = inner + side * w;
      dc.FillRectangle(RectF{std::min(inner, outer), c.y - 0.72f * g, std::max(inner, outer), c.y + 0.72f * g}, *brush);
    }
  } else {
    FillPlayTriangle(dc, *brush, c.x, c.y, g);
  }
  // Frame scrubber.
  const RectF track = ElementRect(clientWidth, clientHeight, dpi, 18);
  // animationFrame counts from 0, so frame 9 of 10 gives 1. Fewer than two frames put the knob at
  // the start, unlike the position slider, which centres it.
  const float fraction = animationFrameCount < 2 ? 0.0f
                                                 : static_cast<float>(animationFrame) /
                                                       static_cast<float>(animationFrameCount - 1);
  PaintTrack(dc, *brush, track, dpi, 3, fraction, 6, frameScrubbing || hovered == 18, alpha);
  // Frame counter in the box after the scrubber.
  if (animationFrameCount > 0 && device.dwriteFactory) {
    char text[48];
    // The text counts from 1, so frame 0 of 24 reads "1/24". Two 20-digit numbers, the slash and
    // the terminator take 42 characters and fit the buffer.
    std::snprintf(text, sizeof text, "%llu/%llu", static_cast<unsigned long long>(animationFrame + 1),
                  static_cast<unsigned long long>(animationFrameCount));
    TextFormat f;
    f.family = L"Segoe UI";
    f.weight = 400;
    f.sizePx = Dip(13, dpi);
    f.hAlign = 1;
    f.vAlign = 1;
    f.wrap = false;
    brush->SetColor(ColorF{1, 1, 1, 0.85f * alpha});
    // The text holds only digits and a slash, so widening it character by character is exact.
    dc.DrawText(std::wstring(text, text + std::char_traits<char>::length(text)), f,
                RectF{track.right, track.top, track.right + Dip(64, dpi), track.bottom}, *brush);
  }
}

}  // namespace views
