// Drawing of the metadata panel: the rows rendered once into a bitmap with a 36-fold dark
// halo, blitted every frame with its slide offset and scroll, the link highlight, the scroll
// bar and the three header buttons; and what lies under a point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/text_layout.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/panel/panel_geometry.h"
#include "viewer/metadata/panel/panel_halo.h"
#include "viewer/metadata/panel/panel_shapes.h"
#include "viewer/render/gfx_device.h"
#include "viewer/window/frame_flow.h"

using plat::gfx::BitmapOptions;
using plat::gfx::BitmapPtr;
using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::RectF;
using plat::gfx::SolidColorBrush;
using plat::gfx::TextFormat;
using plat::gfx::TextLayoutPtr;

using exifpanel::kButtonX;
using exifpanel::Metrics;
using exifpanel::MetricsFor;
using exifpanel::Shape;
using plat::gfx::RowSpan;

namespace {

constexpr float kSlideMs = 250.0f;
constexpr float kMaxBitmapSide = 16384.0f;

// The rebuild's working pixels, kept from one rebuild to the next: the coverage mask and the
// halo are as large as the panel's bitmap (16 MB at 192 dpi for a long list), and making them
// anew each time costs more than the drawing itself.
struct Scratch {
  BitmapPtr mask;
  std::vector<std::uint8_t> halo;
};

Scratch& RebuildScratch() {
  static Scratch scratch;
  return scratch;
}

float ViewHeight(AppContext& ctx, DeviceContext* dc) {
  const BitmapPtr& target = dc->GetTarget();
  const float height = target ? static_cast<float>(target->Height()) : 0.0f;
  return height - appwindow::BottomStripInset(ctx);
}

// The header button's icon as the shapes of its strokes.
void AddIcon(std::vector<Shape>& out, int i, float cx, float cy, const Metrics& m, bool hot, bool detailed) {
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
    const float tip = detailed ? -h : h;  // up in the detailed view, down in the simple one
    line(ax - h, ay - tip, ax, ay + tip, s);
    line(ax + h, ay - tip, ax, ay + tip, s);
  }
}

// The panel's own pixels and shapes kept between frames: the non-transparent span of each row
// of the rows' bitmap (made with it), and the shapes drawn over it.
struct PaintCache {
  std::weak_ptr<plat::gfx::Bitmap> spansOf;
  std::vector<RowSpan> spans;
  exifpanel::KeptShapes highlight, bar, buttons;
};

PaintCache& Cache() {
  static PaintCache cache;
  return cache;
}

// Draws the shapes straight while the panel slides (each frame moves them) or where kept
// bitmaps would not give the same pixels; else from the kept bitmaps.
void DrawShapes(DeviceContext* dc, GfxDevice& gfx, exifpanel::KeptShapes& kept, const std::vector<Shape>& shapes,
                bool moving) {
  if (moving || !exifpanel::KeptShapes::Suits(*dc)) {
    for (const Shape& s : shapes) exifpanel::DrawShape(*dc, gfx, s);
    return;
  }
  kept.Draw(*dc, gfx, shapes);
}

}  // namespace

namespace exifpanel {

std::uint64_t KeptShapeRenders() {
  const PaintCache& cache = Cache();
  return cache.highlight.Renders() + cache.bar.Renders() + cache.buttons.Renders();
}

PanelShapes ShapesOver(const ExifPanel& panel, const Metrics& m, float x0, float H, bool scrolls) {
  PanelShapes out;
  if (panel.hoveredButton == 3 && panel.linkTop < panel.linkBottom && panel.linkBottom - panel.scrollY > 0 &&
      panel.linkTop - panel.scrollY < H)
    out.highlight.push_back({Shape::Kind::RoundedFill, x0 + m.P - 4, panel.linkTop - panel.scrollY - 1,
                             x0 + m.W - m.P, panel.linkBottom - panel.scrollY + 1, 3, ColorF{1, 1, 1, 0.08f}});
  const float maxScroll = std::max(panel.contentHeight - H, 0.0f);
  if (scrolls && maxScroll > 0.5f) {
    const float top = m.T + 4.0f * m.d, L = H - 8.0f * m.d - top;
    if (L > 48.0f) {
      const float x = x0 + m.W - 8.0f * m.d, w = 3.5f * m.d;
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
    out.buttons.push_back({Shape::Kind::Disc, cx, m.cy, m.r, m.r, 0,
                           hot ? ColorF{0.35f, 0.35f, 0.35f, 0.85f} : ColorF{0.12f, 0.12f, 0.12f, 0.55f}});
    AddIcon(out.buttons, i, cx, m.cy, m, hot, panel.detailed);
  }
  return out;
}

}  // namespace exifpanel

void ExifPanel::Paint(AppContext& ctx, DeviceContext* dc) {
  if (!dc) return;
  ExifPanel& panel = ctx.exifPanel;
  const Metrics m = MetricsFor(ctx.dpi);
  float x0 = 0;
  if (panel.animating) {
    const std::uint32_t t = GetTickCount() - panel.animStartTick;
    if (static_cast<float>(t) >= kSlideMs) {
      panel.animating = false;
      x0 = panel.animOpening ? 0.0f : -m.W;
    } else {
      const float f = static_cast<float>(t) / kSlideMs;
      x0 = panel.animOpening ? f * m.W - m.W : -m.W * f;
    }
    if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
  } else if (!panel.visible) {
    return;
  }
  if (x0 <= 0.5f - m.W) return;
  GfxDevice& gfx = ctx.gfx;
  const float H = ViewHeight(ctx, dc);
  if (panel.dirty || !panel.cachedBitmap || panel.cachedDeviceGeneration != gfx.deviceGeneration ||
      panel.cachedViewHeight != H || panel.cachedDpi != ctx.dpi || panel.cachedLinearOutput != gfx.LinearOutput())
    Rebuild(ctx, dc);
  if (!panel.cachedBitmap || panel.cachedDeviceGeneration != gfx.deviceGeneration) return;
  const bool scrolls = ctx.settings.values.ExifPanelScroll;
  if (!scrolls) panel.scrollY = 0;
  const float maxScroll = std::max(panel.contentHeight - H, 0.0f);
  panel.scrollY = std::clamp(panel.scrollY, 0.0f, maxScroll);
  const RectF dest{x0, 0, x0 + m.W, H};
  const RectF source{0, panel.scrollY, m.W, panel.scrollY + H};
  PaintCache& cache = Cache();
  // Most of the bitmap is transparent: only the spans of its rows are blended.
  if (!cache.spansOf.expired() && cache.spansOf.lock() == panel.cachedBitmap)
    dc->DrawSparseBitmap(panel.cachedBitmap, dest, 1.0f, plat::gfx::Interpolation::Linear, &source,
                         cache.spans.data(), cache.spans.size());
  else
    dc->DrawBitmap(panel.cachedBitmap, dest, 1.0f, plat::gfx::Interpolation::Linear, &source);
  const bool moving = panel.animating;
  const exifpanel::PanelShapes shapes = exifpanel::ShapesOver(panel, m, x0, H, scrolls);
  DrawShapes(dc, gfx, cache.highlight, shapes.highlight, moving);
  DrawShapes(dc, gfx, cache.bar, shapes.bar, moving);
  DrawShapes(dc, gfx, cache.buttons, shapes.buttons, moving);
}

void ExifPanel::Rebuild(AppContext& ctx, DeviceContext* dc) {
  ExifPanel& panel = ctx.exifPanel;
  GfxDevice& gfx = ctx.gfx;
  const double start = perf::NowMs();
  const Metrics m = MetricsFor(ctx.dpi);
  const float H = ViewHeight(ctx, dc);
  if (H < 8.0f || !gfx.dwriteFactory) return;
  TextFormat regular;
  regular.family = lang::UiFontName();
  regular.sizePx = 13.0f * m.d;
  regular.weight = 400;
  regular.wrap = true;
  TextFormat semiBold = regular;
  semiBold.weight = 600;

  std::vector<Row> rows;
  if (panel.detailed)
    BuildDetailRows(panel.info, rows, false);
  else
    BuildSimpleRows(panel.info, panel.summaryOnly, rows);

  // Measure; block rows keep their layout for drawing.
  const float textWidth = m.W - 2 * m.P;
  std::vector<TextLayoutPtr> blocks(rows.size());
  float y = m.Y0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (row.isHeader) y += 8.0f * m.d;
    if (row.isSubLabel) y += 4.0f * m.d;
    if (row.isBlock) {
      plat::gfx::TextMetrics tm{};
      if (SUCCEEDED(plat::gfx::CreateTextLayout(gfx.dwriteFactory.get(), row.value, regular, textWidth, 100000,
                                                blocks[i])) &&
          blocks[i] && SUCCEEDED(blocks[i]->GetMetrics(&tm))) {
        y += 4.0f * m.d + tm.height;
      } else {
        blocks[i].reset();
      }
    } else {
      y += m.R + (row.isHeader ? 4.0f : 2.0f) * m.d;
    }
  }
  y += m.P;
  const float contentHeight = y;
  const float B = contentHeight > kMaxBitmapSide ? kMaxBitmapSide : std::max(H, contentHeight);

  BitmapOptions options;
  options.target = true;
  const plat::gfx::SizeU size{static_cast<std::uint32_t>(std::ceil(m.W)), static_cast<std::uint32_t>(std::ceil(B))};
  constexpr auto kFormat = plat::gfx::PixelFormat::Bgra8Premultiplied;
  Scratch& scratch = RebuildScratch();
  BitmapPtr& mask = scratch.mask;
  if (!mask || mask->Domain() != dc->Domain() || mask->Width() != size.width || mask->Height() != size.height) {
    mask.reset();
    if (FAILED(dc->CreateBitmap(size, nullptr, 0, kFormat, options, nullptr, mask)) || !mask) {
      mask.reset();
      return;
    }
  }
  std::shared_ptr<SolidColorBrush> text, halo, accent, cover;
  if (FAILED(dc->CreateSolidColorBrush(gfx.OutputColor({1, 1, 1, 1}), text)) ||
      FAILED(dc->CreateSolidColorBrush(gfx.OutputColor({0, 0, 0, 0.12f}), halo)) ||
      FAILED(dc->CreateSolidColorBrush(gfx.OutputColor({0.55f, 0.78f, 1.0f, 1.0f}), accent)) ||
      FAILED(dc->CreateSolidColorBrush({1, 1, 1, 1}, cover)))
    return;

  // Where each row goes; the one-line rows get their layout here, drawn twice below.
  struct Placed {
    std::size_t row;
    float y;
    TextLayoutPtr layout;
  };
  std::vector<Placed> placed;
  panel.linkTop = panel.linkBottom = 0;
  y = m.Y0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (y > B) break;
    const Row& row = rows[i];
    if (row.isHeader) y += 8.0f * m.d;
    if (row.isSubLabel) y += 4.0f * m.d;
    if (row.isBlock) {
      if (!blocks[i]) continue;
      placed.push_back({i, y, blocks[i]});
      plat::gfx::TextMetrics tm{};
      blocks[i]->GetMetrics(&tm);
      y += 4.0f * m.d + tm.height;
      continue;
    }
    const std::wstring line = row.value.empty() ? row.label : row.label + L"  " + row.value;
    if (row.isLink) {
      panel.linkTop = y;
      panel.linkBottom = y + m.R;
    }
    TextLayoutPtr layout;
    if (SUCCEEDED(plat::gfx::CreateTextLayout(gfx.dwriteFactory.get(), line, row.isSubLabel ? semiBold : regular,
                                              textWidth, m.R, layout)) &&
        layout)
      placed.push_back({i, y, std::move(layout)});
    y += m.R + (row.isHeader ? 4.0f : 2.0f) * m.d;
  }

  const BitmapPtr savedTarget = dc->GetTarget();
  const plat::gfx::Matrix savedTransform = dc->GetTransform();
  const bool outside = !dc->IsDrawing();
  const auto drawInto = [&](const BitmapPtr& target, bool clear, const auto& draw) {
    dc->SetTarget(target);
    if (outside) dc->BeginDraw();
    dc->SetTransform(plat::gfx::Matrix::Identity());
    if (clear) dc->Clear({0, 0, 0, 0});
    draw();
    if (outside) dc->EndDraw();
    dc->SetTarget(savedTarget);  // ends the painting of `target`
  };
  // The coverage of every one-line row, once; its 36-fold halo comes from it in one pass.
  drawInto(mask, true, [&] {
    for (const Placed& p : placed)
      if (!rows[p.row].isBlock) p.layout->Draw(*dc, m.P, p.y, *cover);
  });
  const std::uint8_t* maskPixels = nullptr;
  std::uint32_t maskPitch = 0;
  std::vector<std::uint8_t>& haloPixels = scratch.halo;
  haloPixels.clear();
  if (mask->Map(maskPixels, maskPitch))
    exifpanel::HaloFromMask(maskPixels, maskPitch, size.width, size.height, 0.12f, haloPixels);
  // The rows' bitmap starts as the halo: one copy of its pixels, no clearing first.
  BitmapPtr bitmap;
  if (FAILED(dc->CreateBitmap(size, haloPixels.empty() ? nullptr : haloPixels.data(), size.width * 4, kFormat, options,
                              nullptr, bitmap)) ||
      !bitmap) {
    dc->SetTransform(savedTransform);
    return;
  }
  drawInto(bitmap, false, [&] {
    for (const Placed& p : placed) {
      const Row& row = rows[p.row];
      if (row.isBlock) {
        // A paragraph's halo: its four diagonal neighbours.
        for (const float dx : {-1.0f, 1.0f})
          for (const float dy : {-1.0f, 1.0f}) p.layout->Draw(*dc, m.P + dx, p.y + dy, *halo);
        p.layout->Draw(*dc, m.P, p.y, *text);
      } else {
        p.layout->Draw(*dc, m.P, p.y, row.isSubLabel || row.isLink ? *accent : *text);
      }
    }
  });
  dc->SetTransform(savedTransform);

  PaintCache& cache = Cache();
  cache.spansOf.reset();
  const std::uint8_t* pixels = nullptr;
  std::uint32_t pitch = 0;
  if (bitmap->Map(pixels, pitch)) {
    cache.spans.assign(size.height, {});
    plat::gfx::FindRowSpans(pixels, pitch, size.width, size.height, cache.spans.data());
    cache.spansOf = bitmap;
  }
  panel.cachedBitmap = std::move(bitmap);
  panel.dirty = false;
  panel.cachedDeviceGeneration = gfx.deviceGeneration;
  panel.cachedViewHeight = H;
  panel.cachedDpi = ctx.dpi;
  panel.cachedLinearOutput = gfx.LinearOutput();
  panel.contentHeight = contentHeight;
  perf::Log("exif-panel", "rebuild rows=%zu contentH=%.0f rtH=%.0f %.2fms", rows.size(), contentHeight, B,
            perf::NowMs() - start);
}
