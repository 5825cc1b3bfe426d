// The canvas state shown instead of a picture when the current file cannot be decoded or
// cannot reach the device: a broken-picture symbol, "Misc.ImageOpenFailed" and the name.
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::Lang;
using render::Viewport;

namespace window {

// Keeps the failed file's path in the opening state and uses it as the mark that the error page
// stands in for the picture. ShowLoadErrorPage stores the path, stops a loaded animation and
// requests a repaint; PaintLoadErrorPage later reads the path back to draw the name. Navigation
// need not clear the mark, because IsErrorPageCurrent compares it with the current entry, so a
// path left from another file does not count.
void ShowLoadErrorPage(AppContext* ctx, HWND hwnd, std::wstring path, const char* why) {
  if (!ctx) return;
  window::host::OpeningOf(*ctx).errorPagePath = std::move(path);
  CloseTransientTools(*ctx, "load-error");
  // A zero frame count means no animation is loaded. The log comes before Stop so that it records
  // the frame and playing state being interrupted.
  if (window::host::AnimPlayerOf(*ctx).frameCount != 0) {
    perf::Log("nav", "errpage anim stop why=%s frames=%zu frame=%zu playing=%d idx=%d", "page",
              window::host::AnimPlayerOf(*ctx).frameCount, window::host::AnimPlayerOf(*ctx).currentFrame,
              window::host::AnimPlayerOf(*ctx).playing ? 1 : 0, window::host::CurrentIndex(*ctx));
    window::host::AnimPlayerOf(*ctx).Stop(hwnd, window::host::EngineOf(*ctx).get());
  }
  window::host::OpeningOf(*ctx).boundaryReason = 2;
  if (window::host::DualViewOf(*ctx).active)
    perf::Log("mode", "dual load-error page idx=%d", window::host::CurrentIndex(*ctx));
  // ReanchorAfterReenumeration compares this number with the engine's to tell whether anything was
  // requested since the page went up. Without an engine both sides use 0.
  window::host::OpeningOf(*ctx).seqAtShow =
      window::host::EngineOf(*ctx) ? window::host::EngineOf(*ctx)->sequence.load() : 0;
  // The path parameter has been moved from by now, so the name must come from the state.
  perf::Log("nav", "error page shown why=%s idx=%d %s", why ? why : "", window::host::CurrentIndex(*ctx),
            plat::WideToUtf8(window::host::OpeningOf(*ctx).errorPagePath).c_str());
  UpdateWindowTitle(*ctx, window::host::CurrentIndex(*ctx));
  // A null window handle would make InvalidateRect repaint every window on the desktop.
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

bool IsErrorPageCurrent(AppContext* ctx) {
  if (!ctx || window::host::OpeningOf(*ctx).errorPagePath.empty()) return false;
  std::wstring reference;
  // A negative index must not reach the cast, which would turn -1 into a huge unsigned position.
  if (window::host::CurrentIndex(*ctx) >= 0)
    reference = window::host::FileListOf(*ctx).PathAt(static_cast<std::uint64_t>(window::host::CurrentIndex(*ctx)));
  // The document path stands in when there is no index or the list gives no path for it.
  if (reference.empty()) reference = window::host::DocPath(*ctx);
  return !reference.empty() && reference == window::host::OpeningOf(*ctx).errorPagePath;
}

bool IsErrorPageCurrent(AppContext& ctx) { return IsErrorPageCurrent(&ctx); }

void PaintLoadErrorPage(AppContext& ctx, plat::gfx::DeviceContext* dc) {
  Viewport& viewport = window::host::ViewportOf(ctx);
  if (!dc || !window::host::GfxOf(ctx).dwriteFactory) return;
  const float d = static_cast<float>(window::host::Dpi(ctx)) / 96.0f;
  const plat::gfx::BitmapPtr& target = dc->GetTarget();
  const float canvasW = target ? static_cast<float>(target->Width()) : 0.0f;
  const float canvasH = target ? static_cast<float>(target->Height()) : 0.0f;
  const bool titleBar = window::host::SettingsOf(ctx).values.TitleBarPinned && !window::host::WindowOf(ctx).fullscreen;
  const float top = titleBar ? static_cast<float>(window::host::Dpi(ctx)) * 58.0f / 144.0f : 0.0f;
  const float right = viewport.rightInset;
  const float bottom = viewport.bottomInset;
  const float width = canvasW - right;
  const float cx = width / 2;
  // Centres in the area left by the title bar and insets: height 800, top 58 and bottom 0 give 742
  // / 2 + 58 = 429.
  const float cy = (canvasH - bottom - top) / 2 + top;

  if (plat::gfx::SolidColorBrush* grey = window::host::GfxOf(ctx).SolidBrush({0.5f, 0.5f, 0.5f, 1.0f})) {
    const float h = 26 * d;
    // With d = 1 and cy = 400 the symbol spans 314 to 366, the title 386 to 414 and the name 418
    // to 440, so these offsets must change together.
    const plat::gfx::RectF box{cx - h, cy - 34 * d - 2 * h, cx + h, cy - 34 * d};
    // The outline as four strokes; the diagonal from inside the bottom-left to the top-right corner.
    dc->DrawLine(box.left + 3, box.top, box.right - 3, box.top, *grey, 1.5f);
    dc->DrawLine(box.left + 3, box.bottom, box.right - 3, box.bottom, *grey, 1.5f);
    dc->DrawLine(box.left, box.top + 3, box.left, box.bottom - 3, *grey, 1.5f);
    dc->DrawLine(box.right, box.top + 3, box.right, box.bottom - 3, *grey, 1.5f);
    dc->DrawLine(box.left + 4, box.bottom - 4, box.right - 4, box.top + 4, *grey, 1.5f);
  }
  plat::gfx::TextFormat title;
  title.family = foundation::UiFontName();
  title.sizePx = 18 * d;
  title.weight = 600;
  title.hAlign = 1;
  title.vAlign = 1;
  // Copied only after family and alignment are set, so the name line inherits them and changes
  // just size and weight.
  plat::gfx::TextFormat name = title;
  name.sizePx = 13 * d;
  name.weight = 400;
  if (plat::gfx::SolidColorBrush* light = window::host::GfxOf(ctx).SolidBrush({0.78f, 0.78f, 0.78f, 1.0f}))
    dc->DrawText(Lang("Misc.ImageOpenFailed"), title, plat::gfx::RectF{0, cy - 14 * d, width, cy + 14 * d}, *light);
  const std::wstring& path = window::host::OpeningOf(ctx).errorPagePath;
  // Without a path the symbol and title still stand; only the name is left out.
  if (path.empty()) return;
  // The colon also counts as a separator, so "C:a.png" yields "a.png"; a path with no separator is
  // shown whole.
  const size_t cut = path.find_last_of(L"\\/:");
  const std::wstring leaf = cut == std::wstring::npos ? path : path.substr(cut + 1);
  if (plat::gfx::SolidColorBrush* mid = window::host::GfxOf(ctx).SolidBrush({0.52f, 0.52f, 0.52f, 1.0f}))
    dc->DrawText(leaf, name, plat::gfx::RectF{0, cy + 18 * d, width, cy + 40 * d}, *mid);
}

}  // namespace window
