#pragma once
// What the acceptance of a picture hands to its commit.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/win/types.h"
#include "viewer/engine/engine_types.h"
#include "viewer/render/gpu_upload.h"

namespace app {
struct AppContext;
}  // namespace app

namespace window {

struct PendingPublish {
  engine::ReadyImage ready;
  int index = -1;              // the list index the picture is shown for (after a remap)
  std::wstring listPath;       // the list's path remembered during acceptance
  bool pinnedPassed = false;   // shown, but not counted as what the user asked for
  double t0 = 0;               // before the upload
  plat::gfx::BitmapPtr bitmap; // the picture's bitmap, or a tiled picture's preview
  std::vector<render::ImageTile> tiles;
  vrellcore::ImageData preview;
  std::uint32_t tileSide = 0;
};

// Makes the accepted picture the shown one; returns its epoch.
std::uint64_t CommitPublish(app::AppContext& ctx, HWND hwnd, PendingPublish& p);

}  // namespace window
