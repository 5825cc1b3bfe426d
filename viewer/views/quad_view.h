#pragma once
// The four-page view (quad_view.cpp).
#include <cstdint>

#include "core/decode/image_data.h"
#include "platform/gfx/bitmap.h"

namespace app {
struct AppContext;
}  // namespace app
namespace plat::gfx {
class DeviceContext;
}

namespace views {

struct QuadView {
  bool active = false;  // the four-page view is on
  vrellcore::ImageData auxPage[3];
  int32_t auxIndex[3] = {-1, -1, -1};
  bool auxFailed[3] = {false, false, false};
  plat::gfx::BitmapPtr auxBitmap[3];
  uint32_t auxBitmapGeneration[3] = {0, 0, 0};
  uint32_t loggedBase = 0xFFFFFFFFu;
  // Lets all three side pages go.
  static void ReleaseAuxPages(app::AppContext& ctx);
  static void RealignAuxPages(app::AppContext& ctx);
  // Asks the engine for the next side page that is not loaded.
  static void RequestNextAuxPage(app::AppContext& ctx);
  static void AdoptDecodedAuxPage(app::AppContext& ctx);
  static void Paint(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
  static void DrawSlot(app::AppContext& ctx, plat::gfx::DeviceContext* dc, const plat::gfx::BitmapPtr& bitmap,
                       float pageWidth, float pageHeight, int orientation, int slot);
};

}  // namespace views
