// The one-time tip that teaches Ctrl + drag: a blue box centred above the bottom chrome with
// its text kept whole by words and a close button; not drawn in a window too narrow for it.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_paint.h"
#include "viewer/region/region_state.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::CountLineBreakKinds;
using views::CreateKeepAllTextLayout;
using views::KeepAllLayoutInfo;
using views::LineBreakStats;

}  // namespace region

namespace region::search {

void LayoutCtrlDragTip(AppContext& ctx, RegionTip& tip, plat::gfx::DeviceContext* dc, float bottomLimit, int dpi,
                       bool visible, int rightReserve) {
  using plat::gfx::ColorF;
  using plat::gfx::RectF;
  tip.box = RectF{};
  tip.closeBox = RectF{};
  const plat::gfx::TextFactory* factory = region::host::TextFactory(ctx);
  if (!visible || !dc || !factory) return;
  const float d = static_cast<float>(dpi > 0 ? dpi : 96) / 96.0f;
  const float c = 22 * d, g = 12 * d, radius = 8 * d, p = 16 * d;
  RECT rc{};
  GetClientRect(region::host::Window(ctx), &rc);
  const float A = static_cast<float>(rc.right - rc.left) - static_cast<float>(rightReserve);
  const float maxText = A - 40 * d - 2 * p - g - c;
  if (maxText < 80 * d) return;
  plat::gfx::TextFormat format;
  const wchar_t* font = foundation::UiFontName();
  format.family = font ? font : L"";
  format.sizePx = 14 * d;
  format.weight = 400;
  plat::gfx::TextLayoutPtr layout;
  plat::gfx::TextMetrics m;
  KeepAllLayoutInfo info;
  CreateKeepAllTextLayout(factory, &format, Lang("Region.TipCtrlDrag"), maxText, 400 * d, font, dpi, tip.layoutCache,
                          &layout, &m, &info);
  if (!layout) return;
  if (info.laidFresh) ++tip.generation;
  const float w = p + m.width + g + c + p;
  const float h = std::max(c, m.height) + 2 * g;
  const float x = (A - w) / 2, y = bottomLimit - 14 * d - h;
  if (x < 0 || y < 0) return;
  if ((m.lineCount > 1 || tip.loggedLines > 1) &&
      (m.lineCount != tip.loggedLines || info.joined != tip.loggedJoined || tip.generation != tip.loggedGeneration)) {
    tip.loggedLines = m.lineCount;
    tip.loggedJoined = info.joined;
    tip.loggedGeneration = tip.generation;
    const LineBreakStats& b = info.breaks;
    const LineBreakStats now = CountLineBreakKinds(layout.get(), m.lineCount);
    perf::Log("region",
              "tip layout dpi=%d lines0=%u wrap0=%u/%u/%u lines=%u wrap=%u/%u/%u joins=%d laid=%d maxW=%.0f "
              "box=%.0fx%.0f shown=%d",
              dpi, b.lineCount, b.atWhitespace, b.insideWord, b.atNewline, m.lineCount, now.atWhitespace,
              now.insideWord, now.atNewline, info.joins, info.laidFresh ? 1 : 0, maxText, w, h, tip.showing ? 1 : 0);
  }
  tip.box = RectF{x, y, x + w, y + h};
  if (auto* b = region::host::Brush(ctx, ColorF{0.16f, 0.42f, 0.82f, 0.97f}))
    dc->FillRoundedRectangle(tip.box, radius, radius, *b);
  if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.55f}))
    dc->DrawRoundedRectangle(tip.box, radius, radius, *b, 1.5f * d);
  if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 1})) layout->Draw(*dc, x + p, y + (h - m.height) / 2, *b);
  const float cr = x + w - p, ct = y + (h - c) / 2;
  tip.closeBox = RectF{cr - c, ct, cr, ct + c};
  if (tip.closeHovered)
    if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, 0.28f}))
      dc->FillRoundedRectangle(tip.closeBox, 4 * d, 4 * d, *b);
  const float inset = 0.3f * c;
  if (auto* b = region::host::Brush(ctx, ColorF{1, 1, 1, tip.closeHovered ? 1.0f : 0.82f})) {
    const RectF& q = tip.closeBox;
    dc->DrawLine(q.left + inset, q.top + inset, q.right - inset, q.bottom - inset, *b, 1.6f * d);
    dc->DrawLine(q.left + inset, q.bottom - inset, q.right - inset, q.top + inset, *b, 1.6f * d);
  }
}

}  // namespace region::search
