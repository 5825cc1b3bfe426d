// The text layer drawn over the rendered picture: the line boxes and the selected words in image
// space (so their margins, corners and outline stay the same on screen at any zoom), then the
// Alt-drag rectangle and the chip bar in client pixels. Colours are sRGB, converted by the
// device's brush.
#include <algorithm>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_host.h"
#include "viewer/region/text_layer.h"

using app::AppContext;

namespace region {

using foundation::Lang;

}  // namespace region

namespace region::ocr {
namespace {

using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::RectF;

// The margin is in the units of the rectangle, so PaintLayer divides screen pixels by the scale:
// at s = 0.5, 2 / s is 4 image pixels, which show as 2 on screen.
RectF Grown(float l, float t, float r, float b, float by) { return RectF{l - by, t - by, r + by, b + by}; }

// Index and path must both match: once the list changes, the same index can stand for another
// picture, and the old boxes would be drawn over it.
bool Belongs(AppContext& ctx) {
  const TextLayer& L = Layer();
  return L.active && L.listIndex == CurrentIndexNow(ctx) && L.path == CurrentPathNow(ctx);
}

}  // namespace

void PaintLayer(AppContext& ctx, DeviceContext* dc) {
  if (!dc || !Belongs(ctx)) return;
  const TextLayer& L = Layer();
  Affine m;
  float s = 1;
  if (!ImageToClientScale(ctx, m, s)) return;
  const plat::gfx::Matrix saved = dc->GetTransform();
  // The image matrix applies first and the caller's transform after it. The early returns come
  // before this line, so they leave the transform untouched.
  dc->SetTransform(plat::gfx::Matrix{m.m11, m.m12, m.m21, m.m22, m.dx, m.dy}.Then(saved));
  // The fills are finished before the outlines start, so where two grown boxes overlap no fill
  // covers a neighbour's edge.
  if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.13f}))
    for (const TextLine& line : L.lines)
      dc->FillRoundedRectangle(Grown(line.left, line.top, line.right, line.bottom, 2 / s), 4 / s, 4 / s, *b);
  if (auto* b = region::host::Brush(ctx, ColorF{0, 0, 0, 0.28f}))
    for (const TextLine& line : L.lines)
      dc->DrawRoundedRectangle(Grown(line.left, line.top, line.right, line.bottom, 2 / s), 4 / s, 4 / s, *b, 1 / s);
  // Both ends are inclusive word numbers. An empty word list fails the test, since selLast would
  // have to be below 0 and yet not below selFirst.
  const bool valid = L.selFirst >= 0 && L.selFirst <= L.selLast && L.selLast < static_cast<int>(L.words.size());
  if (valid) {
    if (auto* b = region::host::Brush(ctx, ColorF{0.25f, 0.52f, 1.0f, 0.42f})) {
      for (int i = L.selFirst; i <= L.selLast; ++i) {
        // The words list is flat, with a line number and a word number per entry, so a selection
        // over several lines is one unbroken run of i.
        const auto [li, wi] = L.words[static_cast<std::size_t>(i)];
        const TextWord& w = L.lines[static_cast<std::size_t>(li)].words[static_cast<std::size_t>(wi)];
        dc->FillRoundedRectangle(Grown(w.left, w.top, w.right, w.bottom, 1.5f / s), 3 / s, 3 / s, *b);
      }
    }
  }
  dc->SetTransform(saved);
}

void PaintChips(AppContext& ctx, DeviceContext* dc) {
  if (!dc) return;
  const Gesture& g = region::host::TextGesture(ctx);
  // The drag rectangle comes before the Belongs test, so it shows even when no text layer belongs
  // to the picture.
  if (g.kind == 3) {
    // A drag may run in either direction: from (300, 200) to (100, 50) it gives left 100, top 50,
    // right 300, bottom 200.
    const RectF r{static_cast<float>(std::min(g.altStart.x, g.altEnd.x)),
                  static_cast<float>(std::min(g.altStart.y, g.altEnd.y)),
                  static_cast<float>(std::max(g.altStart.x, g.altEnd.x)),
                  static_cast<float>(std::max(g.altStart.y, g.altEnd.y))};
    if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.95f})) dc->DrawRectangle(r, *b, 1.5f);
  }
  if (!Belongs(ctx)) return;
  ChipLayout chips;
  if (!LayoutChips(ctx, chips)) return;
  const float k = static_cast<float>(region::host::Dpi(ctx)) / 96.0f;
  if (auto* b = region::host::Brush(ctx, ColorF{0.1f, 0.1f, 0.1f, 0.95f}))
    dc->FillRoundedRectangle(chips.bar, 8 * k, 8 * k, *b);
  if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.2f}))
    dc->DrawRoundedRectangle(chips.bar, 8 * k, 8 * k, *b, 1);
  const plat::gfx::TextFormat f = ChipFormat(region::host::Dpi(ctx), true);
  // The order has to match hoverChip: 0 is copy, 1 is translate, and 2 is the close cross further
  // down.
  const RectF* rects[2] = {&chips.copy, &chips.translate};
  const char* keys[2] = {"Ocr.ChipCopy", "Ocr.ChipTranslate"};
  for (int i = 0; i < 2; ++i) {
    // An empty rectangle means that the layout left this chip out.
    if (!(rects[i]->right > rects[i]->left)) continue;
    const bool hover = g.hoverChip == i;
    if (hover)
      if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.15f}))
        dc->FillRoundedRectangle(*rects[i], 6 * k, 6 * k, *b);
    if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, hover ? 1.0f : 0.9f}))
      dc->DrawText(Lang(keys[i]), f, *rects[i], *b);
  }
  if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.2f}))
    dc->DrawLine(chips.separatorX, chips.close.top + 2, chips.separatorX, chips.close.bottom - 2, *b, 1);
  const bool hoverClose = g.hoverChip == 2;
  if (hoverClose)
    if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.15f}))
      dc->FillRoundedRectangle(chips.close, 6 * k, 6 * k, *b);
  if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, hoverClose ? 1.0f : 0.85f})) {
    const float cx = (chips.close.left + chips.close.right) / 2, cy = (chips.close.top + chips.close.bottom) / 2;
    // Half the cross's extent: a close box 50 wide gives a reach of 11, so the strokes span 22
    // around its centre.
    const float reach = 0.22f * chips.close.Width();
    dc->DrawLine(cx - reach, cy - reach, cx + reach, cy + reach, *b, 1.4f * k);
    dc->DrawLine(cx - reach, cy + reach, cx + reach, cy - reach, *b, 1.4f * k);
  }
}

}  // namespace region::ocr
