// The metadata panel's record after the engine's reader announced a result, and the slide's
// start.
#include <cstdint>
#include <string>
#include <utility>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/engine/engine.h"
#include "viewer/metadata/exif_panel.h"

using app::AppContext;

namespace metadata {

// Takes the engine's record only if the panel is visible and the record belongs to the current
// image; otherwise the panel stays as it was.
void ExifPanel::OnExifReady(AppContext& ctx) {
  ExifPanel& panel = ctx.exifPanel;
  if (!panel.visible || !ctx.engine) return;
  ExifInfo copy;
  int index = -1;
  if (!ctx.engine->ReadCurrentExif(copy, &index)) return;
  if (index != ctx.nav.currentIndex) return;
  // Saved before the record is replaced, because the new one may come without dimensions, and the
  // ones already shown then stay.
  std::wstring dimensions = std::move(panel.info.dimensions);
  panel.info = std::move(copy);
  if (panel.info.dimensions.empty()) panel.info.dimensions = std::move(dimensions);
  panel.shownIndex = index;
  panel.summaryOnly = false;
  BackfillSize(ctx, index);
  panel.dirty = true;
  perf::Log("exif-panel", "full idx=%d latency=%.1fms hit=0", index, perf::NowMs() - panel.requestMs);
  if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
}

// Serves both directions, with show telling opening from closing. A call during a slide restarts
// its clock.
void ExifPanel::StartSlide(AppContext& ctx, bool show) {
  ExifPanel& panel = ctx.exifPanel;
  panel.animStartTick = GetTickCount();
  panel.animating = true;
  panel.animOpening = show;
  if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
}

}  // namespace metadata
