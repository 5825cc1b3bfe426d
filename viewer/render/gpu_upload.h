#pragma once
// Turning decoded pictures into device bitmaps: one bitmap, a grid of tiles for pictures
// larger than the device accepts, the half-float HDR plane; and the per-frame upkeep of
// the shown picture's bitmaps across device re-creations.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"

namespace render {

struct GfxDevice;

struct ImageTile {
  plat::gfx::BitmapPtr bitmap;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct TiledImage {
  std::vector<ImageTile> tiles;
  vrellcore::ImageData image;
  uint32_t generation = 0;
  void Reset();
};

// The shown picture and its device bitmaps (kept by the window's state).
struct ShownPicture {
  vrellcore::ImageData shownImage;
  plat::gfx::BitmapPtr shownBitmap;
  plat::gfx::BitmapPtr shownHdrBitmap;
  plat::gfx::BitmapPtr shownToneMappedBitmap;
  uint32_t shownDeviceGeneration = 0;
  TiledImage tiledImage;
  vrellcore::ImageData tiledPreview;
  uint32_t tiledTileSize = 0;
  double tiledRetryDueMs = 0;
  int32_t tiledRetryStep = 0;
};

// PELLAVO_UPLOAD_FAIL_MB in bytes (0: no limit), read once per process.
uint64_t UploadFailLimitBytes();
// The parse behind it: 1 to 15 characters of an unsigned decimal, times 1 MiB.
uint64_t ParseUploadFailLimit(const char* text);
// Replaces the process value (tests).
void SetUploadFailLimitForTesting(uint64_t bytes);

// Process-wide test switch of the window: every tiled rebuild fails.
extern bool failTiledRebuild;

plat::gfx::BitmapPtr UploadBitmap(plat::gfx::DeviceContext* context, const vrellcore::ImageData& image);
bool UploadTiled(plat::gfx::DeviceContext* context, const vrellcore::ImageData& image, uint32_t tileSide,
                 std::vector<ImageTile>& tiles);
plat::gfx::BitmapPtr UploadHdrPlane(plat::gfx::DeviceContext* context, const vrellcore::ImageData& image);
// min(context maximum, 16384); 16384 without a context.
uint32_t MaxBitmapSide(plat::gfx::DeviceContext* context);

struct ShownBitmapHooks {
  int effectiveHdrMode = 0;                                 // override when not negative, else HdrDisplayOutput
  std::function<plat::gfx::BitmapPtr()> buildToneMapped;    // the HDR plane rendered to 8 bits, uploaded
  std::function<void(uint32_t generation)> repokeZoomUpgrade;
};

// Keeps the shown picture's bitmaps present for this frame.
void EnsureShownBitmaps(GfxDevice& gfx, ShownPicture& shown, const ShownBitmapHooks& hooks);

}  // namespace render
