// The fullscreen command palette: shown by the pointer at the left edge, hidden when it moves
// well away from the card; a row runs its command.
#include <string>

#include "core/base/perf_log.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/command_palette.h"
#include "viewer/views/views_host.h"

using app::AppContext;
using foundation::Lang;
using render::GfxDevice;

namespace views {

using namespace cmdid;
using plat::gfx::ColorF;
using plat::gfx::RectF;

// Shows, hovers and draws a fixed list of thirteen slots, ten commands and three separators, all
// indexed alike in kSlots, slotRects and hovered. OnMouseMove changes only the state and reports
// whether a repaint is due; Paint then computes the card and the row rectangles. Hover and
// CommandAt test against those stored rectangles, so they follow the last paint and not the
// current window size. The static overloads forward to the palette that the context holds.
const CommandPalette::Slot CommandPalette::kSlots[13] = {{kRotateCw90, "Menu.RotateCW90"},
                                                         {kRotateCcw90, "Menu.RotateCCW90"},
                                                         {kFlipHorizontal, "Menu.FlipHorizontal"},
                                                         {kFlipVertical, "Menu.FlipVertical"},
                                                         {0, nullptr},
                                                         {kAdjustPanel, "Menu.AdjustPanel"},
                                                         {kEditImage, "Menu.EditImage"},
                                                         {0, nullptr},
                                                         {kSlideshow, "Menu.PopupSlideshow"},
                                                         {kFilmstrip, "Options.View.ArchiveFilmstrip"},
                                                         {kGridView, "Menu.GridView"},
                                                         {0, nullptr},
                                                         {kUiModeToggle, "Menu.UiModeExplorer"}};

namespace {

float Dip(float n, int dpi) { return n * static_cast<float>(dpi) / 96.0f; }

// Edges are inclusive, but a rectangle without width holds nothing. Without that first test the
// zeroed rectangles of separators would catch the point 0,0.
bool Inside(const RectF& r, int x, int y) {
  return r.left < r.right && static_cast<float>(x) >= r.left && static_cast<float>(x) <= r.right &&
         static_cast<float>(y) >= r.top && static_cast<float>(y) <= r.bottom;
}

}  // namespace

bool CommandPalette::OnMouseMove(int x, int y, int dpi, bool fullscreen) {
  auto hide = [this] {
    perf::Log("palette", "hide");
    shown = false;
    hovered = -1;
  };
  // Leaving fullscreen hides the card at the next mouse move and asks for one repaint to remove
  // it; while it is already hidden nothing happens.
  if (!fullscreen) {
    if (!shown) return false;
    hide();
    return true;
  }
  if (!shown) {
    // The trigger strip is 4 DIP wide in integer arithmetic: x up to 4 at 96 dpi, up to 6 at 144.
    if (x > dpi * 4 / 96) return false;
    shown = true;
    // Forgets the card of the previous showing, so the leave test below stays off until Paint has
    // stored a new rectangle.
    rect = RectF{};
    perf::Log("palette", "show");
    return true;
  }
  // The pointer may stray 28 DIP beyond the card before it hides. At 144 dpi that is 42 px: a card
  // ending at 348 stays until x passes 390. The left side is not tested, as the card starts at the
  // window's edge.
  const float m = static_cast<float>(dpi) * 28.0f / 96.0f;
  if (rect.right > rect.left && (static_cast<float>(x) > rect.right + m || static_cast<float>(y) < rect.top - m ||
                                 static_cast<float>(y) > rect.bottom + m)) {
    hide();
    return true;
  }
  int now = -1;
  // Neighbouring rows share an edge and both include it, so on the shared line the upper row wins
  // here and in CommandAt.
  for (size_t i = 0; i < slotRects.size() && i < 13; ++i) {
    if (Inside(slotRects[i], x, y)) {
      now = kSlots[i].command ? static_cast<int>(i) : -1;
      break;
    }
  }
  if (now == hovered) return false;
  hovered = now;
  return true;
}

unsigned CommandPalette::CommandAt(int x, int y) const {
  if (!shown) return 0;
  for (size_t i = 0; i < slotRects.size() && i < 13; ++i)
    if (Inside(slotRects[i], x, y)) return kSlots[i].command;
  return 0;
}

bool CommandPalette::Contains(AppContext& ctx, int x, int y) {
  const CommandPalette& p = views::host::CommandPaletteOf(ctx);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return p.shown && fx >= p.rect.left && fx <= p.rect.right && fy >= p.rect.top && fy <= p.rect.bottom &&
         p.rect.right > p.rect.left;
}

unsigned CommandPalette::CommandAt(AppContext& ctx, int x, int y) {
  return views::host::CommandPaletteOf(ctx).CommandAt(x, y);
}

bool CommandPalette::OnMouseMove(AppContext& ctx, int x, int y, int dpi, bool fullscreen) {
  return views::host::CommandPaletteOf(ctx).OnMouseMove(x, y, dpi, fullscreen);
}

// Needs a device context, a text factory and a bound target; if one is missing it returns with
// rect and slotRects unchanged.
void CommandPalette::Paint(GfxDevice& gfx, int dpi, bool fullscreen) {
  if (!shown || !fullscreen || !gfx.context || !gfx.dwriteFactory) return;
  plat::gfx::DeviceContext& dc = *gfx.context;
  const plat::gfx::BitmapPtr& target = dc.GetTarget();
  if (!target) return;
  const float W = Dip(232, dpi), M = Dip(10, dpi), R = Dip(30, dpi), S = Dip(9, dpi);
  // Margins, ten rows and three separators: 20 + 300 + 27 = 347 DIP. The counts are written out
  // here, so a change to kSlots must change them too, as well as the 13 in the loops.
  const float H = 2 * M + 10 * R + 3 * S;
  // Centres the card vertically in the target; on a target lower than the card, top turns negative
  // and both ends are cut off.
  const float top = (target->Size().height - H) / 2;
  rect = RectF{0, top, W, top + H};
  if (auto* b = gfx.SolidBrush(ColorF{0.09f, 0.09f, 0.10f, 0.94f})) dc.FillRoundedRectangle(rect, Dip(8, dpi), Dip(8, dpi), *b);
  if (auto* b = gfx.SolidBrush(ColorF{0.3f, 0.55f, 0.9f, 0.85f})) {
    // The border: the device strokes no rounded rectangles, so the four straight edges of the
    // card's outline are stroked between its rounded corners.
    const float w = Dip(1.5f, dpi);
    dc.DrawLine(rect.left + w / 2, rect.top + Dip(8, dpi), rect.left + w / 2, rect.bottom - Dip(8, dpi), *b, w);
    dc.DrawLine(rect.left + Dip(8, dpi), rect.top + w / 2, rect.right - Dip(8, dpi), rect.top + w / 2, *b, w);
    dc.DrawLine(rect.left + Dip(8, dpi), rect.bottom - w / 2, rect.right - Dip(8, dpi), rect.bottom - w / 2, *b, w);
    dc.DrawLine(rect.right - w / 2, rect.top + Dip(8, dpi), rect.right - w / 2, rect.bottom - Dip(8, dpi), *b, w);
  }
  plat::gfx::TextFormat label;
  label.family = foundation::UiFontName();
  label.sizePx = Dip(13.5f, dpi);
  label.vAlign = 1;
  label.wrap = false;
  plat::gfx::TextFormat shortcut = label;
  shortcut.sizePx = Dip(12, dpi);
  shortcut.hAlign = 2;
  // Separators keep their zero rectangle, because the loop stores one for command rows only.
  slotRects.assign(13, RectF{});
  float y = top + M;
  for (size_t i = 0; i < 13; ++i) {
    const Slot& slot = kSlots[i];
    if (!slot.command) {
      if (auto* b = gfx.SolidBrush(ColorF{1, 1, 1, 0.18f})) dc.DrawLine(M, y + S / 2, W - M, y + S / 2, *b, dpi / 96.0f);
      y += S;
      continue;
    }
    // Rows follow each other without a gap and leave half a margin at both sides, so the hover
    // fill stays inside the card.
    const RectF row{M / 2, y, W - M / 2, y + R};
    slotRects[i] = row;
    if (static_cast<int>(i) == hovered)
      if (auto* b = gfx.SolidBrush(ColorF{0.3f, 0.55f, 0.9f, 0.35f})) dc.FillRoundedRectangle(row, Dip(4, dpi), Dip(4, dpi), *b);
    const RectF text{row.left + 0.7f * M, row.top, row.right - 0.7f * M, row.bottom};
    // Slot 12 is the UI-mode row, the one label that depends on state; moving it in kSlots means
    // changing this index.
    const char* key = (i == 12 && explorerLabel) ? "Menu.UiModeViewer" : slot.key;
    if (auto* b = gfx.SolidBrush(ColorF{0.92f, 0.92f, 0.92f, 1})) dc.DrawText(Lang(key), label, text, *b);
    std::wstring accel;
    // The shortcut shares the label's rectangle and is aligned to the other end; a command without
    // one gets just its label.
    if (foundation::MenuAccel(static_cast<int>(slot.command), accel) && !accel.empty())
      if (auto* b = gfx.SolidBrush(ColorF{0.62f, 0.66f, 0.72f, 1})) dc.DrawText(accel, shortcut, text, *b);
    y += R;
  }
}

}  // namespace views
