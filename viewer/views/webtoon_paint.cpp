// Painting the continuous strip: the pages' tiles centred in the view left of the film strip,
// blank pages marked, the scroll bar with its position label and the loading status panel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/device_context.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/renderer.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_geometry.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using foundation::Lang;

namespace views {

namespace {

using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::Interpolation;
using plat::gfx::RectF;

// Scales a length given at 96 dpi: 8 becomes 12 at 144 dpi.
float Dip(AppContext& ctx, float n) { return static_cast<float>(views::host::Dpi(ctx)) * n / 96.0f; }
// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, so the rounding does not
// change direction at zero.
float Round(float v) { return std::floor(v + 0.5f); }

void FillRound(AppContext& ctx, DeviceContext* dc, const RectF& r, float radius, ColorF c) {
  if (auto* brush = views::host::GfxOf(ctx).SolidBrush(views::host::GfxOf(ctx).OutputColor(c)))
    dc->FillRoundedRectangle(r, radius, radius, *brush);
}

// In framed mode the outer frame window can be the iconic one, so both windows are asked.
bool Minimised(AppContext& ctx) {
  if (views::host::Hwnd(ctx) && IsIconic(views::host::Hwnd(ctx))) return true;
  return views::host::Framed(ctx) && views::host::FrameHwnd(ctx) && IsIconic(views::host::FrameHwnd(ctx));
}

Interpolation PageInterpolation(AppContext& ctx, float scale, float w, uint32_t bitmapWidth) {
  const vrellcore::SettingsValues& s = views::host::SettingsOf(ctx).values;
  if (s.WebtoonInterp != 1) return Interpolation::Linear;
  // Takes the smaller of the page's enlargement and the bitmap's. A 1600 wide page held as a 400
  // wide bitmap and drawn at 800 gives min(1, 2) = 1, so a reduced bitmap does not count as
  // upscaling; a 400 wide page and bitmap drawn at 800 give 2.
  const float m = std::min(std::max(scale, 1.0f), bitmapWidth > 0 ? w / static_cast<float>(bitmapWidth) : 1.0f);
  if (m > 1 && s.UpscaleFilter == 2) return Interpolation::NearestNeighbor;
  switch (s.InterpolationMode) {
    case 0: return Interpolation::NearestNeighbor;
    case 2: return Interpolation::Cubic;
    case 3:
    case 4: return Interpolation::HighQualityCubic;
    default: return Interpolation::Linear;
  }
}

}  // namespace

void WebtoonView::EnsureStatusFormat(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  const std::wstring font = foundation::UiFontName();
  const float size = Dip(ctx, 12);
  // A changed font or dpi makes the format stale. It is then rebuilt only if a text factory
  // exists; otherwise it stays invalid, and callers must test statusFormatValid before drawing
  // text.
  if (v.statusFormatValid && (v.statusTextFormat.family != font || v.statusTextFormat.sizePx != size))
    v.statusFormatValid = false;
  if (v.statusFormatValid || !views::host::GfxOf(ctx).dwriteFactory) return;
  v.statusTextFormat = plat::gfx::TextFormat{};
  v.statusTextFormat.family = font;
  v.statusTextFormat.sizePx = size;
  v.statusTextFormat.weight = 400;
  v.statusTextFormat.hAlign = 1;
  v.statusTextFormat.vAlign = 1;
  v.statusTextFormat.wrap = false;
  v.statusFormatValid = true;
}

// The order matters: reanchoring compares the old view with the new one, the clamp follows, and
// only then are pages placed. Residency is updated after the drawing, which has by then marked the
// blank pages.
void WebtoonView::Paint(AppContext& ctx, DeviceContext* dc) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.active || !dc || !dc->GetTarget()) return;
  CheckDeviceLost(ctx);
  const plat::gfx::SizeF target = dc->GetTarget()->Size();
  const float side = FilmStrip::RightInset(ctx);
  const float band = views::TitleBand(ctx);
  const float viewW = target.width - side, viewH = target.height - band;
  const bool minimised = Minimised(ctx);
  if (minimised) {
    // While minimised, the layout geometry stands in for the target size, and only if no paint has
    // recorded a size yet.
    if (v.seenViewWidth < 0) {
      const views::Geometry g = views::Current(ctx);
      if (g.viewWidth > 0 && g.viewHeight > 0) {
        v.seenSide = g.side;
        v.seenViewWidth = g.viewWidth;
        v.seenViewHeight = g.viewHeight;
        perf::Log("webtoon", "iconic seen w=%.0f h=%.0f side=%.0f scroll=%.0f start=%d items=%zu",
                  static_cast<double>(g.viewWidth), static_cast<double>(g.viewHeight), static_cast<double>(g.side),
                  static_cast<double>(v.scrollY), v.entryStart, v.pages.size());
      }
    }
  } else {
    // Has to precede the three assignments below, since it needs the old sizes beside the new. A
    // change of height alone does not reanchor; the clamp deals with it.
    if (v.seenViewWidth > 0 && v.seenViewWidth != viewW)
      ReanchorAfterResize(ctx, v.seenViewWidth, viewW, v.seenViewHeight, viewH, side != v.seenSide);
    v.seenSide = side;
    v.seenViewWidth = viewW;
    v.seenViewHeight = viewH;
  }
  const float w = v.width != 0 ? static_cast<float>(v.width) : viewW;
  const float gap = static_cast<float>(std::clamp(views::host::SettingsOf(ctx).values.WebtoonGap, 0, 100));
  const std::vector<float> tops = views::Tops(v.pages, w, gap);
  const float stacked = tops.back();
  // Skipped while minimised, so that the target's size at that time cannot cut the reading
  // position short.
  if (!minimised) v.scrollY = std::clamp(v.scrollY, 0.0f, std::max(0.0f, stacked - viewH));
  // A whole-pixel left edge: a view of 1201 and a strip of 800 give 201. A strip wider than the
  // view gets a negative edge and is cut equally on both sides.
  const float x0 = std::floor((viewW - w) / 2 + 0.5f);
  if (x0 != v.loggedX0 || w != v.loggedWidth) {
    v.loggedX0 = x0;
    v.loggedWidth = w;
    perf::Log("snap", "webtoon x0=%.0f w=%.0f area=%.0f top=%.3f", static_cast<double>(x0), static_cast<double>(w),
              static_cast<double>(viewW), static_cast<double>(band));
  }
  // The pages from the first one reaching below the title band to the first below the target.
  const double now = perf::NowMs();
  for (size_t i = 0; i < v.pages.size(); ++i) {
    WebtoonPage& p = v.pages[i];
    const float h = views::ScaledHeight(p, w);
    const float top = band - v.scrollY + tops[i], bottom = top + h;
    // Tops never decrease, so no later page can be visible either.
    if (top >= target.height) break;
    if (bottom <= band || !(p.width > 0)) continue;
    if (p.tiles.empty()) {
      // The time is stamped, and the line logged, only when the page first shows blank, not on
      // every paint.
      if (p.blankSinceMs == 0 && bottom > band && top < target.height) {
        p.blankSinceMs = now;
        perf::Log("webtoon", "blank idx=%d asked=%d failed=%d", p.index, p.asked ? 1 : 0, p.failed ? 1 : 0);
      }
      continue;
    }
    const float scale = w / p.width;
    const Interpolation interp = PageInterpolation(ctx, scale, w, p.bitmapWidth);
    float y = top;
    for (size_t t = 0; t < p.tiles.size(); ++t) {
      const WebtoonTile& tile = p.tiles[t];
      // The last tile ends at the page's own bottom, so rounding errors summed over the tiles
      // leave no gap there.
      const float next = t + 1 == p.tiles.size() ? bottom : y + scale * tile.height;
      // Neighbouring tiles round the same edge value: at 100.4 one ends and the next starts at
      // 100, without seam or overlap.
      const RectF dest{Round(x0), Round(y), Round(x0 + w), Round(next)};
      if (dest.bottom > band && dest.top < target.height && tile.bitmap) {
        // A plain draw is the fallback when the renderer reports that it did not draw the tile.
        if (!views::host::RendererOf(ctx).DrawImageWithEffects(dc, tile.bitmap, dest, interp))
          dc->DrawBitmap(tile.bitmap, dest, 1.0f, interp, nullptr);
      }
      y = next;
    }
  }
  PaintScrollbar(ctx, dc, stacked);
  PaintStatus(ctx, dc);
  if (!minimised) UpdateResidency(ctx, false);
  // Uploads left over are carried on by a timer 10 ms later. The flag keeps repeated paints from
  // restarting that timer and pushing it back.
  if ((!v.uploads.empty() || v.moreBuffered) && !v.oneShot && views::host::Hwnd(ctx)) {
    SetTimer(views::host::Hwnd(ctx), window::kTimerWebtoonLoad, 10, nullptr);
    v.oneShot = true;
  }
}

void WebtoonView::PaintScrollbar(AppContext& ctx, DeviceContext* dc, float stackedHeight) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  const views::Geometry g = views::Current(ctx);
  // When everything fits, the stored rectangle is emptied, so no area from an earlier paint
  // remains.
  if (!(stackedHeight > g.viewHeight)) {
    v.scrollbarRect = RectF{};
    return;
  }
  const float right = g.viewWidth;
  const float trackTop = g.titleBand + Dip(ctx, 8), trackH = g.viewHeight - Dip(ctx, 16);
  const RectF track{right - Dip(ctx, 16), trackTop, right - Dip(ctx, 8), trackTop + trackH};
  // The stored area is 30 units wide and reaches the view's edge, while the drawn track is only 8.
  v.scrollbarRect = RectF{right - Dip(ctx, 30), trackTop, right, trackTop + trackH};
  FillRound(ctx, dc, track, Dip(ctx, 3), ColorF{0.2f, 0.2f, 0.2f, 0.5f});
  // The thumb shows the visible share: a view of 900 in a strip of 9000 with a track of 884 gives
  // 88.4. The lower bound keeps it from vanishing on long strips.
  const float thumbH = std::max(Dip(ctx, 20), trackH * g.viewHeight / stackedHeight);
  const float max = stackedHeight - g.viewHeight;
  const float f = max > 0 ? std::clamp(v.scrollY / max, 0.0f, 1.0f) : 0.0f;
  // The thumb travels the track less its own height, so at full scroll its bottom meets the
  // track's end.
  const float thumbTop = trackTop + (trackH - thumbH) * f;
  const bool drag = v.thumbDragging;
  FillRound(ctx, dc, RectF{track.left, thumbTop, track.right, thumbTop + thumbH}, Dip(ctx, 3),
            drag ? ColorF{1, 1, 1, 0.95f} : ColorF{0.7f, 0.7f, 0.7f, 0.8f});
  EnsureStatusFormat(ctx);
  // The bar is already drawn by now; without a text format only the label is missing.
  if (!v.statusFormatValid) return;
  wchar_t text[64];
  std::swprintf(text, 64, L"%d/%zu", views::host::CurrentIndex(ctx) + 1,
                static_cast<size_t>(views::host::FileListOf(ctx).Count()));
  const plat::gfx::SizeF size = dc->MeasureText(text, v.statusTextFormat, 200);
  const float tw = std::min(size.width, 200.0f), th = std::min(size.height, 40.0f);
  // The label sits left of the track and moves with the middle of the thumb.
  const float textRight = track.left - Dip(ctx, 8), cy = thumbTop + thumbH / 2;
  const RectF box{textRight - tw, cy - th / 2, textRight, cy + th / 2};
  const float pad = Dip(ctx, 4);
  FillRound(ctx, dc, RectF{box.left - pad, box.top - pad, box.right + pad, box.bottom + pad}, Dip(ctx, 4),
            ColorF{0, 0, 0, 0.6f});
  if (auto* brush = views::host::GfxOf(ctx).SolidBrush(views::host::GfxOf(ctx).OutputColor(ColorF{1, 1, 1, 0.9f})))
    dc->DrawText(text, v.statusTextFormat, box, *brush);
}

void WebtoonView::PaintStatus(AppContext& ctx, DeviceContext* dc) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.statusShown || !views::host::EngineOf(ctx)) return;
  const bool loading = views::host::EngineOf(ctx)->StripLoading();
  const int delivered = views::host::EngineOf(ctx)->StripDelivered(), total = views::host::EngineOf(ctx)->StripTotal();
  if (total <= 0 && !loading) return;
  float a = 1.0f;
  if (!loading && total >= 1) {
    const uint32_t tick = GetTickCount();
    // The fade begins at the first paint after loading ends. Since 0 means not begun, a tick of 0
    // is stored as 1.
    if (v.statusFadeStartTick == 0) v.statusFadeStartTick = tick != 0 ? tick : 1;
    const float duration = v.stopped ? 1500.0f : 500.0f;
    const float elapsed = static_cast<float>(tick - v.statusFadeStartTick);
    if (elapsed >= duration) {
      // Once faded out, the panel stops the timer that kept it repainting, and clears the flag so
      // that RestartStatus can start it again.
      v.statusShown = false;
      if (views::host::Hwnd(ctx)) KillTimer(views::host::Hwnd(ctx), window::kTimerWebtoonScroll);
      v.scrollAnimating = false;
      return;
    }
    // A stopped load fades over 1500 ms, so after 750 ms the opacity is 0.5; a finished one takes
    // 500 ms.
    a = 1.0f - elapsed / duration;
  }
  const views::Geometry g = views::Current(ctx);
  const float right = g.viewWidth - Dip(ctx, 20);
  // Leaves room for the title bar even when none is shown, so the panel does not jump as it comes
  // and goes. At 144 dpi this is 58 + 30 = 88.
  const float top = static_cast<float>(views::host::Dpi(ctx)) * 58.0f / 144.0f + Dip(ctx, 20);
  const RectF panel{right - Dip(ctx, 224), top, right, top + Dip(ctx, 62)};
  FillRound(ctx, dc, panel, Dip(ctx, 6), ColorF{0.08f, 0.08f, 0.08f, 0.9f * a});
  const char* key = v.stopped ? "Misc.WebtoonStopped" : "Misc.WebtoonLoading";
  wchar_t text[256];
  if (!loading && !v.stopped)
    std::swprintf(text, 256, L"%ls (%d%ls)", Lang("Misc.WebtoonDone"), delivered, Lang("Misc.PageUnit"));
  else
    std::swprintf(text, 256, L"%ls %d/%d", Lang(key), delivered, total);
  EnsureStatusFormat(ctx);
  const float pad = Dip(ctx, 12);
  if (v.statusFormatValid) {
    if (auto* brush = views::host::GfxOf(ctx).SolidBrush(views::host::GfxOf(ctx).OutputColor(ColorF{1, 1, 1, a})))
      dc->DrawText(text, v.statusTextFormat,
                   RectF{panel.left + pad, panel.top + pad, panel.right - pad, panel.top + pad + Dip(ctx, 18)}, *brush);
  }
  const float barTop = panel.top + pad + Dip(ctx, 18) + pad;
  const RectF bar{panel.left + pad, barTop, panel.left + pad + Dip(ctx, 200), barTop + Dip(ctx, 8)};
  FillRound(ctx, dc, bar, Dip(ctx, 4), ColorF{0.3f, 0.3f, 0.3f, 0.8f * a});
  // At 96 dpi, 30 of 120 pages fill 50 of the bar's 200 units. A total of 0 is kept out of the
  // division.
  const float fill = total >= 1 ? static_cast<float>(delivered) * Dip(ctx, 200) / static_cast<float>(total) : 0.0f;
  if (fill > 0) {
    // Stopped is tested before loading, so its orange wins; blue means loading and green finished.
    const ColorF colour = v.stopped ? ColorF{1.0f, 0.65f, 0.2f, a}
                          : loading ? ColorF{0.3f, 0.6f, 1.0f, a}
                                    : ColorF{0.3f, 0.8f, 0.3f, a};
    // The cap keeps the fill inside the bar even if more pages were delivered than the total says.
    FillRound(ctx, dc, RectF{bar.left, bar.top, bar.left + std::min(fill, Dip(ctx, 200)), bar.bottom}, Dip(ctx, 4),
              colour);
  }
}

}  // namespace views
