// The continuous strip's geometry and its page lookups: the view, the page heights and tops,
// the scroll limit, the page at the view centre, a page's list index, scrolling to a page and
// following the centre with the current entry.
#include <algorithm>
#include <cmath>

#include "core/base/settings.h"
#include "viewer/filelist/file_list.h"
#include "viewer/render/viewport.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_geometry.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using render::TitleBarInsetFor;

namespace views {

float TitleBand(AppContext& ctx) {
  return TitleBarInsetFor(views::host::Fullscreen(ctx), views::host::Framed(ctx),
                          views::host::SettingsOf(ctx).values.TitleBarPinned, views::host::Dpi(ctx));
}

// Nothing is cached here, so a change of window size, film strip, width or gap shows in the next
// call.
Geometry Current(AppContext& ctx) {
  Geometry g;
  const window::ClientSize client = window::LayoutClientSize(ctx);
  g.clientWidth = client.width;
  g.clientHeight = client.height;
  g.titleBand = TitleBand(ctx);
  g.side = FilmStrip::RightInset(ctx);
  g.viewWidth = g.clientWidth - g.side;
  g.viewHeight = g.clientHeight - g.titleBand;
  // Width 0 stands for fit: the strip then takes the view width and follows every resize. Any
  // other value is used as it is, even when wider than the view.
  g.stripWidth = views::host::WebtoonViewOf(ctx).width != 0 ? static_cast<float>(views::host::WebtoonViewOf(ctx).width)
                                                            : g.viewWidth;
  g.gap = static_cast<float>(std::clamp(views::host::SettingsOf(ctx).values.WebtoonGap, 0, 100));
  return g;
}

// Only the side, the view size and the strip width come from the last paint; client size, title
// band and gap stay current. The seen sizes are -1 until a paint records them, which is why both
// must be positive to be used.
Geometry SeenOrCurrent(AppContext& ctx, bool* seen) {
  Geometry g = Current(ctx);
  const WebtoonView& v = views::host::WebtoonViewOf(ctx);
  const bool useSeen = v.seenViewWidth > 0 && v.seenViewHeight > 0;
  if (useSeen) {
    g.side = v.seenSide;
    g.viewWidth = v.seenViewWidth;
    g.viewHeight = v.seenViewHeight;
    g.stripWidth = v.width != 0 ? static_cast<float>(v.width) : g.viewWidth;
  }
  if (seen) *seen = useSeen;
  return g;
}

float ScaledHeight(const WebtoonPage& page, float stripWidth) {
  // Written as a negation so that a NaN width is refused along with zero and negative ones.
  // Otherwise the aspect ratio is kept: a 1600 x 2400 page in an 800 wide strip is 1200 high.
  if (!(page.width > 0)) return 0.0f;
  return stripWidth / page.width * page.height;
}

// Pages without a width get a top but take neither height nor gap. With heights 100, none and 200
// and gap 10, the tops are 0, 100 and 110, and the closing entry is 310. That last entry exists
// even without pages, so callers may read back() freely.
std::vector<float> Tops(const std::vector<WebtoonPage>& pages, float w, float g) {
  std::vector<float> tops;
  tops.reserve(pages.size() + 1);
  float y = 0;
  bool first = true;
  for (const WebtoonPage& p : pages) {
    if (p.width > 0 && !first) y += g;
    tops.push_back(y);
    if (p.width > 0) {
      y += ScaledHeight(p, w);
      first = false;
    }
  }
  tops.push_back(y);
  return tops;
}

// Must agree with the last entry of Tops: gaps count only between pages that have a width, so the
// same example gives 300 + 10 = 310.
float StackedHeight(const std::vector<WebtoonPage>& pages, float w, float g) {
  float y = 0;
  int positive = 0;
  for (const WebtoonPage& p : pages) {
    if (!(p.width > 0)) continue;
    y += ScaledHeight(p, w);
    ++positive;
  }
  if (positive > 1) y += g * static_cast<float>(positive - 1);
  return y;
}

// The tops must come from the same pages and the same w. The comparison is strict and gaps fall to
// the page after them: with tops 0 and 110 and a first height of 100, both y = 100 and y = 105
// give page 1.
int PageAt(const std::vector<WebtoonPage>& pages, const std::vector<float>& tops, float w, float y) {
  if (pages.empty()) return -1;
  for (size_t i = 0; i < pages.size(); ++i)
    if (tops[i] + ScaledHeight(pages[i], w) > y) return static_cast<int>(i);
  return static_cast<int>(pages.size()) - 1;
}

// A strip shorter than the view gives 0, never a negative limit.
float WebtoonView::MaxScroll(AppContext& ctx) {
  const views::Geometry g = views::Current(ctx);
  return std::max(0.0f,
                  views::StackedHeight(views::host::WebtoonViewOf(ctx).pages, g.stripWidth, g.gap) - g.viewHeight);
}

// The result points into v.pages, so it must not be kept across a change of that vector.
const WebtoonPage* WebtoonView::PageAtViewCenter(AppContext& ctx) {
  const WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (v.pages.empty()) return nullptr;
  const views::Geometry g = views::Current(ctx);
  const std::vector<float> tops = views::Tops(v.pages, g.stripWidth, g.gap);
  const int i = views::PageAt(v.pages, tops, g.stripWidth, v.scrollY + g.viewHeight / 2);
  return &v.pages[static_cast<size_t>(i)];
}

int WebtoonView::ListIndexOfPage(AppContext& ctx, const WebtoonPage& page) {
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  if (count <= 0) return -1;
  // The remembered index is tried first and spares a search while the list is unchanged. If the
  // path is no longer in the list, the clamped index is returned, which can belong to another
  // file; callers that need the exact file must compare paths.
  if (page.index >= 0 && page.index < count &&
      views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(page.index)) == page.path)
    return page.index;
  const int found = views::host::FileListOf(ctx).IndexOf(page.path);
  if (found >= 0) return found;
  return std::clamp(page.index, 0, count - 1);
}

void WebtoonView::ScrollToPage(AppContext& ctx, int index) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  const views::Geometry g = views::Current(ctx);
  const std::vector<float> tops = views::Tops(v.pages, g.stripWidth, g.gap);
  // Starts at the end of the strip, which remains the target when no page has reached the index.
  // Otherwise the first page at or after it wins, which relies on pages being in ascending index
  // order.
  float y = tops.back();
  for (size_t i = 0; i < v.pages.size(); ++i) {
    if (v.pages[i].index >= index) {
      y = tops[i];
      break;
    }
  }
  const float max = std::max(0.0f, tops.back() - g.viewHeight);
  v.scrollY = std::clamp(y, 0.0f, max);
  // Refreshes the recorded geometry, because Paint reanchors when the seen width differs from the
  // new one and would move the position just set.
  if (v.seenViewWidth > 0 && v.seenViewHeight > 0) {
    v.seenSide = g.side;
    v.seenViewWidth = g.viewWidth;
    v.seenViewHeight = g.viewHeight;
  }
}

void WebtoonView::FollowCenter(AppContext& ctx, const WebtoonPage* page) {
  // A null page means the one at the view centre, worked out from the current layout.
  if (!page) page = PageAtViewCenter(ctx);
  if (!page) return;
  const int index = ListIndexOfPage(ctx, *page);
  // An unchanged index stops here, so scrolling within one page does not refresh the titles.
  if (index < 0 || index == views::host::CurrentIndex(ctx)) return;
  views::host::CurrentIndex(ctx) = index;
  window::UpdateWindowTitle(ctx, index);
  window::ShowMiniTitle(ctx, index);
}

}  // namespace views
