// Drawing of the metadata panel every frame: the rows' bitmap (panel_canvas.cpp) with its
// slide offset and scroll, the link highlight, the scroll bar and the three header buttons.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/gfx/device_context.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/panel/panel_canvas.h"
#include "viewer/metadata/panel/panel_geometry.h"
#include "viewer/metadata/panel/panel_shapes.h"
#include "viewer/render/gfx_device.h"
#include "viewer/window/frame_flow.h"

using app::AppContext;

namespace metadata {

using metadata::kButtonX;
using metadata::Metrics;
using metadata::MetricsFor;
using metadata::Shape;
using plat::gfx::BitmapPtr;
using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::RectF;
using plat::gfx::RowSpan;
using plat::gfx::SolidColorBrush;
using render::GfxDevice;

namespace {

// Length of the slide in milliseconds, the same for opening and closing.
constexpr float kSlideMs = 250.0f;

// Height left for the rows: the bound target's height less the bottom strip's inset. With no
// target bound the height counts as 0 before the inset is taken off.
float ViewHeight(AppContext& ctx, DeviceContext* dc) {
  const BitmapPtr& target = dc->GetTarget();
  const float height = target ? static_cast<float>(target->Height()) : 0.0f;
  return height - window::BottomStripInset(ctx);
}

// The header button's icon as the shapes of its strokes.
void AddIcon(std::vector<Shape>& out, int i, float cx, float cy, const Metrics& m, bool hot, bool detailed) {
  // Hovering changes only the strokes' opacity, 0.80 to 0.95. Every stroke length below is a
  // fraction of the button radius, so the icons grow with the DPI.
  const ColorF colour = hot ? ColorF{1, 1, 1, 0.95f} : ColorF{1, 1, 1, 0.80f};
  const auto line = [&](float xa, float ya, float xb, float yb, float width) {
    out.push_back({Shape::Kind::Line, xa, ya, xb, yb, width, colour});
  };
  const float r = m.r, s = 1.4f * m.d;
  if (i == 0) {
    const float dd = 0.42f * r;
    line(cx - dd, cy - dd, cx + dd, cy + dd, s);
    line(cx - dd, cy + dd, cx + dd, cy - dd, s);
  } else if (i == 1) {
    out.push_back({Shape::Kind::Frame, cx - 0.36f * r, cy - 0.48f * r, cx + 0.36f * r, cy + 0.48f * r, s, colour});
    for (int j = 0; j < 3; ++j) {
      const float y = cy - 0.216f * r + static_cast<float>(j) * 0.216f * r;
      line(cx - 0.198f * r, y, cx + 0.198f * r, y, 0.8f * s);
    }
  } else {
    for (int j = 0; j < 3; ++j) {
      const float y = cy - 0.38f * r + static_cast<float>(j) * 0.26f * r;
      line(cx - 0.4f * r, y, cx + 0.08f * r, y, 0.9f * s);
    }
    const float ax = cx + 0.248f * r, ay = cy + 0.02f * r, h = 0.22f * r;
    // The arms start at ay - tip and meet at ay + tip. As y grows downwards, a negative tip puts
    // the meeting point above the ends.
    const float tip = detailed ? -h : h;  // up in the detailed view, down in the simple one
    line(ax - h, ay - tip, ax, ay + tip, s);
    line(ax + h, ay - tip, ax, ay + tip, s);
  }
}

// The shapes drawn over the rows' bitmap, kept between frames.
struct PaintCache {
  metadata::KeptShapes highlight, bar, buttons;
};

// One cache for the whole process, made at the first call and shared by Paint and
// KeptShapeRenders.
PaintCache& Cache() {
  static PaintCache cache;
  return cache;
}

// Draws the shapes straight while the panel slides (each frame moves them) or where kept
// bitmaps would not give the same pixels; else from the kept bitmaps.
void DrawShapes(DeviceContext* dc, GfxDevice& gfx, metadata::KeptShapes& kept, const std::vector<Shape>& shapes,
                bool moving) {
  if (moving || !metadata::KeptShapes::Suits(*dc)) {
    for (const Shape& s : shapes) metadata::DrawShape(*dc, gfx, s);
    return;
  }
  kept.Draw(*dc, gfx, shapes);
}

}  // namespace

// Shapes that DrawShapes draws straight, as during a slide, do not pass through the kept groups
// and so are not in this sum.
std::uint64_t KeptShapeRenders() {
  const PaintCache& cache = Cache();
  return cache.highlight.Renders() + cache.bar.Renders() + cache.buttons.Renders();
}

// Works out the shapes from the panel's state without changing it. x0 moves all of them with the
// slide, but only the highlight follows scrollY; the buttons stay put over the scrolling rows.
PanelShapes ShapesOver(const ExifPanel& panel, const Metrics& m, float x0, float H, bool scrolls) {
  PanelShapes out;
  // 3 is the value HitTest returns for the link row. An empty range means there is no link to
  // mark, and the last two tests drop a link scrolled wholly out of the view.
  if (panel.hoveredButton == 3 && panel.linkTop < panel.linkBottom && panel.linkBottom - panel.scrollY > 0 &&
      panel.linkTop - panel.scrollY < H)
    out.highlight.push_back({Shape::Kind::RoundedFill, x0 + m.P - 4, panel.linkTop - panel.scrollY - 1,
                             x0 + m.W - m.P, panel.linkBottom - panel.scrollY + 1, 3, ColorF{1, 1, 1, 0.08f}});
  const float maxScroll = std::max(panel.contentHeight - H, 0.0f);
  // The threshold hides the bar when less than a pixel can scroll, and keeps maxScroll off zero
  // for the division below.
  if (scrolls && maxScroll > 0.5f) {
    const float top = m.T + 4.0f * m.d, L = H - 8.0f * m.d - top;
    if (L > 48.0f) {
      const float x = x0 + m.W - 8.0f * m.d, w = 3.5f * m.d;
      // The thumb takes the share of the track that the view takes of the content, and scrollY
      // moves it over what remains. At 96 DPI with H 800 and content 1600, top is 42.67 and L
      // 749.33, so the thumb is 374.67 long; at scrollY 400 of 800 it starts at 230.
      const float thumb = std::max(L * H / panel.contentHeight, 28.0f * m.d);
      const float thumbTop = top + (panel.scrollY / maxScroll) * (L - thumb);
      out.bar.push_back({Shape::Kind::RoundedFill, x, top, x + w, top + L, w / 2, ColorF{1, 1, 1, 0.10f}});
      out.bar.push_back(
          {Shape::Kind::RoundedFill, x, thumbTop, x + w, thumbTop + thumb, w / 2, ColorF{1, 1, 1, 0.45f}});
    }
  }
  for (int i = 0; i < 3; ++i) {
    const bool hot = panel.hoveredButton == i;
    const float cx = x0 + kButtonX[i] * m.d;
    // The disc goes in before its icon because the list is drawn in order.
    out.buttons.push_back({Shape::Kind::Disc, cx, m.cy, m.r, m.r, 0,
                           hot ? ColorF{0.35f, 0.35f, 0.35f, 0.85f} : ColorF{0.12f, 0.12f, 0.12f, 0.55f}});
    AddIcon(out.buttons, i, cx, m.cy, m, hot, panel.detailed);
  }
  return out;
}

void ExifPanel::Paint(AppContext& ctx, DeviceContext* dc) {
  if (!dc) return;
  ExifPanel& panel = ctx.exifPanel;
  const Metrics m = MetricsFor(ctx.dpi);
  float x0 = 0;
  if (panel.animating) {
    // The unsigned difference stays right when the tick count wraps to zero in mid-slide.
    const std::uint32_t t = GetTickCount() - panel.animStartTick;
    if (static_cast<float>(t) >= kSlideMs) {
      panel.animating = false;
      // The end of a closing slide puts the panel wholly off the left edge, so the test below ends
      // the frame.
      x0 = panel.animOpening ? 0.0f : -m.W;
    } else {
      const float f = static_cast<float>(t) / kSlideMs;
      // Halfway, at 125 ms, a 600 px panel stands at -300 in either direction.
      x0 = panel.animOpening ? f * m.W - m.W : -m.W * f;
    }
    // Each frame of the slide asks for the next one; without this the panel would stop partway.
    if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
  } else if (!panel.visible) {
    return;
  }
  if (x0 <= 0.5f - m.W) return;
  GfxDevice& gfx = ctx.gfx;
  const float H = ViewHeight(ctx, dc);
  // Whatever the kept bitmap was made for is compared here: device, view height, DPI and output
  // mode. A change in any of them forces a rebuild.
  if (panel.dirty || !panel.cachedBitmap || panel.cachedDeviceGeneration != gfx.deviceGeneration ||
      panel.cachedViewHeight != H || panel.cachedDpi != ctx.dpi || panel.cachedLinearOutput != gfx.LinearOutput())
    Rebuild(ctx, dc);
  // Checked again because the rebuild may have left no bitmap for the current device.
  if (!panel.cachedBitmap || panel.cachedDeviceGeneration != gfx.deviceGeneration) return;
  const bool scrolls = ctx.settings.values.ExifPanelScroll;
  if (!scrolls) panel.scrollY = 0;
  const float maxScroll = std::max(panel.contentHeight - H, 0.0f);
  // Written back to the panel because HitTest reads the same scrollY. When a view over 1600 px of
  // content grows from 800 to 1000, the limit falls from 800 to 600.
  panel.scrollY = std::clamp(panel.scrollY, 0.0f, maxScroll);
  const RectF dest{x0, 0, x0 + m.W, H};
  const RectF source{0, panel.scrollY, m.W, panel.scrollY + H};
  PaintCache& cache = Cache();
  // The rows the view shows are composed first (a scroll may bring new ones); most of the
  // bitmap is transparent, so only the spans of its rows are blended.
  std::size_t spanCount = 0;
  if (const RowSpan* spans = metadata::SpansOf(panel.cachedBitmap, spanCount)) {
    // The two extra rows at either end cover the neighbours that linear filtering reads when
    // scrollY is fractional. On failure the whole frame is left out, buttons included.
    if (!metadata::EnsureComposed(ctx, dc, panel.cachedBitmap, panel.scrollY - 2, panel.scrollY + H + 2)) return;
    dc->DrawSparseBitmap(panel.cachedBitmap, dest, 1.0f, plat::gfx::Interpolation::Linear, &source, spans,
                         spanCount);
  } else {
    dc->DrawBitmap(panel.cachedBitmap, dest, 1.0f, plat::gfx::Interpolation::Linear, &source);
  }
  // Read after the slide's step above, so the frame that completes an opening already counts as
  // still.
  const bool moving = panel.animating;
  const metadata::PanelShapes shapes = metadata::ShapesOver(panel, m, x0, H, scrolls);
  DrawShapes(dc, gfx, cache.highlight, shapes.highlight, moving);
  DrawShapes(dc, gfx, cache.bar, shapes.bar, moving);
  DrawShapes(dc, gfx, cache.buttons, shapes.buttons, moving);
}

}  // namespace metadata
