// The zoom-upgrade scheduler's tests of the shown picture: whether it is a reduced decode,
// how far it is magnified on screen, and whether a full upgrade is refused (the memory
// budget, or a refusal remembered for this picture), with the log line of a refusal.
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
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
using render::ShownPicture;

namespace window {

namespace {

// The width must be under nine tenths of the source width, tested in integers: for a source 4000
// wide, 3599 counts as reduced (35990 < 36000) and 3600 does not. A zero srcWidth gives false, and
// the 64-bit casts keep the products from wrapping.
bool Reduced(const vrellcore::ImageData& p) {
  return p.srcWidth != 0 && static_cast<std::uint64_t>(p.width) * 10 < static_cast<std::uint64_t>(p.srcWidth) * 9;
}

bool MultiView(AppContext& ctx) {
  return window::host::GridViewOf(ctx).active || window::host::WebtoonViewOf(ctx).active ||
         window::host::DualViewOf(ctx).active || window::host::QuadViewOf(ctx).active;
}

// Rounds down to whole units of 1048576 bytes.
unsigned long long Mb(std::uint64_t bytes) { return static_cast<unsigned long long>(bytes / 1048576ull); }

}  // namespace

// Each test that fails ends in false, so DisplayUpscale, which asks here first, can rely on a
// window handle, a picture with pixels and a nonzero srcWidth.
bool ShownIsReduced(AppContext& ctx) {
  ShownPicture& shown = window::host::ShownOf(ctx);
  const vrellcore::ImageData& s = shown.shownImage;
  if (!window::host::SettingsOf(ctx).values.ZoomUpgrade || !window::host::EngineOf(ctx) || !window::host::Hwnd(ctx) ||
      window::host::CurrentIndex(ctx) < 0 || MultiView(ctx))
    return false;
  if (!shown.shownBitmap || !s.pixels || s.width == 0 || s.height == 0 || s.animated) return false;
  if (window::host::AnimPlayerOf(ctx).frameCount != 0 || !Reduced(s)) return false;
  // Without tiles the test of shownImage above decides. With tiles the view shows
  // tiledImage.image, so that picture is judged by its own widths, and a valid tiledPreview
  // answers false before it is looked at.
  if (shown.tiledImage.tiles.empty()) return true;
  if (shown.tiledPreview.IsValid()) return false;
  return Reduced(shown.tiledImage.image);
}

// Both outputs are zeroed first, so an early exit leaves no stale values. A false result can still
// carry them: displayScale is set before the ratio test, and upscale before the 1.1 threshold.
bool DisplayUpscale(AppContext& ctx, float& upscale, float& displayScale) {
  upscale = 0.0f;
  displayScale = 0.0f;
  if (!ShownIsReduced(ctx)) return false;
  RECT client{};
  GetClientRect(window::host::Hwnd(ctx), &client);
  const float cw = static_cast<float>(client.right - client.left);
  const float ch = static_cast<float>(client.bottom - client.top);
  if (cw <= 0 || ch <= 0) return false;
  window::UpdateViewInsets(ctx);
  const vrellcore::ImageData& s = window::host::ShownOf(ctx).shownImage;
  const float display = window::host::ViewportOf(ctx).DisplayScale(static_cast<float>(s.srcWidth),
                                                                   static_cast<float>(s.srcHeight), cw, ch);
  // Written as a negated comparison so that NaN is rejected along with zero and negatives.
  if (!(display > 0)) return false;
  displayScale = display;
  // Decoded pixels per source pixel. A 3000-wide decode of a 6000-wide source gives 0.5; at a
  // display scale of 0.8 the upscale is 1.6 and the result true, while at 0.5 it is 1.0 and the
  // result false.
  const float ratio = static_cast<float>(ViewDecodedPicture(ctx).width) / static_cast<float>(s.srcWidth);
  if (!(ratio > 0)) return false;
  upscale = display / ratio;
  return upscale > 1.1f;
}

// Returns null when nothing refuses the upgrade, otherwise a fixed string that LogUpgradeSkip
// prints. The budget is tested before the remembered refusal: 10,000,000 pixels need at least
// 48,400,000 bytes.
const char* CheckUpgradeBudget(AppContext& ctx, const vrellcore::ImageData& d, std::uint64_t budget) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(d.width) * d.height;
  if (budget * 100 < pixels * 484) return "budget";
  if (!RefusalMatchesShown(ctx)) return nullptr;
  // This reason is settled here, whatever the budget. It holds only while the same non-null pixels
  // are shown on the same device generation.
  if (refusal.reason == 3) {
    const bool same = refusal.pixels && refusal.pixels == window::host::ShownOf(ctx).shownImage.pixels &&
                      refusal.deviceGeneration == window::host::GfxOf(ctx).deviceGeneration;
    return same ? "upload-failed" : nullptr;
  }
  // A budget at least 1.21 times the remembered one lifts the refusal, so one recorded at 100 MB
  // stops counting from 121 MB.
  if (budget * 100 >= refusal.knownBudget * 121) return nullptr;
  if (refusal.reason == 2) return "other-source";
  // Refuses while the remembered width is under 1.1 times the current one: against 4000, a known
  // 4300 refuses and 4400 does not.
  if (refusal.reason == 1 && static_cast<std::uint64_t>(refusal.knownWidth) * 10 < static_cast<std::uint64_t>(d.width) * 11)
    return "not-wider";
  return nullptr;
}

void LogUpgradeSkip(AppContext& ctx, const vrellcore::ImageData& d, float upscale, bool loupe, std::uint64_t budget,
                    const char* reason) {
  const int idx = window::host::CurrentIndex(ctx);
  // A std::string must not be built from a null pointer, hence the fallback.
  const std::string why = reason ? reason : "";
  if (why == "budget") {
    // Rounds up where Mb rounds down, so a budget that fell short never prints as equal to the
    // need. 10,000,000 pixels come to about 46.2 and print as 47.
    const unsigned long long need = static_cast<unsigned long long>(
        (static_cast<std::uint64_t>(d.width) * d.height * 484 + 100ull * 1048576ull - 1) / (100ull * 1048576ull));
    if (loupe)
      perf::Log("zoom-upgrade", "loupe skip idx=%d shown=%ux%u orig=%ux%u budget=%lluMB need=%lluMB why=budget", idx,
                d.width, d.height, d.srcWidth, d.srcHeight, Mb(budget), need);
    else
      perf::Log("zoom-upgrade", "skip idx=%d shown=%ux%u orig=%ux%u upscale=%.2fx budget=%lluMB need=%lluMB why=budget",
                idx, d.width, d.height, d.srcWidth, d.srcHeight, upscale, Mb(budget), need);
    return;
  }
  // The other reasons come from the remembered refusal, so its size and budget are logged too. The
  // loupe form leaves out upscale.
  if (loupe)
    perf::Log("zoom-upgrade",
              "loupe skip idx=%d shown=%ux%u orig=%ux%u budget=%lluMB why=%s known=%ux%u knownBudget=%lluMB", idx,
              d.width, d.height, d.srcWidth, d.srcHeight, Mb(budget), why.c_str(), refusal.knownWidth,
              refusal.knownHeight, Mb(refusal.knownBudget));
  else
    perf::Log("zoom-upgrade",
              "skip idx=%d shown=%ux%u orig=%ux%u upscale=%.2fx budget=%lluMB why=%s known=%ux%u knownBudget=%lluMB",
              idx, d.width, d.height, d.srcWidth, d.srcHeight, upscale, Mb(budget), why.c_str(), refusal.knownWidth,
              refusal.knownHeight, Mb(refusal.knownBudget));
}

}  // namespace window
