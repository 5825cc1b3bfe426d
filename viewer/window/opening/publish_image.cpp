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
#include "viewer/browser/browser_window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/hooks.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/opening/publish_commit.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using browser::BrowserWindow;
using render::GfxDevice;
using render::ImageTile;
using render::MaxBitmapSide;
using render::ShownPicture;
using render::UploadBitmap;
using render::UploadTiled;

namespace window {

using views::DualView;

namespace {

constexpr std::uint32_t kPreviewSide = 4096;
constexpr std::uint32_t kFallbackTileSide = 4096;
constexpr HRESULT kDeviceRemoved = static_cast<HRESULT>(0x887A0005);

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

bool DeviceLostHookOn() {
  static const bool on = [] {
    const char* v = foundation::HookText(foundation::Hook::UploadFailDevlost);
    return v && std::strcmp(v, "1") == 0;
  }();
  return on;
}

std::wstring ListPathAt(AppContext& ctx, int index) {
  return index >= 0 ? window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(index)) : std::wstring();
}

void PostBrowserRefresh(AppContext& ctx) {
  BrowserWindow& browser = window::host::BrowserOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  if (!browser.frameWnd || opening.browserRefreshPending) return;
  if (PostMessageW(browser.frameWnd, WM_APP + 10, 0, 0)) opening.browserRefreshPending = true;
}

// Why the same picture is taken again, or null.
const char* RetakeReason(AppContext& ctx, const engine::ReadyImage& r) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  ShownPicture& shown = window::host::ShownOf(ctx);
  const vrellcore::ImageData& s = shown.shownImage;
  if (s.pixels != r.image.pixels || s.width != r.image.width || s.height != r.image.height) return "doc";
  if (s.hdr != r.image.hdr) return "hdr";
  if (!shown.shownBitmap || opening.lastPublish.deviceGeneration != window::host::GfxOf(ctx).deviceGeneration)
    return "device";
  if (opening.lastPublish.openGeneration != window::host::OpenGeneration(ctx)) return "open";
  if (!opening.errorPagePath.empty()) return "errpage";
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

namespace {

// The list changed since the request and no longer names the picture's file there: the
// picture is remapped to the file's new entry, or refused, or the display is kept (an
// unreadable folder left the list empty), or the keep-lost landing takes over. False when
// the picture goes no further.
bool RemapToListedEntry(AppContext& ctx, PendingPublish& p) {
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  const engine::ReadyImage& r = p.ready;
  int m = fileList.IndexOf(r.path);
  if (m >= 0 && ListPathAt(ctx, m) != r.path) m = -1;
  const bool onDisplay = !r.pinned && p.index == window::host::CurrentIndex(ctx);
  const std::string shown = Utf8(r.path);
  if (r.trace.navSeq == 0 && r.path != window::host::ShownPath(ctx)) {
    perf::Log("ui", "publish idx=%d list changed since request -> refused (unsure) (zoom answer %s)", p.index,
              shown.c_str());
    return false;
  }
  if (m < 0) {
    const filelist::FileList::ListFacts facts = fileList.ReadListFacts();
    const filelist::FolderEnumError kind = facts.unreadable;
    const std::uint32_t os = facts.unreadableCode;
    if (onDisplay && fileList.Count() == 0 && kind != filelist::FolderEnumError::None) {
      perf::Log("ui",
                "publish idx=%d list changed since request -> display kept (folder unreadable kind=%d os=%u, list "
                "empty) (%s)",
                p.index, static_cast<int>(kind), os, shown.c_str());
      return false;
    }
    perf::Log("ui", "publish idx=%d list changed since request -> %s (%s)", p.index,
              onDisplay ? "keep-lost land" : "refused (unsure)", shown.c_str());
    if (onDisplay) HandleReenumKeepLost(ctx, p.index, window::host::EngineOf(ctx)->sequence.load());
    return false;
  }
  perf::Log("ui", "publish idx=%d list changed since request -> remap idx=%d (%s)", p.index, m, shown.c_str());
  if (onDisplay) SetShownIndex(ctx, m);
  p.index = m;
  p.listPath = ListPathAt(ctx, m);
  return true;
}

// A picture requested before the list changed (or while it changes) must still name its
// list entry. False when the picture goes no further.
bool CheckListConsistency(AppContext& ctx, PendingPublish& p) {
  const engine::ReadyImage& r = p.ready;
  if (p.index < 0 || r.path.empty() || !(r.listChanged || window::host::FileListOf(ctx).IsEnumerating())) return true;
  const std::wstring listed = ListPathAt(ctx, p.index);
  if (listed == r.path) {
    p.listPath = listed;
    return true;
  }
  return RemapToListedEntry(ctx, p);
}

// Only the waiting open's picture, the current entry's or a pinned one is shown.
bool IsPictureAsked(AppContext& ctx, PendingPublish& p) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  const engine::ReadyImage& r = p.ready;
  if (!(opening.anchorWait || p.index == window::host::CurrentIndex(ctx) || r.pinned)) {
    perf::Log("ui", "ui-drop idx=%d (ui=%d)", p.index, window::host::CurrentIndex(ctx));
    return false;
  }
  p.pinnedPassed = r.pinned && !opening.anchorWait && p.index != window::host::CurrentIndex(ctx);
  return true;
}

// The very picture that was published last is not uploaded again unless something behind
// it changed. True when it is skipped; `answer` is then the publish's result.
bool SkipSamePublish(AppContext& ctx, const PendingPublish& p, std::uint64_t& answer) {
  const engine::ReadyImage& r = p.ready;
  const window::OpeningState::LastPublish& last = window::host::OpeningOf(ctx).lastPublish;
  if (!(last.epoch != 0 && last.epoch == r.epoch && last.pixels == r.image.pixels.get() && last.index == p.index &&
        last.stage1 == r.firstStage && last.pinned == r.pinned))
    return false;
  const char* why = RetakeReason(ctx, r);
  if (!why) {
    perf::Log("ui", "skip same publish seq=%u idx=%d epoch=%llu %ux%u%s%s", r.trace.navSeq, p.index,
              static_cast<unsigned long long>(r.epoch), r.image.width, r.image.height, r.firstStage ? " thumb" : "",
              p.pinnedPassed ? " pinned-passed" : r.pinned ? " pinned" : "");
    answer = p.pinnedPassed ? 0 : r.epoch;
    return true;
  }
  perf::Log("ui", "same publish re-taken seq=%u idx=%d epoch=%llu why=%s", r.trace.navSeq, p.index,
            static_cast<unsigned long long>(r.epoch), why);
  return false;
}

// The picture as tiles of `side` with a reduced preview bitmap; nothing is kept unless both
// went up.
bool UploadTiledPicture(plat::gfx::DeviceContext* dc, std::uint32_t side, PendingPublish& p) {
  const vrellcore::ImageData& image = p.ready.image;
  std::vector<ImageTile> tiles;
  if (!UploadTiled(dc, image, side, tiles)) return false;
  vrellcore::ImageData preview;
  plat::gfx::BitmapPtr bmp;
  if (MakeTiledPreview(image, preview)) bmp = UploadBitmap(dc, preview);
  if (!bmp) return false;  // the tiles go with this frame
  p.bitmap = std::move(bmp);
  p.tiles = std::move(tiles);
  p.preview = std::move(preview);
  p.tileSide = side;
  return true;
}

// A picture larger than the device's bitmaps goes up in tiles; one bitmap otherwise, and
// tiles of the fallback side when that bitmap fails.
void UploadPicture(AppContext& ctx, PendingPublish& p) {
  const engine::ReadyImage& r = p.ready;
  plat::gfx::DeviceContext* dc = window::host::GfxOf(ctx).context.get();
  const std::uint32_t maxSide = MaxBitmapSide(dc);
  if (r.image.width > maxSide || r.image.height > maxSide) {
    UploadTiledPicture(dc, maxSide, p);
    return;
  }
  p.bitmap = UploadBitmap(dc, r.image);
  if (!p.bitmap && dc && r.image.IsValid()) {
    const bool ok = UploadTiledPicture(dc, kFallbackTileSide, p);
    perf::Log("upload", "fallback-tiled idx=%d %ux%u tile=%u ok=%d", p.index, r.image.width, r.image.height,
              kFallbackTileSide, ok ? 1 : 0);
  }
}

// Once per request: a repaint lets a lost device recover, and a recovered device asks for
// the current entry again. True when it did.
bool RetryAfterDeviceRecovery(AppContext& ctx, HWND hwnd) {
  GfxDevice& gfx = window::host::GfxOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  engine::Engine& engine = *window::host::EngineOf(ctx);
  if (engine.sequence.load() == opening.deviceRetrySeq) return false;
  const std::uint32_t g0 = gfx.deviceGeneration;
  if (DeviceLostHookOn()) {
    perf::Log("upload", "device-lost FORCED (verify hook) gen=%u", g0);
    gfx.OnDeviceLost(kDeviceRemoved);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  const std::uint32_t g1 = gfx.deviceGeneration;
  if (g1 == g0 || window::host::CurrentIndex(ctx) < 0) return false;
  perf::Log("upload", "publish retry after device recovery idx=%d gen %u -> %u", window::host::CurrentIndex(ctx), g0,
            g1);
  engine.Navigate(window::host::CurrentIndex(ctx), 1);
  opening.deviceRetrySeq = engine.sequence.load();
  return true;
}

// The upload failed: the failure counts as what the screen shows; a full picture of the
// current file that is not up yet is retried after a device recovery or gets the load-error
// page; a held spread lets go.
void HandleFailedUpload(AppContext& ctx, HWND hwnd, const PendingPublish& p) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  const engine::ReadyImage& r = p.ready;
  if (p.index != opening.lastShownIndex || window::host::OpenGeneration(ctx) != opening.shownOpenGeneration)
    opening.lastShowChangeMs = perf::NowMs();
  opening.lastShownIndex = p.index;
  opening.shownOpenGeneration = opening.failedOpenGeneration = window::host::OpenGeneration(ctx);
  perf::Log("upload", "publish upload failed idx=%d %ux%u", p.index, r.image.width, r.image.height);
  if (!r.firstStage && !p.pinnedPassed) {
    std::wstring path = p.listPath;
    if (path.empty()) path = ListPathAt(ctx, p.index);
    if (path.empty()) path = window::host::DocPath(ctx);
    std::wstring current = ListPathAt(ctx, window::host::CurrentIndex(ctx));
    if (current.empty()) current = window::host::DocPath(ctx);
    if (!path.empty() && path == current && path != window::host::ShownPath(ctx) &&
        !RetryAfterDeviceRecovery(ctx, hwnd)) {
      ShowLoadErrorPage(&ctx, hwnd, path, "upload");
      PostBrowserRefresh(ctx);
    }
  }
  if (DualView::ReleaseHoldIfLeftCurrent(ctx, "upload-fail")) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

std::uint64_t PublishImage(AppContext& ctx, HWND hwnd) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  if (!engine) return 0;
  PendingPublish p;
  if (!engine->TakeReadyImage(p.ready)) return 0;
  p.index = p.ready.index;
  if (!CheckListConsistency(ctx, p) || !IsPictureAsked(ctx, p)) return 0;
  std::uint64_t answer = 0;
  if (SkipSamePublish(ctx, p, answer)) return answer;
  window::host::AnimPlayerOf(ctx).Stop(hwnd, engine.get());
  p.t0 = perf::NowMs();
  UploadPicture(ctx, p);
  if (p.bitmap) {
    const std::uint64_t epochShown = CommitPublish(ctx, hwnd, p);
    return p.pinnedPassed ? 0 : epochShown;
  }
  HandleFailedUpload(ctx, hwnd, p);
  return 0;
}

}  // namespace window
