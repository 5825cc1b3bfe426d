// The mini title: the shown file's name at the top left for 2.5 s (solid for 2 s, then
// fading) in full screen and title-less windows.
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/notification.h"

using render::GfxDevice;

namespace views {

using namespace plat::gfx;

// Expires, lays out and draws the mini title from the text and start tick that ShowMiniTitle
// stored. Expiry is checked before suppression, so a hidden title still ages and is cleared on
// time.
void Notification::PaintMiniTitle(GfxDevice& dev, HWND hwnd, int dpi, bool suppressed) {
  if (miniTitle.empty()) return;
  // Unsigned subtraction stays right when the tick count wraps.
  const uint32_t elapsed = Now() - miniTitleStart;
  if (elapsed > 2500) {
    miniTitle.clear();
    if (miniTitleTimerArmed) {
      if (hwnd) KillTimer(hwnd, 112);
      miniTitleTimerArmed = false;
    }
    return;
  }
  // The last 500 ms fade linearly: at 2250 ms alpha is 250 / 500 = 0.5.
  const float alpha = elapsed <= 2000 ? 1.0f : static_cast<float>(2500 - elapsed) / 500.0f;
  if (suppressed || !dev.context || !dev.dwriteFactory) return;
  DeviceContext& dc = *dev.context;
  const auto D = [dpi](float n) { return NoticeDip(n, dpi); };
  TextFormat format;
  const wchar_t* font = foundation::UiFontName();
  format.family = font ? font : L"";
  format.sizePx = D(12);
  format.weight = 400;
  const float targetW = dc.GetTarget() ? dc.GetTarget()->Size().width : 0.0f;
  TextLayoutPtr layout;
  TextMetrics m;
  if (FAILED(CreateTextLayout(dev.dwriteFactory.get(), miniTitle, format, 0.6f * targetW, 60, layout)) ||
      FAILED(layout->GetMetrics(&m)))
    return;
  // At 96 dpi a text of 100 x 16 gets a box from (12, 12) to (128, 38); the text starts at (20,
  // 17), which is the margin plus the padding of 8 and 5.
  const RectF box{D(12), D(12), D(12) + m.width + 2 * D(8), D(12) + m.height + 2 * D(5)};
  if (SolidColorBrush* fill = dev.SolidBrush({0.1f, 0.1f, 0.1f, 0.85f * alpha}))
    dc.FillRoundedRectangle(box, D(4), D(4), *fill);
  if (SolidColorBrush* ink = dev.SolidBrush({1, 1, 1, alpha})) layout->Draw(dc, D(20), D(17), *ink);
}

}  // namespace views
