#pragma once
#include <string>

#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"

namespace render {
struct GfxDevice;
}  // namespace render

namespace views {

// The welcome text of the empty viewer (drawn by notification_welcome.cpp).
struct WelcomeMessage {
  float phase = 0;  // radians, 0..2 pi
  bool hovered = false;
  bool animating = false;  // timer 103 runs
  plat::gfx::RectF textRect;  // px, where the text was last drawn
  bool textRectValid = false;
  // On: timer 103 every 30 ms; off: the timer stops and the hover and text box are forgotten.
  void SetAnimating(HWND hwnd, bool on);
  void Paint(render::GfxDevice& dev, const std::wstring& text, float topInset, int dpi, float yFraction);
  // The pointer counts as over the text within 30 px of where it was drawn.
  bool Hovers(float x, float y) const;
};

}  // namespace views
