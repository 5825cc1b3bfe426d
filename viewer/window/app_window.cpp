// Window-level policies the start-up applies once, in the form they have until the main
// window's own issues give them their full behaviour.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "platform/window/window.h"
#include "viewer/foundation/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/app_window.h"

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

void UpdateWindowTitle(AppContext& ctx, int index) {
  if (ctx.hwnd) SetWindowTextW(ctx.hwnd, Lang(L"App.Title"));
}

// The mini title shows a file's name briefly in full screen; with no file shown there is none.
void ShowMiniTitle(AppContext&, int, bool, bool) {}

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
  const int mode = ctx.settings.values.HdrDisplayOutput;
  const GfxDevice& gfx = ctx.gfx;
  const bool displayHdr = gfx.displayHdr;
  const bool on = mode == 2 || (mode != 0 && displayHdr);
  float boost = 4.0f;
  if (displayHdr && gfx.sdrWhiteNits > 0 && gfx.maxNits > 0) {
    boost = gfx.maxNits / gfx.sdrWhiteNits;
    if (!std::isfinite(boost)) boost = 1.0f;
    boost = std::clamp(boost, 1.0f, 16.0f);
  }
  vrellcore::SetHdrDecode(on, boost);
  perf::Log("hdr", "decode %s boost<=%.2f", on ? "on" : "off", boost);
}

void ApplyHdrOutputMode(AppContext& ctx, bool immediate) {
  const int mode = ctx.settings.values.HdrDisplayOutput;
  // With nothing shown there is no HDR plane, so the automatic mode wants SDR.
  const bool wanted = mode == 2;
  if (wanted != ctx.gfx.hdrOutput) ctx.gfx.SetHdrOutput(wanted);
}

// Opening files is the opening road's; until it exists a path is not opened.
void OpenFile(AppContext&, const std::wstring&) {}

void OpenPaths(AppContext& ctx, const std::vector<std::wstring>& paths) {
  if (paths.size() == 1) OpenFile(ctx, paths.front());
}

}  // namespace appwindow
