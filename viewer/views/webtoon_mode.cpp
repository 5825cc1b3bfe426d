// Entering and leaving the continuous strip, its width and width steps, the page that becomes
// current on leaving, surviving changes of the file list, and Esc while pages still arrive.
#include <algorithm>
#include <cwchar>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/command_entries.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_geometry.h"
#include "viewer/views/webtoon_residency.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

namespace {

void Invalidate(AppContext& ctx) {
  if (viewshost::Hwnd(ctx)) InvalidateRect(viewshost::Hwnd(ctx), nullptr, FALSE);
}

void KillPump(AppContext& ctx) {
  if (viewshost::Hwnd(ctx)) KillTimer(viewshost::Hwnd(ctx), appwindow::kTimerWebtoonLoad);
  viewshost::WebtoonViewOf(ctx).oneShot = false;
}

void RestartStatus(AppContext& ctx) {
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  v.statusShown = true;
  v.statusFadeStartTick = 0;
  if (!v.scrollAnimating && viewshost::Hwnd(ctx)) {
    SetTimer(viewshost::Hwnd(ctx), appwindow::kTimerWebtoonScroll, 16, nullptr);
    v.scrollAnimating = true;
  }
}

std::wstring CurrentPath(AppContext& ctx) {
  if (viewshost::CurrentIndex(ctx) < 0 ||
      viewshost::CurrentIndex(ctx) >= static_cast<int>(viewshost::FileListOf(ctx).Count()))
    return std::wstring();
  return viewshost::FileListOf(ctx).PathAt(static_cast<uint64_t>(viewshost::CurrentIndex(ctx)));
}

// Step 3 of leaving, shared with the abort: loading stopped, pages dropped, state cleared.
void Teardown(AppContext& ctx) {
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  if (viewshost::EngineOf(ctx)) {
    viewshost::EngineOf(ctx)->StopWebtoonLoad();
    viewshost::EngineOf(ctx)->SetWebtoonWidths(0, 0);
  }
  v.decodeWidth = v.drawWidth = 0;
  KillPump(ctx);
  WebtoonView::ClearPages(ctx);
  v.active = v.suspended = v.stopped = v.statusShown = v.thumbDragging = v.handDragging = false;
  v.keptPath.clear();
  v.pendingTarget = -1;
  if (viewshost::Hwnd(ctx)) KillTimer(viewshost::Hwnd(ctx), appwindow::kTimerWebtoonScroll);
  v.scrollAnimating = false;
}

// Walks the pages with the strip geometry g: the first page with `path` (-1 none), whether it
// overlaps the view, and the centre page.
struct Walk {
  int found = -1;
  bool visible = false;
  int centre = -1;
};

Walk WalkPages(AppContext& ctx, const webtoon::Geometry& g, const std::wstring& path) {
  const WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  Walk w;
  const std::vector<float> tops = webtoon::Tops(v.pages, g.stripWidth, g.gap);
  w.centre = webtoon::PageAt(v.pages, tops, g.stripWidth, v.scrollY + g.viewHeight / 2);
  if (path.empty()) return w;
  for (size_t i = 0; i < v.pages.size(); ++i) {
    if (!webtoon::SamePath(v.pages[i].path, path)) continue;
    const float T = tops[i], B = T + webtoon::ScaledHeight(v.pages[i], g.stripWidth);
    w.found = static_cast<int>(i);
    w.visible = B > v.scrollY && T < v.scrollY + g.viewHeight;
    break;
  }
  return w;
}

}  // namespace

void WebtoonView::Enter(AppContext& ctx, int width) {
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  if (!viewshost::EngineOf(ctx) || viewshost::FileListOf(ctx).Count() == 0) return;
  v.width = width;
  v.entryStart = std::max(0, viewshost::CurrentIndex(ctx));
  v.keptPath.clear();
  v.pendingTarget = -1;
  v.suspended = v.stopped = false;
  ClearPages(ctx);
  KillPump(ctx);
  v.scrollY = 0;
  v.seenSide = v.seenViewWidth = v.seenViewHeight = -1;
  v.loggedWidth = -1;
  v.statusShown = true;
  v.statusFadeStartTick = 0;
  v.active = true;
  viewshost::AnimPlayerOf(ctx).Stop(viewshost::Hwnd(ctx), viewshost::EngineOf(ctx).get());
  ComputeBudget(ctx);
  const webtoon::Budget& budget =
      viewshost::FileListOf(ctx).IsArchiveSolid() ? webtoon::SolidBudget() : webtoon::OrdinaryBudget();
  v.budgetBytes = budget.bytes;
  const webtoon::Geometry g = webtoon::Current(ctx);
  ComputeWidths(ctx, g.stripWidth);
  viewshost::EngineOf(ctx)->SetWebtoonWidths(v.decodeWidth, v.drawWidth);
  v.deviceGeneration = viewshost::GfxOf(ctx).deviceGeneration;
  v.evictions = v.reloads = 0;
  perf::Log("webtoon", "residency budget=%zuMB (%s) decode-width=%u near=%.0f screens upload-cap=%.1fms draw=%u",
            static_cast<size_t>(v.budgetBytes / webtoon::kMiB), budget.label, v.decodeWidth, 3.0, UploadCapMs(),
            v.drawWidth);
  viewshost::EngineOf(ctx)->StartWebtoonLoad();
  ApplyWindowRectOnEnter(ctx);
  if (width != 0) FitWindowToWidth(ctx);
  Notification::Show(viewshost::Hwnd(ctx), Lang("Misc.WebtoonOn"), 1500, Notification::Ordinary);
  perf::Log("mode", "webtoon enter width=%d start=%d", width, v.entryStart);
  Invalidate(ctx);
}

void WebtoonView::Exit(AppContext& ctx) {
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  if (!v.active) return;
  ChooseExitPage(ctx);
  const int count = static_cast<int>(viewshost::FileListOf(ctx).Count());
  if (v.suspended) {
    const int kept = v.keptPath.empty() ? -1 : viewshost::FileListOf(ctx).IndexOf(v.keptPath);
    viewshost::CurrentIndex(ctx) =
        kept >= 0 ? kept : (count > 0 ? std::clamp(viewshost::CurrentIndex(ctx), 0, count - 1) : -1);
  }
  Teardown(ctx);
  RestoreWindowRectOnExit(ctx);
  viewshost::CurrentIndex(ctx) = std::min(viewshost::CurrentIndex(ctx), count - 1);
  if (viewshost::EngineOf(ctx) && viewshost::CurrentIndex(ctx) >= 0) {
    viewshost::ViewportOf(ctx).zoom = 1.0f;
    viewshost::ViewportOf(ctx).panX = viewshost::ViewportOf(ctx).panY = 0;
    viewshost::ViewportOf(ctx).Invalidate();
    zoomupgrade::Rearm(ctx, "webtoon-exit", false);
    viewshost::EngineOf(ctx)->Navigate(viewshost::CurrentIndex(ctx), 1);
  }
  Notification::Show(viewshost::Hwnd(ctx), Lang("Misc.WebtoonOff"), 1500, Notification::Ordinary);
  perf::Log("mode", "webtoon exit idx=%d", viewshost::CurrentIndex(ctx));
  Invalidate(ctx);
}

void WebtoonView::AbortForFolderSwap(AppContext& ctx) {
  if (!viewshost::WebtoonViewOf(ctx).active) return;
  Teardown(ctx);
  RestoreWindowRectOnExit(ctx);
  perf::Log("mode", "webtoon abort (folder swap)");
}

void WebtoonView::ChooseExitPage(AppContext& ctx) {
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  if (v.suspended || v.pages.empty()) return;
  bool seen = false;
  const webtoon::Geometry g = webtoon::SeenOrCurrent(ctx, &seen);
  const std::wstring current = CurrentPath(ctx);
  const Walk w = WalkPages(ctx, g, current);
  const char* wait = v.entryStart >= 0 ? "start" : v.pendingTarget >= 0 ? "target" : "none";
  const int nav = viewshost::CurrentIndex(ctx);
  const WebtoonPage& centre = v.pages[static_cast<size_t>(w.centre)];
  const WebtoonPage* old = PageAtViewCenter(ctx);
  const int oldIndex = old ? ListIndexOfPage(ctx, *old) : viewshost::CurrentIndex(ctx);
  const char* decision = "keep";
  if (current.empty()) {
    decision = "center";
    FollowCenter(ctx, &centre);
  } else if (w.found >= 0 && !w.visible && v.entryStart < 0 && v.pendingTarget < 0) {
    decision = "resync";
    FollowCenter(ctx, &centre);
  }
  perf::Log("webtoon", "exit-page nav=%d center=%d old=%d found=%d visible=%d wait=%s geo=%s -> %s now=%d", nav,
            ListIndexOfPage(ctx, centre), oldIndex, w.found >= 0 ? 1 : 0, w.visible ? 1 : 0, wait,
            seen ? "seen" : "layout", decision, viewshost::CurrentIndex(ctx));
}

void WebtoonView::SetWidth(AppContext& ctx, int width) {
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  if (v.width == width) return;
  v.width = width;
  if (width != 0) FitWindowToWidth(ctx);
  wchar_t text[128];
  if (width != 0) std::swprintf(text, 128, L"%ls: %d", Lang("Misc.WebtoonWidth"), width);
  else std::swprintf(text, 128, L"%ls: 100%%", Lang("Misc.WebtoonWidth"));
  Notification::Show(viewshost::Hwnd(ctx), text, 800, Notification::Ordinary);
  v.scrollY = std::clamp(v.scrollY, 0.0f, MaxScroll(ctx));
  Invalidate(ctx);
}

void WebtoonView::StepWidth(AppContext& ctx, bool wider) {
  const int w = viewshost::WebtoonViewOf(ctx).width;
  int next = w;
  if (w == 0) next = wider ? 0 : 800;
  else if (w > 760) next = wider ? 0 : (w >= 800 ? 760 : 640);
  else if (w > 640) next = wider ? 800 : (w >= 760 ? 640 : w);
  else next = wider ? 760 : w;
  if (next != w) SetWidth(ctx, next);
}

void WebtoonView::SuspendForListMutation(AppContext& ctx) {
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  if (!v.active) return;
  if (!v.suspended) {
    const WebtoonPage* centre = PageAtViewCenter(ctx);
    v.keptPath = centre ? centre->path : CurrentPath(ctx);
  }
  v.suspended = true;
  if (viewshost::EngineOf(ctx)) viewshost::EngineOf(ctx)->StopWebtoonLoad();
  KillPump(ctx);
  ClearPages(ctx);
  v.scrollY = 0;
  v.seenSide = v.seenViewWidth = v.seenViewHeight = -1;
  v.entryStart = v.pendingTarget = -1;
  v.stopped = v.thumbDragging = v.handDragging = false;
  perf::Log("webtoon", "list-mutation stop keep=%ls", v.keptPath.empty() ? L"(none)" : v.keptPath.c_str());
}

void WebtoonView::RebuildAfterListMutation(AppContext& ctx) {
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  if (!v.active || !v.suspended) return;
  v.suspended = false;
  const int count = static_cast<int>(viewshost::FileListOf(ctx).Count());
  if (count > 0 && viewshost::EngineOf(ctx)) {
    const int kept = v.keptPath.empty() ? -1 : viewshost::FileListOf(ctx).IndexOf(v.keptPath);
    const int resume = kept >= 0 ? kept : std::clamp(viewshost::CurrentIndex(ctx), 0, count - 1);
    v.keptPath.clear();
    viewshost::CurrentIndex(ctx) = v.entryStart = resume;
    v.scrollY = 0;
    RestartStatus(ctx);
    viewshost::EngineOf(ctx)->StartWebtoonLoad();
    appwindow::UpdateWindowTitle(ctx, resume);
    appwindow::ShowMiniTitle(ctx, resume);
    perf::Log("webtoon", "list-mutation rebuild resume=%d count=%d", resume, count);
  } else {
    v.keptPath.clear();
    AbortForFolderSwap(ctx);
  }
  Invalidate(ctx);
}

bool WebtoonView::StopLoading(AppContext& ctx) {
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  if (!v.active || !viewshost::EngineOf(ctx) || !viewshost::EngineOf(ctx)->StripLoading()) return false;
  const int delivered = viewshost::EngineOf(ctx)->StripDelivered(), total = viewshost::EngineOf(ctx)->StripTotal();
  viewshost::EngineOf(ctx)->StopWebtoonLoad();
  for (WebtoonPage& p : v.pages) {
    p.asked = false;
    p.askedAtMs = 0;
  }
  v.moreBuffered = false;
  v.stopped = true;
  v.entryStart = v.pendingTarget = -1;
  v.scrollY = std::clamp(v.scrollY, 0.0f, MaxScroll(ctx));
  FollowCenter(ctx, nullptr);
  RestartStatus(ctx);
  perf::Log("webtoon", "esc stop-loading %d/%d (items=%zu)", delivered, total, v.pages.size());
  Invalidate(ctx);
  return true;
}

int WebtoonView::PageForCopy(AppContext& ctx, std::wstring& path, int& width, int& height) {
  path.clear();
  width = height = 0;
  WebtoonView& v = viewshost::WebtoonViewOf(ctx);
  if (!v.active) return 2;
  const bool loading = v.moreBuffered || (viewshost::EngineOf(ctx) && viewshost::EngineOf(ctx)->StripLoading());
  const int frontier = v.pages.empty() ? -1 : v.pages.back().index;
  const int nav = viewshost::CurrentIndex(ctx);
  const WebtoonPage* chosen = nullptr;
  int found = 0, visible = 0, result = 2;
  const char* why = "missing";
  if (v.suspended) {
    result = 1;
    why = "loading";
  } else {
    const std::wstring current = CurrentPath(ctx);
    const Walk w = WalkPages(ctx, webtoon::Current(ctx), current);
    if (w.found >= 0) {
      found = 1;
      visible = w.visible ? 1 : 0;
      if (w.visible) {
        result = 0;
        why = "shown";
        chosen = &v.pages[static_cast<size_t>(w.found)];
      } else if (v.entryStart >= 0 || v.pendingTarget >= 0) {
        result = 1;
        why = "loading";
      } else {
        const WebtoonPage& centre = v.pages[static_cast<size_t>(w.centre)];
        FollowCenter(ctx, &centre);
        if (webtoon::SamePath(CurrentPath(ctx), centre.path)) {
          result = 0;
          why = "resync";
          chosen = &centre;
        }
      }
    } else if (loading && frontier < viewshost::CurrentIndex(ctx)) {
      result = 1;
      why = "loading";
    }
  }
  perf::Log("webtoon", "copy-page nav=%d found=%d visible=%d loading=%d rebuild=%d frontier=%d -> %s now=%d", nav,
            found, visible, loading ? 1 : 0, v.suspended ? 1 : 0, frontier, why, viewshost::CurrentIndex(ctx));
  if (chosen) {
    path = chosen->path;
    width = static_cast<int>(chosen->width);
    height = static_cast<int>(chosen->height);
  }
  return result;
}
