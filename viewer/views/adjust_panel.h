#pragma once
#include <string>

#include "platform/gfx/gfx_types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace render {
struct GfxDevice;
}  // namespace render

namespace views {

// The adjust panel's open flag and its hovered and dragged slider rows (-1 none); the
// dispatcher's state holds it, since the panel's command opens it.
struct AdjustPanelState {
  bool open = false;
  int hoveredSlider = -1;
  int draggedSlider = -1;
};

// The adjust panel's five sliders over the canvas's top right; its open flag and hover and
// drag rows are its AdjustPanelState, the values the renderer's AdjustValues.
struct AdjustPanel {
  struct Slider {
    const char* key;
    int minimum, maximum, defaultValue;
  };
  static const Slider kSliders[5];
  // The panel rectangle in client pixels.
  static plat::gfx::RectF Rect(app::AppContext& ctx);
  // -1 closed or outside, 0 close, 1 reset, 10..14 slider rows, 2 elsewhere on the panel.
  static int HitTest(app::AppContext& ctx, int x, int y);
  static bool OnLButtonDown(app::AppContext& ctx, int x, int y);
  // Sets slider 0..4 from a point on its track; true (and a repaint) when the value changed.
  static bool SetValueFromX(app::AppContext& ctx, int slider, int x);
  // The value line of a slider: "+5", "1.50", "100%", "7".
  static std::wstring ValueText(int slider, int value);
  // The address of a slider's value in the adjustments; nullptr for another number.
  static int* Value(app::AppContext& ctx, int slider);
  // Whether any value differs from its default.
  static bool Changed(app::AppContext& ctx);
  static void Paint(app::AppContext& ctx, render::GfxDevice& gfx);
};

// The panel's open state, kept with the dispatcher's state (dispatcher_steps.cpp).
bool AdjustPanelOpen(app::AppContext& ctx);
// Closes the panel: open cleared, hover and drag rows -1 (the caller logs and repaints).
void CloseAdjustPanel(app::AppContext& ctx);
}  // namespace views
