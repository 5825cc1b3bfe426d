// The control bar's tooltips, position counter, scrub preview and text bubbles.
#include "viewer/views/control_bar_tips.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "viewer/engine/engine.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/control_bar.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/scrub_thumb_cache.h"

using foundation::Lang;
using render::GfxDevice;

namespace views {

using namespace plat::gfx;

namespace {

// The pixels in one DIP: 1.5 at 144 dpi.
float D(int dpi) { return dpi / 96.0f; }

// The size of the current render target, which the helpers here use as the client size; zero
// without a context or target.
SizeF Canvas(GfxDevice& device) {
  const BitmapPtr& target = device.context ? device.context->GetTarget() : BitmapPtr();
  return target ? target->Size() : SizeF{0, 0};
}

// The 42 D element row centred in the bar rectangle: its top.
float RowTop(const ControlBar& bar, GfxDevice& device, int dpi) {
  const SizeF c = Canvas(device);
  const RectF r = bar.BarRect(c.width, c.height, dpi);
  return (r.top + r.bottom) / 2 - 21 * D(dpi);
}

// The result points into buffer, so the buffer must outlive its use and must not be shared between
// elements. Without a shortcut the plain label is returned.
const wchar_t* WithShortcut(std::wstring& buffer, const char* key, int command) {
  buffer = Lang(key);
  std::wstring accel;
  if (foundation::MenuAccel(command, accel) && !accel.empty()) buffer += L" (" + accel + L")";
  return buffer.c_str();
}

}  // namespace

const wchar_t* ControlBarTooltip(int element, bool pinned, bool framed) {
  // One buffer for each element with a shortcut, so asking for one text leaves the other intact.
  // Both are rebuilt on each call.
  static std::wstring filmstrip, edit;
  switch (element) {
    case 0: return Lang("Toolbar.TipOpen");
    case 1: return Lang(framed ? "Menu.ListView" : "Menu.BrowserWindow");
    case 2: return Lang("Toolbar.TipPrev");
    case 3: return Lang("Toolbar.TipNext");
    case 4: return Lang("Menu.GridView");
    case 5: return WithShortcut(filmstrip, "Options.View.ArchiveFilmstrip", cmdid::kFilmstrip);
    case 7: return Lang("Toolbar.TipReset");
    case 8: return Lang("Toolbar.TipZoomOut");
    case 9: return Lang("Toolbar.TipZoomIn");
    case 10: return Lang("Toolbar.TipRotateCw");
    case 11: return Lang("Menu.RotateRight10");
    case 12: return Lang("Toolbar.TipFlipV");
    case 13: return Lang("Toolbar.TipFlipH");
    case 14: return WithShortcut(edit, "Menu.EditImage", cmdid::kEditImage);
    case 16: return Lang(pinned ? "Toolbar.UnpinBarShort" : "Toolbar.PinBar");
    case 17: return Lang("Toolbar.TipAnimPlay");
    case 18: return Lang("Toolbar.TipAnimSlider");
    default: return nullptr;
  }
}

// Measures the text first and builds the pill around it: anchorX is the wanted middle and bottomY
// the lower edge, so the pill grows upwards.
void PaintTooltipPill(GfxDevice& device, const std::wstring& text, float fontSize, float padding, float anchorX,
                      float bottomY, float opacity, float margin, float radius) {
  if (!device.context || !device.dwriteFactory || text.empty()) return;
  DeviceContext& dc = *device.context;
  TextFormat f;
  const wchar_t* font = foundation::UiFontName();
  f.family = font ? font : L"";
  f.sizePx = fontSize;
  f.weight = 400;
  TextLayoutPtr layout;
  if (FAILED(CreateTextLayout(device.dwriteFactory.get(), text, f, 400, 100, layout)) || !layout) return;
  TextMetrics m;
  if (FAILED(layout->GetMetrics(&m))) return;
  const float w = m.width + 2 * padding, h = m.height + 2 * padding;
  const float top = bottomY - h;
  const float canvasW = Canvas(device).width;
  // The right limit is applied last and wins. On an 800 px canvas with margin 5, a 100 px pill
  // anchored at 780 would start at 730 and end at 830, so it moves to 695.
  float left = std::max(margin, anchorX - w / 2);
  if (left + w > canvasW - margin) left = canvasW - margin - w;
  std::shared_ptr<SolidColorBrush> brush;
  if (FAILED(dc.CreateSolidColorBrush(ColorF{0.15f, 0.15f, 0.15f, 0.95f * opacity}, brush)) || !brush) return;
  dc.FillRoundedRectangle(RectF{left, top, left + w, top + h}, radius, radius, *brush);
  brush->SetColor(ColorF{1, 1, 1, opacity});
  layout->Draw(dc, left + padding, top + padding, *brush);
}

void PaintScrubCounter(GfxDevice& device, const ControlBar& bar, int dpi, size_t total) {
  if (bar.sliderPointerX < 0 || total == 0) return;
  int index = bar.scrubTarget;
  // Without a drag target the index under the hovering pointer is worked out from the track
  // geometry.
  if (index < 0) {
    const SizeF c = Canvas(device);
    const RectF r = bar.BarRect(c.width, c.height, dpi);
    // The offset adds up to 286 DIP; its last 8 is the inset PaintTrack gives the track. The 36
    // taken from the length below is 10 + 8 at both ends. These numbers must follow any change to
    // the slider's layout.
    const float start = r.left + 16 * D(dpi) + 6 * 42 * D(dpi) + 10 * D(dpi) + 8 * D(dpi);
    const float length = bar.SliderWidth(c.width, dpi) - 36 * D(dpi);
    float t = length > 0 ? (bar.sliderPointerX - start) / length : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    // Rounds to the nearest image: with 13 images, t = 0.26 gives 3.12, so index 3, shown as "4 /
    // 13".
    index = static_cast<int>(std::lround(t * static_cast<float>(total - 1)));
  }
  wchar_t text[64];
  std::swprintf(text, 64, L"%d / %zu", index + 1, total);
  PaintTooltipPill(device, text, 16 * D(dpi), 6 * D(dpi), bar.sliderPointerX, RowTop(bar, device, dpi) - 8 * D(dpi),
                   bar.opacity, 5, 4 * D(dpi));
}

void PaintScrubPreview(ScrubThumbCache& cache, GfxDevice& device, const ControlBar& bar, int dpi, size_t total,
                       engine::Engine* engine, float opacity) {
  // Hovering shows just the counter; the preview needs a running drag with a valid target.
  if (!device.context || !engine || total == 0 || !bar.sliderDrag || bar.scrubTarget < 0) return;
  const int target = bar.scrubTarget;
  BitmapPtr bmp = cache.Get(device, engine, target);
  if (!bmp) {
    // The miss repeats on each paint until the thumbnail arrives, so lastRequested limits it to
    // one request while the target stays the same.
    if (target != cache.lastRequested) {
      engine->RequestThumb(target, 2);
      cache.lastRequested = target;
    }
    return;
  }
  DeviceContext& dc = *device.context;
  const float pad = 4 * D(dpi);
  const SizeF bs = bmp->Size();
  const float w = bs.width + 2 * pad, h = bs.height + 2 * pad;
  const float canvasW = Canvas(device).width;
  const float lo = 5, hi = canvasW - 5 - w;
  float left = bar.sliderPointerX - w / 2;
  // On a canvas too narrow for the box hi falls below lo, which std::clamp does not allow, so the
  // box is pinned to the left margin.
  left = hi < lo ? 5 : std::clamp(left, lo, hi);
  // The 50 DIP leave space for the counter pill, whose lower edge is 8 DIP above the same row.
  const float bottom = RowTop(bar, device, dpi) - 50 * D(dpi);
  const RectF box{left, bottom - h, left + w, bottom};
  std::shared_ptr<SolidColorBrush> brush;
  if (FAILED(dc.CreateSolidColorBrush(ColorF{0.1f, 0.1f, 0.1f, 0.95f * opacity}, brush)) || !brush) return;
  dc.FillRoundedRectangle(box, 6 * D(dpi), 6 * D(dpi), *brush);
  brush->SetColor(ColorF{1, 1, 1, 0.25f * opacity});
  dc.DrawRectangle(box, *brush, 1);
  dc.DrawBitmap(bmp, RectF{box.left + pad, box.top + pad, box.right - pad, box.bottom - pad}, opacity,
                Interpolation::Linear, nullptr);
}

// With align 1 the bubble lies left of the point and is centred on it vertically; otherwise it
// stands above the point, centred horizontally.
void PaintTextBubble(GfxDevice& device, const TextLayout* layout, float x, float y, int align, int dpi) {
  if (!device.context || !layout) return;
  TextMetrics m;
  if (FAILED(layout->GetMetrics(&m))) return;
  const float pad = 8 * D(dpi), radius = 4 * D(dpi);
  const float w = m.width + 16 * D(dpi), h = m.height + 16 * D(dpi);
  float left, top;
  if (align == 1) {
    left = x - w;
    top = y - h / 2;
  } else {
    left = x - w / 2;
    top = y - h;
  }
  const SizeF c = Canvas(device);
  // The right and bottom limits come first and the left and top ones last, so a bubble larger than
  // the canvas keeps its upper left corner visible.
  left = std::min(left, c.width - 5 - w);
  top = std::min(top, c.height - 5 - h);
  left = std::max(left, 5.0f);
  top = std::max(top, 5.0f);
  DeviceContext& dc = *device.context;
  std::shared_ptr<SolidColorBrush> brush;
  if (FAILED(dc.CreateSolidColorBrush(ColorF{0.15f, 0.15f, 0.15f, 0.95f}, brush)) || !brush) return;
  dc.FillRoundedRectangle(RectF{left, top, left + w, top + h}, radius, radius, *brush);
  brush->SetColor(ColorF{1, 1, 1, 1});
  // m.left is the distance of the text from the layout's origin, for example when it is centred in
  // the layout box. Subtracting it puts the text at the padding.
  layout->Draw(dc, left + pad - m.left, top + pad, *brush);
}

}  // namespace views
