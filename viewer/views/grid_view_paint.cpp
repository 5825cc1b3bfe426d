// Painting the thumbnail grid: the band behind the cells, the visible cells with their
// thumbnails, the selection and hover frames and the names, and the scroll bar.
#include <algorithm>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/device_context.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/renderer.h"
#include "viewer/views/frame_entries.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/views_host.h"

using app::AppContext;
using render::GfxDevice;

namespace views {

namespace {

using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::Interpolation;
using plat::gfx::RectF;

// Without a brush the helpers draw nothing, so a failed brush costs one shape and not the whole
// paint.
void Fill(GfxDevice& gfx, DeviceContext* dc, const RectF& r, ColorF c) {
  if (auto* brush = gfx.SolidBrush(c)) dc->FillRectangle(r, *brush);
}

void FillRounded(GfxDevice& gfx, DeviceContext* dc, const RectF& r, float radius, ColorF c) {
  if (auto* brush = gfx.SolidBrush(c)) dc->FillRoundedRectangle(r, radius, radius, *brush);
}

void Outline(GfxDevice& gfx, DeviceContext* dc, const RectF& r, ColorF c, float width) {
  if (auto* brush = gfx.SolidBrush(c)) dc->DrawRectangle(r, *brush, width);
}

// The name shown under a cell: the inner path of an archive entry, after its last separator.
std::wstring CellName(const std::wstring& path) {
  std::wstring s = path;
  // The archive part goes first, for an entry at the archive's root has no separator of its own:
  // "C:\x\a.zip::b.png" would otherwise show as "a.zip::b.png" instead of "b.png".
  if (const size_t inner = s.find(L"::"); inner != std::wstring::npos) s = s.substr(inner + 2);
  if (const size_t slash = s.find_last_of(L"\\/"); slash != std::wstring::npos) s = s.substr(slash + 1);
  return s;
}

// The name cut with a trailing ellipsis so that it fits the width.
std::wstring Trimmed(DeviceContext* dc, const std::wstring& name, const plat::gfx::TextFormat& format, float width) {
  // The huge layout width keeps the name from being limited, so its natural width is measured.
  if (dc->MeasureText(name, format, 1e6f).width <= width) return name;
  // Binary search for the longest prefix that fits together with the ellipsis; lengths above hi
  // are known to be too wide. Rounding mid up is needed to finish: with lo = 3 and hi = 4,
  // rounding down would test 3 again forever. If no prefix fits, the ellipsis alone is returned.
  size_t lo = 0, hi = name.size();
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (dc->MeasureText(name.substr(0, mid) + L"\u2026", format, 1e6f).width <= width) lo = mid;
    else hi = mid - 1;
  }
  return name.substr(0, lo) + L"\u2026";
}

}  // namespace

void GridView::Paint(AppContext& ctx, DeviceContext* dc) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active || !dc) return;
  GfxDevice& gfx = views::host::GfxOf(ctx);
  // Bitmaps belong to the device they were created on, so after a device change the cache is
  // emptied before any cell is looked up below.
  if (g.deviceGeneration != gfx.deviceGeneration) {
    g.cells.clear();
    g.deviceGeneration = gfx.deviceGeneration;
  }
  const GridViewLayout l = ComputeLayout(ctx);
  // While the list is still being enumerated, CellBitmap is told not to bind.
  const bool bind = !views::host::FileListOf(ctx).IsEnumerating();
  if (g.deferredRequests && (!views::host::Framed(ctx) || explorer::CurrentState(ctx) != UiState::List)) {
    // Cleared first, so the requests go out once. The call that sends them is an argument of the
    // log line: removing the log would remove the requests too.
    g.deferredRequests = false;
    perf::Log("grid", "deferred requests sent n=%d", RequestThumbnailsAround(ctx, l));
  }
  Fill(gfx, dc, {0, l.header, l.clientWidth, l.header + l.visibleHeight}, {0.12f, 0.12f, 0.12f, 1});
  const std::wstring font = foundation::UiFontName();
  // The format is kept between paints and rebuilt only when it was invalidated or the interface
  // font has changed.
  if (!g.labelFormatValid || g.labelFormat.family != font) {
    g.labelFormat = plat::gfx::TextFormat{};
    g.labelFormat.family = font;
    g.labelFormat.sizePx = 12;
    g.labelFormat.weight = 400;
    g.labelFormat.hAlign = 1;
    g.labelFormat.vAlign = 1;
    g.labelFormat.wrap = false;
    g.labelFormatValid = true;
  }
  const Interpolation interp = views::host::SettingsOf(ctx).values.InterpolationMode == 0
                                   ? Interpolation::NearestNeighbor
                                   : Interpolation::Linear;
  int first = 0, last = -1;
  if (VisibleRange(l, g.scrollY, first, last)) {
    // Rows scrolled partly out of view would otherwise paint over the header. The clip must be
    // popped on every way out of this block, so the loop must not return early.
    dc->PushAxisAlignedClip({0, l.header, l.clientWidth, l.header + l.visibleHeight});
    for (int i = first; i <= last; ++i) {
      // Index 9 in 4 columns is column 1, row 2: 200 right of the margin and 16 + 436 below the
      // header, less the scroll.
      const float x = l.leftMargin + static_cast<float>(i % l.columns) * 200;
      const float y = l.header + 16 + static_cast<float>(i / l.columns) * 218 - g.scrollY;
      const RectF square{x, y, x + 192, y + 192};
      Fill(gfx, dc, square, {0.18f, 0.18f, 0.18f, 1});
      const std::wstring path = views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(i));
      if (const plat::gfx::BitmapPtr bitmap = CellBitmap(ctx, dc, i, path, bind)) {
        const float bw = static_cast<float>(bitmap->Width()), bh = static_cast<float>(bitmap->Height());
        // The smaller ratio fits the whole image into the square, centred. 384 x 256 scales by 0.5
        // to 192 x 128 and leaves 32 above and below; a 96 x 48 image is enlarged to 192 x 96.
        const float s = std::min(192 / bw, 192 / bh);
        const float dw = bw * s, dh = bh * s;
        const RectF dest{x + (192 - dw) / 2, y + (192 - dh) / 2, x + (192 + dw) / 2, y + (192 + dh) / 2};
        // The plain draw is the fallback for when the renderer reports that it did not draw the
        // image.
        if (!views::host::RendererOf(ctx).DrawImageWithEffects(dc, bitmap, dest, interp))
          dc->DrawBitmap(bitmap, dest, 1.0f, interp, nullptr);
      }
      // Index and path must both match, so a list that has shifted under the selection does not
      // put the frame on another file. The selection frame takes precedence over the hover frame.
      if (i == g.selectedIndex && path == g.selectedPath)
        Outline(gfx, dc, square, {1, 0.65f, 0, 1}, 3);
      else if (i == g.hoveredIndex)
        Outline(gfx, dc, square, {1, 1, 1, 0.5f}, 1.5f);
      const std::wstring name = Trimmed(dc, CellName(path), g.labelFormat, 192);
      if (auto* brush = gfx.SolidBrush({0.85f, 0.85f, 0.85f, 1}))
        dc->DrawText(name, g.labelFormat, {x, y + 194, x + 192, y + 210}, *brush);
    }
    dc->PopAxisAlignedClip();
  }
  // The half pixel absorbs rounding when the content just fits, and it keeps the divisor of the
  // thumb position above zero.
  if (l.contentHeight > l.visibleHeight + 0.5f) {
    const float H = l.visibleHeight - 16;
    // The thumb's share of the track is the view's share of the content, but at least 24 pixels so
    // that it can still be grabbed in a long list.
    const float T = std::max(24.0f, H * l.visibleHeight / l.contentHeight);
    const float top = l.header + 8;
    // The thumb travels H - T: at scroll 0 it touches the top of the track, at the greatest scroll
    // its lower edge meets the track's end. With H = 600 and T = 150, half the scroll range puts
    // it 225 below the top.
    const float thumbTop =
        top + (H - T) * std::clamp(g.scrollY / (l.contentHeight - l.visibleHeight), 0.0f, 1.0f);
    FillRounded(gfx, dc, {l.clientWidth - 28, top, l.clientWidth - 16, top + H}, 4, {0.18f, 0.18f, 0.18f, 0.7f});
    const ColorF thumb = g.thumbDragging ? ColorF{0.95f, 0.95f, 0.95f, 0.95f} : ColorF{0.6f, 0.6f, 0.6f, 0.85f};
    FillRounded(gfx, dc, {l.clientWidth - 28, thumbTop, l.clientWidth - 16, thumbTop + T}, 4, thumb);
  }
}

}  // namespace views
