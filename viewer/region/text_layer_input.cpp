// The text layer under the pointer: a press selects words or pans, a drag extends the selection,
// and the chip bar beside the selection copies or closes. The chip labels are measured once per
// dpi and UI language.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/perf_log.h"
#include "platform/gfx/text_layout.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_host.h"
#include "viewer/region/text_layer.h"

using app::AppContext;

namespace region {

using foundation::Lang;

}  // namespace region

namespace region::ocr {
namespace {

// Turns presses and moves over an installed layer into word selection, panning and chip clicks. A
// press first drops a stale layer, then tries the chip bar, then the words: a hit makes that word
// the anchor of a selection, a miss starts a pan. Later moves follow the kind that the press left
// in the host's gesture record. The chip bar's rectangles are worked out again from the selection
// for each hit test, and only the measured label sizes are kept between calls.
struct ChipLabels {
  float copyW = 0, translateW = 0, height = 0;
  int dpi = 0;
  std::wstring language;
};
ChipLabels& Labels() {
  static ChipLabels labels;
  return labels;
}

// LayoutChipBar gives the translate chip no rectangle, so a chip without width is passed over in
// hit tests.
bool Counts(const plat::gfx::RectF& r) { return r.right > r.left; }
bool Inside(const plat::gfx::RectF& r, int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return fx >= r.left && fx <= r.right && fy >= r.top && fy <= r.bottom;
}

void Repaint(AppContext& ctx) {
  if (HWND w = region::host::Window(ctx)) InvalidateRect(w, nullptr, FALSE);
}

// Rejects the empty selection [-1,-1] as well as a range that runs past the word list.
bool SelectionValid() {
  const TextLayer& L = Layer();
  return L.selFirst >= 0 && L.selFirst <= L.selLast && L.selLast < static_cast<int>(L.words.size());
}

// The numbers match the button order in OnMouseDown: 0 copy, 1 translate, 2 close. The bar's
// padding and separator give -1.
int HoverChipAt(AppContext& ctx, int x, int y) {
  if (!SelectionValid()) return -1;
  ChipLayout chips;
  if (!LayoutChips(ctx, chips) || !Inside(chips.bar, x, y)) return -1;
  if (Counts(chips.copy) && Inside(chips.copy, x, y)) return 0;
  if (Counts(chips.translate) && Inside(chips.translate, x, y)) return 1;
  if (Counts(chips.close) && Inside(chips.close, x, y)) return 2;
  return -1;
}

}  // namespace

plat::gfx::TextFormat ChipFormat(int dpi, bool centred) {
  plat::gfx::TextFormat f;
  const wchar_t* font = foundation::UiFontName();
  f.family = font ? font : L"";
  // Scales 12 units at 96 dpi to the window's dpi: 144 dpi gives 18 pixels.
  f.sizePx = static_cast<float>(dpi) * 12.0f / 96.0f;
  f.weight = 400;
  f.hAlign = centred ? 1 : 0;
  f.vAlign = centred ? 1 : 0;
  f.wrap = false;
  return f;
}

bool MeasureChipLabels(AppContext& ctx) {
  ChipLabels& L = Labels();
  const int dpi = region::host::Dpi(ctx);
  const std::wstring language = foundation::UiLanguageId();
  // A height of 0 means nothing has been measured yet. A new dpi or language makes the sizes
  // stale, as both change the labels' extent.
  if (L.height > 0 && L.dpi == dpi && L.language == language) return true;
  const plat::gfx::TextFactory* factory = region::host::TextFactory(ctx);
  if (!factory) return false;
  const plat::gfx::TextFormat f = ChipFormat(dpi, false);
  float widths[2] = {0, 0}, height = 0;
  const char* keys[2] = {"Ocr.ChipCopy", "Ocr.ChipTranslate"};
  for (int i = 0; i < 2; ++i) {
    plat::gfx::TextLayoutPtr layout;
    if (FAILED(plat::gfx::CreateTextLayout(factory, Lang(keys[i]), f, 512, 64, layout)) || !layout) return false;
    plat::gfx::TextMetrics m;
    if (FAILED(layout->GetMetrics(&m))) return false;
    widths[i] = m.width;
    height = std::max(height, m.height);
  }
  // Stored only after both labels have been measured, so a failure above leaves the old entry in
  // place and the next call tries again.
  L.copyW = widths[0], L.translateW = widths[1], L.height = height;
  L.dpi = dpi, L.language = language;
  return true;
}

void LayoutChipBar(const plat::gfx::RectF& box, float clientW, float clientH, int dpi, float copyLabelW,
                   float labelH, ChipLayout& out) {
  const float k = static_cast<float>(dpi) / 96.0f;
  out = ChipLayout{};
  const float p = 8 * k, h = labelH + 8 * k;
  const float copyW = copyLabelW + 20 * k;
  const float separator = 6 * k + 1 + 6 * k;
  // At 96 dpi a copy label of 40 by 16 gives h=24, copyW=60 and separator=13, hence a bar
  // 8+60+13+24+8=113 wide and 24+16=40 high. The close chip is a square of side h.
  const float barW = p + copyW + separator + h + p, barH = h + 2 * p;
  // Centred on the selection and pushed inside the window. The inner max keeps the upper bound
  // from falling below 0 when the window is narrower than the bar, as std::clamp needs ordered
  // bounds.
  const float x = std::clamp((box.left + box.right) / 2 - barW / 2, 0.0f, std::max(clientW - barW, 0.0f));
  float y = box.bottom + 8;
  // Below the selection is the first choice, above it the second; if neither fits, the bar sits
  // near the window's bottom edge and may cover the selection.
  if (y + barH > clientH) {
    y = box.top - 8 - barH;
    if (y < 0) y = std::clamp(clientH - 8 - barH, 0.0f, std::max(clientH - barH, 0.0f));
  }
  out.bar = {x, y, x + barW, y + barH};
  out.copy = {x + p, y + p, x + p + copyW, y + p + h};
  out.translateVisible = false;
  out.separatorX = out.copy.right + 6 * k + 0.5f;
  const float closeLeft = out.copy.right + 12 * k + 1;
  out.close = {closeLeft, y + p, closeLeft + h, y + p + h};
}

bool LayoutChips(AppContext& ctx, ChipLayout& out) {
  out = ChipLayout{};
  const TextLayer& L = Layer();
  if (!L.active || !SelectionValid() || !MeasureChipLabels(ctx)) return false;
  bool any = false;
  plat::gfx::RectF u;
  // Joins the boxes of the selected words in image space; ImageRectToClient then turns the joined
  // box into client pixels, so the bar follows pan, zoom and rotation.
  for (int i = L.selFirst; i <= L.selLast; ++i) {
    const auto [li, wi] = L.words[static_cast<std::size_t>(i)];
    const TextWord& w = L.lines[static_cast<std::size_t>(li)].words[static_cast<std::size_t>(wi)];
    if (!any) u = {w.left, w.top, w.right, w.bottom}, any = true;
    u.left = std::min(u.left, w.left), u.top = std::min(u.top, w.top);
    u.right = std::max(u.right, w.right), u.bottom = std::max(u.bottom, w.bottom);
  }
  plat::gfx::RectF box;
  if (!any || !ImageRectToClient(ctx, u.left, u.top, u.right, u.bottom, box)) return false;
  static bool logged = false;
  if (!logged) {
    logged = true;
    perf::Log("textocr", "chip layout translate=%d", 0);
  }
  RECT rc{};
  GetClientRect(region::host::Window(ctx), &rc);
  LayoutChipBar(box, static_cast<float>(rc.right - rc.left), static_cast<float>(rc.bottom - rc.top),
                region::host::Dpi(ctx), Labels().copyW, Labels().height, out);
  return true;
}

// Returns true when the layer takes the press, which it does for any press while a current layer
// is up.
bool OnMouseDown(AppContext& ctx, int x, int y) {
  if (!DismissLayerIfStale(ctx)) return false;
  TextLayer& L = Layer();
  Gesture& g = region::host::TextGesture(ctx);
  ChipLayout chips;
  // The whole bar takes the press, so a click on its padding doesn't start a selection or a pan
  // behind it.
  if (SelectionValid() && LayoutChips(ctx, chips) && Inside(chips.bar, x, y)) {
    const plat::gfx::RectF* rects[3] = {&chips.copy, &chips.translate, &chips.close};
    for (int i = 0; i < 3; ++i) {
      if (!Counts(*rects[i]) || !Inside(*rects[i], x, y)) continue;
      perf::Log("textocr", "chip click btn=%d", i);
      if (i == 0) CopyLines(ctx, static_cast<unsigned>(L.selFirst), static_cast<unsigned>(L.selLast));
      else if (i == 2) DismissLayer(ctx);
      break;
    }
    // Set after the click has been handled, because DismissLayer resets the gesture and would wipe
    // the flag.
    region::host::TextGesture(ctx).chipPress = true;
    return true;
  }
  const int i = WordAtPoint(ctx, x, y, 8.0f, false);
  perf::Log("textocr", "down (%d,%d) idx=%d", x, y, i);
  g.press = POINT{x, y};
  g.dragLatch = false;
  if (i < 0) {
    g.kind = 2;
    g.lastPan = POINT{x, y};
  } else {
    g.kind = 1;
    g.anchor = i;
  }
  // With the capture held, the drag keeps getting moves when the pointer leaves the window.
  SetCapture(region::host::Window(ctx));
  return true;
}

bool OnMouseMove(AppContext& ctx, int x, int y) {
  Gesture& g = region::host::TextGesture(ctx);
  // Tested before the layer's active flag, since an Alt-drag also runs with no layer installed.
  if (g.kind == 3) {
    g.altEnd = POINT{x, y};
    Repaint(ctx);
    return true;
  }
  if (!Layer().active) return false;
  // More than 4 pixels on either axis make a press a drag. dragLatch then keeps it one, even if
  // the pointer comes back to where it started.
  const bool moved = std::abs(x - g.press.x) > 4 || std::abs(y - g.press.y) > 4;
  switch (g.kind) {
    case 0: {
      const int hover = HoverChipAt(ctx, x, y);
      if (hover != g.hoverChip) {
        g.hoverChip = hover;
        Repaint(ctx);
      }
      // Hovering only updates the highlighted chip; false leaves the move to the caller.
      return false;
    }
    case 2:
      if (g.dragLatch || moved) {
        g.dragLatch = true;
        // lastPan starts at the press point, so the first step also covers the distance moved
        // before the latch was set.
        region::host::PanView(ctx, static_cast<float>(x - g.lastPan.x), static_cast<float>(y - g.lastPan.y));
        g.lastPan = POINT{x, y};
        Repaint(ctx);
      }
      return true;
    case 1:
      if (g.dragLatch || moved) {
        g.dragLatch = true;
        // Asks for the nearest word, unlike the press, so the selection keeps following the
        // pointer through gaps and margins.
        const int i = WordAtPoint(ctx, x, y, 8.0f, true);
        if (i >= 0 && g.anchor >= 0) SetSelection(ctx, g.anchor, i);
      }
      return true;
    default: return false;
  }
}

}  // namespace region::ocr
