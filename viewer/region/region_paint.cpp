// The region tool's veil, drag label, handles and action bar, drawn over the picture in the
// window's render pass (the veil first, then the toasts, then the chrome).
#include "viewer/region/region_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_state.h"
#include "viewer/region/size_edit.h"

using app::AppContext;

namespace region {

using foundation::Lang;

}  // namespace region

namespace region::search {
namespace {

using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::RectF;

// Paints the tool in two passes that share the VeilResult. PaintVeil darkens everything outside
// the selection and reports what it framed and where; PaintOverlay, called later with that result,
// draws the drag label while dragging or the handles and bar while adjusting, so both passes use
// the same rectangle. Modes, hover marks, cached text layouts and the last logged values live in
// Region(), and painting updates the caches and log values. Helpers skip drawing when no brush is
// available.
constexpr ColorF kVeil{0, 0, 0, 0.45f};
constexpr ColorF kFrame{1, 1, 1, 0.95f};
constexpr ColorF kText{1, 1, 1, 0.95f};

float Scale(AppContext& ctx) { return static_cast<float>(region::host::Dpi(ctx)) / 96.0f; }

// The rectangle starts zeroed, so a failed query yields a 0 by 0 client area instead of stray
// values.
void ClientSize(AppContext& ctx, float& w, float& h) {
  RECT rc{};
  GetClientRect(region::host::Window(ctx), &rc);
  w = static_cast<float>(rc.right - rc.left), h = static_cast<float>(rc.bottom - rc.top);
}

// Empty or inverted rectangles are dropped here; the rounded variants below have no such test.
void Fill(AppContext& ctx, DeviceContext& dc, const RectF& r, const ColorF& c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (auto* b = region::host::Brush(ctx, c)) dc.FillRectangle(r, *b);
}

void FillRound(AppContext& ctx, DeviceContext& dc, const RectF& r, float radius, const ColorF& c) {
  if (auto* b = region::host::Brush(ctx, c)) dc.FillRoundedRectangle(r, radius, radius, *b);
}

void StrokeRound(AppContext& ctx, DeviceContext& dc, const RectF& r, float radius, const ColorF& c, float width) {
  if (auto* b = region::host::Brush(ctx, c)) dc.DrawRoundedRectangle(r, radius, radius, *b, width);
}

void Line(AppContext& ctx, DeviceContext& dc, float x0, float y0, float x1, float y1, const ColorF& c, float width) {
  if (auto* b = region::host::Brush(ctx, c)) dc.DrawLine(x0, y0, x1, y1, *b, width);
}

void Text(AppContext& ctx, DeviceContext& dc, const std::wstring& text, const plat::gfx::TextFormat& f,
          const RectF& r, const ColorF& c) {
  if (text.empty()) return;
  if (auto* b = region::host::Brush(ctx, c)) dc.DrawText(text, f, r, *b);
}

void DrawLayout(AppContext& ctx, DeviceContext& dc, const plat::gfx::TextLayout& layout, float x, float y,
                const ColorF& c) {
  if (auto* b = region::host::Brush(ctx, c)) layout.Draw(dc, x, y, *b);
}

// One flag sets three things: centred text is centred on both axes and kept on one line, other
// text starts at the top left and wraps. The size is in DIP and is scaled here, so callers must
// pass it unscaled.
plat::gfx::TextFormat UiFormat(AppContext& ctx, float dip, bool centred) {
  plat::gfx::TextFormat f;
  const wchar_t* font = foundation::UiFontName();
  f.family = font ? font : L"";
  f.sizePx = dip * Scale(ctx);
  f.weight = 400;
  f.hAlign = centred ? 1 : 0;
  f.vAlign = centred ? 1 : 0;
  f.wrap = !centred;
  return f;
}

// Returns null on failure, which callers must test. Only dip is scaled here; maxW and maxH are
// used as passed, so a caller wanting DIP limits multiplies them itself.
plat::gfx::TextLayoutPtr MakeLayout(AppContext& ctx, const std::wstring& text, float maxW, float maxH, float dip) {
  plat::gfx::TextLayoutPtr layout;
  plat::gfx::TextFormat f = UiFormat(ctx, dip, false);
  if (FAILED(plat::gfx::CreateTextLayout(region::host::TextFactory(ctx), text, f, maxW, maxH, layout))) layout.reset();
  return layout;
}

std::wstring Pair(int first, int second) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%d \u00D7 %d", first, second);
  return buf;
}

int I(float v) { return static_cast<int>(std::lround(v)); }

void Cross(AppContext& ctx, DeviceContext& dc, const RectF& r, float reach, const ColorF& c, float width) {
  const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  Line(ctx, dc, cx - reach, cy - reach, cx + reach, cy + reach, c, width);
  Line(ctx, dc, cx - reach, cy + reach, cx + reach, cy - reach, c, width);
}

// Logs a tip's placement or rectangle when it changed.
void LogPlacement(const char* what, int placement, const RectF& r, std::int32_t& last, float lastBox[4]) {
  const float box[4] = {r.left, r.top, r.right, r.bottom};
  bool changed = placement != last;
  // The rectangle counts only when something is placed. The stored box changes only on a log, so
  // slow drift adds up: two moves of 0.6 px make 1.2 and are logged. A stored placement of -1
  // matches no real one and forces the next log.
  for (int i = 0; i < 4 && placement != 0; ++i) changed = changed || std::fabs(box[i] - lastBox[i]) > 1;
  if (!changed) return;
  last = placement;
  std::copy(box, box + 4, lastBox);
  static const char* const kAt[] = {"none", "above", "below"};
  perf::Log("region", "size-edit %s at=%s rect=(%d,%d,%d,%d)", what, kAt[placement], I(r.left), I(r.top), I(r.right),
            I(r.bottom));
}

}  // namespace

VeilResult PaintVeil(AppContext& ctx, DeviceContext* dc) {
  VeilResult out;
  if (!dc) return out;
  const RegionState& s = Region();
  float W = 0, H = 0;
  // Idle leaves the size at zero and adds no band, but FillVeil below still runs, because the
  // held-back picture is drawn by that call.
  if (s.mode != RegionMode::Idle) ClientSize(ctx, W, H);
  RectF veil[4];
  size_t parts = 0;
  float r[4];
  if (s.mode == RegionMode::Armed) {
    veil[parts++] = RectF{0, 0, W, H};
  } else if (s.mode == RegionMode::Dragging || (s.mode != RegionMode::Idle && SelectionClientRect(ctx, r))) {
    if (s.mode == RegionMode::Dragging) {
      r[0] = static_cast<float>(std::min(s.dragAnchor.x, s.dragCurrent.x));
      r[1] = static_cast<float>(std::min(s.dragAnchor.y, s.dragCurrent.y));
      r[2] = static_cast<float>(std::max(s.dragAnchor.x, s.dragCurrent.x));
      r[3] = static_cast<float>(std::max(s.dragAnchor.y, s.dragCurrent.y));
    }
    // The four bands meet without overlapping, since an overlap would be darkened twice. In an 800
    // by 600 window with a selection of (200,150,500,400), they are the full-width strips y 0 to
    // 150 and 400 to 600, then x 0 to 200 and 500 to 800 between them.
    veil[parts++] = RectF{0, 0, W, r[1]};
    veil[parts++] = RectF{0, r[3], W, H};
    veil[parts++] = RectF{0, r[1], r[0], r[3]};
    veil[parts++] = RectF{r[2], r[1], W, r[3]};
    out.kind = s.mode == RegionMode::Dragging ? 1 : 2;
    std::copy(r, r + 4, out.rect);
  }
  // The device held the frame's clear and picture back for the veil: they are drawn with it,
  // band by band (or alone when there is nothing to veil).
  if (auto* b = region::host::Brush(ctx, kVeil)) dc->FillVeil(veil, parts, *b);
  // r holds values only when kind is not 0, so this test also guards the read. The frame comes
  // after FillVeil, otherwise the picture would cover it.
  if (out.kind != 0)
    if (auto* b = region::host::Brush(ctx, kFrame)) dc->DrawRectangle(RectF{r[0], r[1], r[2], r[3]}, *b, 1.5f);
  return out;
}

void PaintOverlay(AppContext& ctx, DeviceContext* dc, const VeilResult& veil) {
  if (!dc || veil.kind == 0) return;
  RegionState& s = Region();
  if (!s.overlayOrderLogged) {
    s.overlayOrderLogged = true;
    perf::Log("region", "overlay split base/chrome order=base,toasts,chrome first=%s sel=(%d,%d,%d,%d)",
              veil.kind == 1 ? "drag" : "adjust", I(veil.rect[0]), I(veil.rect[1]), I(veil.rect[2]), I(veil.rect[3]));
  }
  if (veil.kind == 2) {
    PaintHandles(ctx, *dc, veil.rect);
    PaintBar(ctx, *dc);
    return;
  }
  float ax, ay, bx, by;
  if (!region::host::ClientToImage(ctx, veil.rect[0], veil.rect[1], ax, ay)) return;
  // When only the far corner cannot be mapped, it takes the near corner's place, so the label is
  // worked out from a span of no length instead of being left out.
  if (!region::host::ClientToImage(ctx, veil.rect[2], veil.rect[3], bx, by)) bx = ax, by = ay;
  ImageFrame f;
  int w, h;
  if (SelectionFrame(ctx, &f)) {
    // Comic coordinates are relative to the page part until the origin is added; the bounds used
    // for clamping below already include it.
    if (f.comic) ax += f.originX, bx += f.originX, ay += f.originY, by += f.originY;
    w = ClampedExtent(ax, bx, f.boundsLeft, f.boundsRight);
    h = ClampedExtent(ay, by, f.boundsTop, f.boundsBottom);
  } else {
    w = std::abs(I(bx - ax));
    h = std::abs(I(by - ay));
  }
  AxisMap axes;
  // The label follows the axes as seen on screen. If the picture is turned so that its axes trade
  // places, a selection of 300 by 200 image pixels reads 200 × 300.
  const bool swapped = MapAxes(ctx, &axes) && !axes.straight;
  const int first = swapped ? h : w, second = swapped ? w : h;
  const int label[5] = {first, second, w, h, swapped ? 1 : 0};
  // Keeps the shown pair, the image pair and the swap flag of the latest label in the shared
  // state.
  std::copy(label, label + 5, s.dragLabel);
  PaintDragLabel(ctx, *dc, veil.rect, first, second);
}

// Centres the label under the rectangle and clamps it to the target. The max with 0 keeps the
// clamp range valid when the label is wider than the target; x then becomes 0.
void PlaceDragLabel(const float r[4], float bw, float bh, float W, float H, float* x, float* y) {
  *x = std::clamp((r[0] + r[2]) / 2 - bw / 2, 0.0f, std::max(0.0f, W - bw));
  // Tries below, then above, then inside the top left corner. With H=600, a rectangle from y 100
  // to 580 and bh=24, below would end at 612, so the label goes above at 100 - 8 - 24 = 68.
  if (r[3] + 8 + bh <= H) {
    *y = r[3] + 8;
  } else if (r[1] - 8 - bh >= 0) {
    *y = r[1] - 8 - bh;
  } else {
    *x = std::clamp(r[0] + 8, 0.0f, std::max(0.0f, W - bw));
    *y = std::clamp(r[1] + 8, 0.0f, std::max(0.0f, H - bh));
  }
}

void PaintDragLabel(AppContext& ctx, DeviceContext& dc, const float rect[4], int first, int second) {
  const plat::gfx::TextLayoutPtr layout = MakeLayout(ctx, Pair(first, second), 320, 40, 12);
  plat::gfx::TextMetrics m;
  if (!layout || FAILED(layout->GetMetrics(&m))) return;
  const float d = Scale(ctx);
  // Padding is 7 DIP at each side and 4 DIP above and below; the text offset in DrawLayout must
  // use the same numbers to stay centred.
  const float bw = m.width + 2 * 7 * d, bh = m.height + 2 * 4 * d;
  float W = 0, H = 0;
  ClientSize(ctx, W, H);
  float x = 0, y = 0;
  PlaceDragLabel(rect, bw, bh, W, H, &x, &y);
  FillRound(ctx, dc, RectF{x, y, x + bw, y + bh}, 4, ColorF{0.1f, 0.1f, 0.1f, 0.85f});
  DrawLayout(ctx, dc, *layout, x + 7 * d, y + 4 * d, kText);
}

void PaintHandles(AppContext& ctx, DeviceContext& dc, const float r[4]) {
  const float cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
  // Clockwise from the top left corner, with the edge middles between the corners. Each box is 8
  // px wide whatever the DPI.
  const float points[8][2] = {{r[0], r[1]}, {cx, r[1]}, {r[2], r[1]}, {r[2], cy},
                              {r[2], r[3]}, {cx, r[3]}, {r[0], r[3]}, {r[0], cy}};
  for (const auto& p : points) {
    const RectF box{p[0] - 4, p[1] - 4, p[0] + 4, p[1] + 4};
    Fill(ctx, dc, box, ColorF{1, 1, 1, 0.95f});
    if (auto* b = region::host::Brush(ctx, ColorF{0.15f, 0.15f, 0.15f, 0.9f})) dc.DrawRectangle(box, *b, 1);
  }
}

int PaintTipBox(AppContext& ctx, DeviceContext& dc, const plat::gfx::TextLayout& layout, float centreX,
                float anchorTop, float gap, float belowTop, const ColorF& border, RectF* out) {
  plat::gfx::TextMetrics m;
  // On failure 0 is returned and out is left untouched, so callers need an initialised rectangle.
  if (FAILED(layout.GetMetrics(&m))) return 0;
  const float d = Scale(ctx);
  float W = 0, H = 0;
  ClientSize(ctx, W, H);
  const float bw = m.width + 2 * 7 * d, bh = m.height + 2 * 4 * d;
  const float x = std::clamp(centreX - bw / 2, 0.0f, std::max(0.0f, W - bw));
  float y = anchorTop - gap - bh;
  int placed = 1;
  // With anchorTop=20, gap=4 and bh=24, y would be -8, so the tip goes below instead, pulled up as
  // far as needed to end at the window's bottom.
  if (y < 0) {
    y = std::min(H - bh, belowTop);
    placed = 2;
  }
  const RectF box{x, y, x + bw, y + bh};
  FillRound(ctx, dc, box, 4, ColorF{0.1f, 0.1f, 0.1f, 0.92f});
  StrokeRound(ctx, dc, box, 4, border, 1);
  DrawLayout(ctx, dc, layout, x + 7 * d, y + 4 * d, kText);
  if (out) *out = box;
  return placed;
}

void PaintSizeBoxes(AppContext& ctx, DeviceContext& dc, const BarLayout& bar, const SizeRowLayout& size,
                    const plat::gfx::TextFormat& format, bool hover) {
  const RegionState& s = Region();
  const float d = Scale(ctx);
  const RectF& title = bar.titleRow;
  const RectF boxes[2] = {size.firstBox, size.secondBox};
  const std::wstring* texts[2] = {&size.firstText, &size.secondText};
  const float textX[2] = {size.firstTextX, size.secondTextX};
  const float textW[2] = {size.firstTextWidth, size.secondTextWidth};
  // A copy, so the caller's format is left as it was; the digits must stay on one line and
  // centred.
  plat::gfx::TextFormat plain = format;
  plain.hAlign = 1;
  plain.wrap = false;
  for (int i = 0; i < 2; ++i) {
    // Only one field can be edited at a time. An error shows only in that box and takes precedence
    // over the editing colours, and a box being edited is not also drawn as hovered.
    const bool editing = s.edit.field == i;
    const bool error = editing && s.editError;
    const bool hovered = !editing && hover && s.hoverBox == i;
    ColorF fill{1, 1, 1, 0.08f}, border{1, 1, 1, 0.18f};
    float width = 1 * d;
    if (error) fill = {0.95f, 0.34f, 0.34f, 0.16f}, border = {0.95f, 0.34f, 0.34f, 1}, width = 1.5f * d;
    else if (editing) fill = {1, 1, 1, 0.16f}, border = {1, 0.72f, 0.15f, 1}, width = 1.5f * d;
    else if (hovered) fill = {1, 1, 1, 0.14f}, border = {1, 1, 1, 0.4f};
    FillRound(ctx, dc, boxes[i], 4 * d, fill);
    StrokeRound(ctx, dc, boxes[i], 4 * d, border, width);
    // Marks the whole number as selected. Drawn before the digits so that they stay readable on
    // top of it.
    if (editing && s.edit.replaceAll && !texts[i]->empty())
      Fill(ctx, dc, RectF{textX[i], title.top, textX[i] + textW[i], title.bottom}, ColorF{1, 0.65f, 0, 0.5f});
    // Widened by 2 DIP on both sides alike, so the centred digits keep their place over the
    // measured run.
    if (!texts[i]->empty())
      Text(ctx, dc, *texts[i], plain, RectF{textX[i] - 2 * d, title.top, textX[i] + textW[i] + 2 * d, title.bottom},
           kText);
    if (editing) {
      // The clamp keeps the caret within the current text, and its x is the width of the digits
      // before it. At the end of the text it moves one DIP further right to clear the last digit.
      const int caret = std::clamp(s.edit.caret, 0, static_cast<int>(texts[i]->size()));
      float x = textX[i] + DigitRunWidth(*texts[i], caret);
      if (caret == static_cast<int>(texts[i]->size())) x += d;
      Fill(ctx, dc, RectF{x, title.top, x + d, title.bottom}, kText);
    }
  }
  Text(ctx, dc, L"\u00D7", plain,
       RectF{size.timesX - s.timesWidth / 2 - 2 * d, title.top, size.timesX + s.timesWidth / 2 + 2 * d, title.bottom},
       kText);
}

void PaintBar(AppContext& ctx, DeviceContext& dc) {
  RegionState& s = Region();
  BarLayout bar;
  // Without a layout or text factory nothing is drawn, and the kept tip placements stay as they
  // were.
  if (!LayoutBar(ctx, &bar) || !region::host::TextFactory(ctx)) return;
  const float d = Scale(ctx);
  // While the selection is being moved or resized, hover marks are ignored: no button lights up
  // and no hover tip appears.
  const bool idle = s.adjustOp == AdjustOp::None;
  FillRound(ctx, dc, bar.panel, 8 * d, ColorF{0.1f, 0.1f, 0.1f, 0.95f});
  StrokeRound(ctx, dc, bar.panel, 8 * d, ColorF{1, 1, 1, 0.2f}, 1);
  const plat::gfx::TextFormat format = UiFormat(ctx, 12, true);
  SizeRowLayout row;
  const bool rowLaid = LayoutSizeBoxes(ctx, bar, &row);
  const bool editing = s.edit.field >= 0;
  // The boxes appear while editing, or on hover when no drag runs; otherwise the plain size label
  // fills the title row.
  if (rowLaid && (editing || (idle && s.hoverBox >= 0))) {
    PaintSizeBoxes(ctx, dc, bar, row, format, idle);
  } else {
    int first = 0, second = 0;
    SelectionLabel(ctx, &first, &second, nullptr, nullptr, nullptr);
    Text(ctx, dc, Pair(first, second), format, bar.titleRow, kText);
  }
  // Logged only between drags, so that a resize does not write a line for each new size.
  if (idle) {
    int first = 0, second = 0, w = 0, h = 0;
    bool swapped = false;
    SelectionLabel(ctx, &first, &second, &w, &h, &swapped);
    if (first != s.lastBarLabel[0] || second != s.lastBarLabel[1] || (swapped ? 1 : 0) != s.lastBarLabel[2]) {
      s.lastBarLabel[0] = first, s.lastBarLabel[1] = second, s.lastBarLabel[2] = swapped ? 1 : 0;
      perf::Log("region", "bar label=%dx%d img=%dx%d swap=%d", first, second, w, h, swapped ? 1 : 0);
    }
  }
  for (int b = 0; b < kBarButtons; ++b) {
    const RectF& r = bar.buttons[b];
    const char* key = BarLabelKey(b);
    // The close button is drawn separately after the loop; buttons with no label key or no width
    // are skipped.
    if (b == kBtnClose || !key || !(r.right > r.left)) continue;
    const bool hovered = idle && s.hoverButton == b;
    if (hovered) FillRound(ctx, dc, r, 6 * d, ColorF{1, 1, 1, 0.15f});
    const ColorF colour = hovered ? ColorF{1, 1, 1, 1} : ColorF{1, 1, 1, 0.9f};
    if (s.labelLayout[b]) {
      // The label as measured, centred in its button.
      const float x = (r.left + r.right - s.labelWidth[b]) / 2, y = (r.top + r.bottom - s.labelHeight) / 2;
      DrawLayout(ctx, dc, *s.labelLayout[b], x, y, colour);
    } else {
      Text(ctx, dc, Lang(key), format, r, colour);
    }
  }
  const RectF& close = bar.buttons[kBtnClose];
  if (close.right > close.left) {
    Line(ctx, dc, bar.separatorX, close.top + 2, bar.separatorX, close.bottom - 2, ColorF{1, 1, 1, 0.2f}, 1);
    const bool hovered = idle && s.hoverButton == kBtnClose;
    if (hovered) FillRound(ctx, dc, close, 6 * d, ColorF{1, 1, 1, 0.15f});
    // The reach is measured from the centre, so a button 30 px high gets a cross spanning 2 × 6.6
    // = 13.2 px.
    Cross(ctx, dc, close, 0.22f * (close.bottom - close.top), hovered ? ColorF{1, 1, 1, 1} : ColorF{1, 1, 1, 0.85f},
          1.4f * d);
  }
  // The editing tip over a hovered number, and the range hint over a box holding a bad value.
  int tipAt = 0;
  RectF tipBox;
  if (rowLaid && !editing && idle && (s.hoverBox == 0 || s.hoverBox == 1)) {
    const int dpi = region::host::Dpi(ctx);
    // Text measuring is kept between paints and redone when the DPI or the language changes, since
    // either alters the layout.
    if (!s.tipLayout || s.tipLayoutDpi != dpi || s.tipLayoutLanguage != foundation::CurrentId()) {
      s.tipLayout = MakeLayout(ctx, Lang("Region.TipSizeEdit"), 480 * d, 80 * d, 12);
      s.tipLayoutDpi = dpi;
      s.tipLayoutLanguage = foundation::CurrentId();
    }
    if (s.tipLayout)
      tipAt = PaintTipBox(ctx, dc, *s.tipLayout, row.timesX, row.row.top, 4, bar.panel.bottom + 4,
                          ColorF{1, 1, 1, 0.2f}, &tipBox);
  }
  // Called even when no tip was drawn, so that its disappearance is logged as "none" too.
  LogPlacement("tip", tipAt, tipBox, s.lastTipPlacement, s.lastTipBox);
  int errorAt = 0;
  RectF errorBox;
  bool imageX = true;
  int min = 0, max = 0;
  // The order matters: the box must first be matched to an image axis, because the range differs
  // by axis and the boxes can be swapped.
  if (rowLaid && editing && s.editError && BoxEditsImageX(ctx, s.edit.field, &imageX) &&
      SizeRange(ctx, imageX, &min, &max)) {
    if (!s.errorLayout || s.errorLayoutRange[0] != min || s.errorLayoutRange[1] != max) {
      wchar_t text[256];
      std::swprintf(text, 256, L"%ls %d ~ %d", Lang("Region.ErrSizeRange"), min, max);
      s.errorLayout = MakeLayout(ctx, text, 480 * d, 80 * d, 12);
      s.errorLayoutRange[0] = min, s.errorLayoutRange[1] = max;
    }
    const RectF& box = s.edit.field == 0 ? row.firstBox : row.secondBox;
    if (s.errorLayout)
      errorAt = PaintTipBox(ctx, dc, *s.errorLayout, (box.left + box.right) / 2, box.top, 4, bar.panel.bottom + 4,
                            ColorF{0.95f, 0.34f, 0.34f, 1}, &errorBox);
  }
  LogPlacement("errhint", errorAt, errorBox, s.lastErrorPlacement, s.lastErrorBox);
}

}  // namespace region::search
