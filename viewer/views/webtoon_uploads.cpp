// The continuous strip's uploads: the queue drained nearest and most visible first within the
// per-pass time cap, far uploads dropped above 90 % of the budget, and one page cut into
// bands of at most the device's maximum bitmap size, made straight from the decoded rows.
#include <algorithm>
#include <limits>

#include "core/base/perf_log.h"
#include "platform/gfx/device_context.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_residency.h"
#include "viewer/views/webtoon_view.h"

using app::AppContext;

namespace views {

namespace {

// Turns queued decoded pages into device bitmaps, one pass at a time. DrainUploads ranks the queue
// by v.distance and v.visibleExtent, discards entries that no longer help, hands the others to
// UploadPage until the time is used up, and keeps what was held back. UploadPage builds a page's
// tiles and, once all of them exist, swaps them in and adds their bytes to v.residentBytes. The
// next entry's budget test reads that running total, so entries must be handled one after the
// other in sorted order.
size_t Mb(uint64_t bytes) { return static_cast<size_t>(bytes / views::kMiB); }

}  // namespace

bool WebtoonView::DrainUploads(AppContext& ctx, float nearDistance) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  struct Item {
    size_t order;  // position in the queue
    int page;      // page position, -1 not found
    float distance, extent;
  };
  std::vector<Item> items;
  items.reserve(v.uploads.size());
  for (size_t i = 0; i < v.uploads.size(); ++i) {
    const WebtoonUpload& u = v.uploads[i];
    const int pos = FindPage(ctx, u.index, u.path);
    // A page without a computed distance keeps the largest float, so it sorts last and counts as
    // far.
    Item it{i, pos, std::numeric_limits<float>::max(), 0.0f};
    if (pos >= 0 && static_cast<size_t>(pos) < v.distance.size()) {
      it.distance = v.distance[static_cast<size_t>(pos)];
      it.extent = v.visibleExtent[static_cast<size_t>(pos)];
    }
    items.push_back(it);
  }
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.extent != b.extent) return a.extent > b.extent;
    // At equal distance and extent a reload goes before a first load; further ties keep the queue
    // order because the sort is stable.
    return v.uploads[a.order].isReload && !v.uploads[b.order].isReload;
  });
  const double cap = UploadCapMs();
  const uint64_t ninety = v.budgetBytes - v.budgetBytes / 10;
  int uploads = 0;
  double elapsed = 0;
  bool capped = false;
  std::vector<bool> stays(v.uploads.size(), false);
  for (const Item& it : items) {
    const WebtoonUpload& u = v.uploads[it.order];
    if (it.page < 0) continue;
    WebtoonPage& page = v.pages[static_cast<size_t>(it.page)];
    // The page already has tiles at least as wide as this decode, so they stay; a reload can still
    // raise drawWidth but not lower it.
    if (!page.tiles.empty() && page.bitmapWidth >= u.image.width) {
      if (u.isReload) page.drawWidth = std::max(page.drawWidth, u.reloadDrawWidth);
      continue;
    }
    const uint64_t bytes = static_cast<uint64_t>(u.image.width) * u.image.height * 4;
    // The page's present bytes are subtracted because the new tiles replace them. With a 1000 MB
    // budget the limit is 900: at 880 resident, 20 of them this page's, a far 50 MB upload gives
    // 910 and is dropped.
    if (it.distance > nearDistance && v.residentBytes - page.residentBytes + bytes > ninety) {
      perf::Log("webtoon", "drop idx=%d far dist=%.0f %ux%u resident=%zuMB/%zuMB why=%s", page.index,
                static_cast<double>(it.distance), u.image.width, u.image.height, Mb(v.residentBytes),
                Mb(v.budgetBytes), u.isReload ? "reload" : "chunk");
      continue;
    }
    // The first upload of a pass ignores the cap, so a slow one cannot stall the queue. With a 4
    // ms cap and 3 ms uploads, the second starts at 3 ms and the third, at 6 ms, stays queued. The
    // loop goes on so that later stale or far entries are still discarded.
    if (cap > 0 && uploads > 0 && elapsed >= cap) {
      stays[it.order] = true;
      capped = true;
      continue;
    }
    const double start = perf::NowMs();
    if (!UploadPage(ctx, page, u)) page.failed = true;
    ++uploads;
    elapsed += perf::NowMs() - start;
  }
  std::deque<WebtoonUpload> left;
  uint64_t pending = 0;
  for (size_t i = 0; i < v.uploads.size(); ++i) {
    // Only entries held back by the cap survive, in queue order rather than sorted order.
    if (!stays[i]) continue;
    pending += static_cast<uint64_t>(v.uploads[i].image.stride) * v.uploads[i].image.height;
    left.push_back(std::move(v.uploads[i]));
  }
  v.uploads = std::move(left);
  v.pendingUploadBytes = pending;
  if (capped)
    perf::Log("webtoon", "drain capped uploads=%d %.1fms left=%zu (%zuMB)", uploads, elapsed, v.uploads.size(),
              Mb(pending));
  return uploads > 0;
}

bool WebtoonView::UploadPage(AppContext& ctx, WebtoonPage& page, const WebtoonUpload& upload) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  plat::gfx::DeviceContext* dc = views::host::GfxOf(ctx).context.get();
  const vrellcore::ImageData& image = upload.image;
  if (!dc || !image.IsValid()) return false;
  const uint32_t limit = std::min(views::kMaxTileRows, dc->GetMaximumBitmapSize());
  std::vector<WebtoonTile> tiles;
  // Only rows are split into bands, so a picture wider than the limit fails here.
  bool ok = image.width <= limit;
  if (ok) {
    // The bands share the decoded buffer: each bitmap keeps the pixels alive and reads its rows
    // in place.
    std::shared_ptr<const void> owner(image.pixels, image.pixels.get());
    uint32_t y = 0;
    for (uint32_t rows : views::Bands(image.height, limit)) {
      plat::gfx::BitmapPtr bitmap;
      const uint8_t* data = image.pixels.get() + static_cast<size_t>(y) * image.stride;
      const HRESULT hr = dc->CreateBitmap({image.width, rows}, data, image.stride,
                                          plat::gfx::PixelFormat::Bgra8Premultiplied, plat::gfx::BitmapOptions{},
                                          owner, bitmap);
      if (hr < 0 || !bitmap) {
        ok = false;
        break;
      }
      // The band's share of the layout height: with 1500 decoded rows for a 3000 px page, a band
      // of 1000 rows is 2000 px tall.
      tiles.push_back(WebtoonTile{std::move(bitmap), static_cast<float>(rows) * page.height / image.height});
      y += rows;
    }
  }
  if (!ok) {
    tiles.clear();
    perf::Log("webtoon", "upload fail idx=%d %ux%u", page.index, image.width, image.height);
    return false;
  }
  if (tiles.size() > 1) perf::Log("webtoon", "tiled idx=%d %ux%u tiles=%zu", page.index, image.width, image.height, tiles.size());
  // Reached only with every band created, so a failed upload leaves the page's earlier tiles and
  // sizes in place.
  ReleasePageTiles(ctx, page);
  page.tiles = std::move(tiles);
  page.bitmapWidth = image.width;
  page.bitmapHeight = image.height;
  page.residentBytes = static_cast<uint64_t>(image.width) * image.height * 4;
  if (upload.isReload) page.drawWidth = upload.reloadDrawWidth;
  v.residentBytes += page.residentBytes;
  v.deviceGeneration = views::host::GfxOf(ctx).deviceGeneration;
  const double now = perf::NowMs();
  double blank = -1;
  // Without a noted blank start, blank stays -1 and the chunk-fill line below is not logged.
  if (page.blankSinceMs != 0) {
    blank = now - page.blankSinceMs;
    page.blankSinceMs = 0;
  }
  if (page.width > static_cast<float>(page.bitmapWidth) + 0.5f)
    perf::Log("webtoon", "upload idx=%d src=%.0fx%.0f -> %ux%u why=%s", page.index, static_cast<double>(page.width),
              static_cast<double>(page.height), page.bitmapWidth, page.bitmapHeight, upload.isReload ? "reload" : "chunk");
  if (upload.isReload) {
    ++v.reloads;
    const double since = page.askedAtMs != 0 ? now - page.askedAtMs : -1.0;
    perf::Log("webtoon", "reload idx=%d %.1fms blank=%.1fms bmp=%ux%u resident=%zuMB", page.index, since, blank,
              page.bitmapWidth, page.bitmapHeight, Mb(v.residentBytes));
    page.askedAtMs = 0;
  } else if (blank >= 0) {
    perf::Log("webtoon", "chunk-fill idx=%d blank=%.1fms", page.index, blank);
  }
  return true;
}

}  // namespace views
