/*
 * Creates device bitmaps over decoded pixels and keeps the shown picture's bitmaps alive across
 * device generations. The upload functions hand the context the image's shared buffer together
 * with its owner, log the timing and report failure by null or false. EnsureShownBitmaps is meant
 * to run per frame: it drops what belongs to an older generation, then rebuilds either a single
 * bitmap with its HDR or tone-mapped companion, or a tile grid with a preview. Failed tile
 * rebuilds are spaced out by a growing delay, held in ShownPicture.
 */
#include "viewer/render/gpu_upload.h"

#include <cstdlib>
#include <cstring>

#include "core/base/perf_log.h"
#include "viewer/foundation/hooks.h"
#include "viewer/render/gfx_device.h"

namespace render {

using namespace plat::gfx;

bool failTiledRebuild = false;

// Also lets go of the source image, so its pixel buffer can be freed once no bitmap or other
// holder needs it.
void TiledImage::Reset() {
  tiles.clear();
  image = vrellcore::ImageData{};
  generation = 0;
}

// "64" gives 67108864. Null, empty or overlong text, or a character that is not a digit (so also a
// sign or a space), gives 0 and with it no limit.
uint64_t ParseUploadFailLimit(const char* text) {
  if (!text) return 0;
  const size_t n = std::strlen(text);
  if (n == 0 || n > 15) return 0;
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return v * 1048576ull;
}

namespace {
// The hook is read on the first call and the value then lives in a function-local static.
// Returning a reference lets the test setter overwrite the same slot that the uploads read.
uint64_t& LimitSlot() {
  static uint64_t limit = ParseUploadFailLimit(foundation::HookText(foundation::Hook::UploadFailMb));
  return limit;
}

// A stride of 0 stands for rows without padding, four bytes per pixel.
uint32_t StrideOf(const vrellcore::ImageData& img) { return img.stride ? img.stride : img.width * 4; }
}  // namespace

uint64_t UploadFailLimitBytes() { return LimitSlot(); }
void SetUploadFailLimitForTesting(uint64_t bytes) { LimitSlot() = bytes; }

uint32_t MaxBitmapSide(DeviceContext* context) {
  if (!context) return kMaxBitmapSide;
  return std::min<uint32_t>(context->GetMaximumBitmapSize(), kMaxBitmapSide);
}

BitmapPtr UploadBitmap(DeviceContext* context, const vrellcore::ImageData& image) {
  if (!context || !image.pixels || image.width == 0 || image.height == 0) return nullptr;
  const uint32_t stride = StrideOf(image);
  const size_t bytes = static_cast<size_t>(image.height) * stride;
  const uint64_t limit = UploadFailLimitBytes();
  // The limit is exclusive: at 64 MB a 4096x4096 picture with unpadded rows, exactly 64 MB, still
  // passes, and one more row is refused.
  if (limit && bytes > limit) {
    perf::Log("upload", "%ux%u %zuKB verify-reject (> %zuMB)", image.width, image.height, bytes / 1024,
              static_cast<size_t>(limit / 1048576));
    return nullptr;
  }
  const double t0 = perf::NowMs();
  BitmapPtr bmp;
  // The bitmap reads the shared buffer in place and keeps it alive.
  const HRESULT hr = context->CreateBitmap({image.width, image.height}, image.pixels.get(), stride,
                                           PixelFormat::Bgra8Premultiplied, {}, image.pixels, bmp);
  // A pre-scale the read-ahead made of these pixels rides along: the first draw blits it.
  const bool offered = SUCCEEDED(hr) && bmp && image.prescaled && bmp->OfferPrescale(image.prescaled);
  perf::Log("upload", "%ux%u %zuKB %.2fms hr=0x%08lX%s", image.width, image.height, bytes / 1024, perf::NowMs() - t0,
            static_cast<unsigned long>(static_cast<uint32_t>(hr)), offered ? " prescaled" : "");
  return SUCCEEDED(hr) ? bmp : nullptr;
}

// All or nothing: on the first tile that fails the list is emptied and false is returned. Tiles
// run row by row, and the last column and row are cut to what remains: 10000x5000 at side 4096
// gives widths 4096, 4096, 1808 and heights 4096, 904, six tiles in all.
bool UploadTiled(DeviceContext* context, const vrellcore::ImageData& image, uint32_t side,
                 std::vector<ImageTile>& tiles) {
  tiles.clear();
  if (!context || !image.pixels || image.width == 0 || image.height == 0 || side == 0) return false;
  const double t0 = perf::NowMs();
  const uint32_t stride = StrideOf(image);
  const uint64_t limit = UploadFailLimitBytes();
  for (uint32_t y = 0; y < image.height; y += side) {
    const uint32_t h = std::min(side, image.height - y);
    for (uint32_t x = 0; x < image.width; x += side) {
      const uint32_t w = std::min(side, image.width - x);
      HRESULT hr = S_OK;
      BitmapPtr bmp;
      // The limit is applied to each tile, not to the whole picture, so a picture that
      // UploadBitmap refuses may still go up in tiles.
      if (limit && static_cast<uint64_t>(w) * h * 4 > limit) {
        hr = E_OUTOFMEMORY;
      } else {
        // The tile points into the full picture's buffer and keeps the full stride, so nothing is
        // copied here; at x = 4096 it starts 16384 bytes into the row. Each tile is also given the
        // shared buffer as its owner.
        const uint8_t* origin = image.pixels.get() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
        hr = context->CreateBitmap({w, h}, origin, stride, PixelFormat::Bgra8Premultiplied, {}, image.pixels, bmp);
      }
      if (FAILED(hr)) {
        perf::Log("upload", "tiled FAIL %ux%u tile(%u,%u) hr=0x%08lX", image.width, image.height, x, y,
                  static_cast<unsigned long>(static_cast<uint32_t>(hr)));
        tiles.clear();
        return false;
      }
      // The tile's rectangle is in pixels of the full picture.
      tiles.push_back({bmp, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                       static_cast<float>(y + h)});
    }
  }
  perf::Log("upload", "tiled %ux%u %zuKB tiles=%zu %.2fms", image.width, image.height,
            static_cast<size_t>(image.height) * stride / 1024, tiles.size(), perf::NowMs() - t0);
  return true;
}

BitmapPtr UploadHdrPlane(DeviceContext* context, const vrellcore::ImageData& image) {
  if (!context || !image.hdr || image.hdrWidth == 0 || image.hdrHeight == 0) return nullptr;
  const double t0 = perf::NowMs();
  BitmapPtr bmp;
  // The plane has its own width and height, apart from the 8-bit pixels, and unpadded rows of 8
  // bytes per pixel. The upload limit is not applied to it.
  const HRESULT hr = context->CreateBitmap({image.hdrWidth, image.hdrHeight}, image.hdr.get(), image.hdrWidth * 8,
                                           PixelFormat::RgbaHalfPremultiplied, {}, image.hdr, bmp);
  perf::Log("upload", "hdr-fp16 %ux%u %zuKB maxComp=%.3f %.2fms hr=0x%08lX", image.hdrWidth, image.hdrHeight,
            static_cast<size_t>(image.hdrWidth) * image.hdrHeight * 8 / 1024, image.hdrMaxComp, perf::NowMs() - t0,
            static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  return SUCCEEDED(hr) ? bmp : nullptr;
}

void EnsureShownBitmaps(GfxDevice& gfx, ShownPicture& s, const ShownBitmapHooks& hooks) {
  const vrellcore::ImageData& img = s.shownImage;
  if (!img.pixels || img.width == 0 || img.height == 0 || !gfx.context) return;
  const uint32_t g = gfx.deviceGeneration;
  bool tilesDropped = false, dropped = false;
  // Bitmaps of an older device generation are dropped together, since the HDR and tone-mapped ones
  // were made on the same device as the main one.
  if (s.shownBitmap && s.shownDeviceGeneration != g) {
    s.shownBitmap.reset();
    s.shownHdrBitmap.reset();
    s.shownToneMappedBitmap.reset();
    dropped = true;
  }
  if (!s.tiledImage.tiles.empty() && s.tiledImage.generation != g) {
    s.tiledImage.Reset();
    tilesDropped = dropped = true;
  }
  // A new generation starts with a clean schedule, so the first rebuild is not held back by delays
  // earned on the old device.
  if (dropped) {
    s.tiledRetryDueMs = 0;
    s.tiledRetryStep = 0;
  }
  const bool hasHdr = img.hdr && img.hdrWidth && img.hdrHeight;
  if (!s.tiledPreview.pixels) {
    // The two companions exclude each other: the HDR plane is for an HDR display with HDR output
    // on, the tone-mapped bitmap for a non-HDR display in mode 2.
    const bool wantHdr = gfx.hdrOutput && gfx.displayHdr && hasHdr;
    const bool wantToneMapped = !gfx.displayHdr && hooks.effectiveHdrMode == 2 && hasHdr;
    auto extras = [&] {
      if (wantHdr && !s.shownHdrBitmap) s.shownHdrBitmap = UploadHdrPlane(gfx.context.get(), img);
      if (wantToneMapped && !s.shownToneMappedBitmap && hooks.buildToneMapped)
        s.shownToneMappedBitmap = hooks.buildToneMapped();
      if (tilesDropped && hooks.repokeZoomUpgrade) hooks.repokeZoomUpgrade(g);
    };
    if (s.shownBitmap) {
      extras();
    } else {
      s.shownHdrBitmap.reset();
      s.shownToneMappedBitmap.reset();
      // The companions are made only once the main bitmap exists. If its upload fails, the next
      // call tries again without any delay, unlike the tiled path below.
      s.shownBitmap = UploadBitmap(gfx.context.get(), img);
      s.shownDeviceGeneration = g;
      if (s.shownBitmap) extras();
    }
    return;
  }
  // Nothing to do while both preview and tiles are present, or while the delay after a failed
  // rebuild is still running.
  if ((s.shownBitmap && !s.tiledImage.tiles.empty()) || perf::NowMs() < s.tiledRetryDueMs) return;
  static const double kSteps[5] = {250, 500, 1000, 2000, 2000};
  // The next attempt is dated before this one runs: 250 ms on the first try, then 500, 1000 and
  // 2000 from there on. The index is clamped because the step keeps counting past the table.
  s.tiledRetryDueMs = perf::NowMs() + kSteps[std::min(std::max(s.tiledRetryStep, 0), 4)];
  const uint32_t maxSide = MaxBitmapSide(gfx.context.get());
  // The picture's own tile size is kept while the device accepts it; 0 or a larger size falls back
  // to the maximum side.
  const uint32_t side = s.tiledTileSize != 0 && s.tiledTileSize <= maxSide ? s.tiledTileSize : maxSide;
  std::vector<ImageTile> tiles;
  BitmapPtr preview;
  bool ok = false;
  // Tiles and preview are built in locals and stored only when both exist, so the shown state
  // never receives one without the other.
  if (!failTiledRebuild && UploadTiled(gfx.context.get(), img, side, tiles)) {
    preview = UploadBitmap(gfx.context.get(), s.tiledPreview);
    ok = preview != nullptr;
  }
  if (ok) {
    s.shownBitmap = preview;
    s.shownDeviceGeneration = g;
    s.tiledImage.tiles = std::move(tiles);
    s.tiledImage.image = img;
    s.tiledImage.generation = g;
    s.tiledRetryDueMs = 0;
    s.tiledRetryStep = 0;
    perf::Log("upload", "device-lost rebuild tiled %ux%u tiles=%zu", img.width, img.height, s.tiledImage.tiles.size());
    return;
  }
  // The deadline set above stays in force. Nothing here asks for a frame, so the retry happens on
  // the first call after it.
  s.tiledImage.Reset();
  ++s.tiledRetryStep;
  perf::Log("upload", "giga rebuild FAILED %ux%u step=%d", img.width, img.height, s.tiledRetryStep);
}

}  // namespace render
