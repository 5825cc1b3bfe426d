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

using app::AppContext;
using foundation::Lang;

namespace views {

namespace {

void Invalidate(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

// The timer and its flag go together: Paint arms the timer only while oneShot is false, so a flag
// left true would keep it from being armed again.
void KillPump(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) KillTimer(views::host::Hwnd(ctx), window::kTimerWebtoonLoad);
  views::host::WebtoonViewOf(ctx).oneShot = false;
}

// Shows the status panel at full strength again. A fade start of 0 means not begun; PaintStatus
// stamps it once loading has ended. The 16 ms timer is shared with scrolling, and scrollAnimating
// tells that it already runs.
void RestartStatus(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  v.statusShown = true;
  v.statusFadeStartTick = 0;
  if (!v.scrollAnimating && views::host::Hwnd(ctx)) {
    SetTimer(views::host::Hwnd(ctx), window::kTimerWebtoonScroll, 16, nullptr);
    v.scrollAnimating = true;
  }
}

// Gives an empty string when the current index is outside the list, which callers treat as having
// no current entry.
std::wstring CurrentPath(AppContext& ctx) {
  if (views::host::CurrentIndex(ctx) < 0 ||
      views::host::CurrentIndex(ctx) >= static_cast<int>(views::host::FileListOf(ctx).Count()))
    return std::wstring();
  return views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(views::host::CurrentIndex(ctx)));
}

// Step 3 of leaving, shared with the abort: loading stopped, pages dropped, state cleared.
void Teardown(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  // Loading is stopped before the pages are dropped further down, and the widths held by the
  // engine are reset along with the view's own copies.
  if (views::host::EngineOf(ctx)) {
    views::host::EngineOf(ctx)->StopWebtoonLoad();
    views::host::EngineOf(ctx)->SetWebtoonWidths(0, 0);
  }
  v.decodeWidth = v.drawWidth = 0;
  KillPump(ctx);
  WebtoonView::ClearPages(ctx);
  // The width, scroll position and seen geometry are not touched here; Enter sets them anew.
  v.active = v.suspended = v.stopped = v.statusShown = v.thumbDragging = v.handDragging = false;
  v.keptPath.clear();
  v.pendingTarget = -1;
  if (views::host::Hwnd(ctx)) KillTimer(views::host::Hwnd(ctx), window::kTimerWebtoonScroll);
  v.scrollAnimating = false;
}

// Walks the pages with the strip geometry g: the first page with `path` (-1 none), whether it
// overlaps the view, and the centre page.
struct Walk {
  int found = -1;
  // Meaningful only when found is not -1.
  bool visible = false;
  int centre = -1;
};

// The centre is worked out even for an empty path, and is -1 only when there are no pages. The
// search stops at the first page with the path, so a duplicate further down is ignored.
Walk WalkPages(AppContext& ctx, const views::Geometry& g, const std::wstring& path) {
  const WebtoonView& v = views::host::WebtoonViewOf(ctx);
  Walk w;
  const std::vector<float> tops = views::Tops(v.pages, g.stripWidth, g.gap);
  w.centre = views::PageAt(v.pages, tops, g.stripWidth, v.scrollY + g.viewHeight / 2);
  if (path.empty()) return w;
  for (size_t i = 0; i < v.pages.size(); ++i) {
    if (v.pages[i].path != path) continue;
    const float T = tops[i], B = T + views::ScaledHeight(v.pages[i], g.stripWidth);
    w.found = static_cast<int>(i);
    // Touching edges do not count as visible. With scrollY 1000 and a view height of 900, a page
    // ending at 1000 or starting at 1900 is out, while one starting at 1899 is in.
    w.visible = B > v.scrollY && T < v.scrollY + g.viewHeight;
    break;
  }
  return w;
}

}  // namespace

// Resets the state of any earlier visit, then derives budget and widths, and only then starts the
// load. Without an engine or with an empty list it returns before changing anything, so the mode
// stays as it was. A width of 0 means fit.
void WebtoonView::Enter(AppContext& ctx, int width) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!views::host::EngineOf(ctx) || views::host::FileListOf(ctx).Count() == 0) return;
  v.width = width;
  // With no current entry, index -1, the strip starts at entry 0.
  v.entryStart = std::max(0, views::host::CurrentIndex(ctx));
  v.keptPath.clear();
  v.pendingTarget = -1;
  v.suspended = v.stopped = false;
  ClearPages(ctx);
  KillPump(ctx);
  v.scrollY = 0;
  // Negative sizes mean nothing painted yet, so the first paint records its size instead of
  // reanchoring from a stale one.
  v.seenSide = v.seenViewWidth = v.seenViewHeight = -1;
  v.loggedWidth = -1;
  v.statusShown = true;
  v.statusFadeStartTick = 0;
  v.active = true;
  views::host::AnimPlayerOf(ctx).Stop(views::host::Hwnd(ctx), views::host::EngineOf(ctx).get());
  ComputeBudget(ctx);
  const views::Budget& budget =
      views::host::FileListOf(ctx).IsArchiveSolid() ? views::SolidBudget() : views::OrdinaryBudget();
  v.budgetBytes = budget.bytes;
  const views::Geometry g = views::Current(ctx);
  // The widths must be known and handed to the engine before StartWebtoonLoad below, so that the
  // load begins with this visit's values.
  ComputeWidths(ctx, g.stripWidth);
  views::host::EngineOf(ctx)->SetWebtoonWidths(v.decodeWidth, v.drawWidth);
  v.deviceGeneration = views::host::GfxOf(ctx).deviceGeneration;
  v.evictions = v.reloads = 0;
  perf::Log("webtoon", "residency budget=%zuMB (%s) decode-width=%u near=%.0f screens upload-cap=%.1fms draw=%u",
            static_cast<size_t>(v.budgetBytes / views::kMiB), budget.label, v.decodeWidth, 3.0, UploadCapMs(),
            v.drawWidth);
  views::host::EngineOf(ctx)->StartWebtoonLoad();
  ApplyWindowRectOnEnter(ctx);
  // A fit strip adapts to the window; only a chosen width asks the window to adapt to the strip.
  if (width != 0) FitWindowToWidth(ctx);
  Notification::Show(views::host::Hwnd(ctx), Lang("Misc.WebtoonOn"), 1500, Notification::Ordinary);
  perf::Log("mode", "webtoon enter width=%d start=%d", width, v.entryStart);
  Invalidate(ctx);
}

void WebtoonView::Exit(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.active) return;
  // Has to run before Teardown, since it needs the pages and the scroll position to find what is
  // on screen.
  ChooseExitPage(ctx);
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  if (v.suspended) {
    // While suspended there are no pages to choose from, so the remembered path decides. If it is
    // gone too, the current index is clamped: index 7 in a list cut to 5 entries becomes 4, and an
    // empty list gives -1.
    const int kept = v.keptPath.empty() ? -1 : views::host::FileListOf(ctx).IndexOf(v.keptPath);
    views::host::CurrentIndex(ctx) =
        kept >= 0 ? kept : (count > 0 ? std::clamp(views::host::CurrentIndex(ctx), 0, count - 1) : -1);
  }
  Teardown(ctx);
  RestoreWindowRectOnExit(ctx);
  // Again keeps the index within the list. With an empty list it becomes -1, and the navigation
  // below is skipped.
  views::host::CurrentIndex(ctx) = std::min(views::host::CurrentIndex(ctx), count - 1);
  if (views::host::EngineOf(ctx) && views::host::CurrentIndex(ctx) >= 0) {
    // The single-image view starts from neutral zoom and pan before the chosen page is navigated
    // to.
    views::host::ViewportOf(ctx).zoom = 1.0f;
    views::host::ViewportOf(ctx).panX = views::host::ViewportOf(ctx).panY = 0;
    views::host::ViewportOf(ctx).Invalidate();
    window::Rearm(ctx, "webtoon-exit", false);
    views::host::EngineOf(ctx)->Navigate(views::host::CurrentIndex(ctx), 1);
  }
  Notification::Show(views::host::Hwnd(ctx), Lang("Misc.WebtoonOff"), 1500, Notification::Ordinary);
  perf::Log("mode", "webtoon exit idx=%d", views::host::CurrentIndex(ctx));
  Invalidate(ctx);
}

// Leaves without choosing a page, navigating or notifying; the current index is left as it is for
// the caller.
void WebtoonView::AbortForFolderSwap(AppContext& ctx) {
  if (!views::host::WebtoonViewOf(ctx).active) return;
  Teardown(ctx);
  RestoreWindowRectOnExit(ctx);
  perf::Log("mode", "webtoon abort (folder swap)");
}

// Decides whether the current entry stays current on leaving. It stays when its page is visible,
// when it is not in the strip, or while a start or target page is still awaited. Only an entry
// scrolled out of view, or a missing one, gives way to the centre page. The geometry of the last
// paint is preferred, so the choice matches what was on screen.
void WebtoonView::ChooseExitPage(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (v.suspended || v.pages.empty()) return;
  bool seen = false;
  const views::Geometry g = views::SeenOrCurrent(ctx, &seen);
  const std::wstring current = CurrentPath(ctx);
  const Walk w = WalkPages(ctx, g, current);
  // The wait text, the old page and its index only feed the log line; the decision rests on the
  // walk and the two pending values.
  const char* wait = v.entryStart >= 0 ? "start" : v.pendingTarget >= 0 ? "target" : "none";
  const int nav = views::host::CurrentIndex(ctx);
  // The centre index is valid here because an empty strip has already returned.
  const WebtoonPage& centre = v.pages[static_cast<size_t>(w.centre)];
  const WebtoonPage* old = PageAtViewCenter(ctx);
  const int oldIndex = old ? ListIndexOfPage(ctx, *old) : views::host::CurrentIndex(ctx);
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
            seen ? "seen" : "layout", decision, views::host::CurrentIndex(ctx));
}

void WebtoonView::SetWidth(AppContext& ctx, int width) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (v.width == width) return;
  v.width = width;
  if (width != 0) FitWindowToWidth(ctx);
  wchar_t text[128];
  if (width != 0) std::swprintf(text, 128, L"%ls: %d", Lang("Misc.WebtoonWidth"), width);
  else std::swprintf(text, 128, L"%ls: 100%%", Lang("Misc.WebtoonWidth"));
  Notification::Show(views::host::Hwnd(ctx), text, 800, Notification::Ordinary);
  // Clamped only after the new width is stored and the window fitted, as both enter into
  // MaxScroll. A narrower strip is also shorter, so the old position could lie past its end.
  v.scrollY = std::clamp(v.scrollY, 0.0f, MaxScroll(ctx));
  Invalidate(ctx);
}

// Moves along the steps 640, 760, 800 and fit, which is stored as 0 and counts as the widest. From
// 760, wider gives 800 and narrower 640.
void WebtoonView::StepWidth(AppContext& ctx, bool wider) {
  const int w = views::host::WebtoonViewOf(ctx).width;
  int next = w;
  if (w == 0) next = wider ? 0 : 800;
  else if (w > 760) next = wider ? 0 : (w >= 800 ? 760 : 640);
  else if (w > 640) next = wider ? 800 : (w >= 760 ? 640 : w);
  else next = wider ? 760 : w;
  // At either end of the steps next equals w, so no notification appears.
  if (next != w) SetWidth(ctx, next);
}

// To be called before the file list changes, with RebuildAfterListMutation after it. The mode
// stays active in between but holds no pages.
void WebtoonView::SuspendForListMutation(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.active) return;
  // A path is kept because indices shift when the list changes. A second call before the rebuild
  // must not replace it, since the pages it came from are already gone.
  if (!v.suspended) {
    const WebtoonPage* centre = PageAtViewCenter(ctx);
    v.keptPath = centre ? centre->path : CurrentPath(ctx);
  }
  v.suspended = true;
  if (views::host::EngineOf(ctx)) views::host::EngineOf(ctx)->StopWebtoonLoad();
  KillPump(ctx);
  ClearPages(ctx);
  v.scrollY = 0;
  v.seenSide = v.seenViewWidth = v.seenViewHeight = -1;
  v.entryStart = v.pendingTarget = -1;
  v.stopped = v.thumbDragging = v.handDragging = false;
  perf::Log("webtoon", "list-mutation stop keep=%ls", v.keptPath.empty() ? L"(none)" : v.keptPath.c_str());
}

// Does nothing unless a suspend came before it. It resumes at the kept path's new index, for
// example 11 when an entry before number 12 was removed, or at the clamped current index when the
// path is gone.
void WebtoonView::RebuildAfterListMutation(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.active || !v.suspended) return;
  v.suspended = false;
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  if (count > 0 && views::host::EngineOf(ctx)) {
    const int kept = v.keptPath.empty() ? -1 : views::host::FileListOf(ctx).IndexOf(v.keptPath);
    const int resume = kept >= 0 ? kept : std::clamp(views::host::CurrentIndex(ctx), 0, count - 1);
    v.keptPath.clear();
    // The start entry and the current entry are set together, before the load starts again.
    views::host::CurrentIndex(ctx) = v.entryStart = resume;
    v.scrollY = 0;
    RestartStatus(ctx);
    views::host::EngineOf(ctx)->StartWebtoonLoad();
    window::UpdateWindowTitle(ctx, resume);
    window::ShowMiniTitle(ctx, resume);
    perf::Log("webtoon", "list-mutation rebuild resume=%d count=%d", resume, count);
  } else {
    v.keptPath.clear();
    // With an empty list or no engine there is nothing to show, so the mode itself ends.
    AbortForFolderSwap(ctx);
  }
  Invalidate(ctx);
}

// Returns true only when a running load was stopped; false tells the caller that nothing was done
// here. Pages that have already arrived stay in the strip.
bool WebtoonView::StopLoading(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.active || !views::host::EngineOf(ctx) || !views::host::EngineOf(ctx)->StripLoading()) return false;
  // Read before the stop, so the log gives the counts of the interrupted load.
  const int delivered = views::host::EngineOf(ctx)->StripDelivered(), total = views::host::EngineOf(ctx)->StripTotal();
  views::host::EngineOf(ctx)->StopWebtoonLoad();
  // Requests still open are forgotten, so no page keeps counting as asked.
  for (WebtoonPage& p : v.pages) {
    p.asked = false;
    p.askedAtMs = 0;
  }
  v.moreBuffered = false;
  v.stopped = true;
  v.entryStart = v.pendingTarget = -1;
  // The position is settled first, so that FollowCenter takes the page that is really at the
  // centre.
  v.scrollY = std::clamp(v.scrollY, 0.0f, MaxScroll(ctx));
  FollowCenter(ctx, nullptr);
  RestartStatus(ctx);
  perf::Log("webtoon", "esc stop-loading %d/%d (items=%zu)", delivered, total, v.pages.size());
  Invalidate(ctx);
  return true;
}

// Returns 0 with path and size filled in, 1 while the page may still arrive, and 2 when there is
// none. The outputs are cleared first, so they are empty for 1 and 2.
int WebtoonView::PageForCopy(AppContext& ctx, std::wstring& path, int& width, int& height) {
  path.clear();
  width = height = 0;
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.active) return 2;
  const bool loading = v.moreBuffered || (views::host::EngineOf(ctx) && views::host::EngineOf(ctx)->StripLoading());
  const int frontier = v.pages.empty() ? -1 : v.pages.back().index;
  const int nav = views::host::CurrentIndex(ctx);
  const WebtoonPage* chosen = nullptr;
  int found = 0, visible = 0, result = 2;
  const char* why = "missing";
  if (v.suspended) {
    result = 1;
    why = "loading";
  } else {
    const std::wstring current = CurrentPath(ctx);
    const Walk w = WalkPages(ctx, views::Current(ctx), current);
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
        // The current entry is scrolled out of view and nothing is awaited, so the centre page
        // becomes current and is offered instead.
        const WebtoonPage& centre = v.pages[static_cast<size_t>(w.centre)];
        FollowCenter(ctx, &centre);
        // FollowCenter may have landed on a clamped index of another file, so the path is compared
        // before the page is handed out.
        if (CurrentPath(ctx) == centre.path) {
          result = 0;
          why = "resync";
          chosen = &centre;
        }
      }
    } else if (loading && frontier < views::host::CurrentIndex(ctx)) {
      // The strip has not yet reached the current entry: with the last page at 4 and the current
      // index 9, the page can still come.
      result = 1;
      why = "loading";
    }
  }
  perf::Log("webtoon", "copy-page nav=%d found=%d visible=%d loading=%d rebuild=%d frontier=%d -> %s now=%d", nav,
            found, visible, loading ? 1 : 0, v.suspended ? 1 : 0, frontier, why, views::host::CurrentIndex(ctx));
  if (chosen) {
    path = chosen->path;
    width = static_cast<int>(chosen->width);
    height = static_cast<int>(chosen->height);
  }
  return result;
}

}  // namespace views
