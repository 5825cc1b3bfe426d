// Window-level policies: the view settings, the decode target size, the monitor profile, the
// HDR decode boost and the HDR output mode.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/app_window.h"
#include "viewer/window/mw/mw_ids.h"

namespace appwindow {

// The frameless Qt window has no DWM frame to darken, round or extend: nothing to set.
void ApplyDarkWindowFrame(HWND) {}
void ApplyCornerStyle(HWND, int) {}

void ApplyViewSettings(AppContext& ctx) {
  const vrellcore::SettingsValues& v = ctx.settings.values;
  const int fit = v.FitMode;
  ctx.viewport.fitMode = (fit == 2 || fit == 3 || fit == 4) ? fit : 0;
  if (ctx.viewport.upscaleSmall != v.FitUpscaleSmall) {
    ctx.viewport.upscaleSmall = v.FitUpscaleSmall;
    ctx.viewport.Invalidate();
  }
}

void UpdateDecodeTargetSize(AppContext& ctx) {
  if (!ctx.engine || !ctx.hwnd) return;
  RECT client{};
  GetClientRect(ctx.hwnd, &client);
  ctx.engine->clientWidth = static_cast<std::uint32_t>(std::max<LONG>(0, client.right - client.left));
  ctx.engine->clientHeight = static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom - client.top));
  ctx.engine->UpdateTargetSize(1, "size");
}

void UpdateMonitorProfile(AppContext& ctx, bool force) {
  if (ctx.settings.values.ColorManagement == 2) {
    vrellcore::InstallPlatformMonitorProfile();
  } else {
    vrellcore::SetMonitorProfile(L"");
  }
}

void UpdateHdrDecodeBoost(AppContext& ctx) {
  const int mode = ctx.hdrOverride >= 0 ? ctx.hdrOverride : ctx.settings.values.HdrDisplayOutput;
  const GfxDevice& gfx = ctx.gfx;
  const bool displayHdr = gfx.displayHdr;
  const bool on = mode == 2 || (mode != 0 && displayHdr);
  float boost = 4.0f;
  if (displayHdr && gfx.sdrWhiteNits > 0 && gfx.maxNits > 0) {
    boost = gfx.maxNits / gfx.sdrWhiteNits;
    if (!std::isfinite(boost)) boost = 1.0f;
    boost = std::clamp(boost, 1.0f, 16.0f);
  }
  vrellcore::SetHdrDecode(on, std::max(boost, 1.0f));
  perf::Log("hdr", "decode %s boost<=%.2f", on ? "on" : "off", boost);
  // PQ pictures at absolute luminance: their 203-nit white mapped against the display's peak.
  float pq = 0.0f;
  if (on && ctx.settings.values.PqAbsoluteLuminance) {
    pq = 4.0f;
    if (displayHdr && gfx.maxNits > 0) {
      pq = gfx.maxNits / 203.0f;
      if (!std::isfinite(pq)) pq = 4.0f;
      pq = std::clamp(pq, 1.0f, 16.0f);
    }
  }
  vrellcore::SetPqAbsoluteBoost(std::max(pq, 0.0f));
  perf::Log("hdr", "pq-absolute boost=%.2f", pq);
}

void ApplyHdrOutputMode(AppContext& ctx, bool immediate) {
  if (!ctx.hwnd || !ctx.gfx.context) return;
  const int mode = ctx.hdrOverride >= 0 ? ctx.hdrOverride : ctx.settings.values.HdrDisplayOutput;
  bool wanted = mode == 2;
  if (mode != 0 && mode != 2) {
    wanted = ctx.gfx.displayHdr && ctx.shown.shownImage.hdr && ctx.shown.shownImage.hdrWidth &&
             ctx.shown.shownImage.hdrHeight && !ctx.gridView.active && !ctx.webtoonView.active &&
             !ctx.dualView.active && !ctx.quadView.active;
  }
  const bool automatic = mode != 0 && mode != 2;
  if (wanted != ctx.gfx.hdrOutput) {
    if (wanted || !automatic || immediate) {
      if (ctx.hdrOffPending) {
        KillTimer(ctx.hwnd, kTimerHdrOff);
        ctx.hdrOffPending = false;
      }
      if (ctx.gfx.SetHdrOutput(wanted)) InvalidateRect(ctx.hwnd, nullptr, FALSE);
    } else if (!ctx.hdrOffPending) {
      // Paging through mixed pictures should not flicker: switch back to SDR a little later.
      ctx.hdrOffPending = true;
      SetTimer(ctx.hwnd, kTimerHdrOff, 2000, nullptr);
    }
  } else if (wanted && ctx.hdrOffPending) {
    KillTimer(ctx.hwnd, kTimerHdrOff);
    ctx.hdrOffPending = false;
  }
}

}  // namespace appwindow
