// The arrival of a zoom upgrade: the sharper picture of the shown item is judged against
// what the view shows and swapped in without moving the picture on screen (it has the same
// full size, so the view's geometry stays as it is).
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using render::GfxDevice;
using render::ImageTile;
using render::MaxBitmapSide;
using render::ShownPicture;
using render::UploadBitmap;
using render::UploadTiled;
using render::Viewport;

namespace window {

namespace {

// Takes one finished upgrade from the engine and carries it through a chain of checks, each of
// which may drop it, before anything shown is touched. What passes is uploaded as one bitmap or as
// tiles, and the old picture stays in place if the upload fails. The on-screen rectangle has to be
// measured before the swap, because the swap replaces the picture it is computed from. Refused
// full upgrades go into the shared refusal record, and a sharpen answer uses up the pending record
// that the dwell timer left.
constexpr std::uint32_t kMaxSide = 16384;

bool HasSides(const vrellcore::ImageData& p) { return p.pixels && p.width && p.height; }

struct Client {
  float w = 0, h = 0;
};

Client ClientExtent(AppContext& ctx) {
  RECT r{};
  GetClientRect(window::host::Hwnd(ctx), &r);
  return {static_cast<float>(r.right - r.left), static_cast<float>(r.bottom - r.top)};
}

// Scales from the full size, so a 1000-pixel decode of a 4000-pixel source gives the same value as
// the 4000-pixel one. A side whose full size is unknown falls back to its decoded size.
float FullDisplayScale(AppContext& ctx, const vrellcore::ImageData& p, const Client& c) {
  const float w = static_cast<float>(p.srcWidth ? p.srcWidth : p.width);
  const float h = static_cast<float>(p.srcHeight ? p.srcHeight : p.height);
  return window::host::ViewportOf(ctx).DisplayScale(w, h, c.w, c.h);
}

// The swap of a reduced full answer failed: the same picture is not fetched again while
// this device lives.
void RememberUploadFailure(AppContext& ctx, bool reducedFull, const vrellcore::ImageData& r) {
  // Sharpen answers and unreduced ones leave no refusal behind when their upload fails.
  if (reducedFull) RememberRefusal(ctx, 3, r);
}

// The sharpen request this answer ends, when it is the one pending for the shown picture.
struct PendingSharpen {
  bool match = false;
  // Minus one marks an answer without a matching record and appears as such in the log.
  double dwell = -1, trigger = -1;
  std::uint64_t target = 0;
};

// Whether the answer is for the picture on screen: the current index, the shown file, and
// pixels other than those already shown.
bool IsForShownPicture(AppContext& ctx, const engine::ReadyImage& ready) {
  const vrellcore::ImageData& r = ready.image;
  if (ready.index != window::host::CurrentIndex(ctx)) {
    perf::Log("zoom-upgrade", "ui-drop idx=%d (ui=%d)", ready.index, window::host::CurrentIndex(ctx));
    return false;
  }
  // The index alone is not enough, as a changed list can put another file at the same number. An
  // answer without a path is judged by its index only.
  if (!ready.path.empty() && ready.path != window::host::ShownPath(ctx)) {
    perf::Log("zoom-upgrade", "ui-drop idx=%d (decoded file is not the shown file — list changed since request) %ls",
              ready.index, ready.path.c_str());
    return false;
  }
  if (!HasSides(r)) return false;
  return true;
}

// Compares the pixel buffers by identity, not by content, against both the plain and the tiled
// form of the shown picture.
bool IsAlreadyShown(AppContext& ctx, const engine::ReadyImage& ready, const char* suffix) {
  const vrellcore::ImageData& r = ready.image;
  if (r.pixels == window::host::ShownOf(ctx).shownImage.pixels ||
      r.pixels == window::host::ShownOf(ctx).tiledImage.image.pixels) {
    perf::Log("zoom-upgrade", "ui-drop idx=%d (already shown — same pixels)%s", ready.index, suffix);
    return true;
  }
  return false;
}

// Uses the record up: once matched it is inactive, even if a later check drops the answer. A full
// upgrade, or an answer for another index or path, leaves it pending.
PendingSharpen TakePendingSharpen(AppContext& ctx, const engine::ReadyImage& ready, bool sharpen) {
  PendingSharpen pending;
  if (sharpen && sharpenPending.active && sharpenPending.index == ready.index &&
      sharpenPending.path == window::host::ShownPath(ctx)) {
    pending.match = true;
    pending.dwell = sharpenPending.dwellMs;
    pending.trigger = sharpenPending.triggerMs;
    pending.target = sharpenPending.target;
    sharpenPending.active = false;
  }
  return pending;
}

// Views that show other pixels than the still picture's bitmap take no upgrade.
bool ViewTakesUpgrade(AppContext& ctx) {
  // Dual and quad views are not listed here because they turn away only reduced answers, which
  // AcceptsReduced does; an unreduced one may still replace the main picture.
  return !(window::host::GridViewOf(ctx).active || window::host::WebtoonViewOf(ctx).active ||
           window::host::AnimPlayerOf(ctx).frameCount != 0 || window::host::ShownOf(ctx).shownImage.animated ||
           !window::host::GfxOf(ctx).context);
}

// A reduced answer replaces the shown picture only when it is of the same source and at
// least a tenth wider than what the view shows; a refused one is remembered so that it is
// not asked for again.
bool AcceptsReduced(AppContext& ctx, const engine::ReadyImage& ready, std::uint32_t gw, std::uint32_t gh,
                    bool sharpen, const char* suffix) {
  const vrellcore::ImageData& r = ready.image;
  const vrellcore::ImageData& s = window::host::ShownOf(ctx).shownImage;
  // The division relies on the caller passing only reduced answers, whose srcWidth is never zero.
  const double percent = static_cast<double>(r.width) * 100.0 / r.srcWidth;
  const char* drop = nullptr;
  // These first two drops depend on the present view rather than on the answer, so no refusal is
  // remembered for them.
  if (window::host::DualViewOf(ctx).active || window::host::QuadViewOf(ctx).active) {
    drop = "dual/quad";
  } else if (window::host::ShownOf(ctx).tiledPreview.IsValid()) {
    drop = "tiled-doc";
  } else if (r.srcWidth == s.srcWidth && r.srcHeight == s.srcHeight) {
    // With 1000 pixels shown, 1099 is refused (10990 is below 11000) and 1100 is accepted.
    const bool notWider = static_cast<std::uint64_t>(r.width) * 10 < static_cast<std::uint64_t>(gw) * 11;
    if (notWider) {
      // The refusal memory concerns full upgrades, so a sharpen answer neither writes nor clears
      // it.
      if (!sharpen) RememberRefusal(ctx, 1, r);
      drop = "not-wider";
    } else {
      perf::Log("zoom-upgrade", "reduced idx=%d %ux%u of %ux%u (%.1f%%) shown=%ux%u -> accept%s", ready.index, r.width,
                r.height, r.srcWidth, r.srcHeight, percent, gw, gh, suffix);
      // A full upgrade that is accepted after all makes an older refusal of the same picture
      // obsolete.
      if (!sharpen && RefusalMatchesShown(ctx)) refusal = UpgradeRefusal();
    }
  } else {
    if (!sharpen) RememberRefusal(ctx, 2, r);
    drop = "other-source";
  }
  if (!drop) return true;
  perf::Log("zoom-upgrade", "reduced idx=%d %ux%u of %ux%u (%.1f%%) shown=%ux%u -> drop (%s)%s", ready.index, r.width,
            r.height, r.srcWidth, r.srcHeight, percent, gw, gh, drop, suffix);
  return false;
}

// A picture past the device's bitmap side: uploaded as tiles.
bool SwapInTiled(AppContext& ctx, const engine::ReadyImage& ready, std::uint32_t limit, bool reducedFull,
                 double t0, const char* suffix) {
  GfxDevice& gfx = window::host::GfxOf(ctx);
  ShownPicture& shown = window::host::ShownOf(ctx);
  const vrellcore::ImageData& r = ready.image;
  std::vector<ImageTile> tiles;
  // The tiles are built in a local list, so a failed upload leaves the shown picture as it was.
  if (!UploadTiled(gfx.context.get(), r, limit, tiles)) {
    perf::Log("zoom-upgrade", "tiled upload fail idx=%d %ux%u%s", ready.index, r.width, r.height, suffix);
    RememberUploadFailure(ctx, reducedFull, r);
    return false;
  }
  // Only the tiled form is replaced; shownImage and its bitmap keep the earlier decode. The
  // generation ties the tiles to the device that made them.
  shown.tiledImage.tiles = std::move(tiles);
  shown.tiledImage.image = r;
  shown.tiledImage.generation = gfx.deviceGeneration;
  perf::Log("zoom-upgrade", "swap-tiled idx=%d %ux%u tiles=%zu upload=%.1fms zoom=%.2f%s", ready.index, r.width,
            r.height, shown.tiledImage.tiles.size(), perf::NowMs() - t0, window::host::ViewportOf(ctx).zoom, suffix);
  return true;
}

// A picture within the bitmap side: one bitmap, replacing every other form of the shown picture.
bool SwapInBitmap(AppContext& ctx, const engine::ReadyImage& ready, bool reducedFull, double t0,
                  float displayBefore, const Client& c, const char* suffix) {
  ShownPicture& shown = window::host::ShownOf(ctx);
  const vrellcore::ImageData& r = ready.image;
  // Uploading comes before any change to the shown state, so that failure can return with the old
  // picture intact.
  plat::gfx::BitmapPtr bitmap = UploadBitmap(window::host::GfxOf(ctx).context.get(), r);
  if (!bitmap) {
    perf::Log("zoom-upgrade", "upload fail idx=%d %ux%u%s", ready.index, r.width, r.height, suffix);
    RememberUploadFailure(ctx, reducedFull, r);
    return false;
  }
  const double uploadMs = perf::NowMs() - t0;
  // Tiles, preview, HDR and tone-mapped bitmaps were made for the previous decode. Left in place,
  // they could be drawn instead of the new bitmap.
  shown.tiledImage.Reset();
  shown.tiledPreview = vrellcore::ImageData();
  shown.tiledTileSize = 0;
  // The new pixels become the identity that IsAlreadyShown compares the next answer with.
  shown.shownImage = r;
  shown.shownBitmap = std::move(bitmap);
  shown.shownHdrBitmap.reset();
  shown.shownToneMappedBitmap.reset();
  shown.shownDeviceGeneration = window::host::GfxOf(ctx).deviceGeneration;
  perf::Log("zoom-upgrade", "swap idx=%d %ux%u upload=%.1fms zoom=%.2f display=%.3f->%.3f", ready.index, r.width,
            r.height, uploadMs, window::host::ViewportOf(ctx).zoom, displayBefore, FullDisplayScale(ctx, r, c));
  return true;
}

// After a sharpen swap: the record that the picture did not move, the repaint, the next
// upgrade's timer while the view still upscales, and a new dwell when the target moved on.
void FinishSharpen(AppContext& ctx, const engine::ReadyImage& ready, std::uint32_t gw, std::uint32_t gh,
                   const std::array<float, 4>& rectBefore, const Client& c, const PendingSharpen& pending) {
  Viewport& viewport = window::host::ViewportOf(ctx);
  const vrellcore::ImageData& r = ready.image;
  // Both rectangles are computed from the full source size, so two decodes of one source should
  // agree to within 0.01 pixel. The outcome is only logged; a difference does not undo the swap.
  const std::array<float, 4> rectAfter = OnScreenRect(ctx, r, c.w, c.h);
  bool same = true;
  for (int i = 0; i < 4; ++i) same = same && std::fabs(rectAfter[i] - rectBefore[i]) <= 0.01f;
  const double now = perf::NowMs();
  perf::Log("zoom-upgrade",
            "sharpen swap idx=%d %ux%u -> %ux%u rect before=(%.2f,%.2f)-(%.2f,%.2f) after=(%.2f,%.2f)-(%.2f,%.2f) "
            "same=%d zoom=%.4f pan=(%.2f,%.2f) rot=%d dwell=%.0f wait=%.0fms",
            ready.index, gw, gh, r.width, r.height, rectBefore[0], rectBefore[1], rectBefore[2], rectBefore[3],
            rectAfter[0], rectAfter[1], rectAfter[2], rectAfter[3], same ? 1 : 0, viewport.zoom, viewport.panX,
            viewport.panY, viewport.ViewAngle(), pending.dwell, pending.match ? now - pending.trigger : -1.0);
  InvalidateRect(window::host::Hwnd(ctx), nullptr, FALSE);
  float upscale = 0, displayScale = 0;
  // If the view was zoomed in while the decode ran, the sharpened picture may already be too
  // small, so the ordinary upgrade timer takes over in 150 ms.
  if (DisplayUpscale(ctx, upscale, displayScale))
    SetTimer(window::host::Hwnd(ctx), window::kTimerZoomUpgrade, 150, nullptr);
  // A target bucket that changed after the request means this answer was made for an older view
  // box. ArmDwell still applies its own conditions, so nothing starts if the new target is not a
  // fit one or the picture is no longer reduced.
  if (pending.match && pending.target != window::host::EngineOf(ctx)->targetBucket.load()) ArmDwell(ctx, now);
}

}  // namespace

// Gives the box around the picture in client coordinates. The transform is updated on a copy of
// the viewport, because changing the live one would disturb the view being measured.
std::array<float, 4> OnScreenRect(AppContext& ctx, const vrellcore::ImageData& p, float cw, float ch) {
  Viewport copy = window::host::ViewportOf(ctx);
  // The full size is used only when both of its sides are known, so the two sides never come from
  // different decodes.
  const float w = static_cast<float>(p.srcWidth && p.srcHeight ? p.srcWidth : p.width);
  const float h = static_cast<float>(p.srcWidth && p.srcHeight ? p.srcHeight : p.height);
  copy.UpdateTransform(w, h, cw, ch);
  // All four corners are mapped because under rotation the image's top left need not be the box's
  // top left.
  const float xs[4] = {0, w, 0, w};
  const float ys[4] = {0, 0, h, h};
  std::array<float, 4> box{0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    float x = 0, y = 0;
    copy.ImageToClient(xs[i], ys[i], x, y);
    if (i == 0) {
      // The first corner seeds the box. Starting from zeros would pull a picture spanning 100 to
      // 500 out to 0.
      box = {x, y, x, y};
    } else {
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x);
      box[3] = std::max(box[3], y);
    }
  }
  return box;
}

// The event drain calls this only when no ordinary picture arrived in the same drain. The order
// matters: the cheap identity checks come first, then the pending record is taken, and the view is
// measured just before the swap.
void OnUpgradeReady(AppContext& ctx) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  if (!engine) return;
  engine::ReadyImage ready;
  if (!engine->TakeReadyImage(ready)) return;
  const vrellcore::ImageData& r = ready.image;
  const bool sharpen = ready.zoomUpgradeKind == 1;
  const char* suffix = sharpen ? " kind=sharpen" : "";
  if (!IsForShownPicture(ctx, ready)) return;
  const vrellcore::ImageData& view = ViewDecodedPicture(ctx);
  // The sizes are copied as numbers because view is a reference, and the swap may overwrite what
  // it refers to.
  const std::uint32_t gw = view.width, gh = view.height;
  if (IsAlreadyShown(ctx, ready, suffix)) return;
  const PendingSharpen pending = TakePendingSharpen(ctx, ready, sharpen);
  // The same nine-tenths rule the dwell side uses to call a picture reduced.
  const bool reduced =
      r.srcWidth != 0 && static_cast<std::uint64_t>(r.width) * 10 < static_cast<std::uint64_t>(r.srcWidth) * 9;
  // A reduced picture from a first stage or from a navigation is no upgrade and is ignored without
  // a log line.
  if (reduced && (ready.firstStage || ready.trace.navSeq != 0)) return;
  if (!ViewTakesUpgrade(ctx)) return;
  if (reduced && !AcceptsReduced(ctx, ready, gw, gh, sharpen, suffix)) return;

  // The insets must be current before the scale and the rectangle are taken, otherwise the before
  // and after values would not be comparable.
  window::UpdateViewInsets(ctx);
  const Client c = ClientExtent(ctx);
  const float before = FullDisplayScale(ctx, r, c);
  const std::array<float, 4> rectBefore = OnScreenRect(ctx, window::host::ShownOf(ctx).shownImage, c.w, c.h);
  // The device's own limit applies, but never more than 16384. With that limit a 20000x3000
  // picture is tiled, while one of exactly 16384x16384 still fits a single bitmap.
  const std::uint32_t limit = std::min(MaxBitmapSide(window::host::GfxOf(ctx).context.get()), kMaxSide);
  const bool reducedFull = reduced && !sharpen;
  const double t0 = perf::NowMs();
  const bool swapped = r.width > limit || r.height > limit
                           ? SwapInTiled(ctx, ready, limit, reducedFull, t0, suffix)
                           : SwapInBitmap(ctx, ready, reducedFull, t0, before, c, suffix);
  // After a failed upload nothing shown has changed, so no repaint is requested.
  if (!swapped) return;
  // A full upgrade needs only the repaint; the rectangle check and the follow-up timers are for
  // sharpen answers.
  if (!sharpen) {
    InvalidateRect(window::host::Hwnd(ctx), nullptr, FALSE);
    return;
  }
  FinishSharpen(ctx, ready, gw, gh, rectBefore, c, pending);
}

}  // namespace window
