// The navigation commands and their shared tail.
#include "viewer/commands/navigation.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/path_utils.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/random_order.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using metadata::ExifPanel;
using render::Viewport;
using views::DualView;
using views::Notification;
using views::QuadView;
using views::ShowAnimationFrame;
using views::WebtoonView;

namespace {

// The shared tail of every navigation: the region selection, text layer and colour picker go,
// the animation stops, the view is kept or reset, transient toasts go, the engine navigates,
// and the metadata panel and the two-page view's right page follow.
void NavigationTail(AppContext& ctx, int target, int direction) {
  if (region::search::State(ctx) == region::search::RegionMode::Adjust) region::search::CancelSelection(ctx);
  region::ocr::DismissLayer(ctx);
  region::colorpicker::Dismiss(ctx);
  // Set before the panel and page updates below, which get only the context and follow the index
  // found there.
  views::host::CurrentIndex(ctx) = target;
  // Clearing this ends the special case for a file being opened: from now on a step that lands on
  // the same index counts as the list's end in NavigateBy and as nothing to do in NavigateTo.
  commands::host::OpenInFlight(ctx) = false;
  views::host::AnimPlayerOf(ctx).Stop(views::host::Hwnd(ctx), views::host::EngineOf(ctx).get());
  ResetViewForNavigation(ctx);
  Notification::DismissTransient(views::host::Hwnd(ctx));
  // The engine is not tested here; NavigateBy and NavigateTo both return early without one, and a
  // new caller must do the same.
  views::host::EngineOf(ctx)->Navigate(target, direction);
  ExifPanel::Update(ctx);
  metadata::FollowNavigation(ctx);
  if (views::host::DualViewOf(ctx).active) DualView::EnsureRightPage(ctx);
  if (views::host::QuadViewOf(ctx).active) QuadView::RealignAuxPages(ctx);
}

// The index the list starts from: the current one, else the opened file's place in it.
int StartIndex(AppContext& ctx) {
  // The anchor is negative until the opened file has been found in the list; the start is then
  // entry 0.
  int c = views::host::CurrentIndex(ctx);
  if (c < 0) c = std::max(0, views::host::FileListOf(ctx).AnchorIndex());
  return c;
}

// The continuous strip moves to entry t: scrolled to when its page has arrived, else a jump
// that waits at the last loaded page.
void StripNavigate(AppContext& ctx, int t) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  // With no pages loaded the frontier is -1, so even entry 0 takes the waiting jump.
  const int frontier = v.pages.empty() ? -1 : v.pages.back().index;
  if (t > frontier) {
    WebtoonView::NavigateToPage(ctx, t, frontier);
    return;
  }
  // An earlier waiting jump is dropped. If it stayed, StripTarget would count the next step from
  // there and not from the entry scrolled to now.
  v.pendingTarget = -1;
  views::host::CurrentIndex(ctx) = t;
  WebtoonView::ScrollToPage(ctx, t);
  // The strip does not pass through NavigationTail, so the titles and the repaint are handled
  // here.
  window::UpdateWindowTitle(ctx, t);
  window::ShowMiniTitle(ctx, t);
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

// The strip's effective target: its waiting jump, else the current entry.
int StripTarget(AppContext& ctx) {
  // Counting from the waiting jump lets repeated steps add up: with entry 5 current and a jump to
  // 12 waiting, one more step aims at 13 and not at 6.
  return std::max(0, views::host::WebtoonViewOf(ctx).pendingTarget >= 0 ? views::host::WebtoonViewOf(ctx).pendingTarget
                                                                        : views::host::CurrentIndex(ctx));
}

}  // namespace

// True only while an opened file has no index yet and the listing is still running. Once the
// listing ends the answer is false even if the file was never found, so navigation cannot stay
// blocked.
bool IsListPendingPublish(AppContext& ctx) {
  const bool pending = commands::host::OpenInFlight(ctx) || commands::host::AnchorWait(ctx);
  return views::host::CurrentIndex(ctx) < 0 && pending && views::host::FileListOf(ctx).AnchorIndex() < 0 &&
         views::host::FileListOf(ctx).IsEnumerating();
}

// Moves by one step in the current layout. At either end of the list HandleListBoundary takes
// over, except in the strip, which simply stops at its first or last entry.
void NavigateBy(AppContext& ctx, int dir) {
  if (!views::host::EngineOf(ctx)) return;
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  if (views::host::WebtoonViewOf(ctx).active) {
    if (count > 0) StripNavigate(ctx, std::clamp(StripTarget(ctx) + dir, 0, count - 1));
    return;
  }
  if (count <= 0) return;
  if (IsListPendingPublish(ctx)) {
    perf::Log("nav", "navigate-by ignored dir=%d (list not yet published)", dir);
    return;
  }
  const int c = StartIndex(ctx);
  // Four-page view turns a whole sheet of four, two-page view a spread.
  const int step = views::host::QuadViewOf(ctx).active   ? 4
                   : views::host::DualViewOf(ctx).active ? DualView::StepCount(ctx, dir)
                                                         : 1;
  // The last pair is fully shown: nothing further to show.
  const DualView& d = views::host::DualViewOf(ctx);
  // With 10 entries and the pair 8 and 9 shown, c + step is 10, beyond the last index 9, so this
  // is the boundary. Without the test the clamp below would give 9, which differs from 8, and the
  // last page would be shown once more. The generations must match so that a right page from an
  // earlier list does not count, and it must have arrived with pixels.
  if (dir > 0 && step > 1 && c + step > count - 1 && !commands::host::OpenInFlight(ctx) && d.active &&
      d.rightIndex == count - 1 && d.rightGeneration == d.listGeneration && d.rightPage.pixels && d.rightPage.width &&
      d.rightPage.height) {
    HandleListBoundary(ctx, dir);
    return;
  }
  // A step past the end is shortened: from 8 of 0 to 9, a sheet of four lands on 9. While an open
  // is in flight even an unchanged index is navigated to, as the picture on screen may not belong
  // to it yet.
  const int t = std::clamp(c + dir * step, 0, count - 1);
  if (t == c && !commands::host::OpenInFlight(ctx)) {
    HandleListBoundary(ctx, dir);
    return;
  }
  NavigationTail(ctx, t, dir);
}

// Goes to a given entry. An index past the end means the last one; a negative one is ignored,
// except in the strip, where it means the first. Asking for the current entry does nothing and
// never reaches the boundary handling.
void NavigateTo(AppContext& ctx, int index) {
  if (!views::host::EngineOf(ctx)) return;
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  if (views::host::WebtoonViewOf(ctx).active) {
    if (count > 0) StripNavigate(ctx, std::clamp(index, 0, count - 1));
    return;
  }
  if (count <= 0 || index < 0) return;
  if (IsListPendingPublish(ctx)) {
    perf::Log("nav", "navigate-to ignored idx=%d (list not yet published)", index);
    return;
  }
  const int c = StartIndex(ctx);
  const int t = std::min(index, count - 1);
  if (t == c && !commands::host::OpenInFlight(ctx)) return;
  // The engine is given the direction of travel, worked out from the starting index; an equal
  // index, possible during an open, counts as forward.
  NavigationTail(ctx, t, t < c ? -1 : +1);
}

// Does nothing without frames or a device context. The device generation goes along with the seek
// because the frame is produced on that context.
void SeekAnimation(AppContext& ctx, size_t frame) {
  if (views::host::AnimPlayerOf(ctx).frameCount == 0 || !views::host::GfxOf(ctx).context) return;
  ShowAnimationFrame(ctx, views::host::Hwnd(ctx),
                     views::host::AnimPlayerOf(ctx).Seek(views::host::GfxOf(ctx).context.get(), views::host::Hwnd(ctx),
                                                         views::host::GfxOf(ctx).deviceGeneration, frame));
}

void ResetViewForNavigation(AppContext& ctx) {
  // A region zoom belongs to the picture it was drawn on: its animation ends and its
  // history goes.
  commands::RegionZoomReset(ctx, "navigate");
  Viewport& v = views::host::ViewportOf(ctx);
  const bool keepZoom = views::host::SettingsOf(ctx).values.KeepZoom;
  const bool keepTransform = views::host::SettingsOf(ctx).values.KeepTransform;
  if (keepTransform && (v.rotation != 0 || v.flipH || v.flipV))
    perf::Log("keep-transform", "nav keep rot=%d flipH=%d flipV=%d", v.rotation, v.flipH ? 1 : 0, v.flipV ? 1 : 0);
  // The two settings are independent: turning and flips follow KeepTransform, zoom and pan follow
  // KeepZoom. Only with both on is there nothing left to reset.
  if (keepZoom && keepTransform) return;
  if (!keepTransform) {
    v.SetRotation(0);
    // Cleared together with the rotation, so that the next picture does not inherit the mark of an
    // automatic turn that is no longer applied.
    v.autoRotated = false;
    v.ClearFlips();
  }
  if (keepZoom) {
    perf::Log("keep-zoom", "nav keep zoom=%.2f pan=(%.0f,%.0f)", v.zoom, v.panX, v.panY);
  } else {
    v.SetZoom(1.0f);
    v.SetPan(0, 0);
  }
}

// Jumps that overshoot are shortened: from 3 backwards, -7 becomes 0. At the end itself the target
// equals the base and nothing happens.
void JumpByTen(AppContext& ctx, int dir) {
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  if (count < 1) return;
  const int base = std::max(0, views::host::CurrentIndex(ctx));
  const int target = std::clamp(base + 10 * dir, 0, count - 1);
  if (target != base) NavigateTo(ctx, target);
}

// Walks a shuffled order with a cursor, so going back retraces the pictures already seen. The
// order is kept between calls and made anew when its size no longer fits the list or the cursor is
// out of range.
void NavigateRandom(AppContext& ctx, int dir) {
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  if (count <= 1 || dir == 0) return;
  const int base = std::max(0, views::host::CurrentIndex(ctx));
  filelist::RandomOrder& s = commands::host::RandomOrderOf(ctx);
  if (static_cast<int>(s.order.size()) != count || s.cursor < 0 || s.cursor >= count) {
    s.Reshuffle(count, base);
  } else if (s.order[static_cast<size_t>(s.cursor)] != base) {
    // The current entry was reached by other means than the random walk. The cursor moves to its
    // slot, which keeps the rest of the order; a new shuffle is needed only if the entry is
    // missing from it.
    auto it = std::find(s.order.begin(), s.order.end(), base);
    if (it != s.order.end()) s.cursor = static_cast<int>(it - s.order.begin());
    else s.Reshuffle(count, base);
  }
  int next = s.cursor + (dir > 0 ? 1 : -1);
  // Going back stops at the first slot, as there is no earlier step to return to. Going forward
  // past the last slot starts a new order instead.
  if (next < 0) {
    perf::Log("nav", "random-prev at-start cursor=0 (count=%d)", count);
    return;
  }
  if (next >= count) {
    s.Reshuffle(count, base);
    // The walk goes on from slot 1 of the new order; the check for count <= 1 above guarantees
    // that this slot exists.
    next = 1;
  }
  s.cursor = next;
  const int entry = s.order[static_cast<size_t>(next)];
  if (entry < 0) return;
  perf::Log("nav", "random %d -> %d (count=%d) dir=%d cursor=%d", base, entry, count, dir, s.cursor);
  NavigateTo(ctx, entry);
  wchar_t text[256];
  std::swprintf(text, 256, L"%ls [%d/%d]", Lang("Cmd.Random"), entry + 1, count);
  // Shown after NavigateTo because the navigation dismisses transient toasts and would take this
  // one with it. The entry is counted from 1 for display.
  Notification::Show(views::host::Hwnd(ctx), text, 1200, Notification::Ordinary);
}

}  // namespace commands
