// The colour picker's panel over everything else on the canvas: two rings on the sampled pixel,
// then beside the pointer (or the pinned pixel) a 9 x 9 loupe, a swatch with the hex value, the
// colour's lines, the recent colours and the usage hint. Colours are sRGB, converted by the
// device's brush; every length is in DIP times the window's dpi / 96. Frames that show the same
// values composite the panel and the rings kept from the frame that drew them.
#include "viewer/region/picker_panel.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/picker_bake.h"
#include "viewer/region/picker_state.h"
#include "viewer/region/region_host.h"
#include "viewer/region/region_tools.h"

using app::AppContext;

namespace region {

using foundation::Lang;

}  // namespace region

namespace region::colorpicker {
namespace {

using plat::gfx::ColorF;
using plat::gfx::RectF;

constexpr float kMargin = 10, kLoupe = 104, kWidth = 248, kLine = 17, kGap = 8, kRadius = 6, kSwatch = 40;
constexpr float kHexGap = 4, kHexHeight = 24, kSquare = 14, kSquareGap = 4, kHistoryRow = 6 + 14, kHint = 15;
constexpr float kDistance = 28;

ColorF Opaque(std::uint32_t rgb) {
  return ColorF{static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                static_cast<float>(rgb & 0xFF) / 255.0f, 1};
}

plat::gfx::TextFormat Format(float sizeDip, int weight, float scale, bool single) {
  plat::gfx::TextFormat f;
  const wchar_t* font = foundation::UiFontName();
  f.family = font ? font : L"";
  f.sizePx = sizeDip * scale;
  f.weight = weight;
  f.vAlign = 1;
  f.wrap = !single;
  f.trimEllipsis = single;
  return f;
}

}  // namespace

PanelBox PlacePanel(float anchorX, float anchorY, float targetW, float targetH, int lines, bool history, float scale) {
  PanelBox p;
  p.width = kWidth * scale;
  p.height = (kMargin + kLoupe + kGap + static_cast<float>(lines) * kLine + (history ? kHistoryRow : 0) + kHint +
              kMargin) *
             scale;
  const float d = kDistance * scale;
  p.left = anchorX + d;
  p.top = anchorY + d;
  if (p.left + p.width > targetW) p.left = anchorX - d - p.width;
  if (p.top + p.height > targetH) p.top = anchorY - d - p.height;
  p.left = std::clamp(p.left, 0.0f, std::max(targetW - p.width, 0.0f));
  p.top = std::clamp(p.top, 0.0f, std::max(targetH - p.height, 0.0f));
  return p;
}

namespace {

// The panel's places on the canvas, in canvas pixels.
struct PanelLayout {
  float k = 1, L = 0, T = 0, R = 0, P = 0;
  RectF body, loupe, swatch;
  float y0 = 0, linesEnd = 0, hintTop = 0;
};

PanelLayout LayOut(const PanelBox& box, std::size_t lineCount, bool history, float k) {
  PanelLayout a;
  a.k = k;
  a.L = box.left, a.T = box.top, a.R = box.left + box.width, a.P = kMargin * k;
  a.body = RectF{a.L, a.T, a.R, a.T + box.height};
  a.loupe = RectF{a.L + a.P, a.T + a.P, a.L + a.P + kLoupe * k, a.T + a.P + kLoupe * k};
  a.swatch = RectF{a.loupe.right + kGap * k, a.loupe.top, a.R - a.P, a.loupe.top + kSwatch * k};
  a.y0 = a.T + a.P + (kLoupe + kGap) * k;
  a.linesEnd = a.y0;
  if (lineCount > 0) a.linesEnd = a.y0 + static_cast<float>(lineCount) * kLine * k;
  a.hintTop = a.linesEnd + (history ? kHistoryRow * k : 0);
  return a;
}

const ColorF kOrange{1, 0.64f, 0.18f, 0.9f};

// The two rings on the pixel's centre.
void DrawRings(AppContext& ctx, plat::gfx::DeviceContext& dc, float cx, float cy, float k, bool pinned) {
  if (auto* b = region::host::Brush(ctx, ColorF{0, 0, 0, 0.55f})) dc.DrawEllipse(cx, cy, 7 * k, 7 * k, *b, 2 * k);
  if (auto* b = region::host::Brush(ctx, pinned ? kOrange : ColorF{1, 1, 1, 0.9f}))
    dc.DrawEllipse(cx, cy, 5.5f * k, 5.5f * k, *b, 1.5f * k);
}

// What stays while the pointer moves: the body, its border, the recent colours (most recent
// first) and the hint.
void DrawChrome(AppContext& ctx, plat::gfx::DeviceContext& dc, const PanelLayout& a, const PickerState& s) {
  const float k = a.k;
  if (auto* b = region::host::Brush(ctx, ColorF{0.09f, 0.09f, 0.1f, 0.94f}))
    dc.FillRoundedRectangle(a.body, kRadius * k, kRadius * k, *b);
  if (auto* b = region::host::Brush(ctx, s.pinned ? kOrange : ColorF{1, 1, 1, 0.22f}))
    dc.DrawRoundedRectangle(a.body, kRadius * k, kRadius * k, *b, 1);
  float x = a.L + a.P;
  for (const std::uint32_t rgb : s.recent) {
    const RectF sq{x, a.linesEnd + kSquareGap * k, x + kSquare * k, a.linesEnd + (kSquareGap + kSquare) * k};
    if (auto* b = region::host::Brush(ctx, Opaque(rgb))) dc.FillRectangle(sq, *b);
    if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.35f})) dc.DrawRectangle(sq, *b, 1);
    x += (kSquare + kSquareGap) * k;
  }
  const plat::gfx::TextFormat hint = Format(10.5f, 400, k, true);
  if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.6f}))
    dc.DrawText(Lang("Picker.CopyHint"), hint, RectF{a.L + a.P, a.hintTop, a.R - a.P, a.hintTop + kHint * k}, *b);
}

// What follows the sampled pixel: the loupe of 9 x 9 picture pixels, the swatch, the hex value
// and the colour's lines. The loupe sets its own transform: it is given its box less `origin`,
// the canvas pixel that the context's transform moves to (0, 0), and the canvas's size.
void DrawContent(AppContext& ctx, plat::gfx::DeviceContext& dc, const PanelLayout& a, const PickerState& s,
                 const PickedColor& display, const std::deque<std::wstring>& lines, plat::gfx::SizeF canvas,
                 float originX, float originY) {
  const float k = a.k;
  const plat::gfx::Matrix drawing = dc.GetTransform();
  region::host::DrawShownLoupe(ctx, &dc, a.loupe.left - originX, a.loupe.top - originY, a.loupe.right - originX,
                               a.loupe.bottom - originY, canvas.width, canvas.height, static_cast<float>(s.x) + 0.5f,
                               static_cast<float>(s.y) + 0.5f, kLoupe * k / 9.0f, s.sampleSize);
  dc.SetTransform(drawing);
  if (auto* b = region::host::Brush(ctx, Opaque(Packed(display)))) dc.FillRectangle(a.swatch, *b);
  if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.4f})) dc.DrawRectangle(a.swatch, *b, 1);
  const plat::gfx::TextFormat big = Format(17, 600, k, false), small = Format(12, 400, k, true);
  const ColorF text{1, 1, 1, 0.96f};
  if (auto* b = region::host::Brush(ctx, text))
    dc.DrawText(HexText(display), big,
                RectF{a.swatch.left, a.swatch.bottom + kHexGap * k, a.R - a.P,
                      a.swatch.bottom + (kHexGap + kHexHeight) * k},
                *b);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RectF r{a.L + a.P, a.y0 + static_cast<float>(i) * kLine * k, a.R - a.P,
                  a.y0 + static_cast<float>(i + 1) * kLine * k};
    if (auto* b = region::host::Brush(ctx, text)) dc.DrawText(lines[i], small, r, *b);
  }
}

// The panel's pixels kept between frames: the rings, the parts that stay while the pointer
// moves, and the whole panel for the values it shows; `on` false draws every frame afresh.
struct KeptPanel {
  BakedPart rings, chrome, panel;
  bool on = true;
};
KeptPanel& Kept() {
  static KeptPanel kept;
  return kept;
}

}  // namespace

void PaintPanel(AppContext& ctx, plat::gfx::DeviceContext* dc) {
  PickerState& s = State();
  if (!dc || !s.active || !BoundToCurrent(ctx) || !dc->GetTarget()) return;
  int w = 0, h = 0;
  ReferenceSize(ctx, w, h);
  if (!s.pinned) {
    int ix = 0, iy = 0;
    if (MapClientPoint(ctx, s.lastCursorX, s.lastCursorY, ix, iy)) s.x = ix, s.y = iy;
  }
  PickedColor display;
  if (!SampleBox(ShownRecord(ctx), static_cast<float>(w), static_cast<float>(h), s.x, s.y, s.sampleSize, display))
    return;
  if (!region::host::TextFactory(ctx)) return;
  const float k = static_cast<float>(region::host::Dpi(ctx)) / 96.0f;
  const ColourTexts texts = TextsAt(ctx, display);
  const std::deque<std::wstring> lines = PanelLines(texts);
  const plat::gfx::SizeF target = dc->GetTarget()->Size();
  // The pixel centre on screen, where the view's matrix is valid.
  const region::host::ViewAffine view = region::host::Matrix(ctx);
  float pcx = 0, pcy = 0;
  const bool mapped = view.valid && region::host::ImageToClient(ctx, static_cast<float>(s.x) + 0.5f,
                                                                static_cast<float>(s.y) + 0.5f, pcx, pcy);
  float ax = static_cast<float>(s.lastCursorX), ay = static_cast<float>(s.lastCursorY);
  if (s.pinned && mapped) ax = pcx, ay = pcy;
  const bool history = !s.recent.empty();
  const PanelBox box = PlacePanel(ax, ay, target.width, target.height, static_cast<int>(lines.size()), history, k);
  const PanelLayout a = LayOut(box, lines.size(), history, k);
  const wchar_t* font = foundation::UiFontName();

  KeptPanel& kept = Kept();
  // 1. The rings on the pixel.
  bool ringsKept = false;
  if (mapped && kept.on) {
    BakeKey key;
    key.Add(k);
    key.Add(static_cast<std::uint64_t>(s.pinned));
    const float reach = 8 * k;
    ringsKept = kept.rings.Ensure(*dc, RectF{pcx - reach, pcy - reach, pcx + reach, pcy + reach}, std::move(key),
                                  [&](plat::gfx::DeviceContext& d, float, float) {
                                    DrawRings(ctx, d, pcx, pcy, k, s.pinned);
                                  });
  }
  if (ringsKept) kept.rings.Composite(*dc);
  else if (mapped) DrawRings(ctx, *dc, pcx, pcy, k, s.pinned);
  // 2. The panel: what stays while the pointer moves, then the whole for the values it shows.
  BakeKey chromeKey;
  chromeKey.Add(k);
  chromeKey.Add(box.width);
  chromeKey.Add(box.height);
  chromeKey.Add(static_cast<std::uint64_t>(s.pinned));
  chromeKey.Add(static_cast<std::uint64_t>(lines.size()));
  chromeKey.Add(static_cast<std::uint64_t>(s.recent.size()));
  for (const std::uint32_t rgb : s.recent) chromeKey.Add(static_cast<std::uint64_t>(rgb));
  chromeKey.Add(font ? std::wstring(font) : std::wstring());
  chromeKey.Add(Lang("Picker.CopyHint"));
  BakeKey panelKey = chromeKey;
  const bool chromeKept = kept.on && kept.chrome.Ensure(*dc, a.body, std::move(chromeKey),
                                             [&](plat::gfx::DeviceContext& d, float, float) {
                                               DrawChrome(ctx, d, a, s);
                                             });
  bool panelKept = false;
  if (chromeKept) {
    panelKey.Add(HexText(display));
    for (const std::wstring& line : lines) panelKey.Add(line);
    const std::vector<std::uint64_t> stamp = region::host::DrawStamp(ctx);
    panelKey.Add(static_cast<std::uint64_t>(stamp.size()));
    for (const std::uint64_t word : stamp) panelKey.Add(word);
    panelKey.Add(static_cast<std::uint64_t>(Packed(display)));
    panelKey.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.x)));
    panelKey.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.y)));
    panelKey.Add(static_cast<std::uint64_t>(s.sampleSize));
    panelKey.Add(target.width);
    panelKey.Add(target.height);
    panelKey.Add(static_cast<std::uint64_t>(view.valid));
    for (const float m : {view.m11, view.m12, view.m21, view.m22, view.dx, view.dy}) panelKey.Add(m);
    panelKept = kept.panel.Ensure(*dc, a.body, std::move(panelKey),
                                  [&](plat::gfx::DeviceContext& d, float originX, float originY) {
                                    kept.chrome.Composite(d);
                                    DrawContent(ctx, d, a, s, display, lines, target, originX, originY);
                                  });
  }
  if (panelKept) {
    kept.panel.Composite(*dc);
    return;
  }
  DrawChrome(ctx, *dc, a, s);
  DrawContent(ctx, *dc, a, s, display, lines, target, 0, 0);
}

void KeepPanelPixels(bool on) {
  Kept().on = on;
  if (!on) ReleasePanelPixels();
}

void ReleasePanelPixels() {
  KeptPanel& kept = Kept();
  kept.rings.Release();
  kept.chrome.Release();
  kept.panel.Release();
}

PanelBakes PanelBakeCounts() {
  const KeptPanel& kept = Kept();
  return PanelBakes{kept.rings.Bakes(), kept.chrome.Bakes(), kept.panel.Bakes()};
}

}  // namespace region::colorpicker
