// The action bar's measuring, packing and placement, the size row's boxes and the hover.
#include "viewer/region/bar_layout.h"

#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/text_layout.h"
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

using plat::gfx::RectF;

// Left to right, row by row; the close button follows.
constexpr int kBarOrder[] = {kBtnZoom, kBtnCopy, kBtnEdit, kBtnSave, kBtnOcr, kBtnSearch, kBtnAi, kBtnCropSave};

// Packing and placement both ask this, so a button that takes room in a row is also one that gets
// a rectangle. Crop-save is refused whatever the flags say.
bool Shown(const BarInputs& in, int button) {
  if (button == kBtnCropSave) return false;
  if (button == kBtnAi) return in.showAi;
  if (button == kBtnEdit) return in.showEdit;
  return true;
}

// The comparisons are negated so that a NaN edge also counts as empty.
bool Empty(const RectF& r) { return !(r.right > r.left) || !(r.bottom > r.top); }

// Right and bottom edges are exclusive, so a point on the border shared by two touching rectangles
// hits just one of them.
bool Contains(const RectF& r, float x, float y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

int I(float v) { return static_cast<int>(std::lround(v)); }

void Repaint(AppContext& ctx) {
  if (HWND hwnd = region::host::Window(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

// The table is indexed by the kBtn constants and must keep their order. Null, for the close button
// or an index out of range, tells EnsureBarMetrics that there is no text to measure.
const char* BarLabelKey(int button) {
  static const char* const kKeys[kBarButtons] = {"Region.BtnSearch", "Region.BtnCopy",  "Region.BtnSave",
                                                 "Region.BtnCropSave", "Region.BtnOcr", "Region.BtnAi",
                                                 nullptr,            "Region.BtnEdit",  "Region.BtnZoom"};
  return button >= 0 && button < kBarButtons ? kKeys[button] : nullptr;
}

// Fills rows greedily. With limit 200, reserve 40, gap 4 and three buttons 80 wide, the first row
// may hold 160; 80 + 4 + 80 is 164, so the second button opens row two, where the third still
// fits. The result is 2 rows, widest 164.
BarRows PackBarRows(const BarInputs& in, float pad, float gap, float limit, float reserve) {
  BarRows out;
  float row = 0;
  bool empty = true;
  for (int b : kBarOrder) {
    if (!Shown(in, b)) continue;
    const float w = 2 * pad + in.labelWidth[b];
    const bool first = out.rows == 1;
    const float rowLimit = first ? limit - reserve : limit;
    // A button that is alone in its row is accepted even when it exceeds the limit, so the result
    // can be wider than asked; LayoutBarOn checks for that.
    if (!empty && row + gap + w > rowLimit) {
      out.widest = std::max(out.widest, row + (first ? reserve : 0));
      ++out.rows;
      row = 0;
      empty = true;
    }
    row += (empty ? 0 : gap) + w;
    empty = false;
    out.rowOf[b] = out.rows - 1;
  }
  // The loop records a row when the next one opens, so the last row has to be counted here.
  out.widest = std::max(out.widest, row + (out.rows == 1 ? reserve : 0));
  return out;
}

// Works from its inputs alone: picks padding and row breaks, sizes the panel, chooses its side of
// the selection, then places the buttons. labelWidth must point to kBarButtons values.
BarLayout LayoutBarOn(const BarInputs& in) {
  BarLayout bar;
  const float d = in.scale;
  const float W = in.clientW, H = in.clientH;
  const float margin = 8 * d, rowGap = 5 * d;
  const float bh = 8 * d + in.labelHeight;
  // 6 DIP on each side of a separator one pixel wide: 13 pixels at scale 1.
  const float closeGap = 2 * 6 * d + 1;
  const float reserve = closeGap + bh;
  const float room = W - 2 * margin;
  bar.showAi = false;
  bar.showEdit = in.showEdit;
  // Packing and placing both read this copy, with AI switched off, so they agree on which buttons
  // take room.
  BarInputs shown = in;
  shown.showAi = false;
  float pad = 10 * d, gap = 4 * d;
  // The huge limit forces a single row, which gives the bar's natural width with the close button
  // included.
  BarRows rows = PackBarRows(shown, pad, gap, 1e9f, reserve);
  // Fallbacks in order: one row with tight padding, several rows with normal padding, several rows
  // with tight padding. The last is needed when a row still exceeds the room after wrapping.
  if (room < rows.widest) {
    const BarRows tight = PackBarRows(shown, 6 * d, 2 * d, 1e9f, reserve);
    if (tight.widest <= room) {
      rows = tight, pad = 6 * d, gap = 2 * d, bar.compact = true;
    } else {
      rows = PackBarRows(shown, pad, gap, room, reserve);
      if (rows.widest > room) {
        rows = PackBarRows(shown, 6 * d, 2 * d, room, reserve);
        pad = 6 * d, gap = 2 * d, bar.compact = true;
      }
    }
  }
  bar.rows = rows.rows;
  // The content is capped at the room between the margins, but not below the close button's
  // reserve, since the room can shrink to nothing or go negative in a tiny window.
  const float width = std::min(std::max(room, reserve), rows.widest) + 2 * margin;
  const float height = 2 * margin + in.labelHeight + rowGap + bar.rows * bh + (bar.rows - 1) * rowGap;
  // Centred on the selection and kept inside the client area. The inner max stops the upper bound
  // from falling below 0, which std::clamp does not allow; a panel wider than the window starts at
  // 0.
  const float left = std::clamp((in.sel[0] + in.sel[2]) / 2 - width / 2, 0.0f, std::max(0.0f, W - width));
  float top;
  // With H 600, height 90 and a selection from 100 to 500, the panel ends at 598 and fits below,
  // at 508. If the selection ends at 510 it would need 608, so it goes above, at 2. If it also
  // starts at 90, neither side fits and it lands inside, at 412.
  if (in.sel[3] + 8 + height <= H) {
    bar.slot = 1, top = in.sel[3] + 8;
  } else if (in.sel[1] - 8 - height >= 0) {
    bar.slot = 2, top = in.sel[1] - 8 - height;
  } else {
    // Taking the smaller of H and the selection's bottom keeps the panel in view when the
    // selection runs past the window's lower edge.
    bar.slot = 3, top = std::clamp(std::min(H, in.sel[3]) - 8 - height, 0.0f, std::max(0.0f, H - height));
  }
  bar.panel = {left, top, left + width, top + height};
  bar.titleRow = {left + margin, top + margin, left + width - margin, top + margin + in.labelHeight};
  const float firstTop = top + margin + in.labelHeight + rowGap;
  float x = left + margin, lastRight = x;
  int row = 0;
  for (int b : kBarOrder) {
    if (!Shown(shown, b)) continue;
    // Row numbers do not decrease along kBarOrder, so a change of number means a new row, starting
    // again at the left margin.
    if (rows.rowOf[b] != row) row = rows.rowOf[b], x = left + margin;
    const float rowTop = firstTop + static_cast<float>(row) * (bh + rowGap);
    const float w = 2 * pad + in.labelWidth[b];
    bar.buttons[b] = {x, rowTop, x + w, rowTop + bh};
    if (row == 0) lastRight = x + w;
    x += w + gap;
  }
  float closeLeft;
  // The close button sits in the first row. With one row it follows the last button; with several
  // it is aligned right, in the space the packing reserved. The half pixel puts the separator's x
  // at the middle of its one-pixel column.
  if (bar.rows == 1) {
    closeLeft = lastRight + closeGap;
    bar.separatorX = lastRight + 6 * d + 0.5f;
  } else {
    closeLeft = bar.panel.right - margin - bh;
    bar.separatorX = closeLeft - 6 * d - 0.5f;
  }
  bar.buttons[kBtnClose] = {closeLeft, firstTop, closeLeft + bh, firstTop + bh};
  return bar;
}

// Measures the label, digit and times-sign texts and keeps them in the region state until the dpi
// or the language changes. A false return means there are no usable metrics, and callers must not
// lay out the bar.
bool EnsureBarMetrics(AppContext& ctx) {
  RegionState& s = Region();
  const int dpi = region::host::Dpi(ctx);
  const std::wstring& language = foundation::CurrentId();
  if (s.labelHeight > 0 && s.metricsDpi == dpi && s.metricsLanguage == language) return true;
  const plat::gfx::TextFactory* factory = region::host::TextFactory(ctx);
  if (!factory) return false;
  plat::gfx::TextFormat format;
  format.family = foundation::UiFontName();
  // 12 DIP in pixels, for example 18 at 144 dpi.
  format.sizePx = 12.0f * static_cast<float>(dpi) / 96.0f;
  format.weight = 400;
  format.wrap = false;
  float tallest = 0;
  for (int b = 0; b < kBarButtons; ++b) {
    s.labelWidth[b] = 0;
    s.labelLayout[b].reset();
    const char* key = BarLabelKey(b);
    if (!key) continue;
    plat::gfx::TextLayoutPtr layout;
    plat::gfx::TextMetrics m;
    if (FAILED(plat::gfx::CreateTextLayout(factory, Lang(key), format, 512, 64, layout)) || !layout ||
        FAILED(layout->GetMetrics(&m)))
      return false;
    s.labelWidth[b] = m.width;
    s.labelLayout[b] = layout;
    tallest = std::max(tallest, m.height);
  }
  // Takes the width with trailing whitespace, because the times sign is measured with a space on
  // either side and the plain width would drop the last one.
  auto advance = [&](const std::wstring& text, float* out) {
    plat::gfx::TextLayoutPtr layout;
    plat::gfx::TextMetrics m;
    if (FAILED(plat::gfx::CreateTextLayout(factory, text, format, 512, 64, layout)) || !layout ||
        FAILED(layout->GetMetrics(&m)))
      return false;
    *out = m.widthIncludingTrailingWhitespace;
    return true;
  };
  for (int i = 0; i < 10; ++i)
    if (!advance(std::wstring(1, static_cast<wchar_t>(L'0' + i)), &s.digitWidth[i])) return false;
  if (!advance(L" \u00D7 ", &s.timesWidth)) return false;
  s.errorLayoutRange[0] = s.errorLayoutRange[1] = -1;
  // The height and the cache keys are stored after all texts have been measured, so a failure on
  // the way leaves the new dpi or language unrecorded and the next call with it measures again.
  s.labelHeight = tallest;
  s.metricsDpi = dpi;
  s.metricsLanguage = language;
  return tallest > 0;
}

// Builds the layout afresh from the current state on each call. On false, outside Adjust mode or
// without a selection rectangle or metrics, out is left untouched.
bool LayoutBar(AppContext& ctx, BarLayout* out) {
  RegionState& s = Region();
  if (s.mode != RegionMode::Adjust) return false;
  float sel[4];
  if (!SelectionClientRect(ctx, sel) || !EnsureBarMetrics(ctx)) return false;
  RECT rc{};
  GetClientRect(region::host::Window(ctx), &rc);
  BarInputs in;
  in.clientW = static_cast<float>(rc.right - rc.left);
  in.clientH = static_cast<float>(rc.bottom - rc.top);
  std::copy(sel, sel + 4, in.sel);
  in.scale = static_cast<float>(region::host::Dpi(ctx)) / 96.0f;
  // Borrowed from the region state, not copied.
  in.labelWidth = s.labelWidth;
  in.labelHeight = s.labelHeight;
  in.showEdit = region::host::Settings(ctx).values.EditorMode != 1;
  *out = LayoutBarOn(in);
  const RectF& p = out->panel;
  const float edges[4] = {p.left, p.top, p.right, p.bottom};
  // Compared with the last logged layout, not the last computed one, so slow drift adds up: two
  // shifts of 0.6 pixels are logged at the second.
  bool moved = out->slot != s.lastBarPlacement;
  for (int i = 0; i < 4; ++i) moved = moved || std::fabs(edges[i] - s.lastPanel[i]) > 1;
  if (moved) {
    // Returns a string by value so that several results can be used in one Log call; each
    // temporary lives until that call ends.
    auto R = [&](int b) {
      const RectF& r = out->buttons[b];
      char buf[64];
      std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", I(r.left), I(r.top), I(r.right), I(r.bottom));
      return std::string(buf);
    };
    perf::Log("region", "bar layout slot=%d panel=(%d,%d,%d,%d) search=%s copy=%s save=%s close=%s", out->slot,
              I(p.left), I(p.top), I(p.right), I(p.bottom), R(kBtnSearch).c_str(), R(kBtnCopy).c_str(),
              R(kBtnSave).c_str(), R(kBtnClose).c_str());
    perf::Log("region", "bar layout cropsave=%s", R(kBtnCropSave).c_str());
    perf::Log("region", "bar layout ocr=%s", R(kBtnOcr).c_str());
    perf::Log("region", "bar layout zoom=%s", R(kBtnZoom).c_str());
    if (out->showEdit) perf::Log("region", "bar layout edit=%s", R(kBtnEdit).c_str());
    if (out->showAi) perf::Log("region", "bar layout ai=%s", R(kBtnAi).c_str());
    if (out->rows > 1 || out->compact)
      perf::Log("region", "bar layout rows=%d compact=%d clientW=%d", out->rows, out->compact ? 1 : 0,
                I(in.clientW));
    s.lastBarPlacement = out->slot;
    std::copy(edges, edges + 4, s.lastPanel);
  }
  return true;
}

// Relies on metrics that EnsureBarMetrics has already measured, which a successful LayoutBar
// guarantees, and returns false without them.
bool LayoutSizeBoxes(AppContext& ctx, const BarLayout& bar, SizeRowLayout* out) {
  RegionState& s = Region();
  if (!(s.labelHeight > 0) || !(s.timesWidth > 0)) return false;
  bool swapped = false;
  SelectionLabel(ctx, &out->shownFirst, &out->shownSecond, &out->width, &out->height, &swapped);
  out->swapped = swapped ? 1 : 0;
  const int editing = s.edit.field;
  // The field being edited shows the text as typed; the other one keeps showing the selection's
  // value.
  out->firstText = editing == 0 ? s.edit.text : FormatSizeValue(out->shownFirst);
  out->secondText = editing == 1 ? s.edit.text : FormatSizeValue(out->shownSecond);
  out->firstLength = static_cast<int>(out->firstText.size());
  out->secondLength = static_cast<int>(out->secondText.size());
  out->firstTextWidth = DigitRunWidth(out->firstText, out->firstLength);
  out->secondTextWidth = DigitRunWidth(out->secondText, out->secondLength);
  const float d = static_cast<float>(region::host::Dpi(ctx)) / 96.0f;
  const RectF& t = bar.titleRow;
  float centre = (t.left + t.right) / 2;
  // Shifting by half the width difference centres the whole text, not the times sign: widths 40
  // and 20 move the sign 10 to the right. During an edit a stored DIP offset is used instead, so
  // the sign stays put while digits are typed.
  centre += editing >= 0 ? s.editCentreOffset * d : (out->firstTextWidth - out->secondTextWidth) / 2;
  out->timesX = centre;
  out->secondTextX = centre + s.timesWidth / 2 + 3 * d;
  const float firstEnd = centre - s.timesWidth / 2 - 3 * d;
  out->firstTextX = firstEnd - out->firstTextWidth;
  // The first number ends at the times sign and grows leftwards. A box is at least one zero wide,
  // so an emptied field can still be seen and hit.
  out->firstBox = {firstEnd - std::max(s.digitWidth[0], out->firstTextWidth) - 6 * d, t.top - 3 * d, firstEnd + 6 * d,
                   t.bottom + 3 * d};
  out->secondBox = {out->secondTextX - 6 * d, t.top - 3 * d,
                    out->secondTextX + std::max(s.digitWidth[0], out->secondTextWidth) + 6 * d, t.bottom + 3 * d};
  out->row = {t.left, t.top - 3 * d, t.right, t.bottom + 3 * d};
  // Logging waits until no adjust operation is running, as the numbers may change with each move
  // of a drag.
  if (s.adjustOp == AdjustOp::None) {
    const float boxes[8] = {out->firstBox.left,  out->firstBox.top,  out->firstBox.right,  out->firstBox.bottom,
                            out->secondBox.left, out->secondBox.top, out->secondBox.right, out->secondBox.bottom};
    bool changed = s.lastEditFlag != editing;
    for (int i = 0; i < 8; ++i) changed = changed || std::fabs(boxes[i] - s.lastSizeBoxes[i]) > 1;
    if (changed) {
      perf::Log("region", "bar layout size w=(%d,%d,%d,%d) h=(%d,%d,%d,%d) edit=%d", I(boxes[0]), I(boxes[1]),
                I(boxes[2]), I(boxes[3]), I(boxes[4]), I(boxes[5]), I(boxes[6]), I(boxes[7]), editing);
      s.lastEditFlag = editing;
      std::copy(boxes, boxes + 8, s.lastSizeBoxes);
    }
  }
  return true;
}

// Finds the button and the size box under a client point. Both start at -1, so a point off the
// panel or a failed layout clears the hover.
void UpdateBarHover(AppContext& ctx, float x, float y) {
  RegionState& s = Region();
  int button = -1, box = -1;
  BarLayout bar;
  if (LayoutBar(ctx, &bar) && Contains(bar.panel, x, y)) {
    for (int b = 0; b < kBarButtons && button < 0; ++b)
      if (!Empty(bar.buttons[b]) && Contains(bar.buttons[b], x, y)) button = b;
    SizeRowLayout row;
    if (LayoutSizeBoxes(ctx, bar, &row)) {
      // The row spans the full title width at the same height as the boxes, so it must be tested
      // last; 2 means the row outside both numbers.
      if (Contains(row.firstBox, x, y)) box = 0;
      else if (Contains(row.secondBox, x, y)) box = 1;
      else if (Contains(row.row, x, y)) box = 2;
    }
  }
  // Repaints on a change alone, so moving within one button costs no redraw.
  if (button != s.hoverButton) {
    s.hoverButton = button;
    Repaint(ctx);
  }
  if (box != s.hoverBox) {
    s.hoverBox = box;
    Repaint(ctx);
    static const char* const kNames[] = {"w", "h", "row"};
    perf::Log("region", "size-edit hover box=%s", box >= 0 ? kNames[box] : "none");
  }
}

// Recomputes the hover from the cursor's present position, without needing a mouse message. During
// a drag, or when the position cannot be read, the old hover stays.
void RefreshHover(AppContext& ctx) {
  const RegionState& s = Region();
  if (s.mode != RegionMode::Adjust || s.adjustOp != AdjustOp::None) return;
  HWND hwnd = region::host::Window(ctx);
  POINT pt{};
  if (!hwnd || !GetCursorPos(&pt) || !ScreenToClient(hwnd, &pt)) return;
  UpdateBarHover(ctx, static_cast<float>(pt.x), static_cast<float>(pt.y));
}

}  // namespace region::search
