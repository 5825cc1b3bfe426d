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

namespace appwindow {

void ShowLoadErrorPage(AppContext* ctx, HWND hwnd, std::wstring path, const char* why) {
  if (!ctx) return;
  windowhost::OpeningOf(*ctx).errorPagePath = std::move(path);
  CloseTransientTools(*ctx, "load-error");
  if (windowhost::AnimPlayerOf(*ctx).frameCount != 0) {
    perf::Log("nav", "errpage anim stop why=%s frames=%zu frame=%zu playing=%d idx=%d", "page",
              windowhost::AnimPlayerOf(*ctx).frameCount, windowhost::AnimPlayerOf(*ctx).currentFrame,
              windowhost::AnimPlayerOf(*ctx).playing ? 1 : 0, windowhost::CurrentIndex(*ctx));
    windowhost::AnimPlayerOf(*ctx).Stop(hwnd, windowhost::EngineOf(*ctx).get());
  }
  windowhost::OpeningOf(*ctx).boundaryReason = 2;
  if (windowhost::DualViewOf(*ctx).active)
    perf::Log("mode", "dual load-error page idx=%d", windowhost::CurrentIndex(*ctx));
  windowhost::OpeningOf(*ctx).seqAtShow = windowhost::EngineOf(*ctx) ? windowhost::EngineOf(*ctx)->sequence.load() : 0;
  perf::Log("nav", "error page shown why=%s idx=%d %s", why ? why : "", windowhost::CurrentIndex(*ctx),
            plat::WideToUtf8(windowhost::OpeningOf(*ctx).errorPagePath).c_str());
  UpdateWindowTitle(*ctx, windowhost::CurrentIndex(*ctx));
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

bool IsErrorPageCurrent(AppContext* ctx) {
  if (!ctx || windowhost::OpeningOf(*ctx).errorPagePath.empty()) return false;
  std::wstring reference;
  if (windowhost::CurrentIndex(*ctx) >= 0)
    reference = windowhost::FileListOf(*ctx).PathAt(static_cast<std::uint64_t>(windowhost::CurrentIndex(*ctx)));
  if (reference.empty()) reference = windowhost::DocPath(*ctx);
  return !reference.empty() && reference == windowhost::OpeningOf(*ctx).errorPagePath;
}

bool IsErrorPageCurrent(AppContext& ctx) { return IsErrorPageCurrent(&ctx); }

void PaintLoadErrorPage(AppContext& ctx, plat::gfx::DeviceContext* dc) {
  Viewport& viewport = windowhost::ViewportOf(ctx);
  if (!dc || !windowhost::GfxOf(ctx).dwriteFactory) return;
  const float d = static_cast<float>(windowhost::Dpi(ctx)) / 96.0f;
  const plat::gfx::BitmapPtr& target = dc->GetTarget();
  const float canvasW = target ? static_cast<float>(target->Width()) : 0.0f;
  const float canvasH = target ? static_cast<float>(target->Height()) : 0.0f;
  const bool titleBar = windowhost::SettingsOf(ctx).values.TitleBarPinned && !windowhost::WindowOf(ctx).fullscreen;
  const float top = titleBar ? static_cast<float>(windowhost::Dpi(ctx)) * 58.0f / 144.0f : 0.0f;
  const float right = viewport.rightInset;
  const float bottom = viewport.bottomInset;
  const float width = canvasW - right;
  const float cx = width / 2;
  const float cy = (canvasH - bottom - top) / 2 + top;

  if (plat::gfx::SolidColorBrush* grey = windowhost::GfxOf(ctx).SolidBrush({0.5f, 0.5f, 0.5f, 1.0f})) {
    const float h = 26 * d;
    const plat::gfx::RectF box{cx - h, cy - 34 * d - 2 * h, cx + h, cy - 34 * d};
    // The outline as four strokes; the diagonal from inside the bottom-left to the top-right corner.
    dc->DrawLine(box.left + 3, box.top, box.right - 3, box.top, *grey, 1.5f);
    dc->DrawLine(box.left + 3, box.bottom, box.right - 3, box.bottom, *grey, 1.5f);
    dc->DrawLine(box.left, box.top + 3, box.left, box.bottom - 3, *grey, 1.5f);
    dc->DrawLine(box.right, box.top + 3, box.right, box.bottom - 3, *grey, 1.5f);
    dc->DrawLine(box.left + 4, box.bottom - 4, box.right - 4, box.top + 4, *grey, 1.5f);
  }
  plat::gfx::TextFormat title;
  title.family = lang::UiFontName();
  title.sizePx = 18 * d;
  title.weight = 600;
  title.hAlign = 1;
  title.vAlign = 1;
  plat::gfx::TextFormat name = title;
  name.sizePx = 13 * d;
  name.weight = 400;
  if (plat::gfx::SolidColorBrush* light = windowhost::GfxOf(ctx).SolidBrush({0.78f, 0.78f, 0.78f, 1.0f}))
    dc->DrawText(Lang("Misc.ImageOpenFailed"), title, plat::gfx::RectF{0, cy - 14 * d, width, cy + 14 * d}, *light);
  const std::wstring& path = windowhost::OpeningOf(ctx).errorPagePath;
  if (path.empty()) return;
  const size_t cut = path.find_last_of(L"\\/:");
  const std::wstring leaf = cut == std::wstring::npos ? path : path.substr(cut + 1);
  if (plat::gfx::SolidColorBrush* mid = windowhost::GfxOf(ctx).SolidBrush({0.52f, 0.52f, 0.52f, 1.0f}))
    dc->DrawText(leaf, name, plat::gfx::RectF{0, cy + 18 * d, width, cy + 40 * d}, *mid);
}

}  // namespace appwindow
