// The comic layout of the shown picture: the trim rectangle when ComicTrim is on, the spread
// halves when ComicSpread is on, and the visible part of the picture every caller asks for.
#include "viewer/window/comic_layout.h"

#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using render::ShownPicture;

namespace window {

using views::ComicLayout;

namespace {

// A value within 0.01 of an integer becomes that integer (halves away from zero).
double SnapNearInteger(double v) {
  const double r = std::round(v);
  // 399.995 becomes 400, while 399.98 is returned as it is.
  return std::fabs(v - r) <= 0.01 ? r : v;
}

}  // namespace

// True when the picture cannot be trimmed or split. ComicCropRect asks again on each call, so a
// stored layout stops applying as soon as, say, a webtoon view opens, without having to be
// cleared.
bool ComicTrimBlocked(AppContext& ctx) {
  ShownPicture& shown = window::host::ShownOf(ctx);
  const vrellcore::ImageData& img = shown.shownImage;
  if (!img.pixels || img.width == 0 || img.height == 0) return true;
  if (img.animated || window::host::AnimPlayerOf(ctx).playing) return true;
  const vrellcore::ImageData& preview = shown.tiledPreview;
  if (preview.pixels && preview.width && preview.height) return true;
  if (window::host::WebtoonViewOf(ctx).active || window::host::DualViewOf(ctx).active ||
      window::host::QuadViewOf(ctx).active || window::host::GridViewOf(ctx).active)
    return true;
  return !window::host::OpeningOf(ctx).errorPagePath.empty();
}

void UpdateComicLayout(AppContext& ctx) {
  ComicLayout& c = window::host::ComicLayoutOf(ctx);
  // Must be read before path and half are overwritten below. Recomputing for the same path keeps
  // the half being viewed; a new path gives -1.
  const int previousHalf = window::host::ShownPath(ctx) == c.path ? c.half : -1;
  c.trimValid = false;
  c.spread = false;
  // The edges are fractions of the picture's width and height, so this is the whole picture.
  c.left = 0, c.top = 0, c.right = 1, c.bottom = 1;
  c.half = -1;
  c.path = window::host::ShownPath(ctx);
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  if ((!v.ComicTrim && !v.ComicSpread) || ComicTrimBlocked(ctx)) return;
  const vrellcore::ImageData& img = window::host::ShownOf(ctx).shownImage;
  // DetectPageBorder can write the edges and still return false, so they count only together with
  // trimValid.
  if (v.ComicTrim) c.trimValid = DetectPageBorder(img, c.left, c.top, c.right, c.bottom);
  if (v.ComicSpread) {
    // The proportions are judged after trimming. A 1000 by 800 scan has a ratio of 1.25 and is a
    // spread, but trimmed to 0.1 to 0.9 across it is 800 by 800 and is not.
    const double pw = c.trimValid ? img.width * static_cast<double>(c.right - c.left) : img.width;
    const double ph = c.trimValid ? img.height * static_cast<double>(c.bottom - c.top) : img.height;
    if (ph > 0 && pw / ph > 1.15) {
      c.spread = true;
      // Arriving backwards shows the second page first.
      c.half = previousHalf >= 0 ? previousHalf : (c.navDirection < 0 ? 1 : 0);
    }
  }
  if (c.trimValid || c.spread)
    perf::Log("view", "comic trim=%d [%.3f %.3f %.3f %.3f] spread=%d half=%d", c.trimValid ? 1 : 0, c.left, c.top,
              c.right, c.bottom, c.spread ? 1 : 0, c.half);
  region::search::RepublishComicSelection(ctx);
}

bool ComicCropRect(AppContext& ctx, float out[4]) {
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 1;
  const ComicLayout& c = window::host::ComicLayoutOf(ctx);
  // The setting is tested again, so switching ComicTrim off takes effect even before the layout is
  // recomputed.
  const bool useTrim = c.trimValid && settings.values.ComicTrim;
  if (!useTrim && !c.spread) return false;
  if (ComicTrimBlocked(ctx)) return false;
  float l = 0, t = 0, r = 1, b = 1;
  if (useTrim) l = c.left, t = c.top, r = c.right, b = c.bottom;
  if (c.spread && c.half >= 0) {
    const float mid = (l + r) / 2;
    const bool rtl = settings.values.DualReadingDirection;
    // Half 0 is the one read first: the left half normally, the right half when
    // DualReadingDirection is set. With edges 0.1 and 0.9 the middle is 0.5, so half 0 is then 0.5
    // to 0.9.
    if ((c.half == 1 && !rtl) || (c.half == 0 && rtl))
      l = mid;
    else
      r = mid;
  }
  if (l <= 0.001f && t <= 0.001f && r >= 0.999f && b >= 0.999f) return false;
  out[0] = l, out[1] = t, out[2] = r, out[3] = b;
  return true;
}

// On false, crop and inner hold the whole picture, or zeros when there are no pixels.
bool ComicCropPixelRect(AppContext& ctx, ComicPixelRect& crop, ComicPixelRect* inner) {
  const vrellcore::ImageData& img = window::host::ShownOf(ctx).shownImage;
  double W = 0, H = 0;
  if (img.pixels && img.width && img.height) {
    // The source size is used only when both its sides are known. The fractions carry over: 0.1 of
    // a picture decoded at 1000 but 4000 wide at source is 400.
    W = img.srcWidth && img.srcHeight ? img.srcWidth : img.width;
    H = img.srcWidth && img.srcHeight ? img.srcHeight : img.height;
  }
  crop = {0, 0, W, H};
  if (inner) *inner = crop;
  float r[4];
  if (W <= 0 || H <= 0 || !ComicCropRect(ctx, r)) return false;
  // 0.1f * 4000 is slightly above 400 because of float rounding. Unsnapped, the ceil below would
  // turn it into 401 and lose a column.
  const double x0 = SnapNearInteger(r[0] * W), y0 = SnapNearInteger(r[1] * H);
  const double x1 = SnapNearInteger(r[2] * W), y1 = SnapNearInteger(r[3] * H);
  crop = {x0, y0, x1, y1};
  if (inner) {
    // The whole pixels lying entirely inside the crop. From 10.4 to 10.8 this gives 11 and 10, and
    // the max turns that into an empty 11 to 11 instead of a negative width.
    const double ix0 = std::ceil(x0), iy0 = std::ceil(y0);
    *inner = {ix0, iy0, std::max(std::floor(x1), ix0), std::max(std::floor(y1), iy0)};
  }
  return true;
}

}  // namespace window
