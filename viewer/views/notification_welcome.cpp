// The welcome text of the empty viewer: the text with a slowly turning coloured glow and a
// few drifting dots, animated by timer 103 while the empty viewer shows.
#include <cmath>

#include "platform/gfx/text_layout.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/notification.h"
#include "viewer/views/welcome_message.h"

using render::GfxDevice;

namespace views {

using namespace plat::gfx;

namespace {
// Animates and paints the welcome text. SetAnimating runs the timer, and each completed Paint
// moves the phase one step, from which the pulse, the colours and the dots are all computed. Paint
// also records where the text lies, and Hovers answers from that rectangle until the animation is
// switched off.
constexpr float kTwoPi = 6.28318f;
}

void WelcomeMessage::SetAnimating(HWND hwnd, bool on) {
  if (on) {
    // Repeated calls change nothing, so the timer is not restarted.
    if (animating) return;
    if (hwnd) SetTimer(hwnd, 103, 30, nullptr);
    animating = true;
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  if (!animating) return;
  if (hwnd) KillTimer(hwnd, 103);
  hovered = false;
  animating = false;
  // Without this, Hovers would go on answering for a text that is no longer shown.
  textRectValid = false;
}

void WelcomeMessage::Paint(GfxDevice& dev, const std::wstring& text, float topInset, int dpi, float yFraction) {
  if (!dev.context || !dev.dwriteFactory || text.empty()) return;
  DeviceContext& dc = *dev.context;
  const SizeF target = dc.GetTarget() ? dc.GetTarget()->Size() : SizeF{};
  const float W = target.width, H = target.height;
  if (W <= 0 || H <= 0) return;
  TextFormat format;
  const wchar_t* font = foundation::UiFontName();
  format.family = font ? font : L"";
  format.sizePx = NoticeDip(26, dpi);
  format.weight = 400;
  format.hAlign = 1;
  format.vAlign = 1;
  TextLayoutPtr layout;
  TextMetrics m;
  if (FAILED(CreateTextLayout(dev.dwriteFactory.get(), text, format, W, H, layout)) || FAILED(layout->GetMetrics(&m)))
    return;
  const float w = m.width, h = m.height;
  const float x0 = (W - w) * 0.5f;
  // The text is centred at yFraction of the height below the inset: with H 600, inset 40, fraction
  // 0.5 and h 36, y0 is 40 + 280 - 18 = 302.
  const float y0 = topInset + (H - topInset) * yFraction - h * 0.5f;
  textRect = {x0, y0, x0 + w, y0 + h};
  textRectValid = true;

  // The phase advances per paint, not per elapsed time; about 126 paints make one turn.
  phase += 0.05f;
  if (phase > kTwoPi) phase -= kTwoPi;
  // Pulse swings between 0 and 1 twice per turn, which keeps glow between 0.7 and 1.
  const float pulse = (std::sin(2 * phase) + 1) * 0.5f;
  const float glow = pulse * 0.3f + 0.7f;
  const float hue = std::fmod(phase * 0.5f, 1.0f) * kTwoPi;
  // The widest and faintest layer goes first: n = 3 has spread 12 and alpha 0.06, n = 0 has spread
  // 3 and alpha 0.15, both times glow.
  for (int n = 3; n >= 0; --n) {
    const float spread = 3.0f * static_cast<float>(n + 1);
    const ColorF c{std::sin(hue) * 0.4f + 0.3f, std::sin(hue + 2.094f) * 0.3f + 0.6f,
                   std::sin(hue + 4.188f) * 0.1f + 0.9f, (0.15f - 0.03f * static_cast<float>(n)) * glow};
    if (SolidColorBrush* brush = dev.SolidBrush(c))
      dc.DrawText(text, format,
                  {textRect.left - spread, textRect.top - spread, textRect.right + spread, textRect.bottom + spread},
                  *brush);
  }
  ColorF ink;
  if (hovered) {
    const float k = pulse * 0.1f + 0.9f;
    ink = {1, k * 0.85f, k * 0.4f, 1};
  } else {
    const float j = pulse * 0.15f + 0.85f;
    ink = {j, j, 1, 1};
  }
  // Centred in a box a little wider than the text, so rounding cannot make its last word wrap.
  if (SolidColorBrush* brush = dev.SolidBrush(ink))
    dc.DrawText(text, format, {textRect.left - 2, textRect.top, textRect.right + 2, textRect.bottom}, *brush);
  for (int i = 0; i < 5; ++i) {
    // The dots are a fifth of a turn apart, so they do not move in step.
    const float t = 1.256f * static_cast<float>(i) + phase;
    // Keeps the dot's centre between 10 % and 90 % of the text's width.
    const float cx = (std::fmod(0.3f * t, 1.0f) * 0.8f + 0.1f) * w + x0;
    const float cy = std::sin(3 * t) * h * 0.4f + y0 + h * 0.5f;
    const float r = std::sin(t) * 1.5f + 2;
    if (SolidColorBrush* brush = dev.SolidBrush({1, 1, 1, (std::sin(2 * t) + 1) * 0.3f})) dc.FillEllipse(cx, cy, r, r, *brush);
  }
}

bool WelcomeMessage::Hovers(float x, float y) const {
  // The hover area reaches 30 px beyond the text on all sides.
  return textRectValid && x >= textRect.left - 30 && x <= textRect.right + 30 && y >= textRect.top - 30 &&
         y <= textRect.bottom + 30;
}

}  // namespace views
