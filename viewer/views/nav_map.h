#pragma once
// The minimap of a zoomed picture (nav_map.cpp).
#include "platform/gfx/gfx_types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace plat::gfx {
class DeviceContext;
}

namespace views {

// The minimap's layout for the current view.
struct NavMapLayout {
  bool shown = false;
  plat::gfx::RectF mapRect;
  plat::gfx::RectF closeRect;
  float imageToMap[6] = {1, 0, 0, 1, 0, 0};
  float mapToImage[6] = {1, 0, 0, 1, 0, 0};
  float imageWidth = 0, imageHeight = 0;
};

struct NavMap {
  bool shownThisSession = true;
  bool dragging = false;
  bool hovered = false;  // written by the move handler
  NavMapLayout dragLayout;  // the layout taken when the drag began
  bool lastVisible = false;
  float loggedViewportRect[4] = {-1e9f, 0, 0, 0};
  static bool IsShown(app::AppContext& ctx);
  static NavMapLayout ComputeLayout(app::AppContext& ctx);
  // Pans the view so that the image point under the map point (x, y) comes to its centre.
  static void CenterViewAt(app::AppContext& ctx, const NavMapLayout& layout, float x, float y);
  static bool OnLButtonDown(app::AppContext& ctx, int x, int y);
  static bool OnLButtonUp(app::AppContext& ctx, int x, int y);
  static void Paint(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
};

}  // namespace views
