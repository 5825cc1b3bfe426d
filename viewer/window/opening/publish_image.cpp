// Accepting a decoded picture and putting it on the device: take, list consistency,
// whose picture, same publish, upload, then the commit or the failed-upload handling.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/foundation/app_context.h"
#include "viewer/window/gpu_upload.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/opening/publish_commit.h"

namespace appwindow {
namespace {

constexpr std::uint32_t kPreviewSide = 4096;
constexpr std::uint32_t kFallbackTileSide = 4096;
constexpr HRESULT kDeviceRemoved = static_cast<HRESULT>(0x887A0005);

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

bool DeviceLostHookOn() {
  static const bool on = [] {
    const char* v = std::getenv("PELLAVO_UPLOAD_FAIL_DEVLOST");
    return v && std::strcmp(v, "1") == 0;
  }();
  return on;
}

std::wstring ListPathAt(AppContext& ctx, int index) {
  return index >= 0 ? ctx.fileList.PathAt(static_cast<std::uint64_t>(index)) : std::wstring();
}

void PostBrowserRefresh(AppContext& ctx) {
  if (!ctx.browser.hwnd || ctx.browserRefreshPending) return;
  if (PostMessageW(ctx.browser.hwnd, WM_APP + 10, 0, 0)) ctx.browserRefreshPending = true;
}

// Why the same picture is taken again, or null.
const char* RetakeReason(AppContext& ctx, const vrellcore::ReadyImage& r) {
  const vrellcore::ImageData& s = ctx.shown.shownImage;
  if (s.pixels != r.image.pixels || s.width != r.image.width || s.height != r.image.height) return "doc";
  if (s.hdr != r.image.hdr) return "hdr";
  if (!ctx.shown.shownBitmap || ctx.lastPublish.deviceGeneration != ctx.gfx.deviceGeneration) return "device";
  if (ctx.lastPublish.openGeneration != ctx.openGeneration) return "open";
  if (!ctx.errorPagePath.empty()) return "errpage";
  return nullptr;
}

}  // namespace

bool MakeTiledPreview(const vrellcore::ImageData& image, vrellcore::ImageData& out) {
  if (!image.IsValid()) return false;
  const std::uint32_t w = image.width, h = image.height;
  // A picture below the preview side keeps its size: the preview never enlarges.
  const double scale = std::min(1.0, static_cast<double>(kPreviewSide) / std::max(w, h));
  const std::uint64_t pw = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(w * scale + 0.5)));
  const std::uint64_t ph = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(h * scale + 0.5)));
  if (pw > vrellcore::kMaxImageSide || ph > vrellcore::kMaxImageSide || pw * ph * 4 > (1ull << 31)) return false;
  std::shared_ptr<uint8_t[]> buf = vrellcore::AllocatePixels(pw * ph * 4);
  if (!buf) return false;
  const std::uint32_t srcStride = image.stride ? image.stride : w * 4;
  const uint8_t* src = image.pixels.get();
  for (std::uint64_t y = 0; y < ph; ++y) {
    const std::uint64_t y0 = h * y / ph;
    const std::uint64_t y1 = std::min<std::uint64_t>(h - 1, y0 + 1);
    uint8_t* dst = buf.get() + y * pw * 4;
    const uint8_t* r0 = src + y0 * srcStride;
    const uint8_t* r1 = src + y1 * srcStride;
    for (std::uint64_t x = 0; x < pw; ++x) {
      const std::uint64_t x0 = w * x / pw;
      const std::uint64_t x1 = std::min<std::uint64_t>(w - 1, x0 + 1);
      for (int c = 0; c < 4; ++c) {
        const unsigned sum = r0[x0 * 4 + c] + r0[x1 * 4 + c] + r1[x0 * 4 + c] + r1[x1 * 4 + c];
        dst[x * 4 + c] = static_cast<uint8_t>(sum >> 2);
      }
    }
  }
  out = vrellcore::ImageData{};
  out.pixels = std::move(buf);
  out.width = static_cast<std::uint32_t>(pw);
  out.height = static_cast<std::uint32_t>(ph);
  out.stride = static_cast<std::uint32_t>(pw * 4);
  out.srcWidth = image.srcWidth ? image.srcWidth : w;
  out.srcHeight = image.srcHeight ? image.srcHeight : h;
  out.orientation = image.orientation;
  out.colorSpace = image.colorSpace;
  out.animated = false;
  return true;
}

std::uint64_t PublishImage(AppContext& ctx, HWND hwnd) {
  if (!ctx.engine) return 0;
  vrellcore::Engine& engine = *ctx.engine;
  // 1. Take.
  PendingPublish p;
  if (!engine.TakeReadyImage(p.ready)) return 0;
  const vrellcore::ReadyImage& r = p.ready;
  p.index = r.index;

  // 2. List consistency.
  if (p.index >= 0 && !r.path.empty() && (r.listChanged || ctx.fileList.IsEnumerating())) {
    const std::wstring listed = ListPathAt(ctx, p.index);
    if (listed == r.path) {
      p.listPath = listed;
    } else {
      int m = ctx.fileList.IndexOf(r.path);
      if (m >= 0 && ListPathAt(ctx, m) != r.path) m = -1;
      const bool onDisplay = !r.pinned && p.index == ctx.currentIndex;
      const std::string shown = Utf8(r.path);
      if (r.trace.navSeq == 0 && r.path != ctx.shownPath) {
        perf::Log("ui", "publish idx=%d list changed since request -> refused (unsure) (zoom answer %s)", p.index,
                  shown.c_str());
        return 0;
      }
      if (m < 0) {
        const vrellcore::FileList::ListFacts facts = ctx.fileList.ReadListFacts();
        const vrellcore::FolderEnumError kind = facts.unreadable;
        const std::uint32_t os = facts.unreadableCode;
        if (onDisplay && ctx.fileList.Count() == 0 && kind != vrellcore::FolderEnumError::None) {
          perf::Log("ui",
                    "publish idx=%d list changed since request -> display kept (folder unreadable kind=%d os=%u, list "
                    "empty) (%s)",
                    p.index, static_cast<int>(kind), os, shown.c_str());
          return 0;
        }
        perf::Log("ui", "publish idx=%d list changed since request -> %s (%s)", p.index,
                  onDisplay ? "keep-lost land" : "refused (unsure)", shown.c_str());
        if (onDisplay) HandleReenumKeepLost(ctx, p.index, engine.sequence.load());
        return 0;
      }
      perf::Log("ui", "publish idx=%d list changed since request -> remap idx=%d (%s)", p.index, m, shown.c_str());
      if (onDisplay) SetShownIndex(ctx, m);
      p.index = m;
      p.listPath = ListPathAt(ctx, m);
    }
  }

  // 3. Whose picture.
  if (!(ctx.anchorWait || p.index == ctx.currentIndex || r.pinned)) {
    perf::Log("ui", "ui-drop idx=%d (ui=%d)", p.index, ctx.currentIndex);
    return 0;
  }
  p.pinnedPassed = r.pinned && !ctx.anchorWait && p.index != ctx.currentIndex;

  // 4. Same publish.
  const AppContext::LastPublish& last = ctx.lastPublish;
  if (last.epoch != 0 && last.epoch == r.epoch && last.pixels == r.image.pixels.get() && last.index == p.index &&
      last.stage1 == r.firstStage && last.pinned == r.pinned) {
    const char* why = RetakeReason(ctx, r);
    if (!why) {
      perf::Log("ui", "skip same publish seq=%u idx=%d epoch=%llu %ux%u%s%s", r.trace.navSeq, p.index,
                static_cast<unsigned long long>(r.epoch), r.image.width, r.image.height, r.firstStage ? " thumb" : "",
                p.pinnedPassed ? " pinned-passed" : r.pinned ? " pinned" : "");
      return p.pinnedPassed ? 0 : r.epoch;
    }
    perf::Log("ui", "same publish re-taken seq=%u idx=%d epoch=%llu why=%s", r.trace.navSeq, p.index,
              static_cast<unsigned long long>(r.epoch), why);
  }

  // 5. Prepare.
  ctx.animPlayer.Stop(hwnd, ctx.engine.get());
  p.t0 = perf::NowMs();

  // 6. Upload.
  plat::gfx::DeviceContext* dc = ctx.gfx.context.get();
  const std::uint32_t maxSide = MaxBitmapSide(dc);
  auto uploadTiled = [&](std::uint32_t side) {
    std::vector<ImageTile> tiles;
    if (!UploadTiled(dc, r.image, side, tiles)) return false;
    vrellcore::ImageData preview;
    plat::gfx::BitmapPtr bmp;
    if (MakeTiledPreview(r.image, preview)) bmp = UploadBitmap(dc, preview);
    if (!bmp) return false;  // the tiles go with this frame
    p.bitmap = std::move(bmp);
    p.tiles = std::move(tiles);
    p.preview = std::move(preview);
    p.tileSide = side;
    return true;
  };
  if (r.image.width > maxSide || r.image.height > maxSide) {
    uploadTiled(maxSide);
  } else {
    p.bitmap = UploadBitmap(dc, r.image);
    if (!p.bitmap && dc && r.image.IsValid()) {
      const bool ok = uploadTiled(kFallbackTileSide);
      perf::Log("upload", "fallback-tiled idx=%d %ux%u tile=%u ok=%d", p.index, r.image.width, r.image.height,
                kFallbackTileSide, ok ? 1 : 0);
    }
  }

  // 7. Commit.
  if (p.bitmap) {
    const std::uint64_t epochShown = CommitPublish(ctx, hwnd, p);
    return p.pinnedPassed ? 0 : epochShown;
  }

  // 8. Failed upload.
  if (p.index != ctx.lastShownIndex || ctx.openGeneration != ctx.shownOpenGeneration) ctx.lastShowChangeMs = perf::NowMs();
  ctx.lastShownIndex = p.index;
  ctx.shownOpenGeneration = ctx.failedOpenGeneration = ctx.openGeneration;
  perf::Log("upload", "publish upload failed idx=%d %ux%u", p.index, r.image.width, r.image.height);
  if (!r.firstStage && !p.pinnedPassed) {
    std::wstring path = p.listPath;
    if (path.empty()) path = ListPathAt(ctx, p.index);
    if (path.empty()) path = ctx.docPath;
    std::wstring current = ListPathAt(ctx, ctx.currentIndex);
    if (current.empty()) current = ctx.docPath;
    if (!path.empty() && path == current && path != ctx.shownPath) {
      bool retried = false;
      if (engine.sequence.load() != ctx.deviceRetrySeq) {
        const std::uint32_t g0 = ctx.gfx.deviceGeneration;
        if (DeviceLostHookOn()) {
          perf::Log("upload", "device-lost FORCED (verify hook) gen=%u", g0);
          ctx.gfx.OnDeviceLost(kDeviceRemoved);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        const std::uint32_t g1 = ctx.gfx.deviceGeneration;
        if (g1 != g0 && ctx.currentIndex >= 0) {
          perf::Log("upload", "publish retry after device recovery idx=%d gen %u -> %u", ctx.currentIndex, g0, g1);
          engine.Navigate(ctx.currentIndex, 1);
          ctx.deviceRetrySeq = engine.sequence.load();
          retried = true;
        }
      }
      if (!retried) {
        ShowLoadErrorPage(&ctx, hwnd, path, "upload");
        PostBrowserRefresh(ctx);
      }
    }
  }
  if (DualView::ReleaseHoldIfLeftCurrent(ctx, "upload-fail")) InvalidateRect(hwnd, nullptr, FALSE);
  return 0;
}

}  // namespace appwindow
