// HDR output and HDR decoding as the window sets them: whether the swap chain runs in fp16
// scRGB, with a delayed switch back to SDR so that paging through mixed pictures does not
// flicker, and how much HDR headroom the decoders may produce (a change re-decodes the
// shown picture once).
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "core/decode/decode_context.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::Lang;
using render::GfxDevice;

namespace window {

namespace {

// Derives two things from the HDR mode, the display's capabilities and the shown picture: the swap
// chain's output mode and the boost given to the decoders. ApplyHdrOutputMode compares what
// WantsHdrOutput asks for with the current output and switches at once or starts a timer, after
// which OnHdrOffTimer decides afresh. The window state holds the pending flag and the last gate
// and boosts, which reveal a change. Capabilities should be refreshed before these functions run.
constexpr UINT kHdrOffDelayMs = 2000;

// A negative override means none is set. Mode 0 is off, 2 is always on, and other values are
// automatic.
int EffectiveHdrMode(AppContext& ctx) {
  return window::host::HdrOverride(ctx) >= 0 ? window::host::HdrOverride(ctx)
                                             : window::host::SettingsOf(ctx).values.HdrDisplayOutput;
}

void CancelHdrOff(AppContext& ctx) {
  window::WindowState& window = window::host::WindowOf(ctx);
  if (!window.hdrOffPending) return;
  KillTimer(window::host::Hwnd(ctx), kTimerHdrOff);
  window.hdrOffPending = false;
}

}  // namespace

bool WantsHdrOutput(AppContext& ctx) {
  const int mode = EffectiveHdrMode(ctx);
  if (mode == 0) return false;
  if (mode == 2) return true;
  const vrellcore::ImageData& shown = window::host::ShownOf(ctx).shownImage;
  // Automatic mode needs an HDR display and a picture with HDR data of non-zero size, shown
  // outside the grid, webtoon, dual and quad views.
  return window::host::GfxOf(ctx).displayHdr && shown.hdr && shown.hdrWidth && shown.hdrHeight &&
         !window::host::GridViewOf(ctx).active && !window::host::WebtoonViewOf(ctx).active &&
         !window::host::DualViewOf(ctx).active && !window::host::QuadViewOf(ctx).active;
}

void ApplyHdrOutputMode(AppContext& ctx, bool immediate) {
  GfxDevice& gfx = window::host::GfxOf(ctx);
  window::WindowState& window = window::host::WindowOf(ctx);
  if (!window::host::Hwnd(ctx) || !gfx.context) return;
  const int mode = EffectiveHdrMode(ctx);
  const bool automatic = mode != 0 && mode != 2;
  const bool wanted = WantsHdrOutput(ctx);
  const bool on = gfx.hdrOutput != 0;
  if (wanted != on) {
    // Only an automatic switch to SDR may wait. Switching on, a fixed mode or an immediate request
    // acts now and drops a pending timer.
    if (wanted || !automatic || immediate) {
      CancelHdrOff(ctx);
      if (gfx.SetHdrOutput(wanted)) InvalidateRect(window::host::Hwnd(ctx), nullptr, FALSE);
    } else if (!window.hdrOffPending) {
      // Further SDR pictures do not restart the timer, so the delay counts from the first one.
      window.hdrOffPending = true;
      SetTimer(window::host::Hwnd(ctx), kTimerHdrOff, kHdrOffDelayMs, nullptr);
    }
  } else if (wanted && window.hdrOffPending) {
    // An HDR picture came back within the two seconds, so the output never left HDR.
    CancelHdrOff(ctx);
  }
}

void OnHdrOffTimer(AppContext& ctx) {
  GfxDevice& gfx = window::host::GfxOf(ctx);
  // Windows timers repeat until killed, so this one is stopped at its first tick.
  if (window::host::Hwnd(ctx)) KillTimer(window::host::Hwnd(ctx), kTimerHdrOff);
  window::host::WindowOf(ctx).hdrOffPending = false;
  if (!window::host::Hwnd(ctx) || !gfx.context) return;
  // The picture or mode may have changed during the wait, so the decision is made again instead of
  // assuming SDR.
  const bool wanted = WantsHdrOutput(ctx);
  if (wanted != (gfx.hdrOutput != 0) && gfx.SetHdrOutput(wanted))
    InvalidateRect(window::host::Hwnd(ctx), nullptr, FALSE);
}

void UpdateHdrDecodeBoost(AppContext& ctx) {
  window::WindowState& window = window::host::WindowOf(ctx);
  const int mode = EffectiveHdrMode(ctx);
  const GfxDevice& gfx = window::host::GfxOf(ctx);
  const bool displayHdr = gfx.displayHdr;
  const bool gate = mode == 2 || (mode != 0 && displayHdr);
  float boost = 4.0f;
  if (displayHdr && gfx.sdrWhiteNits > 0 && gfx.maxNits > 0) {
    // The headroom is peak over SDR white: 1000 nits over 200 gives 5. Without usable display
    // values it stays at 4. The finite check must precede the clamp, which would let NaN through.
    boost = gfx.maxNits / gfx.sdrWhiteNits;
    if (!std::isfinite(boost)) boost = 1.0f;
    boost = std::clamp(boost, 1.0f, 16.0f);
  }
  // Set before the cache is dropped below, so that the repeated decode uses the new values.
  vrellcore::SetHdrDecode(gate, std::max(boost, 1.0f));
  perf::Log("hdr", "decode %s boost<=%.2f", gate ? "on" : "off", boost);
  // PQ pictures at absolute luminance: their 203-nit white mapped against the display's peak.
  float pq = 0.0f;
  if (gate && window::host::SettingsOf(ctx).values.PqAbsoluteLuminance) {
    pq = 4.0f;
    if (displayHdr && gfx.maxNits > 0) {
      // A 1000-nit display gives about 4.93; a 100-nit one gives 0.49, which is raised to 1.
      pq = gfx.maxNits / 203.0f;
      if (!std::isfinite(pq)) pq = 4.0f;
      pq = std::clamp(pq, 1.0f, 16.0f);
    }
  }
  vrellcore::SetPqAbsoluteBoost(std::max(pq, 0.0f));
  perf::Log("hdr", "pq-absolute boost=%.2f", pq);

  // Pictures decoded without HDR planes, or with other boosts, are stale: the engine drops
  // them and asks for its shown index again; another current index is navigated to.
  if (gate && (!window.decodeGate || boost != window.lastDecodeBoost || pq != window.lastPqBoost) &&
      window::host::EngineOf(ctx)) {
    // Reached only with the gate on; closing it leaves decoded pictures in place. Navigating when
    // the engine has already asked for the current index would request it twice.
    const std::int32_t again = window::host::EngineOf(ctx)->InvalidateDecodedCache();
    if (window::host::CurrentIndex(ctx) >= 0 && window::host::CurrentIndex(ctx) == again)
      perf::Log("hdr", "decode gate re-request once idx=%d (engine re-requested — no second navigate)", again);
    else if (window::host::CurrentIndex(ctx) >= 0)
      window::host::EngineOf(ctx)->Navigate(window::host::CurrentIndex(ctx), 1);
  }
  // Stored after the comparison above, which needs the previous values.
  window.lastDecodeBoost = boost;
  window.lastPqBoost = pq;
  window.decodeGate = gate;
}

std::wstring HdrStatusText(AppContext& ctx) {
  GfxDevice& gfx = window::host::GfxOf(ctx);
  // HDR is reported only if both display and output are HDR, so forced output on an SDR display
  // still reads as SDR, with the note added.
  std::wstring text = Lang(gfx.displayHdr && gfx.hdrOutput ? "Menu.HdrStatusHdr" : "Menu.HdrStatusSdr");
  if (!gfx.displayHdr) {
    text += L" (";
    text += Lang("Menu.HdrNoDisplay");
    text += L")";
  }
  return text;
}

}  // namespace window
