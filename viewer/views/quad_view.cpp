// The four-page view: the current entry and the three after it as a 2 x 2 sheet. The side
// pages come one request at a time from the engine's side-page slot; pages are reduced to
// fit their cell and never enlarged.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/device_context.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/renderer.h"
#include "viewer/render/viewport.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/page_turn.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"

using app::AppContext;
using render::UploadBitmap;

namespace views {

namespace {

using plat::gfx::BitmapPtr;
using plat::gfx::DeviceContext;
using plat::gfx::Interpolation;
using plat::gfx::Matrix;
using plat::gfx::RectF;

// With no current entry the index is negative and counts as 0 here; RealignAuxPages tests the raw
// index to tell the two apart.
int Base(AppContext& ctx) { return std::max(views::host::CurrentIndex(ctx), 0); }

// k is 1 to 3 and its page sits in slot k - 1. With base 7, k = 2 needs entry 9 in slot 1; a page
// left from another base does not count.
bool Loaded(const QuadView& q, int k, int base) {
  return q.auxIndex[k - 1] == base + k && views::HasPixels(q.auxPage[k - 1]);
}

// Clearing the failure mark allows a new request for the slot. The bitmap generation may stay,
// since a null bitmap is enough to make Paint upload.
void ReleaseSlot(QuadView& q, int s) {
  q.auxBitmap[s].reset();
  q.auxPage[s] = vrellcore::ImageData();
  q.auxIndex[s] = -1;
  q.auxFailed[s] = false;
}

// Prefers the source size, as the decoded pixels may be a reduced copy. A zero width or height
// falls back to the decoded one.
void PageSize(const vrellcore::ImageData& p, float& w, float& h) {
  w = static_cast<float>(p.srcWidth ? p.srcWidth : p.width);
  h = static_cast<float>(p.srcHeight ? p.srcHeight : p.height);
}

}  // namespace

void QuadView::ReleaseAuxPages(AppContext& ctx) {
  for (int s = 0; s < 3; ++s) ReleaseSlot(views::host::QuadViewOf(ctx), s);
}

// To be called after the current entry changes. Pages are not moved between slots: going from base
// 4 to 5, slot 0 holds entry 5 but now needs 6, so it is released. A failed slot that holds no
// page is released too, which gives its entry another try.
void QuadView::RealignAuxPages(AppContext& ctx) {
  QuadView& q = views::host::QuadViewOf(ctx);
  if (!q.active || !views::host::EngineOf(ctx)) return;
  if (views::host::CurrentIndex(ctx) < 0) {
    ReleaseAuxPages(ctx);
    return;
  }
  for (int k = 1; k <= 3; ++k)
    if (q.auxIndex[k - 1] != views::host::CurrentIndex(ctx) + k) ReleaseSlot(q, k - 1);
  RequestNextAuxPage(ctx);
}

// Asks for one page, the nearest one missing; AdoptDecodedAuxPage calls this again to continue the
// chain. Failed slots are passed over, or the same bad page would be requested again and again.
void QuadView::RequestNextAuxPage(AppContext& ctx) {
  QuadView& q = views::host::QuadViewOf(ctx);
  if (!q.active || !views::host::EngineOf(ctx)) return;
  const int base = Base(ctx);
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  // Near the end of the list fewer pages exist: with 10 entries and base 8, only entry 9 is asked
  // for.
  for (int k = 1; k <= 3 && base + k < count; ++k) {
    if (Loaded(q, k, base) || q.auxFailed[k - 1]) continue;
    views::host::EngineOf(ctx)->RequestRightPage(static_cast<unsigned>(base + k), false);
    return;
  }
}

void QuadView::AdoptDecodedAuxPage(AppContext& ctx) {
  QuadView& q = views::host::QuadViewOf(ctx);
  if (!q.active || !views::host::EngineOf(ctx)) return;
  vrellcore::ImageData page;
  int32_t index = -1;
  uint32_t gen = 0;
  views::host::EngineOf(ctx)->ReadRightPage(page, &index, &gen);
  // A page from an earlier open carries an old generation and is dropped, because its index may
  // mean another file now.
  if (index >= 0 && gen == views::host::EngineOf(ctx)->openGeneration.load()) {
    const int k = index - Base(ctx);
    // Outside 1 to 3 the page belongs to a sheet the user has already left.
    if (k >= 1 && k <= 3) {
      const int s = k - 1;
      if (views::HasPixels(page)) {
        // A page already held is not copied or uploaded a second time.
        if (q.auxIndex[s] != index) {
          q.auxPage[s] = page;
          q.auxIndex[s] = index;
          q.auxFailed[s] = false;
          // Without a device context the bitmap stays null and Paint uploads it later.
          q.auxBitmap[s] =
              views::host::GfxOf(ctx).context ? UploadBitmap(views::host::GfxOf(ctx).context.get(), page) : nullptr;
          q.auxBitmapGeneration[s] = views::host::GfxOf(ctx).deviceGeneration;
          if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
        }
      } else if (!q.auxFailed[s]) {
        // Stops RequestNextAuxPage from asking again; the flag also keeps the log to one line per
        // failure.
        q.auxFailed[s] = true;
        perf::Log("mode", "quad aux fail idx=%d slot=%d", index, s);
      }
    }
  }
  // Runs whether the page was adopted, failed or dropped, so that loading goes on.
  RequestNextAuxPage(ctx);
}

void QuadView::DrawSlot(AppContext& ctx, DeviceContext* dc, const BitmapPtr& bitmap, float pageWidth,
                        float pageHeight, int orientation, int c) {
  if (!bitmap || pageWidth <= 0 || pageHeight <= 0 || !dc) return;
  const BitmapPtr& target = dc->GetTarget();
  if (!target) return;
  const float tw = static_cast<float>(target->PixelSize().width), th = static_cast<float>(target->PixelSize().height);
  const float t = DualView::TitleReserve(ctx);
  const float cellW = tw * 0.5f, cellH = std::max(th - t, 1.0f) * 0.5f;
  // Cells 0 to 3 run left to right, then down, with a 2 px margin. On a 1000 x 840 target with 40
  // reserved for the title, cells are 500 x 400 and cell 3 has its 496 x 396 box at (502, 442).
  const float ox = static_cast<float>(c % 2) * cellW + 2, oy = static_cast<float>(c / 2) * cellH + t + 2;
  const float boxW = std::max(cellW - 4, 1.0f), boxH = std::max(cellH - 4, 1.0f);
  const int r = views::PageRotation(static_cast<uint32_t>(orientation), views::host::ViewportOf(ctx).rotation);
  float w = pageWidth, h = pageHeight;
  // At a quarter turn the page's width lies along the box's height, so the sides swap before
  // fitting.
  if (r == 90 || r == 270) std::swap(w, h);
  // The 1.0 keeps small pages at their own size. A 2000 x 1000 page in a 496 x 396 box gets min(1,
  // 0.396, 0.248) = 0.248.
  const float scale = std::min({1.0f, boxH / h, boxW / w});
  const auto bs = bitmap->PixelSize();
  if (bs.width == 0 || bs.height == 0) return;
  const float bw = static_cast<float>(bs.width), bh = static_cast<float>(bs.height);
  // Goes from bitmap pixels to screen pixels: a 4000 px wide page decoded to 1000 px and shown at
  // 0.1 needs a factor of 0.4. It uses the unturned width, since the bitmap itself is not turned.
  const float factor = pageWidth / bw * scale;
  const double a = r * 3.14159265358979323846 / 180.0;
  float cs = static_cast<float>(std::cos(a)), sn = static_cast<float>(std::sin(a));
  // The cosine of 90 degrees comes out as a tiny nonzero number; snapping it to 0 keeps quarter
  // turns exactly on the axes.
  if (std::fabs(cs) < 1e-6f) cs = 0;
  if (std::fabs(sn) < 1e-6f) sn = 0;
  // The bitmap's centre is moved to the origin first, so that it turns and scales about its
  // middle, and then to the centre of the box.
  const Matrix m = Matrix::Translation(-bw / 2, -bh / 2)
                       .Then(Matrix{cs, sn, -sn, cs, 0, 0})
                       .Then(Matrix::Scale(factor, factor))
                       .Then(Matrix::Translation(ox + boxW / 2, oy + boxH / 2));
  const Interpolation interp = views::host::SettingsOf(ctx).values.InterpolationMode != 0
                                   ? Interpolation::Linear
                                   : Interpolation::NearestNeighbor;
  dc->SetTransform(m);
  const RectF dest{0, 0, bw, bh};
  if (!views::host::RendererOf(ctx).DrawImageWithEffects(dc, bitmap, dest, interp))
    dc->DrawBitmap(bitmap, dest, 1.0f, interp, nullptr);
  // Reset, or whatever is drawn next would be turned and scaled as well.
  dc->SetTransform(Matrix::Identity());
}

void QuadView::Paint(AppContext& ctx, DeviceContext* dc) {
  QuadView& q = views::host::QuadViewOf(ctx);
  if (!q.active || !dc || !views::host::ShownOf(ctx).shownBitmap) return;
  const int base = Base(ctx);
  // Logs once per base instead of at each repaint. The initial 0xFFFFFFFF equals no base, so the
  // first sheet is logged too.
  if (static_cast<uint32_t>(base) != q.loggedBase) {
    int loaded = 0;
    for (int k = 1; k <= 3; ++k) loaded += Loaded(q, k, base) ? 1 : 0;
    perf::Log("mode", "quad base=%d aux=%d/%d", base, loaded, 3);
    q.loggedBase = static_cast<uint32_t>(base);
  }
  float w = 0, h = 0;
  PageSize(views::host::ShownOf(ctx).shownImage, w, h);
  // Cell 0 shows the viewer's own current image; only the three others come from the side slots.
  DrawSlot(ctx, dc, views::host::ShownOf(ctx).shownBitmap, w, h,
           static_cast<int>(views::host::ShownOf(ctx).shownImage.orientation), 0);
  for (int k = 1; k <= 3; ++k) {
    if (!Loaded(q, k, base)) continue;
    const int s = k - 1;
    // Bitmaps belong to the device that made them. After the device is recreated its generation
    // differs, and the page is uploaded again from the pixels kept in auxPage.
    if ((!q.auxBitmap[s] || q.auxBitmapGeneration[s] != views::host::GfxOf(ctx).deviceGeneration) &&
        views::host::GfxOf(ctx).context) {
      q.auxBitmap[s] = UploadBitmap(views::host::GfxOf(ctx).context.get(), q.auxPage[s]);
      q.auxBitmapGeneration[s] = views::host::GfxOf(ctx).deviceGeneration;
    }
    PageSize(q.auxPage[s], w, h);
    DrawSlot(ctx, dc, q.auxBitmap[s], w, h, static_cast<int>(q.auxPage[s].orientation), k);
  }
}

}  // namespace views
