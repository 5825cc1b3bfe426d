// The sharpen side of the zoom-upgrade scheduler: while the view follows the fit rule and a
// reduced decode is shown unmagnified, timer 166 waits until the view has rested for the
// dwell time and then asks the engine for a decode just covering the view box. Also the
// refusal memory of full upgrades and the engine's fit flag of the decode target.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/key_handling.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/comic_layout.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using render::GfxDevice;
using render::ShownPicture;
using render::Viewport;

namespace window {

namespace {

// Turns a resting view into one sharpen request, using a timer that is set anew for every wait.
// Arming stamps the start of the dwell and sets the timer; each tick then runs through its checks
// in order and ends in one of three ways: another wait, a stop, or a request to the engine. A
// change of the settings the fit rule depends on can also start a dwell. The dwell record carries
// the wait between ticks, while the refusal and pending-request records are shared with the code
// that receives the finished decode.
constexpr std::uint32_t kDefaultDwellMs = 250;
constexpr std::uint32_t kMaxDwellMs = 5000;
// Counted waits allowed per dwell: the 41st ends it. ArmDwell and a noticed key release start the
// count again at zero.
constexpr int kWaitLimit = 40;
constexpr std::uint64_t kBudgetCap = 2147418112ull;

bool Reduced(const vrellcore::ImageData& p) {
  // Reduced means under nine tenths of the full width: of 4000 pixels, 3599 is reduced and 3600 is
  // not. The products are 64-bit so that large widths cannot wrap, and an unknown full width (0)
  // counts as not reduced.
  return p.srcWidth != 0 && static_cast<std::uint64_t>(p.width) * 10 < static_cast<std::uint64_t>(p.srcWidth) * 9;
}

bool MultiView(AppContext& ctx) {
  return window::host::GridViewOf(ctx).active || window::host::WebtoonViewOf(ctx).active ||
         window::host::DualViewOf(ctx).active || window::host::QuadViewOf(ctx).active;
}

// The sizes stay zero for skips decided before a plan exists. A skip sets no timer, so the dwell
// is over until something arms it again.
void LogSkip(AppContext& ctx, const char* why, std::uint32_t bw = 0, std::uint32_t bh = 0, std::uint32_t tw = 0,
             std::uint32_t th = 0) {
  const vrellcore::ImageData& s = window::host::ShownOf(ctx).shownImage;
  perf::Log("zoom-upgrade", "sharpen skip idx=%d shown=%ux%u orig=%ux%u box=%ux%u to=%ux%u why=%s",
            window::host::CurrentIndex(ctx), s.width, s.height, s.srcWidth, s.srcHeight, bw, bh, tw, th, why);
}

bool HasPlane(const vrellcore::ImageData& p) { return p.hdr && p.hdrWidth && p.hdrHeight; }

}  // namespace

// Reason 0 means nothing is remembered. The full size is compared along with the path, so a file
// whose dimensions changed under the same name no longer matches.
bool RefusalMatchesShown(AppContext& ctx) {
  const vrellcore::ImageData& s = window::host::ShownOf(ctx).shownImage;
  // Paths compare exactly: a name that differs only by case is another file.
  return refusal.reason != 0 && s.srcWidth == refusal.fullWidth && s.srcHeight == refusal.fullHeight &&
         !refusal.path.empty() && refusal.path == window::host::ShownPath(ctx);
}

// Reasons as the swap code passes them: 1 for an answer not wide enough, 2 for one from another
// source size, 3 for a failed upload. The full size comes from the shown picture and only the
// known size from d, because under reason 2 the source sizes of the two differ.
void RememberRefusal(AppContext& ctx, std::uint8_t reason, const vrellcore::ImageData& d) {
  ShownPicture& shown = window::host::ShownOf(ctx);
  refusal.reason = reason;
  refusal.path = window::host::ShownPath(ctx);
  refusal.fullWidth = shown.shownImage.srcWidth;
  refusal.fullHeight = shown.shownImage.srcHeight;
  refusal.knownWidth = d.width;
  refusal.knownHeight = d.height;
  // The budget at the last trigger is preferred, since that is what the refused answer was asked
  // under; the current one stands in when none was recorded.
  refusal.knownBudget =
      lastTriggerBudget != 0 ? lastTriggerBudget : std::min<std::uint64_t>(vrellcore::ImageMemoryBudget(), kBudgetCap);
  // Only an upload failure depends on the device, so only it keeps the pixels and the device
  // generation. The other reasons clear both, or values from an earlier failure would linger in
  // the record.
  if (reason == 3) {
    refusal.pixels = shown.shownImage.pixels;
    refusal.deviceGeneration = window::host::GfxOf(ctx).deviceGeneration;
  } else {
    refusal.pixels.reset();
    refusal.deviceGeneration = 0;
  }
}

// Accepts plain decimal digits from 0 to 5000. "400" gives 400 with fromEnv true and "0" gives 0,
// which turns sharpening off; null, "", "-1", "4s" and "5001" give the default of 250 with fromEnv
// false.
std::uint32_t SharpenDwellFor(const char* value, bool* fromEnv) {
  if (fromEnv) *fromEnv = false;
  const std::size_t n = value ? std::strlen(value) : 0;
  if (n < 1 || n > 15) return kDefaultDwellMs;
  unsigned long long v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (value[i] < '0' || value[i] > '9') return kDefaultDwellMs;
    v = v * 10 + static_cast<unsigned>(value[i] - '0');
    // Checking after each digit keeps v at 5000 or less before the next multiplication, so it
    // cannot overflow.
    if (v > kMaxDwellMs) return kDefaultDwellMs;
  }
  if (fromEnv) *fromEnv = true;
  return static_cast<std::uint32_t>(v);
}

// The text is read once, at the first call, and kept for the life of the process; a later change
// of the hook has no effect.
std::uint32_t SharpenDwellMs() {
  static const std::uint32_t ms = [] {
    bool env = false;
    const std::uint32_t v = SharpenDwellFor(foundation::HookText(foundation::Hook::SharpenDwellMs), &env);
    perf::Log("zoom-upgrade", "sharpen dwell=%ums (%s)", v, env ? "env" : "default");
    return v;
  }();
  return ms;
}

// The delay is held between 1 ms and one minute and rounded up, so 12.3 becomes 13 and the tick
// does not come before the remainder is over. timerArmed records whether a timer was really set:
// it is false without a window or when SetTimer fails.
void ArmSharpenTimer(AppContext& ctx, double ms) {
  const double limited = std::clamp(ms, 1.0, 60000.0);
  dwell.timerArmed = window::host::Hwnd(ctx) && SetTimer(window::host::Hwnd(ctx), window::kTimerZoomDwell,
                                                         static_cast<UINT>(std::ceil(limited)), nullptr) != 0;
}

// With a counted retry of 100 ms the limit allows about four seconds of waiting, after which the
// dwell ends without a new timer.
void WaitAndRetry(AppContext& ctx, const char* why, double retryMs, bool counted) {
  if (counted && ++dwell.waitCount > kWaitLimit) {
    LogSkip(ctx, "wait-limit");
    return;
  }
  perf::Log("zoom-upgrade", "sharpen wait idx=%d why=%s retry=%.0fms", window::host::CurrentIndex(ctx), why, retryMs);
  ArmSharpenTimer(ctx, retryMs);
}

void ArmDwell(AppContext& ctx, double nowMs) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  if (!engine || !window::host::Hwnd(ctx) || !engine::BucketFit(engine->targetBucket.load())) return;
  const vrellcore::ImageData& s = window::host::ShownOf(ctx).shownImage;
  if (!s.IsValid() || !Reduced(s) || SharpenDwellMs() == 0) return;
  dwell.dwellStartMs = nowMs;
  dwell.waitCount = 0;
  dwell.keyHeld = false;
  // A timer already running is left alone, because moving the start is enough. With a dwell of
  // 250, armed at 0 and again at 200, the tick at 250 finds 50 elapsed and waits the other 200.
  if (!dwell.timerArmed) ArmSharpenTimer(ctx, SharpenDwellMs());
}

// Brings the engine's fit flag in line with the settings, then starts a dwell if that alone made
// the shown picture eligible for sharpening.
void Rearm(AppContext& ctx, const char* why, bool renavigate) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  Viewport& viewport = window::host::ViewportOf(ctx);
  if (!window::host::EngineOf(ctx)) return;
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  // One setting that lets the picture depart from the plain fit is enough to clear the flag.
  // Rotation counts only when KeepTransform carries it over, and the Ken Burns effect only while
  // the slideshow runs.
  const bool followsFit = v.ZoomUpgrade && viewport.fitMode == 0 && !(v.KeepTransform && viewport.rotation != 0) &&
                          !v.KeepZoom && !v.AutoFitWindow && !v.FitMonitorOrientation && !v.ComicTrim &&
                          !v.ComicSpread && !(window::host::SlideshowOf(ctx).running && v.SlideshowKenBurns);
  engine::Engine& engine = *window::host::EngineOf(ctx);
  // Both values are read before UpdateTargetSize, which may change them; the test below needs the
  // old ones.
  const std::uint64_t before = engine.targetBucket.load();
  const std::uint32_t sequence = engine.sequence.load();
  if (followsFit != engine.decodeFit) {
    engine.decodeFit = followsFit;
    engine.UpdateTargetSize(renavigate, why ? why : "rule");
  }
  const std::uint64_t after = engine.targetBucket.load();
  // Goes on only if this call turned a non-fit bucket into a fit one and the request sequence
  // stayed the same. If the sequence moved, no dwell is started here.
  if (engine::BucketFit(before) || !engine::BucketFit(after) || engine.sequence.load() != sequence) return;
  if (!ShownIsReduced(ctx) || !window::host::ShownOf(ctx).tiledImage.tiles.empty() || opening.stage1Shown ||
      window::host::CurrentIndex(ctx) != opening.lastShownIndex || window::IsErrorPageCurrent(ctx) ||
      SharpenDwellMs() == 0)
    return;
  engine::ZoomUpgradePlan plan;
  const vrellcore::ImageData& s = window::host::ShownOf(ctx).shownImage;
  // A plan refused only because HDR work is pending still arms the dwell, since the timer handler
  // retries that case.
  if (!engine.CheckZoomUpgrade(window::host::ShownPath(ctx), s, plan) && !plan.hdrPending) return;
  perf::Log("zoom-upgrade", "sharpen rearm idx=%d why=rule-fit (%s) shown=%ux%u to=%ux%u box=%ux%u%s%s",
            window::host::CurrentIndex(ctx), why ? why : "rule", s.width, s.height, plan.decodeWidth, plan.decodeHeight,
            plan.boxWidth, plan.boxHeight, plan.hdrPending ? " wait=" : "",
            plan.hdrPending && plan.why ? plan.why : "");
  ArmDwell(ctx, perf::NowMs());
}

void OnSharpenTimer(AppContext& ctx) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  GfxDevice& gfx = window::host::GfxOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  ShownPicture& shown = window::host::ShownOf(ctx);
  // A Win32 timer repeats until it is killed. Stopping it first makes each tick a single shot, so
  // every path that wants to wait must arm it again.
  if (window::host::Hwnd(ctx)) KillTimer(window::host::Hwnd(ctx), window::kTimerZoomDwell);
  dwell.timerArmed = false;
  if (!window::host::EngineOf(ctx) || !window::host::Hwnd(ctx)) return;
  const std::uint32_t dwellMs = SharpenDwellMs();
  if (dwellMs == 0) return;
  const double now = perf::NowMs();
  const double elapsed = now - dwell.dwellStartMs;
  // One millisecond of slack avoids a further timer for a rounding remainder: with a dwell of 250,
  // an elapsed 249.2 goes on, while 200 waits 50 more.
  if (dwellMs > elapsed + 1) {
    ArmSharpenTimer(ctx, dwellMs - elapsed);
    return;
  }
  engine::Engine& engine = *window::host::EngineOf(ctx);
  // The view may have changed since arming, so the conditions are tested again. These cases end
  // the dwell without a log line.
  if (!engine::BucketFit(engine.targetBucket.load()) || !ShownIsReduced(ctx) || !shown.tiledImage.tiles.empty() ||
      opening.stage1Shown || window::host::CurrentIndex(ctx) != opening.lastShownIndex)
    return;

  // Inside a frame it is the frame that gets minimised, so the iconic test must ask that window
  // rather than the view's own.
  HWND top = attach.framed && attach.frameHwnd ? attach.frameHwnd : window::host::Hwnd(ctx);
  if (!IsWindowVisible(window::host::Hwnd(ctx)) || IsIconic(top)) return LogSkip(ctx, "hidden");
  if (window::IsErrorPageCurrent(ctx)) return LogSkip(ctx, "load-error-page");
  float upscale = 0, displayScale = 0;
  // A magnified picture belongs to the zoom-upgrade timer; this one handles only the unmagnified
  // case.
  if (DisplayUpscale(ctx, upscale, displayScale)) return LogSkip(ctx, "zoom-upgrade");
  const vrellcore::ImageData& s = shown.shownImage;
  float crop[4] = {};
  const bool transition = window::host::SlideshowOf(ctx).transitionActive;
  if (!window::ComicCropRect(ctx, crop) && HasPlane(s) && !MultiView(ctx)) {
    // An override of 0 or more wins over the setting; a negative one means there is none.
    const int mode = window::host::HdrOverride(ctx) >= 0 ? window::host::HdrOverride(ctx)
                                                         : window::host::SettingsOf(ctx).values.HdrDisplayOutput;
    if (gfx.hdrOutput && gfx.displayHdr && !transition && shown.shownHdrBitmap) return LogSkip(ctx, "hdr-display");
    if (!gfx.displayHdr && mode == 2 && !transition && shown.shownToneMappedBitmap) return LogSkip(ctx, "hdr-display");
  }
  if (transition) {
    // Polls every 50 ms while the transition runs. These waits share the counter with the engine's
    // retries, so 40 of them, about two seconds, use it up.
    if (++dwell.waitCount > kWaitLimit) return LogSkip(ctx, "wait-limit");
    perf::Log("zoom-upgrade", "sharpen wait idx=%d why=%s retry=%.0fms", window::host::CurrentIndex(ctx), "transition",
              50.0);
    ArmSharpenTimer(ctx, 50);
    return;
  }

  // The view rests only once the last navigation key is released and the dwell has passed
  // since it was pressed.
  const commands::PaceState& pace = commands::KeyPaceState(ctx);
  const double lastKey = pace.lastPressMs;
  // A key pressed 100 ms ago with a dwell of 250 waits the remaining 150. This wait is not
  // counted, so paging for a long time does not exhaust the limit.
  if (lastKey > 0 && dwellMs > now - lastKey) {
    dwell.keyHeld = false;
    const double rest = dwellMs - (now - lastKey);
    perf::Log("zoom-upgrade", "sharpen wait idx=%d why=%s retry=%.0fms", window::host::CurrentIndex(ctx), "key", rest);
    ArmSharpenTimer(ctx, rest);
    return;
  }
  // GetAsyncKeyState sets the top bit of a signed short while the key is down, which makes the
  // result negative.
  const bool down = lastKey > 0 && pace.lastKey != 0 && GetAsyncKeyState(pace.lastKey) < 0;
  if (down) {
    // Start time and log line are taken once per hold, not at each 50 ms poll. The later held=
    // value therefore runs from the first tick that saw the key down, not from the press.
    if (!dwell.keyHeld) {
      dwell.keyHeld = true;
      dwell.keyDownMs = now;
      perf::Log("zoom-upgrade", "sharpen wait idx=%d why=keydown retry=%.0fms vk=0x%02X lastkey=%.0fms",
                window::host::CurrentIndex(ctx), 50.0, static_cast<unsigned>(pace.lastKey), now - lastKey);
    }
    ArmSharpenTimer(ctx, 50);
    return;
  }
  // The release is noticed at a poll, and a full dwell starts from that moment with a fresh wait
  // count.
  if (dwell.keyHeld) {
    dwell.dwellStartMs = now;
    dwell.keyHeld = false;
    dwell.waitCount = 0;
    perf::Log("zoom-upgrade", "sharpen wait idx=%d why=keyup retry=%ums held=%.0fms", window::host::CurrentIndex(ctx),
              dwellMs, now - dwell.keyDownMs);
    ArmSharpenTimer(ctx, dwellMs);
    return;
  }

  engine::ZoomUpgradePlan plan;
  if (!engine.CheckZoomUpgrade(window::host::ShownPath(ctx), s, plan)) {
    // Pending HDR work is temporary and is retried every 100 ms within the limit; any other
    // refusal ends the dwell.
    if (plan.hdrPending) return WaitAndRetry(ctx, plan.why ? plan.why : "engine", 100, true);
    return LogSkip(ctx, plan.why ? plan.why : "engine", plan.boxWidth, plan.boxHeight, plan.decodeWidth,
                   plan.decodeHeight);
  }
  const std::uint64_t budget = std::min<std::uint64_t>(vrellcore::ImageMemoryBudget(), kBudgetCap);
  if (const char* why = CheckUpgradeBudget(ctx, s, budget))
    return LogSkip(ctx, why, plan.boxWidth, plan.boxHeight, plan.decodeWidth, plan.decodeHeight);
  perf::Log(
      "zoom-upgrade", "trigger idx=%d why=sharpen dwell=%.0f from=%ux%u to=%ux%u box=%ux%u orig=%ux%u budget=%lluMB",
      window::host::CurrentIndex(ctx), elapsed, s.width, s.height, plan.decodeWidth, plan.decodeHeight, plan.boxWidth,
      plan.boxHeight, s.srcWidth, s.srcHeight, static_cast<unsigned long long>(budget / 1048576ull));
  // The record is written only when the engine took the request. Index and path let the arrival
  // recognise its own answer, and the saved target shows whether the bucket changed in the
  // meantime.
  if (engine.RequestZoomUpgradeSharpen(static_cast<unsigned>(window::host::CurrentIndex(ctx)), plan.boxWidth,
                                       plan.boxHeight))
    sharpenPending = {true, window::host::CurrentIndex(ctx), window::host::ShownPath(ctx), elapsed,
                      now,  engine.targetBucket.load()};
}

}  // namespace window
