// The colour picker's panel over everything else on the canvas: two rings on the sampled pixel,
// then beside the pointer (or the pinned pixel) a 9 x 9 loupe, a swatch with the hex value, the
// colour's lines, the recent colours and the usage hint. Colours are sRGB, converted by the
// device's brush; every length is in DIP times the window's dpi / 96.
#include "viewer/region/picker_panel.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/picker_state.h"
#include "viewer/region/region_host.h"
#include "viewer/region/region_tools.h"

namespace colorpicker {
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
  const wchar_t* font = lang::UiFontName();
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
  if (!regionhost::TextFactory(ctx)) return;
  const float k = static_cast<float>(regionhost::Dpi(ctx)) / 96.0f;
  const ColourTexts texts = TextsAt(ctx, display);
  const std::deque<std::wstring> lines = PanelLines(texts);
  const plat::gfx::SizeF target = dc->GetTarget()->Size();
  // The pixel centre on screen, where the view's matrix is valid.
  float pcx = 0, pcy = 0;
  const bool mapped = regionhost::Matrix(ctx).valid &&
                      regionhost::ImageToClient(ctx, static_cast<float>(s.x) + 0.5f, static_cast<float>(s.y) + 0.5f,
                                                pcx, pcy);
  float ax = static_cast<float>(s.lastCursorX), ay = static_cast<float>(s.lastCursorY);
  if (s.pinned && mapped) ax = pcx, ay = pcy;
  const PanelBox box = PlacePanel(ax, ay, target.width, target.height, static_cast<int>(lines.size()),
                                  !s.recent.empty(), k);
  const ColorF orange{1, 0.64f, 0.18f, 0.9f};
  // 1. The rings on the pixel.
  if (mapped) {
    if (auto* b = regionhost::Brush(ctx, ColorF{0, 0, 0, 0.55f})) dc->DrawEllipse(pcx, pcy, 7 * k, 7 * k, *b, 2 * k);
    if (auto* b = regionhost::Brush(ctx, s.pinned ? orange : ColorF{1, 1, 1, 0.9f}))
      dc->DrawEllipse(pcx, pcy, 5.5f * k, 5.5f * k, *b, 1.5f * k);
  }
  // 2. The body.
  const float L = box.left, T = box.top, R = box.left + box.width, P = kMargin * k;
  const RectF body{L, T, R, T + box.height};
  if (auto* b = regionhost::Brush(ctx, ColorF{0.09f, 0.09f, 0.1f, 0.94f}))
    dc->FillRoundedRectangle(body, kRadius * k, kRadius * k, *b);
  if (auto* b = regionhost::Brush(ctx, s.pinned ? orange : ColorF{1, 1, 1, 0.22f}))
    dc->DrawRoundedRectangle(body, kRadius * k, kRadius * k, *b, 1);
  // 3. The loupe: 9 x 9 picture pixels.
  const RectF loupe{L + P, T + P, L + P + kLoupe * k, T + P + kLoupe * k};
  regionhost::DrawShownLoupe(ctx, dc, loupe.left, loupe.top, loupe.right, loupe.bottom, static_cast<float>(s.x) + 0.5f,
                             static_cast<float>(s.y) + 0.5f, kLoupe * k / 9.0f, s.sampleSize);
  // 4. The swatch.
  const RectF swatch{loupe.right + kGap * k, loupe.top, R - P, loupe.top + kSwatch * k};
  if (auto* b = regionhost::Brush(ctx, Opaque(Packed(display)))) dc->FillRectangle(swatch, *b);
  if (auto* b = regionhost::Brush(ctx, ColorF{1, 1, 1, 0.4f})) dc->DrawRectangle(swatch, *b, 1);
  // 5.-7. The hex value and the lines.
  const plat::gfx::TextFormat big = Format(17, 600, k, false), small = Format(12, 400, k, true),
                              hint = Format(10.5f, 400, k, true);
  const ColorF text{1, 1, 1, 0.96f};
  if (auto* b = regionhost::Brush(ctx, text))
    dc->DrawText(HexText(display), big, RectF{swatch.left, swatch.bottom + kHexGap * k, R - P,
                                              swatch.bottom + (kHexGap + kHexHeight) * k},
                 *b);
  const float y0 = T + P + (kLoupe + kGap) * k;
  float linesEnd = y0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RectF r{L + P, y0 + static_cast<float>(i) * kLine * k, R - P, y0 + static_cast<float>(i + 1) * kLine * k};
    if (auto* b = regionhost::Brush(ctx, text)) dc->DrawText(lines[i], small, r, *b);
    linesEnd = r.bottom;
  }
  // 8. The recent colours, most recent first.
  float x = L + P;
  for (const std::uint32_t rgb : s.recent) {
    const RectF sq{x, linesEnd + kSquareGap * k, x + kSquare * k, linesEnd + (kSquareGap + kSquare) * k};
    if (auto* b = regionhost::Brush(ctx, Opaque(rgb))) dc->FillRectangle(sq, *b);
    if (auto* b = regionhost::Brush(ctx, ColorF{1, 1, 1, 0.35f})) dc->DrawRectangle(sq, *b, 1);
    x += (kSquare + kSquareGap) * k;
  }
  // 9. The hint.
  const float hintTop = linesEnd + (s.recent.empty() ? 0 : kHistoryRow * k);
  if (auto* b = regionhost::Brush(ctx, ColorF{1, 1, 1, 0.6f}))
    dc->DrawText(Lang("Picker.CopyHint"), hint, RectF{L + P, hintTop, R - P, hintTop + kHint * k}, *b);
}

}  // namespace colorpicker
