#pragma once
// The previous and next buttons at the canvas's sides (nav_buttons.cpp).

namespace app {
struct AppContext;
}  // namespace app
namespace plat::gfx {
class DeviceContext;
}

namespace views {

struct NavButtons {
  float leftOpacity = 0, rightOpacity = 0;
  bool leftHovered = false, rightHovered = false;
  int hotButton = -1;  // 0 left, 1 right, -1 none; follows HitTest on each mouse move
  bool fadeTimerOn = false;
  struct Circle {
    float cx = 0, cy = 0, r = 0;
  };
  // Timer 131: the buttons' fade step.
  static void OnFadeTimer(app::AppContext& ctx);
  // 0 left, 1 right, -1 none.
  static int HitTest(app::AppContext& ctx, int x, int y);
  // The hover zones for a pointer over the canvas (inside) or away from it.
  static void UpdateZones(app::AppContext& ctx, int x, int y, bool inside);
  // A press on a button navigates; true when the press was taken.
  static bool OnClick(app::AppContext& ctx, int x, int y);
  static bool IsOverButton(app::AppContext& ctx, int x, int y);
  static Circle ButtonGeometry(app::AppContext& ctx, bool right);
  // The list position the buttons step from: the current index, else the anchor (at least 0).
  static int CurrentIndex(app::AppContext& ctx);
  static void Paint(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
};

}  // namespace views
