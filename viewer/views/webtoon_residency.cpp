// The continuous strip's residency: the budgets and widths, the pump that takes decoded pages
// and re-decodes from the engine, the residency pass with its distances, eviction of far
// pages, re-decode requests for near pages, and the device check.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/base/perf_log.h"
#include "platform/gfx/device_context.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_geometry.h"
#include "viewer/views/webtoon_residency.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace views {

namespace {

// A decimal number of 1 to 15 characters, read completely.
bool ParseDecimal(const char* s, uint64_t& out) {
  if (!s) return false;
  const size_t n = std::strlen(s);
  // Fifteen digits stay far below 2^64, so the multiplication below cannot overflow. An empty or
  // longer string fails, and out keeps its old value on each failure.
  if (n < 1 || n > 15) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
  }
  out = v;
  return true;
}

uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot answer; the result is then 0, which ComputeBudgets takes as
  // unknown memory.
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

struct ProcessBudgets {
  Budget ordinary, solid;
  ProcessBudgets() {
    ComputeBudgets(PhysicalMemory(), foundation::HookText(foundation::Hook::WebtoonBudgetMb), ordinary, solid);
  }
};

// The static is built on the first call, so the hook text is read once per process and a later
// change of it has no effect.
const ProcessBudgets& Budgets() {
  static const ProcessBudgets b;
  return b;
}

}  // namespace

// Later steps overwrite earlier ones: fixed defaults, then shares of physical memory, then the
// override. With 16 GiB the shares are 1024 MiB and 4096 MiB; with 4 GiB the ordinary share of 256
// MiB is raised to 384 MiB and the solid one is 1024 MiB.
void ComputeBudgets(uint64_t phys, const char* env, Budget& ordinary, Budget& solid) {
  ordinary = Budget{512 * kMiB, "default"};
  solid = Budget{2048 * kMiB, "default solid"};
  if (phys != 0) {
    ordinary = Budget{std::clamp<uint64_t>(phys / 16, 384 * kMiB, 1536 * kMiB), "phys/16"};
    solid = Budget{std::clamp<uint64_t>(phys / 4, 512 * kMiB, 4096 * kMiB), "phys/4 solid"};
  }
  uint64_t mb = 0;
  // A malformed or out-of-range value is ignored, not clamped, so the earlier budgets stand. An
  // accepted value sets both budgets to the same size.
  if (ParseDecimal(env, mb) && mb >= 16 && mb <= 65536) {
    ordinary = Budget{mb * kMiB, "env"};
    solid = Budget{mb * kMiB, "env solid"};
  }
}

double ParseUploadCap(const char* env) {
  uint64_t ms = 0;
  // Zero is accepted and gives a cap of 0 ms; null, malformed text or a value above 1000 gives the
  // default of 8 ms.
  if (ParseDecimal(env, ms) && ms <= 1000) return static_cast<double>(ms);
  return 8.0;
}

const Budget& OrdinaryBudget() { return Budgets().ordinary; }
const Budget& SolidBudget() { return Budgets().solid; }

uint32_t DrawWidthFor(float w) {
  // Written as a negated comparison so that NaN also ends here. The cap below keeps even an
  // infinite width within the range of the conversion.
  if (!(w > 0)) return 0;
  return static_cast<uint32_t>(std::min(std::ceil(static_cast<double>(w)), 65536.0));
}

uint32_t DecodeWidthFor(float w) {
  if (!(w > 0)) return 1024;
  const double c = std::min(std::ceil(static_cast<double>(w)), 65536.0);
  // Rounding up to steps of 256 keeps the decode width steady through small resizes: 1025 to 1280
  // all give 1280, and anything up to 1024 gives 1024.
  const double rounded = std::ceil(c / 256.0) * 256.0;
  return static_cast<uint32_t>(std::min(std::max(1024.0, rounded), 65536.0));
}

// The layout size also bounds how much detail RequestReloads asks for, so a reduced page must
// report its source width here. A 4000x6000 source decoded to 1000x1500 has an expected height of
// 1500 and is laid out as 4000x6000.
void LayoutSize(uint32_t width, uint32_t height, uint32_t srcWidth, uint32_t srcHeight, float& w, float& h) {
  w = static_cast<float>(width);
  h = static_cast<float>(height);
  if (srcWidth == 0 || srcHeight == 0 || width >= srcWidth) return;
  const double expected = static_cast<double>(srcHeight) * width / srcWidth;
  // The tolerance absorbs rounding in the decoder. A 1500x1000 result from that same source would
  // need a height of 2250, so it keeps its decoded size.
  if (std::fabs(expected - height) <= height * 0.01 + 2.0) {
    w = static_cast<float>(srcWidth);
    h = static_cast<float>(srcHeight);
  }
}

std::vector<uint32_t> Bands(uint32_t height, uint32_t limit) {
  std::vector<uint32_t> bands;
  // A zero limit would never advance the loop below. With a limit of 16384, a height of 40000
  // gives bands of 16384, 16384 and 7232 rows.
  if (limit == 0) return bands;
  for (uint32_t y = 0; y < height; y += limit) bands.push_back(std::min(limit, height - y));
  return bands;
}

namespace {

// Without a device context only the fixed row limit applies, so pages can be accepted before the
// device exists.
uint32_t BitmapLimit(AppContext& ctx) {
  const plat::gfx::DeviceContext* dc = views::host::GfxOf(ctx).context.get();
  return dc ? std::min(views::kMaxTileRows, dc->GetMaximumBitmapSize()) : views::kMaxTileRows;
}

// Evict frees down to this mark and RequestReloads plans up to it. The tenth in between keeps a
// pass from evicting again as soon as a little more is uploaded.
uint64_t Ninety(uint64_t budget) { return budget - budget / 10; }

size_t Mb(uint64_t bytes) { return static_cast<size_t>(bytes / views::kMiB); }

}  // namespace

// Forces the process budgets to be computed now; the result is not stored in the view.
void WebtoonView::ComputeBudget(AppContext&) { views::OrdinaryBudget(); }

double WebtoonView::UploadCapMs() {
  static const double cap = views::ParseUploadCap(foundation::HookText(foundation::Hook::WebtoonUploadMs));
  return cap;
}

void WebtoonView::ComputeWidths(AppContext& ctx, float w) {
  views::host::WebtoonViewOf(ctx).decodeWidth = views::DecodeWidthFor(w);
  views::host::WebtoonViewOf(ctx).drawWidth = views::DrawWidthFor(w);
}

// The binary search needs pages sorted by index. When the index no longer carries this path, as
// after a change of the file list, the path alone decides and the first match wins. Returns -1 if
// the page is gone.
int WebtoonView::FindPage(AppContext& ctx, int index, const std::wstring& path) {
  const std::vector<WebtoonPage>& pages = views::host::WebtoonViewOf(ctx).pages;
  auto it = std::lower_bound(pages.begin(), pages.end(), index,
                             [](const WebtoonPage& p, int i) { return p.index < i; });
  if (it != pages.end() && it->index == index && it->path == path) return static_cast<int>(it - pages.begin());
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].path == path) return static_cast<int>(i);
  return -1;
}

// Drops only the bitmaps. The page record and its layout size stay, so the strip does not shift
// and RequestReloads can ask for the page again.
void WebtoonView::ReleasePageTiles(AppContext& ctx, WebtoonPage& page) {
  if (page.tiles.empty() && page.residentBytes == 0) return;
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  // The subtraction is limited to the total because the counter is unsigned and would wrap below
  // zero.
  v.residentBytes -= std::min(page.residentBytes, v.residentBytes);
  page.tiles.clear();
  page.bitmapWidth = page.bitmapHeight = 0;
  page.residentBytes = 0;
}

// The byte counters are zeroed together with the lists they describe. The distance and extent
// lists run parallel to pages and must be emptied with it.
void WebtoonView::ClearPages(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  v.pages.clear();
  v.residentBytes = 0;
  v.uploads.clear();
  v.pendingUploadBytes = 0;
  v.moreBuffered = false;
  v.distance.clear();
  v.visibleExtent.clear();
}

// Tiles belong to the device that made them, so a changed generation number drops them all. The
// emptied pages near the view then become candidates in RequestReloads.
void WebtoonView::CheckDeviceLost(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  const uint32_t gen = views::host::GfxOf(ctx).deviceGeneration;
  if (gen == v.deviceGeneration) return;
  size_t items = 0;
  uint64_t bytes = 0;
  for (WebtoonPage& p : v.pages) {
    if (!p.tiles.empty()) {
      ++items;
      bytes += p.residentBytes;
      ReleasePageTiles(ctx, p);
    }
    // A failed page is not asked for again, so the mark is lifted on every page, with or without
    // tiles.
    p.failed = false;
  }
  v.deviceGeneration = gen;
  if (items > 0)
    perf::Log("webtoon", "device-lost drop items=%zu bytes=%zuMB gen=%u (near pages reload)", items, Mb(bytes), gen);
}

// Carries a jump to a page that had not arrived. With target 40 and pages up to 25, each new batch
// moves the view to the last page while loading goes on; once loading ends the jump settles on 25.
// If 40 was skipped but 41 is present, it settles on 41.
void WebtoonView::ResolvePendingTarget(AppContext& ctx, bool appended) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (v.pendingTarget < 0 || v.pages.empty() || !views::host::EngineOf(ctx)) return;
  const int target = v.pendingTarget;
  const WebtoonPage* chosen = nullptr;
  // Pages held back by the upload cap are still to come, so they count as loading even when the
  // loader itself has finished.
  const bool loading = views::host::EngineOf(ctx)->StripLoading() || v.moreBuffered;
  if (v.pages.back().index < target) {
    if (!loading) {
      perf::Log("webtoon", "nav-pending clamp target=%d -> idx=%d", target, v.pages.back().index);
      v.pendingTarget = -1;
      chosen = &v.pages.back();
    } else if (appended) {
      chosen = &v.pages.back();
    }
  } else {
    // Pages are in index order and the last one reaches the target, so the loop finds the first
    // page at or past it.
    chosen = &v.pages.back();
    for (const WebtoonPage& p : v.pages) {
      if (p.index >= target) {
        chosen = &p;
        break;
      }
    }
    perf::Log("webtoon", "nav-pending resolve target=%d -> idx=%d", target, chosen->index);
    v.pendingTarget = -1;
  }
  if (!chosen) return;
  const int index = chosen->index;
  views::host::CurrentIndex(ctx) = index;
  ScrollToPage(ctx, index);
  window::UpdateWindowTitle(ctx, index);
  window::ShowMiniTitle(ctx, index);
}

// Pump step: takes finished work from the engine, runs the residency pass and arms a timer while
// work remains. An inactive view still empties the engine's queues but discards what it takes.
void WebtoonView::ProcessLoadedPages(AppContext& ctx) {
  if (!views::host::EngineOf(ctx)) return;
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  engine::Engine& engine = *views::host::EngineOf(ctx);
  if (v.oneShot) {
    if (views::host::Hwnd(ctx)) KillTimer(views::host::Hwnd(ctx), window::kTimerWebtoonLoad);
    v.oneShot = false;
  }
  // Read before the queues are drained. A loader that had already stopped can add nothing after
  // the drain, which is what makes the unreachable verdict on entryStart below valid.
  const bool loaderWasRunning = engine.StripLoading();
  if (v.active) CheckDeviceLost(ctx);
  // 3. Re-decodes first, to the front of the queue.
  engine::WebtoonPageResult result;
  while (engine.TakeWebtoonReloadResult(result)) {
    if (!v.active || v.suspended) continue;
    const int pos = FindPage(ctx, result.index, result.path);
    if (pos < 0) continue;
    WebtoonPage& page = v.pages[static_cast<size_t>(pos)];
    // Cleared for success and failure alike. A page with a queued upload is no candidate in
    // RequestReloads, so its asked flag must be off to match the taken set there.
    page.asked = false;
    if (result.image.IsValid()) {
      WebtoonUpload up;
      // The page's own index is used because FindPage may have matched by path under a different
      // index.
      up.index = page.index;
      up.path = page.path;
      up.image = std::move(result.image);
      up.isReload = true;
      up.reloadDrawWidth = result.drawWidth;
      v.pendingUploadBytes += static_cast<uint64_t>(up.image.stride) * up.image.height;
      v.uploads.push_front(std::move(up));
    } else {
      // Stops repeated requests for a page that cannot be decoded. The mark is lifted when the
      // page leaves the near zone, the decode width changes or the device is lost.
      page.failed = true;
      perf::Log("webtoon", "reload fail idx=%d", page.index);
    }
    result = engine::WebtoonPageResult{};
  }
  // 4. New pages in list order, while the pending uploads stay below their cap.
  const uint32_t limit = BitmapLimit(ctx);
  bool appended = false, atCap = false;
  for (;;) {
    // Tested before taking a page, so the excess page stays in the engine instead of being lost.
    // The total can pass the cap by one page.
    if (v.active && v.pendingUploadBytes >= views::kPendingUploadCap) {
      atCap = true;
      break;
    }
    vrellcore::ImageData image;
    int32_t index = -1;
    if (!engine.TakeWebtoonPage(image, &index)) break;
    if (!v.active || !image.IsValid()) continue;
    // Only the width is refused here; a tall page is accepted. Skipped pages leave gaps in the
    // indices, so later searches look for an index at or past the wanted one.
    if (image.width > limit) {
      perf::Log("webtoon", "skip idx=%d width %u > max %u", index, image.width, limit);
      continue;
    }
    WebtoonPage page;
    page.index = index;
    page.path = views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(index));
    views::LayoutSize(image.width, image.height, image.srcWidth, image.srcHeight, page.width, page.height);
    WebtoonUpload up;
    up.index = index;
    // The path is copied before page is moved into the list, and the byte count is read from
    // up.image because image has been moved from.
    up.path = page.path;
    up.image = std::move(image);
    v.pendingUploadBytes += static_cast<uint64_t>(up.image.stride) * up.image.height;
    v.uploads.push_back(std::move(up));
    v.pages.push_back(std::move(page));
    appended = true;
    // The first page at or past the entry start triggers the scroll, once. It must come after the
    // page has been added to the list.
    if (v.entryStart >= 0 && index >= v.entryStart) {
      ScrollToPage(ctx, v.entryStart);
      v.entryStart = -1;
    }
  }
  if (!v.active) return;
  // 5. Bookkeeping, the residency pass, the next pump.
  v.moreBuffered = atCap;
  if (!loaderWasRunning && !atCap && v.entryStart >= 0) {
    perf::Log("webtoon", "entry-scroll unreachable start=%d (loader done, items=%zu)", v.entryStart, v.pages.size());
    v.entryStart = -1;
  }
  // Needs moreBuffered from this pass, or a jump could be clamped while pages are still held back.
  ResolvePendingTarget(ctx, appended);
  if (!engine.StripLoading() && engine.StripTotal() > 0 && v.statusShown && !v.scrollAnimating &&
      views::host::Hwnd(ctx)) {
    SetTimer(views::host::Hwnd(ctx), window::kTimerWebtoonScroll, 16, nullptr);
    v.scrollAnimating = true;
  }
  // Runs after the new pages are listed, so their distances are known before anything is uploaded
  // or evicted.
  const bool uploaded = UpdateResidency(ctx, true);
  // Without a valid layout UpdateResidency returns before draining, so rearming the timer would
  // only spin. oneShot records that the timer is set and is cleared at the top of the next pump.
  if ((!v.uploads.empty() || v.moreBuffered) && views::host::GfxOf(ctx).context && v.layoutValid && !v.oneShot &&
      v.active && views::host::Hwnd(ctx)) {
    SetTimer(views::host::Hwnd(ctx), window::kTimerWebtoonLoad, 10, nullptr);
    v.oneShot = true;
  }
  if ((appended || uploaded) && views::host::Hwnd(ctx))
    RedrawWindow(views::host::Hwnd(ctx), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The order matters: widths, distances, uploads, eviction, requests. Each later step reads the
// distances by page position, so pages must not be added or removed in between. Returns true only
// if something was uploaded.
bool WebtoonView::UpdateResidency(AppContext& ctx, bool allowUploads) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.active || v.suspended || !views::host::EngineOf(ctx)) return false;
  const views::Geometry g = views::Current(ctx);
  if (!(g.stripWidth > 0) || !(g.viewHeight > 0)) {
    v.layoutValid = false;
    return false;
  }
  v.layoutValid = true;
  const uint32_t oldDecode = v.decodeWidth, oldDraw = v.drawWidth;
  ComputeWidths(ctx, g.stripWidth);
  if (v.decodeWidth != oldDecode) {
    perf::Log("webtoon", "decode-width %u -> %u draw=%.0f", oldDecode, v.decodeWidth, static_cast<double>(v.drawWidth));
    // A failure at the old decode width may not repeat at the new one, so each page gets another
    // try.
    for (WebtoonPage& p : v.pages) p.failed = false;
    views::host::EngineOf(ctx)->SetWebtoonWidths(v.decodeWidth, v.drawWidth);
  } else if (v.drawWidth != oldDraw) {
    views::host::EngineOf(ctx)->SetWebtoonWidths(v.decodeWidth, v.drawWidth);
  }
  if (v.pages.empty()) return false;
  const float nearDistance = views::NearDistance(g);
  const std::vector<float> tops = views::Tops(v.pages, g.stripWidth, g.gap);
  const float S = v.scrollY, V = v.scrollY + g.viewHeight;
  v.distance.assign(v.pages.size(), 0.0f);
  v.visibleExtent.assign(v.pages.size(), 0.0f);
  const double now = perf::NowMs();
  for (size_t i = 0; i < v.pages.size(); ++i) {
    WebtoonPage& p = v.pages[i];
    const float T = tops[i], B = T + views::ScaledHeight(p, g.stripWidth);
    float d = 0;
    // Zero is reserved for visible pages, so a page that just touches an edge gets 0.5. With the
    // view from 1000 to 1800, a page from 1900 to 2500 has distance 100 and one ending at 1000 has
    // 0.5.
    if (S >= B) d = std::max(0.5f, S - B);
    else if (T >= V) d = std::max(0.5f, T - V);
    v.distance[i] = d;
    v.visibleExtent[i] = d > 0 ? 0.0f : std::min(V, B) - std::max(S, T);
    // A page that left the view is no longer seen as blank, so its timing ends here; zero means no
    // timing is running.
    if (d > 0 && p.blankSinceMs != 0) {
      perf::Log("webtoon", "blank-end idx=%d %.1fms why=offscreen", p.index, now - p.blankSinceMs);
      p.blankSinceMs = 0;
    }
    if (d > nearDistance) p.failed = false;
  }
  bool uploaded = false;
  if (allowUploads && !v.uploads.empty()) uploaded = DrainUploads(ctx, nearDistance);
  // Eviction precedes the requests because RequestReloads counts the bytes still resident and
  // treats emptied near pages as candidates.
  if (v.residentBytes > v.budgetBytes) Evict(ctx, nearDistance);
  RequestReloads(ctx, nearDistance, static_cast<uint32_t>(std::ceil(g.stripWidth)));
  return uploaded;
}

// Visible pages are not touched, so the total may stay above the budget. For a budget of 1000 MiB,
// far pages go until 900 MiB is reached; near pages go only if more than 1250 MiB remain, and then
// only down to 1000 MiB.
void WebtoonView::Evict(AppContext& ctx, float nearDistance) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (v.residentBytes <= v.budgetBytes) return;
  auto pass = [&](bool far, uint64_t floor) {
    std::vector<size_t> order;
    for (size_t i = 0; i < v.pages.size() && i < v.distance.size(); ++i) {
      if (v.pages[i].tiles.empty()) continue;
      const float d = v.distance[i];
      if (far ? d > nearDistance : (d > 0 && d <= nearDistance)) order.push_back(i);
    }
    // The farthest pages go first, since they are the least likely to be seen soon.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v.distance[a] > v.distance[b]; });
    for (size_t i : order) {
      if (v.residentBytes <= floor) break;
      WebtoonPage& p = v.pages[i];
      // Saved for the log, because releasing the tiles zeroes both.
      const uint32_t bw = p.bitmapWidth, bh = p.bitmapHeight;
      ReleasePageTiles(ctx, p);
      ++v.evictions;
      perf::Log("webtoon", "evict idx=%d %s dist=%.0f bmp=%ux%u resident=%zuMB/%zuMB", p.index, far ? "far" : "budget",
                static_cast<double>(v.distance[i]), bw, bh, Mb(v.residentBytes), Mb(v.budgetBytes));
    }
  };
  pass(true, Ninety(v.budgetBytes));
  if (v.residentBytes > v.budgetBytes + v.budgetBytes / 4) pass(false, v.budgetBytes);
}

// Builds the full set of pages wanted now and sends it to the engine only when it differs from the
// set already asked for. The asked flags hold that set between passes.
void WebtoonView::RequestReloads(AppContext& ctx, float nearDistance, uint32_t neededWidth) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!views::host::EngineOf(ctx) || v.distance.size() != v.pages.size()) return;
  uint64_t nearBytes = 0;
  for (size_t i = 0; i < v.pages.size(); ++i)
    if (v.distance[i] <= nearDistance) nearBytes += v.pages[i].residentBytes;
  auto queued = [&](const WebtoonPage& p) {
    for (const WebtoonUpload& u : v.uploads)
      if (u.index == p.index && u.path == p.path) return true;
    return false;
  };
  std::vector<size_t> candidates;
  for (size_t i = 0; i < v.pages.size(); ++i) {
    const WebtoonPage& p = v.pages[i];
    if (v.distance[i] > nearDistance || p.failed) continue;
    bool want = p.tiles.empty();
    if (!want) {
      const uint32_t n = std::min(neededWidth, static_cast<uint32_t>(std::lround(std::max(0.0f, p.width))));
      const uint32_t slack = std::max<uint32_t>(2, n / 64);
      // A page with tiles is renewed only if it is clearly too narrow: at n = 1600 the slack is
      // 25, so a 1024 bitmap qualifies. The drawWidth test keeps a page already made for this
      // width from being requested over and over; asked keeps a running request in the set.
      want = p.bitmapWidth + slack < n && (p.asked || p.drawWidth < v.drawWidth);
    }
    if (want && !queued(p)) candidates.push_back(i);
  }
  // Visible pages all have distance 0, so among them the one covering more of the view comes
  // first.
  std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
    if (v.distance[a] != v.distance[b]) return v.distance[a] < v.distance[b];
    return v.visibleExtent[a] > v.visibleExtent[b];
  });
  const uint64_t ninety = Ninety(v.budgetBytes);
  double projection = static_cast<double>(nearBytes);
  std::vector<size_t> taken;
  for (size_t i : candidates) {
    if (taken.size() >= 12) break;
    const WebtoonPage& p = v.pages[i];
    const double lw = p.width > 0 ? p.width : 1.0;
    const double x = std::min(v.decodeWidth * 1.25, lw);
    // Estimated bytes at four per pixel. For a 4000x6000 page and decode width 1024, x is 1280,
    // the height 1920 and the result 9830400.
    const double estimate = (x / lw * p.height) * x * 4.0;
    const double grow = std::max(0.0, estimate - static_cast<double>(p.residentBytes));
    // Visible pages are taken whatever the budget says. The first hidden page that does not fit
    // ends the list, so a smaller page farther away cannot overtake it.
    if (v.distance[i] > 0 && projection + grow > static_cast<double>(ninety)) break;
    projection += grow;
    taken.push_back(i);
  }
  std::vector<bool> isTaken(v.pages.size(), false);
  for (size_t i : taken) isTaken[i] = true;
  bool same = true;
  for (size_t i = 0; i < v.pages.size() && same; ++i)
    if (v.pages[i].asked != isTaken[i]) same = false;
  if (same) return;
  const double now = perf::NowMs();
  std::vector<engine::WebtoonReloadRequest> requests;
  for (size_t i = 0; i < v.pages.size(); ++i) {
    WebtoonPage& p = v.pages[i];
    if (p.asked && !isTaken[i]) {
      p.asked = false;
      p.askedAtMs = 0;
    }
  }
  for (size_t i : taken) {
    WebtoonPage& p = v.pages[i];
    // A page asked for earlier keeps its first request time. Requests follow the order of taken,
    // nearest first.
    if (!p.asked) {
      p.asked = true;
      p.askedAtMs = now;
    }
    requests.push_back(engine::WebtoonReloadRequest{p.index, p.path});
  }
  perf::Log("webtoon", "reload-ask n=%zu first=%d last=%d near=%zuMB resident=%zuMB/%zuMB", taken.size(),
            taken.empty() ? -1 : v.pages[taken.front()].index, taken.empty() ? -1 : v.pages[taken.back()].index,
            Mb(nearBytes), Mb(v.residentBytes), Mb(v.budgetBytes));
  views::host::EngineOf(ctx)->QueueWebtoonReloads(requests);
}

}  // namespace views
