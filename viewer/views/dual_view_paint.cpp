// Painting the two-page view: the spread of the current index, or the previous spread held
// while a new list or a navigation's left page loads; one or two pages in their halves with
// integer-scale snapping, and the blurred backdrop behind them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/device_context.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/renderer.h"
#include "viewer/render/viewport.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/page_turn.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using render::BackdropPage;
using render::UploadBitmap;

namespace views {

namespace {

using plat::gfx::BitmapPtr;
using plat::gfx::DeviceContext;
using plat::gfx::Interpolation;
using plat::gfx::Matrix;
using plat::gfx::RectF;

// Combines the page's own orientation with the viewport's rotation, so both pages of a spread
// follow a rotation of the view while keeping their own upright direction.
int PageRotation(AppContext& ctx, int orientation) {
  return views::PageRotation(static_cast<uint32_t>(orientation), views::host::ViewportOf(ctx).rotation);
}

// Turns about the origin, so DrawSlot first moves the bitmap's centre there. For 90 degrees the
// cosine comes out as a tiny nonzero number; forcing it to 0 gives the matrix {0, 1, -1, 0}, which
// puts no slant on the pixels.
Matrix Rotation(float degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  // Quarter turns are exact.
  const float rc = std::fabs(c) < 1e-6f ? 0 : c, rs = std::fabs(s) < 1e-6f ? 0 : s;
  return Matrix{rc, rs, -rs, rc, 0, 0};
}

// Source size (pixel size where 0) of a page.
void PageSize(const vrellcore::ImageData& p, float& w, float& h) {
  // Width and height fall back separately, each to the decoded size when its source size is 0.
  w = static_cast<float>(p.srcWidth ? p.srcWidth : p.width);
  h = static_cast<float>(p.srcHeight ? p.srcHeight : p.height);
}

// The bitmap of a page for the current device generation, uploaded again when missing.
const BitmapPtr& EnsureBitmap(AppContext& ctx, BitmapPtr& bitmap, uint32_t& generation,
                              const vrellcore::ImageData& page) {
  // Uploads only when there are pixels and a device context. Otherwise the bitmap comes back as it
  // stands, possibly null, so callers have to test it. The caller's bitmap and generation are
  // updated in place and must stay a pair.
  if ((!bitmap || generation != views::host::GfxOf(ctx).deviceGeneration) && views::HasPixels(page) &&
      views::host::GfxOf(ctx).context) {
    bitmap = UploadBitmap(views::host::GfxOf(ctx).context.get(), page);
    generation = views::host::GfxOf(ctx).deviceGeneration;
  }
  return bitmap;
}

}  // namespace

// Fits one page into slot 0 (left half), 1 (right half) or 2 (full width), snaps it to whole
// pixels when the scale is an integer, and draws it through a single transform. A missing bitmap
// or a page size of zero or less draws nothing.
void DualView::DrawSlot(AppContext& ctx, DeviceContext* dc, const BitmapPtr& bitmap, float pageWidth,
                        float pageHeight, int orientation, int slot) {
  if (!bitmap || pageWidth <= 0 || pageHeight <= 0 || !dc) return;
  DualView& d = views::host::DualViewOf(ctx);
  const auto& v = views::host::SettingsOf(ctx).values;
  const BitmapPtr& target = dc->GetTarget();
  const float tw = target ? static_cast<float>(target->PixelSize().width) : 0;
  const float th = target ? static_cast<float>(target->PixelSize().height) : 0;
  const float reserve = TitleReserve(ctx);
  // Both extents are kept at 1 or more, so a missing target or wide insets still give a positive
  // scale.
  const float width = std::max(1.0f, tw - FilmStrip::RightInset(ctx));
  const float height = std::max(1.0f, th - window::BottomStripInset(ctx) - reserve);
  const float gap = static_cast<float>(std::clamp(v.DualGap, 0, 50));
  // With width 1001 and gap 11, half is 500 and each slot is 494.5 wide: the left one ends at
  // 494.5, the right one runs from 505.5 to 1000. The odd pixel column stays at the far right.
  const float half = std::floor(width * 0.5f);
  const float slotW = std::max(half - gap * 0.5f, 1.0f);
  float sx = 0, sw = width;
  if (slot == 0) sw = slotW;
  else if (slot == 1) sx = half + gap * 0.5f, sw = slotW;

  const int r = PageRotation(ctx, orientation);
  float pw = pageWidth, ph = pageHeight;
  // At a quarter turn the page's height lies across the screen, so the fit below has to use the
  // swapped sides.
  if (r == 90 || r == 270) std::swap(pw, ph);
  float scale = std::min(sw / pw, height / ph);
  const float n = IntegerScaleSnap(scale, pw, ph, r);
  if (n > 0) scale = n;

  const auto bs = bitmap->PixelSize();
  if (bs.width == 0 || bs.height == 0) return;
  const float bw = static_cast<float>(bs.width), bh = static_cast<float>(bs.height);
  // scale is relative to the source size, but the bitmap may be a smaller decode. For a 4000 wide
  // page with a 2000 wide bitmap at scale 0.25, factor is 0.5 and the drawn width is 1000, the
  // same as 4000 * 0.25. Replacing the bitmap by a larger decode therefore keeps the size on
  // screen.
  const float factor = pageWidth / bw * scale;
  float dw = bw * factor, dh = bh * factor;
  if (r == 90 || r == 270) std::swap(dw, dh);

  float cx = sx + sw / 2;
  // In the smart modes both pages are pushed against the gap, so they meet in the middle like an
  // open book; mode 0 centres each page in its own half.
  if (d.mode != 0) {
    if (slot == 0) cx = sx + sw - dw / 2;
    else if (slot == 1) cx = sx + dw / 2;
    else cx = width / 2;
  }
  float cy = reserve + height / 2;
  // One record per slot, so the log gets a line only when the snap changes and not on each frame.
  Snap& rec = d.snap[std::clamp(slot, 0, 2)];
  if (n > 0) {
    // An integer scale only looks crisp if the page also starts on a whole pixel. With cx 250.5
    // and dw 300 the edge would be 100.5; it is rounded to 101 and cx becomes 251.
    const float left = std::floor(cx - dw / 2 + 0.5f), top = std::floor(cy - dh / 2 + 0.5f);
    cx = left + dw / 2;
    cy = top + dh / 2;
    if (rec.n != n || rec.left != left || rec.top != top) {
      rec = Snap{n, left, top};
      perf::Log("snap", "dual slot=%d n=%.0f at=(%.0f,%.0f) page=%.1fx%.1f bmp=%.0fx%.0f rot=%d", slot,
                static_cast<double>(n), static_cast<double>(left), static_cast<double>(top),
                static_cast<double>(pageWidth), static_cast<double>(pageHeight), static_cast<double>(bw),
                static_cast<double>(bh), r);
    }
  } else if (rec.n != 0) {
    // Clearing n makes the next snap log again, even at the former position.
    rec.n = 0;
    perf::Log("snap", "dual slot=%d off", slot);
  }

  // The order matters: centre on the origin, rotate, scale, then move to the slot's centre.
  // Rotating before the first translation would swing the page around its corner.
  const Matrix m = Matrix::Translation(-bw / 2, -bh / 2)
                       .Then(Rotation(static_cast<float>(r)))
                       .Then(Matrix::Scale(factor, factor))
                       .Then(Matrix::Translation(cx, cy));
  Interpolation interp = Interpolation::Linear;
  // Nearest neighbour wins over the other choices, either for enlarged pages with UpscaleFilter 2
  // or at any scale with InterpolationMode 0. Mode 1 keeps the linear default.
  if ((scale > 1 && v.UpscaleFilter == 2) || v.InterpolationMode == 0) interp = Interpolation::NearestNeighbor;
  else if (v.InterpolationMode == 2) interp = Interpolation::Cubic;
  else if (v.InterpolationMode >= 3) interp = Interpolation::HighQualityCubic;
  dc->SetTransform(m);
  const RectF dest{0, 0, bw, bh};
  // The plain draw is the fallback when the renderer reports that it did not draw the image with
  // effects. dest is in bitmap pixels, as the transform does the placing.
  if (!views::host::RendererOf(ctx).DrawImageWithEffects(dc, bitmap, dest, interp))
    dc->DrawBitmap(bitmap, dest, 1.0f, interp, nullptr);
  // The transform stays set on the device context, so it is reset for whatever draws next.
  dc->SetTransform(Matrix::Identity());
}

// Hands the renderer the pages in screen order with a key that describes the spread, and returns
// the renderer's result, or 0 when there is no shown path and nothing is drawn.
int DualView::DrawBackdrop(AppContext& ctx, DeviceContext* dc, int index, bool paired, bool rtl,
                           const BitmapPtr& secondPage, unsigned adoptionCount, int secondOrientation,
                           bool keepPrevious, int level) {
  DualView& d = views::host::DualViewOf(ctx);
  // Rounds degrees to quarter turns from 0 to 3: 90 gives 135 / 90 = 1, and 270 gives 315 / 90 =
  // 3.
  auto turns = [&](int orientation) { return ((PageRotation(ctx, orientation) + 45) / 90) % 4; };
  BackdropPage entries[2];
  // Right to left, the current picture takes the right cell, matching the slot PaintPages gives
  // it.
  const int first = paired && rtl ? 1 : 0;
  entries[first] = BackdropPage{views::host::ShownOf(ctx).shownBitmap,
                                turns(static_cast<int>(views::host::ShownOf(ctx).shownImage.orientation))};
  const bool second = paired && secondPage;
  if (second) entries[1 - first] = BackdropPage{secondPage, turns(secondOrientation)};
  // cells counts the halves laid out and pages the bitmaps at hand; they differ (2 and 1) while
  // the right page is missing.
  const int cells = paired ? 2 : 1;
  const int pages = second ? 2 : 1;
  int result = 0;
  if (!views::host::ShownPath(ctx).empty()) {
    wchar_t head[32];
    // The adoption count is part of the two-page key, so a newly adopted right page changes the
    // key although the path of the current picture stays the same.
    if (pages == 2)
      std::swprintf(head, 32, L"|%d%d%d%d%08x|", cells, paired && rtl ? 1 : 0, entries[0].quarterTurns,
                    entries[1].quarterTurns, adoptionCount);
    else
      std::swprintf(head, 32, L"|%d%d%d%d-|", cells, paired && rtl ? 1 : 0, entries[0].quarterTurns,
                    entries[1].quarterTurns);
    d.backdropKey = head + views::host::ShownPath(ctx);
    const BitmapPtr& target = dc->GetTarget();
    const plat::gfx::SizeF size{target ? static_cast<float>(target->PixelSize().width) : 0,
                                target ? static_cast<float>(target->PixelSize().height) : 0};
    result = views::host::RendererOf(ctx).DrawBackdropSpread(
        dc, entries, cells, d.backdropKey, size, views::host::GfxOf(ctx).deviceGeneration, level, keepPrevious);
  }
  // Packs what the log line depends on into one number. Bit 0 is always set, so a state is never 0
  // and PaintBackdrop can use 0 for "off". One upright page, left to right, with result 1 and
  // level 1 gives 1 + 64 + 256 + 1024 + 4096 = 5441.
  const int state = 1 | (entries[0].quarterTurns << 1) | (entries[1].quarterTurns << 3) | ((rtl ? 1 : 0) << 5) |
                    (result << 6) | (pages << 8) | (cells << 10) | (level << 12);
  if (index != d.backdropLoggedIndex || state != d.backdropLoggedState) {
    d.backdropLoggedIndex = index;
    d.backdropLoggedState = state;
    perf::Log("mode", "dual backdrop idx=%d level=%d cells=%d pages=%d hold=%d ok=%d rtl=%d rot=%d/%d", index, level,
              cells, pages, result == 2 ? 1 : 0, result != 0 ? 1 : 0, rtl ? 1 : 0, entries[0].quarterTurns,
              entries[1].quarterTurns);
  }
  return result;
}

namespace {

// The pages one frame shows: whether two show, the right page's bitmap, size and
// orientation, and what the backdrop is drawn for.
struct PairFrame {
  // May be true while second is null: the current picture then keeps to its half and the other
  // half stays empty.
  bool paired = false;
  BitmapPtr second;
  float secondW = 0, secondH = 0;
  int secondOrientation = 1;
  unsigned adoption = 0;
  // Stays -1 for a pair held while a list opens, since no index of the new list applies to it yet.
  int backdropIndex = -1;
  bool keepPrevious = true;
  bool normal = false;  // the pair of the current picture, not a held one
};

// The pair shown before, held while a list opens or a navigation's picture is on its way.
void ShowHeldPair(AppContext& ctx, DualView& d, PairFrame& f) {
  // Taken over even when no right page is held, so the left picture does not jump from its half to
  // the middle during the wait.
  f.paired = d.holdPaired;
  if (d.holdPaired && d.pairShown && d.holdAdoption != 0 && views::HasPixels(d.holdPage)) {
    // The hold keeps the decoded page beside the bitmap, so it can be uploaded again if the device
    // generation changes during the wait.
    f.second = EnsureBitmap(ctx, d.holdBitmap, d.holdBitmapGeneration, d.holdPage);
    PageSize(d.holdPage, f.secondW, f.secondH);
    f.secondOrientation = static_cast<int>(d.holdPage.orientation);
    // The held number, not the current count, keeps the backdrop key the same as when this spread
    // was last shown.
    f.adoption = d.holdAdoption;
  }
}

// Logs once per list generation, as this path runs on each frame of the transition.
void LogOpenTransition(DualView& d, const PairFrame& f, int backdropLevel) {
  if (!d.transitionLogged || d.transitionLoggedGeneration != d.listGeneration) {
    d.transitionLogged = true;
    d.transitionLoggedGeneration = d.listGeneration;
    perf::Log("mode", "dual open-transition keep paired=%d right=%d level=%d", f.paired ? 1 : 0, f.second ? 1 : 0,
              backdropLevel);
  }
}

// A navigation whose left page is still on its way (the engine has moved past the published epoch).
bool NavigationPending(AppContext& ctx, const DualView& d, bool opening) {
  // An epoch in holdReleasedEpoch no longer counts as pending, which ends the hold for that
  // navigation even before its picture is published.
  return !opening && views::host::EngineOf(ctx) && views::host::CurrentIndex(ctx) >= 0 &&
         views::host::EngineOf(ctx)->epoch.load() != d.holdReleasedEpoch &&
         views::host::EngineOf(ctx)->epoch.load() != views::host::LastPublishEpoch(ctx);
}

// The right page's wait: noted as waiting for the left while it is pending, otherwise ended,
// with the refresh it postponed.
void SettleRightWait(AppContext& ctx, DualView& d, bool leftPending) {
  if (leftPending) {
    if (d.rightWaitStartMs > 0) d.rightWaitedForLeft = true;
  } else if (d.rightWaitStartMs > 0 || d.refreshPending) {
    d.rightWaitStartMs = 0;
    d.rightWaitedForLeft = false;
    if (d.refreshPending) {
      // Cleared before the call, so a value set during RefreshRightPage is not overwritten
      // afterwards.
      d.refreshPending = false;
      DualView::RefreshRightPage(ctx, "ready");
    }
  }
}

void LogPair(DualView& d, int idx, bool paired, const DualPairInfo& info, bool rtl) {
  // The logged index starts at -2 and idx is never negative, so the first pair is always logged.
  if (idx != d.loggedPairIndex || paired != d.loggedPaired) {
    d.loggedPairIndex = idx;
    d.loggedPaired = paired;
    perf::Log("mode", "dual pair idx=%d paired=%d cover=%d landscape(cur=%d right=%d) mode=%d rtl=%d", idx,
              paired ? 1 : 0, info.cover ? 1 : 0, info.landscapeCurrent ? 1 : 0, info.landscapeRight ? 1 : 0,
              static_cast<int>(d.mode), rtl ? 1 : 0);
  }
}

// Keeps the shown right page as the hold for the next transition, or drops the hold when
// no right page shows.
void UpdateHold(AppContext& ctx, DualView& d, const PairFrame& f) {
  d.holdPaired = f.paired;
  // Set for a single page too: from here on a pending navigation keeps this frame on screen
  // instead of laying out the new index.
  d.pairShown = true;
  if (f.second) {
    // The page is copied only when something changed. The bitmap is compared as well because a new
    // upload replaces it without a new adoption.
    if (d.holdAdoption != static_cast<uint32_t>(d.adoptions) || d.holdBitmap != d.rightBitmap) {
      d.holdPage = d.rightPage;
      d.holdBitmap = d.rightBitmap;
      d.holdBitmapGeneration = d.rightBitmapGeneration;
    }
    d.holdAdoption = static_cast<uint32_t>(d.adoptions);
  } else if (d.holdAdoption != 0 || d.holdBitmap) {
    DualView::ReleaseTransitionHold(ctx);
  }
}

// The current picture's pair: the right page when it is up to date, the hold renewed, and
// the backdrop kept from before while the right page is missing.
void ShowCurrentPair(AppContext& ctx, DualView& d, PairFrame& f, bool rtl, bool opening, bool leftPending) {
  d.openTransition = false;
  SettleRightWait(ctx, d, leftPending);
  // With no current index (-1) the pair is worked out as for entry 0.
  const int idx = std::max(views::host::CurrentIndex(ctx), 0);
  d.lastPairIndex = static_cast<uint32_t>(idx);
  const DualPairInfo info = DualView::PairInfo(ctx);
  f.paired = info.paired;
  LogPair(d, idx, f.paired, info, rtl);
  bool rightMissing = false;
  if (f.paired) {
    // While a list opens or the left page is pending, the right page would belong to another
    // picture than the one shown, so it counts as missing even if it has pixels.
    rightMissing = opening || leftPending || !DualView::RightUpToDate(ctx);
    if (!rightMissing && views::HasPixels(d.rightPage)) {
      f.second = EnsureBitmap(ctx, d.rightBitmap, d.rightBitmapGeneration, d.rightPage);
      PageSize(d.rightPage, f.secondW, f.secondH);
      f.secondOrientation = static_cast<int>(d.rightPage.orientation);
    }
  }
  // Has to follow EnsureBitmap, because the hold copies the right bitmap and generation which that
  // call may just have replaced.
  UpdateHold(ctx, d, f);
  f.backdropIndex = idx;
  // Outside an opening list, the old backdrop may stay only if it was drawn for this same list
  // generation; one left from another list is not kept.
  f.keepPrevious = rightMissing &&
                   (opening || (!views::host::StartOpenPending(ctx) && d.backdropListGeneration == d.listGeneration));
}

void PaintBackdrop(AppContext& ctx, DeviceContext* dc, DualView& d, const PairFrame& f, bool rtl, bool opening,
                   int backdropLevel) {
  if (backdropLevel <= 0) {
    if (d.backdropLoggedState != 0) {
      perf::Log("mode", "dual backdrop level=0");
      // Zero marks the backdrop as off: this line is logged once, and the next backdrop drawn is
      // logged again.
      d.backdropLoggedState = 0;
    }
    return;
  }
  const int r = DualView::DrawBackdrop(ctx, dc, f.backdropIndex, f.paired, rtl, f.second, f.adoption,
                                       f.secondOrientation, f.keepPrevious, backdropLevel);
  // Only a result of 1 for the current pair ties the backdrop to this list. Held pairs and result
  // 2, which is logged as a hold, leave the mark alone.
  if (f.normal && r == 1 && !opening) d.backdropListGeneration = d.listGeneration;
}

// The shown picture in its slot (left or right by reading direction, or alone in the middle)
// and the right page beside it.
void PaintPages(AppContext& ctx, DeviceContext* dc, const PairFrame& f, bool rtl) {
  float fw = 0, fh = 0;
  PageSize(views::host::ShownOf(ctx).shownImage, fw, fh);
  const int fo = static_cast<int>(views::host::ShownOf(ctx).shownImage.orientation);
  if (f.paired) {
    // Without a right page its half is left empty, so the current picture does not move when the
    // page arrives.
    DualView::DrawSlot(ctx, dc, views::host::ShownOf(ctx).shownBitmap, fw, fh, fo, rtl ? 1 : 0);
    if (f.second) DualView::DrawSlot(ctx, dc, f.second, f.secondW, f.secondH, f.secondOrientation, rtl ? 0 : 1);
  } else {
    DualView::DrawSlot(ctx, dc, views::host::ShownOf(ctx).shownBitmap, fw, fh, fo, 2);
  }
}

}  // namespace

// Chooses between the held pair and the current one, then draws the backdrop and the pages over
// it. Nothing is drawn until a picture is shown.
void DualView::Paint(AppContext& ctx, DeviceContext* dc, int backdropLevel) {
  if (!dc || !views::host::ShownOf(ctx).shownBitmap) return;
  DualView& d = views::host::DualViewOf(ctx);
  // Modes 1 and 2 fix the reading direction; the setting counts only in plain mode.
  const bool rtl = d.mode == 1 ? true : d.mode == 2 ? false : views::host::SettingsOf(ctx).values.DualReadingDirection;
  const bool opening = ListOpening(ctx);
  // A published list without entries has no picture to wait for, so the old spread is not held for
  // it.
  const bool emptyPublished = d.listGeneration == d.publishedGeneration && views::host::FileListOf(ctx).Count() == 0;
  PairFrame f;
  f.adoption = static_cast<unsigned>(d.adoptions);
  bool leftPending = false;
  if (d.openTransition && opening && !emptyPublished) {
    ShowHeldPair(ctx, d, f);
    LogOpenTransition(d, f, backdropLevel);
  } else {
    const bool navPending = NavigationPending(ctx, d, opening);
    // Holding needs a spread drawn since the last published navigation. Without one the current
    // index is laid out at once, with leftPending marking the right page as missing.
    if (navPending && d.pairShown) {
      ShowHeldPair(ctx, d, f);
      d.openTransition = false;
      // The index of the spread still on screen, not the one being navigated to.
      f.backdropIndex = static_cast<int>(d.lastPairIndex);
      if (d.rightWaitStartMs > 0) d.rightWaitedForLeft = true;
    } else {
      leftPending = navPending;
      f.normal = true;
    }
  }
  if (f.normal) ShowCurrentPair(ctx, d, f, rtl, opening, leftPending);
  PaintBackdrop(ctx, dc, d, f, rtl, opening, backdropLevel);
  PaintPages(ctx, dc, f, rtl);
}

}  // namespace views
