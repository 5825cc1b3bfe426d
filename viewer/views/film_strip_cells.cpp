// The film strip's cells: thumbnail requests for the visible and soon ranges (deferred
// while navigation is rapid, timer 165), the bake of each delivered thumbnail into one
// px x px bitmap, background prebakes on the tick, eviction, the failure record, and
// keeping all of it valid across list, source and device changes.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"

using app::AppContext;
using render::UploadBitmap;

namespace views {

namespace {

using plat::gfx::BitmapPtr;
using plat::gfx::RectF;

// Both IssueRequests and OnRequestTimer measure this from lastIndexChangeMs. They need the same
// value, or the paint that the timer asks for could defer the requests again.
constexpr double kRapidMs = 150;
constexpr int kBakesPerFrame = 6;
// Counts blocked prebake ticks in a row. A tick that gets through to baking sets the count back to
// zero.
constexpr uint32_t kStallLimit = 60;
constexpr double kPollGiveUpMs = 30000;

// A null requestTimerWindow means that no timer is armed, so repeated calls do nothing and log
// nothing. The timer is killed on the window it was armed for, not on the current main window.
void KillRequestTimer(FilmStrip& s, const char* why) {
  if (!s.requestTimerWindow) return;
  KillTimer(s.requestTimerWindow, window::kTimerFilmRequest);
  s.requestTimerWindow = nullptr;
  perf::Log("filmstrip", "req timer off why=%s", why);
}

// A last of -1 below a first of 0 is the empty range: In() is then false for every index, and the
// next non-empty visible range cannot match in IssueRequests, so it is requested afresh.
void ForgetIssued(FilmStrip& s) {
  s.issuedFirst = 0, s.issuedLast = -1, s.issuedSoonFirst = 0, s.issuedSoonLast = -1;
}

bool In(int i, int first, int last) { return i >= first && i <= last; }

// Input or posted messages wait in the UI thread's queue.
bool InputWaiting() { return HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE)) != 0; }

// Applies to layouts that depend on the control bar; a docked or otherwise independent strip is
// not faded, whatever the bar's opacity.
bool Faded(AppContext& ctx) { return FilmStrip::DependsOnBar(ctx) && views::host::ControlBarOf(ctx).opacity <= 0.001f; }

// Re-keys a map of index -> record by path and entry size onto first..last of the list.
template <class Record>
int Remap(AppContext& ctx, std::unordered_map<int32_t, Record>& map, int first, int last,
          bool (*usable)(const Record&)) {
  // Old indexes mean nothing after a list change, so records are first moved into a map keyed by
  // path. Unusable records and those without a path are dropped here, and of two records with one
  // path a single one survives.
  std::unordered_map<std::wstring, Record> byPath;
  for (auto& [index, record] : map)
    if (usable(record) && !record.path.empty()) byPath.emplace(record.path, std::move(record));
  map.clear();
  int kept = 0;
  // A record from index 5 whose path now stands at 7 moves to key 7 if 7 lies in first..last.
  // Records whose path is not found in the range are destroyed with byPath. An empty range
  // therefore drops everything, and the loop ends early once each record is placed.
  for (int i = first; i <= last && !byPath.empty(); ++i) {
    const std::wstring p = views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(i));
    if (p.empty()) continue;
    auto it = byPath.find(p);
    // The same path with another size is taken as changed content, so its old picture or failure
    // is not carried over.
    if (it == byPath.end() || views::host::FileListOf(ctx).EntrySize(static_cast<uint64_t>(i)) != it->second.entrySize)
      continue;
    map.emplace(i, std::move(it->second));
    byPath.erase(it);
    ++kept;
  }
  return kept;
}

}  // namespace

void FilmStrip::RestartFillClock(double nowMs) {
  fillStartMs = nowMs;
  filledLogged = false;
}

// Drops all cells, failures and request bookkeeping, so the next IssueRequests starts from
// nothing. It leaves scroll position, session and hover alone; ResetForSource resets those itself.
void FilmStrip::ResetRequests(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  s.cells.clear();
  ForgetIssued(s);
  s.deferred = false;
  KillRequestTimer(s, "clear");
  // OnThumbReady repaints only while missing is above zero, so 1 makes sure that a thumbnail
  // arriving after the reset still causes a paint.
  s.missing = 1;
  s.failed.clear();
  s.pending = 0;
  s.pollFirst = 0, s.pollLast = -1;
  s.pollProgressMs = perf::NowMs();
  s.pollStopped = false;
  StopPrebake(ctx, "clear", -1);
  // StopPrebake does not touch this flag. Setting it lets the next delivered thumbnail start a new
  // background run.
  s.prebakeRearm = true;
}

// Requests the difference between the current ranges and those last issued, passing 0 for visible
// cells and 1 for soon ones. Example without cells or failures: issued 10..19 with soon 5..29, now
// 12..21 with soon 7..31. Indexes 20 and 21 are asked for again with 0, since they were only soon
// before, and 30 and 31 are new with 1, so n is 4.
void FilmStrip::IssueRequests(AppContext& ctx, const FilmStripLayout& layout, double now) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (!views::host::EngineOf(ctx) || layout.count <= 0) return;
  int first = 0, last = -1, lo = 0, hi = -1;
  s.VisibleRange(layout, first, last);
  if (first > last) return;
  SoonRange(layout, first, last, lo, hi);
  // The view may have come back to the issued ranges while a request was deferred; nothing is left
  // to ask for, so the deferral and its timer go too.
  if (first == s.issuedFirst && last == s.issuedLast && lo == s.issuedSoonFirst && hi == s.issuedSoonLast) {
    s.deferred = false;
    KillRequestTimer(s, "same");
    return;
  }
  // The issued ranges stay as they were while deferring, so the later call compares against what
  // the engine was really asked for and skips the ranges passed over in between.
  if (s.rapid && now - s.lastIndexChangeMs < kRapidMs) {
    if (!s.deferred) {
      s.deferred = true;
      perf::Log("mode", "filmstrip req deferred lo=%d hi=%d", lo, hi);
    }
    ArmRequestTimer(ctx);
    return;
  }
  int n = 0;
  for (int i = first; i <= last; ++i) {
    if (In(i, s.issuedFirst, s.issuedLast) || s.cells.count(i)) continue;
    // An index already asked for as soon is repeated as visible, except when the engine has
    // reported it failed.
    if (In(i, s.issuedSoonFirst, s.issuedSoonLast) && views::host::EngineOf(ctx)->IsThumbFailed(i)) continue;
    views::host::EngineOf(ctx)->RequestThumb(i, 0);
    ++n;
  }
  for (int j = lo; j <= hi; ++j) {
    if (In(j, first, last) || In(j, s.issuedSoonFirst, s.issuedSoonLast) || In(j, s.issuedFirst, s.issuedLast) ||
        s.cells.count(j))
      continue;
    views::host::EngineOf(ctx)->RequestThumb(j, 1);
    ++n;
  }
  // Stored after both loops, because they test against the previous ranges.
  s.issuedFirst = first, s.issuedLast = last, s.issuedSoonFirst = lo, s.issuedSoonLast = hi;
  s.deferred = false;
  KillRequestTimer(s, "issue");
  s.pollProgressMs = now;
  s.pollStopped = false;
  if (n >= 1)
    perf::Log("filmstrip", "req issue lo=%d hi=%d n=%d wait=%.0f", lo, hi, n,
              s.lastIndexChangeMs < 0 ? -1.0 : now - s.lastIndexChangeMs);
}

// Arms the timer for 150 ms after the last index change. A further change moves the due time, and
// SetTimer with the same window and id then replaces the running timer; an unchanged due time
// keeps it.
void FilmStrip::ArmRequestTimer(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  const double due = s.lastIndexChangeMs + kRapidMs;
  if (s.requestTimerWindow && s.requestTimerDue == due) return;
  const double left = due - perf::NowMs();
  // Rounded up so that the timer does not aim before the due time: 42.3 ms left gives 43. A due
  // time already past gives 1.
  const UINT elapse = left > 1 ? static_cast<UINT>(std::ceil(left)) : 1;
  if (views::host::Hwnd(ctx) && SetTimer(views::host::Hwnd(ctx), window::kTimerFilmRequest, elapse, nullptr)) {
    s.requestTimerWindow = views::host::Hwnd(ctx);
    s.requestTimerDue = due;
  } else {
    // With the window cleared, the next deferred IssueRequests tries to arm again instead of
    // taking the timer as running.
    s.requestTimerWindow = nullptr;
    perf::Log("filmstrip", "req timer arm failed err=%lu", static_cast<unsigned long>(GetLastError()));
  }
}

// Windows timers repeat, so this one is killed first to act as a single shot. No requests are
// issued here; the handler just invalidates the window. When the strip is hidden or the window
// minimised, deferred stays set.
void FilmStrip::OnRequestTimer(AppContext& ctx, HWND hwnd) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  KillTimer(hwnd, window::kTimerFilmRequest);
  s.requestTimerWindow = nullptr;
  if (!s.deferred) {
    perf::Log("filmstrip", "req timer fire act=none why=idle");
    return;
  }
  if (SuppressReason(ctx) != 0 || IsIconic(hwnd)) {
    perf::Log("filmstrip", "req timer fire act=none why=hidden");
    return;
  }
  const double wait = perf::NowMs() - s.lastIndexChangeMs;
  // The index changed again after arming, or the timer came slightly early; wait out the remaining
  // time.
  if (wait < kRapidMs) {
    ArmRequestTimer(ctx);
    perf::Log("filmstrip", "req timer fire act=rearm wait=%.0f left=%.0f", wait, kRapidMs - wait);
  } else {
    perf::Log("filmstrip", "req timer fire act=paint wait=%.0f", wait);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

// A picture more than 1.2 times as tall as wide gives its top square: 200 x 300 takes side 200 at
// 0,0. Others are cut from the centre: 300 x 200 takes side 200 at x 50, and 200 x 230 takes side
// 200 at y 15.
FilmStripBakePlan FilmStrip::PlanBake(uint32_t w, uint32_t h, int px) {
  FilmStripBakePlan p;
  if (h > 1.2 * w) {
    p.side = w;
  } else {
    p.side = std::min(w, h);
    p.x = (w - p.side) / 2;
    p.y = (h - p.side) / 2;
  }
  // Both conditions must hold. With px 120, a 100 x 80 picture has side 80 and lands unscaled at
  // 20..100, while 300 x 100 is too long to count as small, so its square of 100 is enlarged to
  // 120.
  p.small = std::max(w, h) < 256 && static_cast<int>(p.side) < px;
  const float size = p.small ? static_cast<float>(p.side) : static_cast<float>(px);
  // Floored to keep a small picture on whole pixels: px 121 and side 80 give 20, not 20.5, which
  // would blur or shift the copy.
  const float offset = p.small ? std::floor((px - static_cast<float>(p.side)) * 0.5f) : 0.0f;
  p.dest = RectF{offset, offset, offset + size, offset + size};
  return p;
}

// Returns false, with out untouched, when there is no engine or context, no valid thumbnail yet,
// or the upload fails. Once the upload succeeds it returns true, even if the square target cannot
// be made; the cell is then a fallback. The caller stores the cell and sets its useStamp.
bool FilmStrip::BakeCell(AppContext& ctx, plat::gfx::DeviceContext* dc, int index, int px, FilmStripCell& out,
                         bool prebake) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  s.lastBakeUs = 0;
  s.lastBakeFirst = false;
  vrellcore::ImageData image;
  if (!views::host::EngineOf(ctx) || !dc ||
      !views::host::EngineOf(ctx)->TryGetThumb(static_cast<uint32_t>(index), image) || !image.IsValid())
    return false;
  const bool logging = perf::IsActive();
  const double t0 = perf::NowMs();
  BitmapPtr uploaded = UploadBitmap(dc, image);
  if (!uploaded) return false;
  const double t1 = perf::NowMs();
  const uint32_t w = image.width, h = image.height;
  const FilmStripBakePlan plan = PlanBake(w, h, px);
  const uint32_t side = plan.side, sx = plan.x, sy = plan.y;
  const bool small = plan.small;
  // 5. Alpha inside the square.
  bool hasAlpha = false;
  // A stride of 0 is read as tightly packed rows of four bytes per pixel.
  const uint32_t stride = image.stride ? image.stride : 4 * w;
  // Looks only inside the square, since alpha in the cropped-off parts never reaches the cell, and
  // stops at the first pixel whose alpha is not 255.
  for (uint32_t y = sy; y < sy + side && !hasAlpha; ++y) {
    const uint8_t* row = image.pixels.get() + static_cast<size_t>(y) * stride + 4 * sx;
    for (uint32_t x = 0; x < side; ++x)
      if (row[4 * x + 3] != 255) {
        hasAlpha = true;
        break;
      }
  }
  out = FilmStripCell{};
  // Path and size identify the cell when Remap moves it to a new index after a list change.
  out.path = views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(index));
  out.entrySize = views::host::FileListOf(ctx).EntrySize(static_cast<uint64_t>(index));
  out.dest = plan.dest;
  out.hasAlpha = hasAlpha;
  // A small picture leaves a transparent margin in the box, so its cell is not opaque even when
  // its own pixels are.
  out.opaque = !(small || hasAlpha);
  const double t2 = perf::NowMs();
  const RectF crop{static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sx + side),
                   static_cast<float>(sy + side)};
  // 7-8. The px x px target, drawn on a context of its own.
  bool baked = false;
  BitmapPtr target;
  std::shared_ptr<plat::gfx::DeviceContext> bakeContext;
  plat::gfx::BitmapOptions options;
  options.target = true;
  // Drawing on a separate context leaves the target, transform and drawing state of dc as they
  // are. Any failure in this chain leads to the fallback below.
  const bool haveTarget =
      views::host::GfxOf(ctx).d2dDevice &&
      SUCCEEDED(dc->CreateBitmap({static_cast<uint32_t>(px), static_cast<uint32_t>(px)}, nullptr, 0,
                                 plat::gfx::PixelFormat::Bgra8Premultiplied, options, nullptr, target)) &&
      SUCCEEDED(views::host::GfxOf(ctx).d2dDevice->CreateDeviceContext(bakeContext));
  const double t3 = perf::NowMs();
  if (haveTarget && bakeContext) {
    bakeContext->SetTarget(target);
    bakeContext->BeginDraw();
    bakeContext->SetTransform(plat::gfx::Matrix{});
    // The new bitmap has no defined contents, and a small picture does not cover all of it.
    bakeContext->Clear(plat::gfx::ColorF{0, 0, 0, 0});
    // For a small picture crop and dest have equal sides, so nearest neighbour copies pixels one
    // to one; larger ones are resampled to px.
    bakeContext->DrawBitmap(uploaded, out.dest, 1.0f,
                            small ? plat::gfx::Interpolation::NearestNeighbor
                                  : plat::gfx::Interpolation::HighQualityCubic,
                            &crop);
    // Direct2D reports drawing errors at EndDraw, so the target is accepted only after it
    // succeeds.
    if (SUCCEEDED(bakeContext->EndDraw())) {
      out.bitmap = target;
      out.bytes = static_cast<uint64_t>(px) * px * 4;
      baked = true;
    }
  }
  if (!baked) {
    // 9. The whole thumbnail, drawn through its crop square when painted.
    out.bitmap = uploaded;
    out.fallback = true;
    out.crop = crop;
    out.sourceWidth = w;
    out.sourceHeight = h;
    // A fallback holds the whole thumbnail, not just the square: 256 x 192 counts 196608 bytes,
    // whereas a baked cell of 120 counts 57600.
    out.bytes = static_cast<uint64_t>(w) * h * 4;
  }
  const double t4 = perf::NowMs();
  perf::Log("filmstrip", "upload idx=%d px=%d small=%d bound=1 fb=%d pre=%d alpha=%d", index, px, small ? 1 : 0,
            out.fallback ? 1 : 0, prebake ? 1 : 0, hasAlpha ? 1 : 0);
  const uint32_t generation = views::host::GfxOf(ctx).deviceGeneration;
  // True for the first bake after each change of device generation; its timing is logged in
  // separate steps.
  const bool first = !s.firstBakeGenerationKnown || s.firstBakeGeneration != generation;
  s.firstBakeGenerationKnown = true;
  s.firstBakeGeneration = generation;
  // Without logging lastBakeUs stays 0, so the prebake maximum derived from it stays 0 as well.
  if (logging) {
    s.lastBakeUs = (t4 - t0) * 1000;
    s.lastBakeFirst = first;
    if (first)
      perf::Log("filmstrip",
                "first bake idx=%d pre=%d gen=%u upload_us=%.0f prep_us=%.0f rt_us=%.0f draw_us=%.0f us=%.0f fb=%d",
                index, prebake ? 1 : 0, generation, (t1 - t0) * 1000, (t2 - t1) * 1000, (t3 - t2) * 1000,
                (t4 - t3) * 1000, (t4 - t0) * 1000, out.fallback ? 1 : 0);
  }
  return true;
}

// Shrinks the cache to the larger of 64 and three times the visible count: 10 visible cells allow
// 64, 30 allow 90. Visible cells are never removed. Cells outside both ranges go first, oldest
// useStamp first, and soon cells go only when none of those remain, even if a soon cell is older.
void FilmStrip::EvictCells(int first, int last, int soonFirst, int soonLast) {
  const int visible = first <= last ? last - first + 1 : 0;
  const size_t limit = static_cast<size_t>(std::max(64, 3 * visible));
  int n = 0;
  while (cells.size() > limit) {
    auto outside = cells.end(), inSoon = cells.end();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      if (In(it->first, first, last)) continue;
      // The reference selects which group's oldest entry is updated, so one pass finds both
      // candidates.
      auto& best = In(it->first, soonFirst, soonLast) ? inSoon : outside;
      if (best == cells.end() || it->second.useStamp < best->second.useStamp) best = it;
    }
    auto victim = outside != cells.end() ? outside : inSoon;
    if (victim == cells.end()) break;
    cells.erase(victim);
    ++n;
  }
  if (n > 0) perf::Log("filmstrip", "evict n=%d cache=%zu", n, cells.size());
}

// Copies failures known to the engine into the strip's own record for the poll range and returns
// true if it found new ones. An empty range, a list still enumerating or a missing engine gives
// false.
bool FilmStrip::PollFailures(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (s.pollLast < s.pollFirst || views::host::FileListOf(ctx).IsEnumerating() || !views::host::EngineOf(ctx))
    return false;
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  bool found = false;
  // The count is checked too, because the poll range may reach past the end of a list that has
  // become shorter.
  for (int i = s.pollFirst; i <= s.pollLast && i < count; ++i) {
    if (s.cells.count(i) || s.failed.count(i)) continue;
    if (!views::host::EngineOf(ctx)->IsThumbFailed(i)) continue;
    s.failed[i] = FilmStripFailure{views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(i)),
                                   views::host::FileListOf(ctx).EntrySize(static_cast<uint64_t>(i))};
    perf::Log("mode", "filmstrip failed idx=%d", i);
    found = true;
  }
  return found;
}

// Only the pointer why is kept, so the text must outlive the run; a string literal does.
void FilmStrip::StartPrebake(const char* why, double nowMs) {
  prebakeActive = true;
  prebakeLogged = false;
  prebakeWhy = why;
  prebakeTicks = prebakeSkips = prebakeBaked = prebakeStalls = 0;
  prebakeMaxUs = 0;
  prebakeStartMs = nowMs;
}

// Does nothing when no run is active. The wait argument is only logged; PrebakeStep stores
// prebakeWait itself. A stop is logged only if the run got far enough to log its start.
void FilmStrip::StopPrebake(AppContext& ctx, const char* why, int wait) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (!s.prebakeActive) return;
  s.prebakeActive = false;
  s.prebakeStalls = 0;
  if (s.prebakeLogged)
    perf::Log("filmstrip", "prebake stop why=%s baked=%u ticks=%u skips=%u wait=%d max_us=%.0f ms=%.0f", why,
              s.prebakeBaked, s.prebakeTicks, s.prebakeSkips, wait, s.prebakeMaxUs,
              perf::NowMs() - s.prebakeStartMs);
  s.prebakeLogged = false;
}

// One background tick: bakes at most two cells of the soon range outside the visible one.
// Interrupted runs stop with rearm set, so a later thumbnail restarts them. Finished runs store
// their ranges and the number of thumbnails still awaited, and OnThumbReady restarts them if that
// number is above zero.
void FilmStrip::PrebakeStep(AppContext& ctx, bool repaintPending) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  ++s.prebakeTicks;
  const auto stop = [&](const char* why, int wait, bool rearm) {
    if (rearm) s.prebakeRearm = true;
    StopPrebake(ctx, why, wait);
  };
  if (!views::host::EngineOf(ctx) || s.awaitingList || views::host::FileListOf(ctx).IsEnumerating())
    return stop("list", -1, true);
  plat::gfx::DeviceContext* dc = views::host::GfxOf(ctx).context.get();
  // After a device change the cached cells still belong to the old device until CheckDevice has
  // cleared them, so nothing may be added here before that.
  if (!dc || views::host::GfxOf(ctx).deviceGeneration != s.deviceGeneration) return stop("device", -1, true);
  if (Faded(ctx)) return stop("faded", -1, true);
  if (!dc->GetTarget()) return stop("device", -1, true);
  const FilmStripLayout layout = CurrentLayout(ctx);
  const int px = static_cast<int>(layout.cell);
  // Cells in the cache share one size; a bake at another px would mix sizes.
  if (px != s.bakedPx) return stop("px", -1, true);
  int first = 0, last = -1, lo = 0, hi = -1;
  s.VisibleRange(layout, first, last);
  SoonRange(layout, first, last, lo, hi);
  if (!s.prebakeLogged) {
    s.prebakeLogged = true;
    perf::Log("filmstrip", "prebake start why=%s vis=%d..%d soon=%d..%d dir=%d", s.prebakeWhy, first, last, lo, hi,
              s.direction);
  }
  const auto storeRanges = [&](int wait) {
    s.prebakeFirst = first, s.prebakeLast = last, s.prebakeSoonFirst = lo, s.prebakeSoonLast = hi;
    s.prebakeWait = wait;
    s.prebakeRearm = false;
  };
  if (first > last) {
    storeRanges(0);
    return stop("empty", 0, false);
  }
  // A pending repaint skips the tick without counting as a stall.
  if (repaintPending) {
    ++s.prebakeSkips;
    return;
  }
  // While the strip has not yet followed the current index, its ranges still surround the old
  // position, and baking there could be wasted. Waiting input also takes precedence.
  if (views::host::CurrentIndex(ctx) != s.lastFollowedIdx || InputWaiting()) {
    ++s.prebakeSkips;
    if (++s.prebakeStalls >= kStallLimit) return stop("stall", -1, true);
    return;
  }
  s.prebakeStalls = 0;
  const int d = s.direction < 0 ? -1 : 1;
  int baked = 0, waiting = 0;
  bool more = false;
  // The direction of travel comes first. With 10..19 visible, soon 5..29 and direction 1, the
  // order is 20 up to 29, then 9 down to 5.
  for (int pass = 0; pass < 2 && !more; ++pass) {
    const int dir = pass == 0 ? d : -d;
    for (int i = dir > 0 ? last + 1 : first - 1; dir > 0 ? i <= hi : i >= lo; i += dir) {
      if (s.cells.count(i)) continue;
      // The second bake of a tick is given up when input is waiting. With more set the run stays
      // active, and the next tick passes over the cells already made.
      if (baked >= 2 || (baked == 1 && InputWaiting())) {
        more = true;
        break;
      }
      FilmStripCell cell;
      if (BakeCell(ctx, dc, i, px, cell, true)) {
        s.prebakeMaxUs = std::max(s.prebakeMaxUs, s.lastBakeUs);
        cell.useStamp = ++s.useCounter;
        s.cells[i] = std::move(cell);
        s.failed.erase(i);
        ++baked;
      } else if (!views::host::EngineOf(ctx)->IsThumbFailed(i)) {
        // Thumbnails reported as failed are not counted, so they cannot keep the run in the
        // waiting state.
        ++waiting;
      }
    }
  }
  if (baked > 0) {
    s.prebakeBaked += static_cast<uint32_t>(baked);
    s.EvictCells(first, last, lo, hi);
  }
  if (more) return;
  storeRanges(waiting);
  stop(waiting < 1 ? "done" : "wait", waiting, false);
}

// A delivered thumbnail can do two things: restart a background run that was interrupted or ended
// with thumbnails outstanding, and repaint while visible cells may be missing.
void FilmStrip::OnThumbReady(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (!IsOn(ctx)) return;
  const bool minimised = views::host::Hwnd(ctx) && IsIconic(views::host::Hwnd(ctx));
  if (!s.prebakeActive && (s.prebakeWait > 0 || s.prebakeRearm)) {
    if (!s.awaitingList && !views::host::FileListOf(ctx).IsEnumerating() && SuppressReason(ctx) == 0 && !minimised &&
        !Faded(ctx)) {
      s.StartPrebake("thumb", perf::NowMs());
      ChooseTickPeriod(ctx);
    } else {
      // The run cannot start now, so the wish is kept for a later delivery.
      s.prebakeRearm = true;
    }
  }
  if (s.missing > 0 && SuppressReason(ctx) == 0 && !minimised) {
    // Deliveries count as polling progress only while cells are pending.
    if (s.pending > 0) {
      s.pollProgressMs = perf::NowMs();
      s.pollStopped = false;
    }
    if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
  }
}

// Cells without a bitmap are not worth keeping and are dropped.
int FilmStrip::RemapCells(AppContext& ctx, int first, int last) {
  return Remap<FilmStripCell>(ctx, views::host::FilmStripOf(ctx).cells, first, last,
                              [](const FilmStripCell& c) { return c.bitmap != nullptr; });
}

int FilmStrip::RemapFailed(AppContext& ctx, int first, int last) {
  if (views::host::FilmStripOf(ctx).failed.empty()) return 0;
  return Remap<FilmStripFailure>(ctx, views::host::FilmStripOf(ctx).failed, first, last,
                                 [](const FilmStripFailure&) { return true; });
}

// The order matters: the scroll position is settled first, the ranges are computed from it, and
// cells and failures are then re-keyed onto those ranges. Cells outside the new soon range are
// lost. Pass mutation false for a newly published list, which also ends the wait for it and any
// kept session.
void FilmStrip::RemapAfterListChange(AppContext& ctx, bool mutation) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  const bool wasAwaiting = s.awaitingList;
  const double now = perf::NowMs();
  if (!mutation) {
    s.awaitingList = false;
    if (s.sessionKept) {
      const bool wasActive = s.sessionActive;
      s.sessionKept = false;
      s.sessionActive = false;
      if (wasActive && !views::host::SettingsOf(ctx).values.ShowFilmstrip) perf::Log("mode", "filmstrip exit");
      perf::Log("filmstrip", "session off why=source");
      if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
    }
  }
  if (!IsOn(ctx)) {
    if (!s.cells.empty() || !s.failed.empty()) ResetRequests(ctx);
    return;
  }
  StopPrebake(ctx, "list", -1);
  s.prebakeRearm = true;
  EndDrag(ctx, "list");
  s.ClearHoverAndTooltip();
  const FilmStripLayout layout = CurrentLayout(ctx);
  // The list may have become shorter, leaving the old position beyond the new end.
  s.scrollPos = std::clamp(s.scrollPos, 0.0f, layout.maxScroll);
  if (s.animating) s.animTo = std::clamp(s.animTo, 0.0f, layout.maxScroll);
  int idx = views::host::CurrentIndex(ctx);
  // During a change in place the current index may not match the shown picture yet, so the shown
  // path decides where it now stands. If the path is not found, the index is used as it is.
  if (mutation && !views::host::ShownPath(ctx).empty()) {
    const std::wstring at = idx >= 0 ? views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(idx)) : std::wstring();
    if (idx < 0 || at.empty() || at != views::host::ShownPath(ctx)) {
      const int found = views::host::FileListOf(ctx).IndexOf(views::host::ShownPath(ctx));
      if (found >= 0) idx = found;
    }
  }
  bool followed = false;
  // Snaps instead of animating, because the cells have moved under the old position. An index
  // outside the new list is not followed.
  if (((wasAwaiting && !mutation) || idx != s.lastFollowedIdx) && idx >= 0 && idx < layout.count) {
    s.scrollPos = FollowTarget(ctx, layout, idx);
    s.animating = false;
    s.lastFollowedIdx = idx;
    s.firstFollowPending = false;
    followed = true;
    if (layout.scrollable)
      perf::Log("filmstrip", "follow idx=%d target=%.0f mode=snap why=mutate", idx, s.scrollPos);
  }
  int first = 0, last = -1, lo = 0, hi = -1;
  s.VisibleRange(layout, first, last);
  SoonRange(layout, first, last, lo, hi);
  const size_t cellsBefore = s.cells.size();
  const int kept = RemapCells(ctx, lo, hi);
  const size_t failedBefore = s.failed.size();
  const int keptFailed = RemapFailed(ctx, lo, hi);
  if (failedBefore > 0) perf::Log("filmstrip", "remap failed kept=%d/%zu", keptFailed, failedBefore);
  s.pending = 0;
  s.pollFirst = 0, s.pollLast = -1;
  s.pollProgressMs = now;
  s.pollStopped = false;
  ForgetIssued(s);
  s.deferred = false;
  KillRequestTimer(s, "list");
  int req = 0;
  const bool minimised = views::host::Hwnd(ctx) && IsIconic(views::host::Hwnd(ctx));
  if (views::host::EngineOf(ctx) && first <= last && SuppressReason(ctx) == 0 && !minimised) {
    // Everything is asked for again, since earlier requests were made under the old indexes.
    // Visible cells that survived the remap get 1, so the missing ones go with 0.
    for (int i = first; i <= last; ++i, ++req) views::host::EngineOf(ctx)->RequestThumb(i, s.cells.count(i) ? 1 : 0);
    for (int j = lo; j <= hi; ++j)
      if (!In(j, first, last)) {
        views::host::EngineOf(ctx)->RequestThumb(j, 1);
        ++req;
      }
    s.issuedFirst = first, s.issuedLast = last, s.issuedSoonFirst = lo, s.issuedSoonLast = hi;
  }
  if (wasAwaiting && !mutation) {
    // Without a valid index to follow, the first follow is left for later.
    if (!followed) s.firstFollowPending = true;
    s.RestartFillClock(now);
  }
  s.missing = 1;
  perf::Log("filmstrip", "remap kept=%d/%zu cells=%d range=%d..%d req=%d sync=%d", kept, cellsBefore, layout.count,
            lo, hi, req, mutation ? 1 : 0);
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

// Clears what belongs to the old source. With keepSession an active archive session stays on until
// RemapAfterListChange receives the new list; otherwise it ends here.
void FilmStrip::ResetForSource(AppContext& ctx, bool keepSession) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  // Read before the session can end, so that a strip switched off here is still repainted away.
  const bool wasOn = IsOn(ctx);
  if (s.sessionActive) {
    if (keepSession) {
      s.sessionKept = true;
    } else {
      s.sessionActive = false;
      s.sessionKept = false;
      if (!views::host::SettingsOf(ctx).values.ShowFilmstrip) perf::Log("mode", "filmstrip exit");
      perf::Log("filmstrip", "session off why=source");
    }
  }
  EndDrag(ctx, "source");
  s.ClearHoverAndTooltip();
  ResetRequests(ctx);
  s.scrollPos = 0;
  s.animating = false;
  s.firstFollowPending = true;
  s.RestartFillClock(perf::NowMs());
  // Must come after the session change above, since IsOn depends on it.
  s.awaitingList = keepSession && IsOn(ctx);
  if (wasOn && views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

// Bitmaps belong to the device that made them, so a new generation drops the cells, the tooltip
// layout and the failure icon. The generation is stored last, which lets PrebakeStep run again.
void FilmStrip::CheckDevice(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (views::host::GfxOf(ctx).deviceGeneration == s.deviceGeneration) return;
  ResetRequests(ctx);
  s.tipLayout.reset();
  s.tipLayoutIdx = -1;
  s.failedIcon.reset();
  s.failedIconValid = false;
  s.deviceGeneration = views::host::GfxOf(ctx).deviceGeneration;
}

void FilmStrip::FlushStats(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  // Also keeps the average below from dividing by zero.
  if (s.statFrames == 0) return;
  uint64_t bytes = 0;
  for (const auto& [index, cell] : s.cells) bytes += cell.bytes;
  perf::Log("filmstrip", "stats frames=%u avg_us=%.0f max_us=%.0f uploads=%u cache=%zu kb=%zu", s.statFrames,
            s.statTotalUs / s.statFrames, s.statMaxUs, s.statUploads, s.cells.size(),
            static_cast<size_t>(bytes >> 10));
  s.statFrames = 0;
  s.statTotalUs = s.statMaxUs = 0;
  s.statUploads = 0;
}

}  // namespace views
