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

void DrawIcon(DeviceContext* dc, GfxDevice& gfx, int i, float cx, float cy, const Metrics& m, bool hot, bool detailed) {
  SolidColorBrush* brush = gfx.SolidBrush(hot ? ColorF{1, 1, 1, 0.95f} : ColorF{1, 1, 1, 0.80f});
  if (!brush) return;
  const float r = m.r, s = 1.4f * m.d;
  if (i == 0) {
    const float dd = 0.42f * r;
    dc->DrawLine(cx - dd, cy - dd, cx + dd, cy + dd, *brush, s);
    dc->DrawLine(cx - dd, cy + dd, cx + dd, cy - dd, *brush, s);
  } else if (i == 1) {
    dc->DrawRectangle(RectF{cx - 0.36f * r, cy - 0.48f * r, cx + 0.36f * r, cy + 0.48f * r}, *brush, s);
    for (int j = 0; j < 3; ++j) {
      const float y = cy - 0.216f * r + static_cast<float>(j) * 0.216f * r;
      dc->DrawLine(cx - 0.198f * r, y, cx + 0.198f * r, y, *brush, 0.8f * s);
    }
  } else {
    for (int j = 0; j < 3; ++j) {
      const float y = cy - 0.38f * r + static_cast<float>(j) * 0.26f * r;
      dc->DrawLine(cx - 0.4f * r, y, cx + 0.08f * r, y, *brush, 0.9f * s);
    }
    const float ax = cx + 0.248f * r, ay = cy + 0.02f * r, h = 0.22f * r;
    const float tip = detailed ? -h : h;  // up in the detailed view, down in the simple one
    dc->DrawLine(ax - h, ay - tip, ax, ay + tip, *brush, s);
    dc->DrawLine(ax + h, ay - tip, ax, ay + tip, *brush, s);
  }
}

}  // namespace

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
  dc->DrawBitmap(panel.cachedBitmap, dest, 1.0f, plat::gfx::Interpolation::Linear, &source);

  if (panel.hoveredButton == 3 && panel.linkTop < panel.linkBottom && panel.linkBottom - panel.scrollY > 0 &&
      panel.linkTop - panel.scrollY < H) {
    if (SolidColorBrush* b = gfx.SolidBrush({1, 1, 1, 0.08f}))
      dc->FillRoundedRectangle(RectF{x0 + m.P - 4, panel.linkTop - panel.scrollY - 1, x0 + m.W - m.P,
                                     panel.linkBottom - panel.scrollY + 1},
                               3, 3, *b);
  }
  if (scrolls && maxScroll > 0.5f) {
    const float top = m.T + 4.0f * m.d, L = H - 8.0f * m.d - top;
    if (L > 48.0f) {
      const float x = x0 + m.W - 8.0f * m.d, w = 3.5f * m.d;
      const float thumb = std::max(L * H / panel.contentHeight, 28.0f * m.d);
      const float thumbTop = top + (panel.scrollY / maxScroll) * (L - thumb);
      if (SolidColorBrush* b = gfx.SolidBrush({1, 1, 1, 0.10f}))
        dc->FillRoundedRectangle(RectF{x, top, x + w, top + L}, w / 2, w / 2, *b);
      if (SolidColorBrush* b = gfx.SolidBrush({1, 1, 1, 0.45f}))
        dc->FillRoundedRectangle(RectF{x, thumbTop, x + w, thumbTop + thumb}, w / 2, w / 2, *b);
    }
  }
  for (int i = 0; i < 3; ++i) {
    const bool hot = panel.hoveredButton == i;
    const float cx = x0 + kButtonX[i] * m.d;
    if (SolidColorBrush* b = gfx.SolidBrush(hot ? ColorF{0.35f, 0.35f, 0.35f, 0.85f} : ColorF{0.12f, 0.12f, 0.12f, 0.55f}))
      dc->FillEllipse(cx, m.cy, m.r, m.r, *b);
    DrawIcon(dc, gfx, i, cx, m.cy, m, hot, panel.detailed);
  }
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
