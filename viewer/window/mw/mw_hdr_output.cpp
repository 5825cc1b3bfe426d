// HDR output and HDR decoding as the window sets them: whether the swap chain runs in fp16
// scRGB, with a delayed switch back to SDR so that paging through mixed pictures does not
// flicker, and how much HDR headroom the decoders may produce (a change re-decodes the
// shown picture once).
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/window/app_window.h"

namespace appwindow {

namespace {

constexpr UINT kHdrOffDelayMs = 2000;

int EffectiveHdrMode(AppContext& ctx) {
  return ctx.hdrOverride >= 0 ? ctx.hdrOverride : ctx.settings.values.HdrDisplayOutput;
}

void CancelHdrOff(AppContext& ctx) {
  if (!ctx.window.hdrOffPending) return;
  KillTimer(ctx.hwnd, kTimerHdrOff);
  ctx.window.hdrOffPending = false;
}

}  // namespace

bool WantsHdrOutput(AppContext& ctx) {
  const int mode = EffectiveHdrMode(ctx);
  if (mode == 0) return false;
  if (mode == 2) return true;
  const vrellcore::ImageData& shown = ctx.shown.shownImage;
  return ctx.gfx.displayHdr && shown.hdr && shown.hdrWidth && shown.hdrHeight && !ctx.gridView.active &&
         !ctx.webtoonView.active && !ctx.dualView.active && !ctx.quadView.active;
}

void ApplyHdrOutputMode(AppContext& ctx, bool immediate) {
  if (!ctx.hwnd || !ctx.gfx.context) return;
  const int mode = EffectiveHdrMode(ctx);
  const bool automatic = mode != 0 && mode != 2;
  const bool wanted = WantsHdrOutput(ctx);
  const bool on = ctx.gfx.hdrOutput != 0;
  if (wanted != on) {
    if (wanted || !automatic || immediate) {
      CancelHdrOff(ctx);
      if (ctx.gfx.SetHdrOutput(wanted)) InvalidateRect(ctx.hwnd, nullptr, FALSE);
    } else if (!ctx.window.hdrOffPending) {
      ctx.window.hdrOffPending = true;
      SetTimer(ctx.hwnd, kTimerHdrOff, kHdrOffDelayMs, nullptr);
    }
  } else if (wanted && ctx.window.hdrOffPending) {
    CancelHdrOff(ctx);
  }
}

void OnHdrOffTimer(AppContext& ctx) {
  if (ctx.hwnd) KillTimer(ctx.hwnd, kTimerHdrOff);
  ctx.window.hdrOffPending = false;
  if (!ctx.hwnd || !ctx.gfx.context) return;
  const bool wanted = WantsHdrOutput(ctx);
  if (wanted != (ctx.gfx.hdrOutput != 0) && ctx.gfx.SetHdrOutput(wanted)) InvalidateRect(ctx.hwnd, nullptr, FALSE);
}

void UpdateHdrDecodeBoost(AppContext& ctx) {
  const int mode = EffectiveHdrMode(ctx);
  const GfxDevice& gfx = ctx.gfx;
  const bool displayHdr = gfx.displayHdr;
  const bool gate = mode == 2 || (mode != 0 && displayHdr);
  float boost = 4.0f;
  if (displayHdr && gfx.sdrWhiteNits > 0 && gfx.maxNits > 0) {
    boost = gfx.maxNits / gfx.sdrWhiteNits;
    if (!std::isfinite(boost)) boost = 1.0f;
    boost = std::clamp(boost, 1.0f, 16.0f);
  }
  vrellcore::SetHdrDecode(gate, std::max(boost, 1.0f));
  perf::Log("hdr", "decode %s boost<=%.2f", gate ? "on" : "off", boost);
  // PQ pictures at absolute luminance: their 203-nit white mapped against the display's peak.
  float pq = 0.0f;
  if (gate && ctx.settings.values.PqAbsoluteLuminance) {
    pq = 4.0f;
    if (displayHdr && gfx.maxNits > 0) {
      pq = gfx.maxNits / 203.0f;
      if (!std::isfinite(pq)) pq = 4.0f;
      pq = std::clamp(pq, 1.0f, 16.0f);
    }
  }
  vrellcore::SetPqAbsoluteBoost(std::max(pq, 0.0f));
  perf::Log("hdr", "pq-absolute boost=%.2f", pq);

  // Pictures decoded without HDR planes, or with other boosts, are stale: the engine drops
  // them and asks for its shown index again; another current index is navigated to.
  if (gate && (!ctx.window.decodeGate || boost != ctx.window.lastDecodeBoost || pq != ctx.window.lastPqBoost) &&
      ctx.engine) {
    const std::int32_t again = ctx.engine->InvalidateDecodedCache();
    if (ctx.currentIndex >= 0 && ctx.currentIndex == again)
      perf::Log("hdr", "decode gate re-request once idx=%d (engine re-requested — no second navigate)", again);
    else if (ctx.currentIndex >= 0)
      ctx.engine->Navigate(ctx.currentIndex, 1);
  }
  ctx.window.lastDecodeBoost = boost;
  ctx.window.lastPqBoost = pq;
  ctx.window.decodeGate = gate;
}

std::wstring HdrStatusText(AppContext& ctx) {
  std::wstring text = Lang(ctx.gfx.displayHdr && ctx.gfx.hdrOutput ? "Menu.HdrStatusHdr" : "Menu.HdrStatusSdr");
  if (!ctx.gfx.displayHdr) {
    text += L" (";
    text += Lang("Menu.HdrNoDisplay");
    text += L")";
  }
  return text;
}

}  // namespace appwindow
