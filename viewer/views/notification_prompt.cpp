// The end-of-list card: a title row (with the keyboard hint when the card can be driven from
// the keyboard) and two buttons for the previous and the next container.
#include <cmath>

#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/notification.h"

using foundation::Lang;
using render::GfxDevice;

namespace views {

using namespace plat::gfx;

namespace {

// Paints the end-of-list card from the names and directions that ShowBoundaryPrompt stored. While
// drawing, it writes the card and button rectangles back into the record in pixels, and the
// pointer hit test and the card's timer rely on them, so they are as current as the last paint.
// The hovered button takes the highlight from the selected one. Text formats, the outline and the
// shortening of names are left to small helpers.
constexpr size_t kNameShownWhole = 36;
// One less than the limit leaves room for the ellipsis: a name of 37 characters becomes 35 plus
// "…", 36 in all.
constexpr size_t kNameCut = 35;

TextFormat Format(float sizePx, int weight, int hAlign) {
  TextFormat f;
  const wchar_t* font = foundation::UiFontName();
  f.family = font ? font : L"";
  f.sizePx = sizePx;
  f.weight = weight;
  f.hAlign = hAlign;
  f.vAlign = 1;
  return f;
}

// A rounded outline: four edges and a short polyline per corner.
void StrokeRoundedRect(GfxDevice& dev, const RectF& r, float radius, ColorF color, float stroke) {
  // The context is used unchecked, so the caller has to make sure there is one.
  DeviceContext& dc = *dev.context;
  SolidColorBrush* brush = dev.SolidBrush(color);
  if (!brush) return;
  // The edges stop one radius short of the corners, where the arcs take over.
  dc.DrawLine(r.left + radius, r.top, r.right - radius, r.top, *brush, stroke);
  dc.DrawLine(r.right, r.top + radius, r.right, r.bottom - radius, *brush, stroke);
  dc.DrawLine(r.right - radius, r.bottom, r.left + radius, r.bottom, *brush, stroke);
  dc.DrawLine(r.left, r.bottom - radius, r.left, r.top + radius, *brush, stroke);
  constexpr int kArcSteps = 4;
  constexpr float kHalfPi = 1.57079633f;
  // Corners run top right, bottom right, bottom left, top left. This order has to match the start
  // angles below, which begin at -90 degrees, pointing up as y grows downwards, and advance 90
  // degrees per corner.
  const float cx[4] = {r.right - radius, r.right - radius, r.left + radius, r.left + radius};
  const float cy[4] = {r.top + radius, r.bottom - radius, r.bottom - radius, r.top + radius};
  for (int corner = 0; corner < 4; ++corner) {
    const float start = -kHalfPi + kHalfPi * static_cast<float>(corner);
    float px = cx[corner] + radius * std::cos(start), py = cy[corner] + radius * std::sin(start);
    for (int i = 1; i <= kArcSteps; ++i) {
      // Four steps of 22.5 degrees make up each quarter circle.
      const float a = start + kHalfPi * static_cast<float>(i) / kArcSteps;
      const float x = cx[corner] + radius * std::cos(a), y = cy[corner] + radius * std::sin(a);
      dc.DrawLine(px, py, x, y, *brush, stroke);
      px = x;
      py = y;
    }
  }
}

}  // namespace

std::wstring BoundaryPromptName(const std::wstring& name) {
  if (name.size() <= kNameShownWhole) return name;
  return name.substr(0, kNameCut) + L"\u2026";
}

void Notification::PaintBoundaryPrompt(GfxDevice& dev, int dpi, bool withHint) {
  if (!promptShown || !dev.context || !dev.dwriteFactory) return;
  DeviceContext& dc = *dev.context;
  const auto D = [dpi](float n) { return NoticeDip(n, dpi); };
  const SizeF target = dc.GetTarget() ? dc.GetTarget()->Size() : SizeF{};
  const float width = D(440), height = D(128);
  // The card sits at the side of the end that was reached. For the last entry at 96 dpi, a target
  // 1200 wide with an inset of 100 gives 1200 - 100 - 440 - 24 = 636.
  const float left = promptAtLast ? target.width - rightInset - width - D(24) : D(24);
  const float top = D(90);
  const float right = left + width;
  cardRect = {left, top, right, top + height};
  if (SolidColorBrush* fill = dev.SolidBrush({0.09f, 0.09f, 0.10f, 0.94f}))
    dc.FillRoundedRectangle(cardRect, D(8), D(8), *fill);
  StrokeRoundedRect(dev, cardRect, D(8), {0.30f, 0.55f, 0.90f, 0.85f}, D(1.5f));

  const TextFormat titleFormat = Format(D(15), 600, 0);
  const TextFormat labelFormat = Format(D(14), 600, 0);
  const TextFormat nameFormat = Format(D(13), 400, 2);

  // Title row, with the keyboard hint at its right end.
  float titleRight = right - D(12);
  const float rowTop = top + D(12), rowBottom = top + D(36);
  if (withHint) {
    TextFormat hintFormat = Format(D(12), 400, 0);
    // The hint is centred by hand from its measured height, so the format must not centre it as
    // well.
    hintFormat.vAlign = 0;
    TextLayoutPtr hint;
    TextMetrics hm;
    if (SUCCEEDED(CreateTextLayout(dev.dwriteFactory.get(), L"\u2191\u2193 \u00B7 Enter", hintFormat, width, D(24),
                                   hint)) &&
        SUCCEEDED(hint->GetMetrics(&hm))) {
      const float hx = right - D(12) - hm.width;
      const float hy = rowTop + (D(24) - hm.height) * 0.5f;
      if (SolidColorBrush* ink = dev.SolidBrush({1, 1, 1, 0.55f})) hint->Draw(dc, hx, hy, *ink);
      // The title ends 8 DIP before the hint; if the hint cannot be laid out, it keeps the full
      // row.
      titleRight = hx - D(8);
    }
  }
  if (SolidColorBrush* ink = dev.SolidBrush({1, 1, 1, 1}))
    dc.DrawText(Lang(promptAtLast ? "Misc.LastImage" : "Misc.FirstImage"), titleFormat,
                {left + D(12), rowTop, titleRight, rowBottom}, *ink);

  // The two buttons.
  const int active = promptHoverDir != 0 ? promptHoverDir : promptSelectedDir;
  for (int b = 0; b < 2; ++b) {
    const int dir = b == 0 ? -1 : 1;
    const std::wstring& name = b == 0 ? promptPrevName : promptNextName;
    // In DIP from the card's top the buttons cover 42 to 76 and 82 to 116, which leaves 12 below
    // them.
    const RectF button{left + D(12), top + D(42) + D(40) * static_cast<float>(b), right - D(12),
                       top + D(42) + D(40) * static_cast<float>(b) + D(34)};
    (b == 0 ? prevButtonRect : nextButtonRect) = button;
    const bool present = !name.empty();
    const float presentAlpha = present ? 1.0f : 0.45f;
    ColorF fill{0.20f, 0.20f, 0.21f, 0.95f * presentAlpha};
    // A button without a container stays grey even when it is the selected direction. While the
    // pointer is on a button, active equals the hovered direction, so the other one loses its
    // selected colour.
    if (present && promptHoverDir == dir) fill = {0.32f, 0.56f, 0.92f, 1.0f};
    else if (present && active == dir) fill = {0.24f, 0.46f, 0.78f, 0.98f};
    if (SolidColorBrush* brush = dev.SolidBrush(fill)) dc.FillRoundedRectangle(button, D(4), D(4), *brush);
    const std::wstring label =
        std::wstring(Lang(b == 0 ? "Misc.BoundaryPrevArc" : "Misc.BoundaryNextArc")) + (b == 0 ? L"  ( [ )" : L"  ( ] )");
    if (SolidColorBrush* ink = dev.SolidBrush({1, 1, 1, presentAlpha}))
      dc.DrawText(label, labelFormat, {button.left + D(10), button.top, button.right - D(10), button.bottom}, *ink);
    if (present) {
      // The name column begins after 35 % of the card's width to leave the label room: at 96 dpi
      // it runs from 166 to 418 of 440.
      if (SolidColorBrush* ink = dev.SolidBrush({0.92f, 0.92f, 0.92f, 1}))
        dc.DrawText(BoundaryPromptName(name), nameFormat, {left + D(12) + 0.35f * width, button.top, right - D(22), button.bottom},
                    *ink);
    }
  }
}

}  // namespace views
