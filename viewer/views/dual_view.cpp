// The two-page view's second page: turning the view on and off, the pair decision, the step
// size of a navigation, requesting, adopting and enlarging the right page, and keeping it
// across list publications and re-enumerations. Paths are compared exactly: two files whose
// names differ only in case are two pages.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/image_target.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/notification.h"
#include "viewer/views/page_turn.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using foundation::Lang;
using render::UploadBitmap;

namespace views {

namespace {

// Only marks the window as needing paint, so several calls in a row are cheap; without a window it
// does nothing.
void Repaint(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

// Mode 0 has its own cover setting; modes 1 and 2 share the other one.
bool CoverRule(AppContext& ctx, uint32_t mode) {
  const auto& v = views::host::SettingsOf(ctx).values;
  return mode == 0 ? v.DualCoverAlone : v.DualSmartCoverAlone;
}

// Mode 1 is fixed to right-to-left and mode 2 to left-to-right; only mode 0 follows the setting.
bool Rtl(AppContext& ctx, uint32_t mode) {
  if (mode == 1) return true;
  if (mode == 2) return false;
  return views::host::SettingsOf(ctx).values.DualReadingDirection;
}

// The left page of the current engine epoch is already on screen.
bool LeftPublished(AppContext& ctx) {
  if (!views::host::EngineOf(ctx)) return true;
  const uint64_t e = views::host::EngineOf(ctx)->epoch.load();
  // An epoch counts as published either through a real publication or because
  // ReleaseHoldIfLeftCurrent found that the page was already showing.
  return e == views::host::DualViewOf(ctx).holdReleasedEpoch || e == views::host::LastPublishEpoch(ctx);
}

}  // namespace

// Prefers the source size, since the decoded one may be reduced. Orientations 5 to 8 are the EXIF
// values that turn the picture by a quarter, so 4000x3000 with orientation 6 counts as 3000x4000,
// a portrait. A square page is not landscape.
bool DualView::IsLandscape(const vrellcore::ImageData& page) {
  uint32_t w = page.srcWidth ? page.srcWidth : page.width;
  uint32_t h = page.srcHeight ? page.srcHeight : page.height;
  if (page.orientation >= 5 && page.orientation <= 8) std::swap(w, h);
  return w > h;
}

// True from the moment listGeneration changes until OnListPublished copies it to
// publishedGeneration.
bool DualView::ListOpening(AppContext& ctx) {
  return views::host::DualViewOf(ctx).listGeneration != views::host::DualViewOf(ctx).publishedGeneration;
}

// Index, list generation and pixels must all match: the same index in another list may be another
// file. A missing current index is treated as 0, as in PairInfo.
bool DualView::RightUpToDate(AppContext& ctx) {
  const DualView& d = views::host::DualViewOf(ctx);
  return d.rightIndex == std::max(views::host::CurrentIndex(ctx), 0) + 1 && d.rightGeneration == d.listGeneration &&
         views::HasPixels(d.rightPage);
}

float DualView::TitleReserve(AppContext& ctx) {
  if (!views::host::SettingsOf(ctx).values.TitleBarPinned || views::host::Fullscreen(ctx) || views::host::Framed(ctx))
    return 0;
  // 58 px at 144 dpi, scaled with the DPI: about 38.7 px at 96.
  return static_cast<float>(views::host::Dpi(ctx)) * 58.0f / 144.0f;
}

// Snaps to a whole factor when that changes the longer side by at most half a pixel; 0 means no
// snap. For 1000 px, a scale of 1.0004 is off by 0.4 px and gives 1, while 1.001 is off by a full
// pixel and gives 0. Scales below 0.5 round to 0 and do not snap.
float DualView::IntegerScaleSnap(float scale, float width, float height, int rotation) {
  if (rotation % 90 != 0) return 0;
  const float r = std::floor(scale + 0.5f);
  if (r >= 1 && std::fabs(scale - r) * std::max(width, height) <= 0.5f) return r;
  return 0;
}

// Decides from what is known now whether two pages belong side by side. Until the right page has
// arrived, landscapeRight is false, so a smart mode may report a pair that is later undone;
// StepCount checks the size separately for that case.
DualPairInfo DualView::PairInfo(AppContext& ctx) {
  const DualView& d = views::host::DualViewOf(ctx);
  DualPairInfo p;
  const int base = std::max(views::host::CurrentIndex(ctx), 0);
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  p.hasRight = base + 1 < count;
  // The cover stands alone only at the first position, and only if another file follows it.
  p.cover = CoverRule(ctx, d.mode) && views::host::CurrentIndex(ctx) <= 0 && count > 1;
  p.landscapeCurrent =
      views::HasPixels(views::host::ShownOf(ctx).shownImage) && IsLandscape(views::host::ShownOf(ctx).shownImage);
  p.landscapeRight = RightUpToDate(ctx) && IsLandscape(d.rightPage);
  // Mode 0 pairs pages of any shape; the other modes need both pages to be free of a known
  // landscape shape.
  p.paired = p.hasRight && !p.cover && (d.mode == 0 || (!p.landscapeCurrent && !p.landscapeRight));
  return p;
}

// rightGeneration is left as it is: index -1 already makes RightUpToDate false, because the index
// expected there is at least 1. Clearing refreshIndex lets the next page ask for a larger decode
// again.
void DualView::ReleaseRightPage(AppContext& ctx) {
  DualView& d = views::host::DualViewOf(ctx);
  d.rightBitmap.reset();
  d.rightPage = vrellcore::ImageData();
  d.rightIndex = d.refreshIndex = -1;
  d.rightFitTarget = false;
  d.rightWaitStartMs = 0;
  d.rightWaitedForLeft = d.refreshPending = false;
}

// holdAdoption 0 stands for no hold, which is how OnReenumerated tests it.
void DualView::ReleaseTransitionHold(AppContext& ctx) {
  DualView& d = views::host::DualViewOf(ctx);
  d.holdAdoption = 0;
  d.holdPage = vrellcore::ImageData();
  d.holdBitmap.reset();
}

// Choosing the active mode again turns the view off; choosing another one switches directly,
// without passing through the off state. Either way the transition state is dropped first, since
// it describes the previous layout.
void DualView::Toggle(AppContext& ctx, int m) {
  DualView& d = views::host::DualViewOf(ctx);
  d.openTransition = d.holdPaired = d.pairShown = false;
  ReleaseTransitionHold(ctx);
  if (d.active && d.mode == static_cast<uint32_t>(m)) {
    d.active = false;
    ReleaseRightPage(ctx);
    d.openRightPath.clear();
    Notification::Show(views::host::Hwnd(ctx), Lang("Misc.DualOff"), 1500, Notification::Ordinary);
    perf::Log("mode", "dual off");
    window::ArmDwell(ctx, perf::NowMs());
  } else {
    // The continuous strip is left while this view is still marked off.
    if (!d.active && views::host::WebtoonViewOf(ctx).active) WebtoonView::Exit(ctx);
    d.active = true;
    d.mode = static_cast<uint32_t>(std::clamp(m, 0, 2));
    EnsureRightPage(ctx);
    // Changing the mode loads no new left page, so a hold waiting for its publication could last;
    // if the left page is already the shown one, the hold ends here.
    ReleaseHoldIfLeftCurrent(ctx, "mode");
    const char* key = d.mode == 1 ? "Menu.DualSmartRtl" : d.mode == 2 ? "Menu.DualSmartLtr" : "Misc.DualOn";
    Notification::Show(views::host::Hwnd(ctx), Lang(key), 1500, Notification::Ordinary);
    perf::Log("mode", "dual on mode=%d rtl=%d coverAlone=%d", static_cast<int>(d.mode), Rtl(ctx, d.mode) ? 1 : 0,
              CoverRule(ctx, d.mode) ? 1 : 0);
  }
  // -2 equals neither a real index nor the -1 used for none, so no remembered index matches after
  // the change.
  d.loggedPairIndex = -2;
  d.backdropLoggedIndex = -2;
  d.backdropLoggedState = 0;
  for (Snap& s : d.snap) s = Snap{};
  Repaint(ctx);
}

// The silent way off, without the notification of Toggle. When the view is already off it changes
// nothing and does not rearm the dwell.
void DualView::TurnOff(AppContext& ctx) {
  DualView& d = views::host::DualViewOf(ctx);
  if (!d.active) return;
  d.openTransition = d.holdPaired = d.pairShown = false;
  ReleaseTransitionHold(ctx);
  d.openRightPath.clear();
  d.active = false;
  ReleaseRightPage(ctx);
  perf::Log("mode", "dual off (mode switch)");
  window::ArmDwell(ctx, perf::NowMs());
  Repaint(ctx);
}

// Returns how many files a navigation moves: forwards by the pages now paired, backwards by the
// size of the pair it would land on. When sizes are unknown, going back uses 1, so that no page is
// passed over.
int DualView::StepCount(AppContext& ctx, int dir) {
  DualView& d = views::host::DualViewOf(ctx);
  if (!d.active) return 1;
  const int c = views::host::CurrentIndex(ctx);
  if (dir < 0) {
    if (c <= 1) return 1;
    // e and land are the two pages of the pair to land on: from index 5 they are 4 and 3.
    const int e = c - 1, land = c - 2;
    // From index 2 a double step would land on the cover, which stands alone, and page 1 would be
    // passed over; a single step lands on page 1.
    const bool coverBlock = CoverRule(ctx, d.mode) && land == 0;
    if (d.mode == 0) return coverBlock ? 1 : 2;
    uint32_t ew = 0, eh = 0, lw = 0, lh = 0;
    // Both sizes must be known and neither page landscape; otherwise the step is one page.
    if (views::host::EngineOf(ctx) && !coverBlock && views::host::EngineOf(ctx)->GetImageSize(e, &ew, &eh) &&
        views::host::EngineOf(ctx)->GetImageSize(land, &lw, &lh) && eh >= ew && lh >= lw) {
      perf::Log("mode", "dual back-step e=%d land=%d (dims %ux%u / %ux%u)", e, land, ew, eh, lw, lh);
      return 2;
    }
    return 1;
  }
  // A page that failed to load is stepped over singly, whatever the pair decision says.
  if (window::IsErrorPageCurrent(ctx)) {
    perf::Log("mode", "dual fwd-step demote idx=%d (current page failed)", c);
    return 1;
  }
  if (!PairInfo(ctx).paired) return 1;
  // Mode 0 ignores shapes, and an up-to-date right page was already judged by PairInfo, so neither
  // needs the size lookup below.
  if (d.mode == 0 || !views::host::EngineOf(ctx) || RightUpToDate(ctx)) return 2;
  const int right = std::max(c, 0) + 1;
  uint32_t w = 0, h = 0;
  // The right page is not here yet, so its size is asked of the engine. A landscape page will not
  // be paired and must get its own step; an unknown size keeps the step of 2.
  if (views::host::EngineOf(ctx)->GetImageSize(right, &w, &h) && w > h) {
    perf::Log("mode", "dual fwd-step demote idx=%d right %ux%u", right, w, h);
    return 1;
  }
  return 2;
}

// Drops a right page that no longer fits the current position and requests the right one. It can
// be called repeatedly: a page that still fits is kept, and AdoptDecodedRightPage ignores a second
// delivery that brings nothing better.
void DualView::EnsureRightPage(AppContext& ctx) {
  DualView& d = views::host::DualViewOf(ctx);
  if (!d.active || !views::host::EngineOf(ctx) || views::host::CurrentIndex(ctx) < 0) return;
  const int right = views::host::CurrentIndex(ctx) + 1;
  if (d.rightIndex != right || d.rightGeneration != d.listGeneration) {
    if (d.rightIndex >= 0 && d.rightGeneration != d.listGeneration)
      perf::Log("dual", "dual right stale released idx=%d gen=%u now=%u", d.rightIndex, d.rightGeneration,
                d.listGeneration);
    ReleaseRightPage(ctx);
  }
  // On the last file the old right page is released above, but there is nothing to request.
  if (right > 0 && right < static_cast<int>(views::host::FileListOf(ctx).Count()))
    views::host::EngineOf(ctx)->RequestRightPage(static_cast<unsigned>(right), false);
}

// Takes over the page the engine has decoded, either as a new right page or as a larger version of
// the one held. It stores the pixels, uploads the bitmap and then decides whether a sharper decode
// is needed, now or once the left page is shown.
void DualView::AdoptDecodedRightPage(AppContext& ctx) {
  DualView& d = views::host::DualViewOf(ctx);
  if (!d.active || !views::host::EngineOf(ctx)) return;
  engine::Engine& engine = *views::host::EngineOf(ctx);
  vrellcore::ImageData page;
  int32_t index = -1;
  uint32_t gen = 0;
  engine.ReadRightPage(page, &index, &gen);
  // Discards a result that belongs to an earlier open; the next check discards one for a position
  // already left.
  if (index < 0 || gen != engine.openGeneration.load()) return;
  if (index != views::host::CurrentIndex(ctx) + 1) return;
  const uint32_t device = views::host::GfxOf(ctx).deviceGeneration;
  // The device generation is part of the test, so after a device change the same page is adopted
  // again and uploaded to the new device.
  const bool upToDate = index == d.rightIndex && d.rightGeneration == d.listGeneration && d.rightBitmap &&
                        d.rightBitmapGeneration == device;
  bool refresh = false;
  if (upToDate) {
    // A second delivery is taken only if a refresh was requested for this index and it has more
    // pixels: 1600x2400 replaces 800x1200, an equal or smaller one is dropped. The 64-bit products
    // cannot overflow.
    const uint64_t was = static_cast<uint64_t>(d.rightPage.width) * d.rightPage.height;
    const uint64_t now = static_cast<uint64_t>(page.width) * page.height;
    if (index != d.refreshIndex || now <= was) return;
    perf::Log("dual", "dual right refreshed idx=%d %ux%u -> %ux%u", index, d.rightPage.width, d.rightPage.height,
              page.width, page.height);
    refresh = true;
  }
  d.rightPage = page;
  d.rightIndex = index;
  d.rightGeneration = d.listGeneration;
  // A refresh is the same page in a larger size, so it keeps its number; OnReenumerated relies on
  // this to see whether another page has come in.
  if (!refresh) ++d.adoptions;
  if (d.reenumNote && !refresh) {
    d.reenumAdoptions = static_cast<uint32_t>(d.adoptions);
    d.reenumRightIndex = index;
    d.reenumRightPath.clear();
    d.reenumRightSize = 0;
    if (views::HasPixels(page)) {
      const std::wstring path = views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(index));
      const uint64_t size = views::host::FileListOf(ctx).EntrySize(static_cast<uint64_t>(index));
      // The path and size are kept for comparison only while there is no current index. Otherwise
      // the note stays empty, and OnReenumerated will not treat the page as unchanged.
      if (!path.empty() && views::host::CurrentIndex(ctx) < 0) {
        d.reenumRightPath = path;
        d.reenumRightSize = size;
        perf::Log("dual", "dual reenum note right=%d held=1 (received during enumeration)", index);
      } else {
        perf::Log("dual", "dual reenum note right=%d held=0 (received after list swap)", index);
      }
    } else {
      perf::Log("dual", "dual reenum note right=%d held=0 (empty page)", index);
    }
  }
  engine.RememberImageSize(index, page);
  // An empty page or a missing context leaves no bitmap, so the page does not count as up to date
  // and the next delivery is adopted in full.
  d.rightBitmap = views::HasPixels(page) && views::host::GfxOf(ctx).context
                      ? UploadBitmap(views::host::GfxOf(ctx).context.get(), page)
                      : nullptr;
  d.rightBitmapGeneration = device;
  d.rightFitTarget = engine::BucketFit(engine.targetBucket.load());
  // A larger decode of the right page waits until the left page is on screen. The release call
  // comes last because it changes state and is wanted only if the first two tests fail.
  if (views::host::CurrentIndex(ctx) < 0 || LeftPublished(ctx) || ReleaseHoldIfLeftCurrent(ctx, "right-ready")) {
    RefreshRightPage(ctx, "ready");
  } else {
    // Keeps the start of the first wait; a refresh does not begin one.
    if (!refresh && d.rightWaitStartMs <= 0) d.rightWaitStartMs = perf::NowMs();
    d.refreshPending = true;
  }
  Repaint(ctx);
}

// Ends the wait for the left page when the current file is already the one on screen. Returns true
// only if this call ended it; an epoch already published or released gives false, so callers test
// LeftPublished separately.
bool DualView::ReleaseHoldIfLeftCurrent(AppContext& ctx, const char* why) {
  DualView& d = views::host::DualViewOf(ctx);
  if (!d.active || !views::host::EngineOf(ctx) || views::host::CurrentIndex(ctx) < 0) return false;
  const uint64_t epoch = views::host::EngineOf(ctx)->epoch.load();
  if (epoch == d.holdReleasedEpoch || epoch == views::host::LastPublishEpoch(ctx)) return false;
  // While a list is opening, the current index may not yet match the shown page, so the path
  // comparison would mean nothing.
  if (ListOpening(ctx) || views::host::ShownPath(ctx).empty()) return false;
  if (views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(views::host::CurrentIndex(ctx))) !=
      views::host::ShownPath(ctx))
    return false;
  d.holdReleasedEpoch = epoch;
  perf::Log("dual", "hold released (left already current) left=%d why=%s", views::host::CurrentIndex(ctx), why);
  d.rightWaitStartMs = 0;
  d.rightWaitedForLeft = false;
  // Runs the refresh that AdoptDecodedRightPage put off; the flag is cleared first so that it runs
  // once.
  if (d.refreshPending) {
    d.refreshPending = false;
    RefreshRightPage(ctx, "ready");
  }
  return true;
}

// Works out how large the right page appears in its half of the window and requests a larger
// decode if the present one would be enlarged. It changes nothing on screen; the result comes back
// through AdoptDecodedRightPage.
void DualView::RefreshRightPage(AppContext& ctx, const char* why) {
  DualView& d = views::host::DualViewOf(ctx);
  if (!d.active || !views::host::EngineOf(ctx) || !views::host::Hwnd(ctx) || views::host::CurrentIndex(ctx) < 0 ||
      !RightUpToDate(ctx))
    return;
  engine::Engine& engine = *views::host::EngineOf(ctx);
  const uint64_t target = engine.targetBucket.load();
  const bool fit = engine::BucketFit(target);
  // Continues only if the target was a fit target when the page was adopted or is one now.
  if (!d.rightFitTarget && !fit) return;
  const vrellcore::ImageData& page = d.rightPage;
  if (engine::MeetsTarget(page, engine.jpegFullDecode == 1, engine::BucketWidth(target),
                             engine::BucketHeight(target), fit))
    return;
  if (!PairInfo(ctx).paired) return;
  RECT rc{};
  GetClientRect(views::host::Hwnd(ctx), &rc);
  const float gap = static_cast<float>(std::clamp(views::host::SettingsOf(ctx).values.DualGap, 0, 50));
  const float boxH = std::max(1.0f, static_cast<float>(rc.bottom) - window::BottomStripInset(ctx) - TitleReserve(ctx));
  const float half = std::floor((static_cast<float>(rc.right) - FilmStrip::RightInset(ctx)) * 0.5f);
  // Each page gives up half the gap: a 1920 px client without a strip and a gap of 20 leaves 960 -
  // 10 = 950 px. The lower bound of 1 keeps the scale positive in a tiny window.
  const float slotW = std::max(half - gap * 0.5f, 1.0f);
  float w = static_cast<float>(page.srcWidth ? page.srcWidth : page.width);
  float h = static_cast<float>(page.srcHeight ? page.srcHeight : page.height);
  const int rot = views::PageRotation(page.orientation, views::host::ViewportOf(ctx).rotation);
  // A quarter turn swaps the sides, so the fit is calculated for the page as it is seen.
  if (rot == 90 || rot == 270) std::swap(w, h);
  float scale = std::min(slotW / w, boxH / h);
  if (const float r = IntegerScaleSnap(scale, w, h, rot); r > 0) scale = r;
  // scale refers to the source size, factor to the decoded pixels. A source 4000 wide, decoded to
  // 1000 and shown at 0.3, is enlarged 4 * 0.3 = 1.2 times. The test below tolerates one pixel on
  // the longer side.
  const float factor = static_cast<float>(page.srcWidth ? page.srcWidth : page.width) / page.width * scale;
  const float decodedMax = static_cast<float>(std::max(page.width, page.height));
  if (decodedMax + 1 >= decodedMax * factor) return;
  // One request for each page and target: if the new decode is no larger, this stops the same
  // request from being repeated endlessly.
  if (target == 0 || (d.refreshIndex == d.rightIndex && d.refreshTarget == target)) return;
  d.refreshIndex = d.rightIndex;
  d.refreshTarget = target;
  perf::Log("dual", "dual right refresh idx=%d %ux%u upscale=%.2f (%s)", d.rightIndex, page.width, page.height,
            static_cast<double>(factor), why);
  engine.RequestRightPage(static_cast<unsigned>(d.rightIndex), true);
}

// A changed list generation means a newly opened list, whose right page is matched or requested
// here. An unchanged one means the same list was published again, which matters only if a
// re-enumeration was noted.
void DualView::OnListPublished(AppContext& ctx, bool navigatedDuringEnumeration) {
  DualView& d = views::host::DualViewOf(ctx);
  if (d.listGeneration == d.publishedGeneration) {
    if (d.reenumNote) OnReenumerated(ctx, navigatedDuringEnumeration);
    return;
  }
  d.publishedGeneration = d.listGeneration;
  if (!d.active) {
    d.openRightPath.clear();
    return;
  }
  const int cur = views::host::CurrentIndex(ctx);
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  // A right page decoded before the list was published is kept if the file after the current one
  // has the same path; it only takes on the new index and generation, without another decode.
  if (!d.openRightPath.empty() && cur >= 0 && views::HasPixels(d.rightPage) && d.rightGeneration != d.listGeneration &&
      cur + 1 < count && views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(cur + 1)) == d.openRightPath) {
    d.rightIndex = cur + 1;
    d.rightGeneration = d.listGeneration;
    perf::Log("dual", "dual right adopted idx=%d (same file)", d.rightIndex);
    if (!ListOpening(ctx)) Repaint(ctx);
  }
  // The remembered path serves a single publication, matched or not.
  d.openRightPath.clear();
  if (ListOpening(ctx) || RightUpToDate(ctx)) return;
  if (cur >= 0 && cur + 1 < count) perf::Log("dual", "dual right ensure idx=%d why=%s", cur + 1, "list-published");
  EnsureRightPage(ctx);
}

// Settles whether the right page survives a re-enumeration, which may have moved, replaced or
// removed its file. It is kept if the same file still follows the current one, replaced if another
// does, and released if none does or the user navigated meanwhile.
void DualView::OnReenumerated(AppContext& ctx, bool navigatedDuringEnumeration) {
  DualView& d = views::host::DualViewOf(ctx);
  d.reenumNote = false;
  // The note is used once. A moved-from string has unspecified contents, hence the explicit clear.
  const std::wstring noted = std::move(d.reenumRightPath);
  d.reenumRightPath.clear();
  if (!d.active) return;
  const int cur = views::host::CurrentIndex(ctx);
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  const int held = views::HasPixels(d.rightPage) ? 1 : 0;
  if (navigatedDuringEnumeration) {
    perf::Log("dual",
              "dual reenum right released cur=%d right=%d was=%d held=%d (navigated during enumeration, publish "
              "pending)",
              cur, cur + 1, d.reenumRightIndex, held);
  } else if (cur >= 0 && cur + 1 < count) {
    const int right = cur + 1;
    // Keeping the page needs the same path and size and no other adoption since the note. If files
    // were added in front, a page noted at 1 may now be at 5, and only its index is corrected.
    if (!noted.empty() && static_cast<uint32_t>(d.adoptions) == d.reenumAdoptions && views::HasPixels(d.rightPage) &&
        d.rightGeneration == d.listGeneration &&
        views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(right)) == noted &&
        views::host::FileListOf(ctx).EntrySize(static_cast<uint64_t>(right)) == d.reenumRightSize) {
      perf::Log("dual", "dual reenum right same cur=%d right=%d was=%d held=1", cur, right, d.reenumRightIndex);
      if (d.rightIndex != right) {
        d.rightIndex = right;
        Repaint(ctx);
      }
      // A hold that belongs to another adoption than the page now kept has no use any more.
      if (d.holdAdoption != 0 && d.holdAdoption != static_cast<uint32_t>(d.adoptions)) ReleaseTransitionHold(ctx);
      return;
    }
    perf::Log("dual", "dual reenum right changed cur=%d right=%d was=%d held=%d", cur, right, d.reenumRightIndex, held);
    // Released before EnsureRightPage, because the index and generation may still match although
    // the file behind them is another, and the old pixels would then be kept.
    ReleaseRightPage(ctx);
    d.pairShown = false;
    ReleaseTransitionHold(ctx);
    Repaint(ctx);
    EnsureRightPage(ctx);
    Repaint(ctx);
    return;
  } else {
    perf::Log("dual", "dual reenum right none cur=%d right=-1 was=%d held=%d", cur, d.reenumRightIndex, held);
  }
  // Reached after navigation or when no file follows the current one; no new page is requested
  // here.
  if (d.rightIndex >= 0 || views::HasPixels(d.rightPage)) {
    ReleaseRightPage(ctx);
    Repaint(ctx);
  }
  // Read before the fields are cleared, so the window is repainted only if a pair or a held page
  // was in use.
  const bool shown = d.pairShown || d.holdAdoption != 0;
  d.pairShown = false;
  ReleaseTransitionHold(ctx);
  if (shown) Repaint(ctx);
}

}  // namespace views
