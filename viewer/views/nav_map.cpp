// The minimap: the whole shown picture in the canvas's bottom-right corner with the visible
// part outlined, while the picture overflows the view. A click or drag on it centres the view
// on the pointed picture point; its close button hides it for the session.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/device_context.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/renderer.h"
#include "viewer/render/viewport.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/nav_map.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using foundation::Lang;
using render::ApplyViewInsets;
using render::GfxDevice;
using render::TitleBarInsetFor;
using render::ViewMatrix;
using render::Viewport;

namespace views {

namespace {

using plat::gfx::RectF;

float Dip(AppContext& ctx, float n) { return static_cast<float>(views::host::Dpi(ctx)) * n / 96.0f; }

// The picture size the map works in: the source size when known, else the shown bitmap's.
bool ImageSize(AppContext& ctx, float& w, float& h) {
  const vrellcore::ImageData& img = views::host::ShownOf(ctx).shownImage;
  if (img.srcWidth && img.srcHeight) {
    w = static_cast<float>(img.srcWidth);
    h = static_cast<float>(img.srcHeight);
  } else if (views::host::ShownOf(ctx).shownBitmap) {
    w = static_cast<float>(views::host::ShownOf(ctx).shownBitmap->Width());
    h = static_cast<float>(views::host::ShownOf(ctx).shownBitmap->Height());
  } else {
    w = h = 0;
  }
  return w > 0 && h > 0;
}

// Shown for this session: the dispatcher's toggle wins once used, else the close button's flag.
bool SessionShown(AppContext& ctx) {
  const int session = views::host::MinimapSession(ctx);
  return session < 0 ? views::host::NavMapOf(ctx).shownThisSession : session != 0;
}

// Half-open: the right and bottom edges are outside, and an empty rectangle holds no point.
bool Inside(const RectF& r, float x, float y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Multiplies a row vector by a 3x2 matrix stored as m11, m12, m21, m22, dx, dy. imageToMap and
// mapToImage both keep this order, and Paint hands imageToMap to the device context in it.
void Map(const float m[6], float x, float y, float& ox, float& oy) {
  ox = x * m[0] + y * m[2] + m[4];
  oy = x * m[1] + y * m[3] + m[5];
}

}  // namespace

bool NavMap::IsShown(AppContext& ctx) {
  if (!views::host::SettingsOf(ctx).values.ShowNavigatorMap || !SessionShown(ctx)) return false;
  if (views::host::GridViewOf(ctx).active || views::host::WebtoonViewOf(ctx).active ||
      views::host::DualViewOf(ctx).active || views::host::QuadViewOf(ctx).active)
    return false;
  if (!views::host::ShownOf(ctx).shownBitmap) return false;
  const window::ClientSize client = window::LayoutClientSize(ctx);
  float w = 0, h = 0;
  if (!(client.width > 0) || !(client.height > 0) || !ImageSize(ctx, w, h)) return false;
  // The insets are brought up to date before Overflows judges the picture against the viewport.
  window::UpdateViewInsets(ctx);
  return views::host::ViewportOf(ctx).Overflows(w, h, client.width, client.height);
}

// Callers must test shown: it is set only at the last step, and mapRect may already be filled when
// the matrix turns out not to be invertible.
NavMapLayout NavMap::ComputeLayout(AppContext& ctx) {
  NavMapLayout out;
  const window::ClientSize client = window::LayoutClientSize(ctx);
  float w = 0, h = 0;
  if (!(client.width > 0) || !(client.height > 0) || !ImageSize(ctx, w, h)) return out;
  const int angle = views::host::ViewportOf(ctx).ViewAngle();
  float rw = w, rh = h;
  if (angle == 90 || angle == 270) std::swap(rw, rh);
  // Fits the longer side of the turned picture to 180 dips and raises a thin side to 48. At 96
  // dpi, 6000x4000 gives s = 0.03 and a 180x120 map, or 120x180 when turned by 90; 10000x1000
  // would give 180x18 and becomes 180x48.
  const float s = Dip(ctx, 180) / std::max(rw, rh);
  float mapW = std::max(Dip(ctx, 48), s * rw), mapH = std::max(Dip(ctx, 48), s * rh);
  const float viewRight = client.width - FilmStrip::RightInset(ctx);
  const float E = Dip(ctx, 12);
  // From here bottom can only move up: the control bar and the film strip each take the minimum,
  // so the map ends above the highest of them.
  float bottom = client.height - window::BottomStripInset(ctx);
  const ControlBar& bar = views::host::ControlBarOf(ctx);
  const float barTop = bar.BarRect(client.width, client.height, views::host::Dpi(ctx)).top;
  const bool barShown = !bar.Hidden() && bar.Wanted();
  if (barShown) bottom = std::min(bottom, barTop);
  if ((FilmStrip::IsOn(ctx) || views::host::FilmStripOf(ctx).shown) && FilmStrip::SuppressReason(ctx) == 0) {
    // For layout 1 the bar's Wanted state is not asked, so the map keeps its place while an
    // unpinned bar comes and goes.
    const int layout = FilmStrip::Layout(ctx);
    if (layout == 0)
      bottom = std::min(bottom, FilmStrip::BottomLimit(ctx, {client.width, client.height}) - std::round(Dip(ctx, 72)));
    else if (layout == 1 && !bar.pinned && !bar.Hidden())
      bottom = std::min({bottom, barTop, client.height - std::round(Dip(ctx, 88))});
  }
  const auto& v = views::host::SettingsOf(ctx).values;
  const float band =
      TitleBarInsetFor(views::host::Fullscreen(ctx), views::host::Framed(ctx) && !views::host::Fullscreen(ctx),
                       v.TitleBarPinned, views::host::Dpi(ctx));
  const float availW = viewRight - 2 * E, availH = bottom - E - (E + band);
  if (availW < Dip(ctx, 48) || availH < Dip(ctx, 48)) return out;
  // Shrinks both sides by one factor to keep the shape: 180x120 in a space 90 wide and 300 high
  // gives k = min(2.5, 0.5) = 0.5 and 90x60. The 48 dip minimum may no longer hold after this.
  if (mapW > availW || mapH > availH) {
    const float k = std::min(availH / mapH, availW / mapW);
    mapW *= k;
    mapH *= k;
  }
  out.mapRect = {viewRight - E - mapW, bottom - E - mapH, viewRight - E, bottom - E};
  // Works on a copy so the live view keeps its fit, zoom and pan. The copy keeps its rotation,
  // flips and orientation, so the map shows the picture turned as in the view; the settings
  // replaced below would otherwise shift or scale it inside the map.
  Viewport copy = views::host::ViewportOf(ctx);
  copy.SetFitMode(0);
  copy.SetZoom(1);
  copy.SetPan(0, 0);
  copy.upscaleSmall = true;
  copy.alignTop = false;
  copy.pixelSnap = false;
  ApplyViewInsets(copy, 0, 0, 0);
  const ViewMatrix m = copy.UpdateTransform(w, h, mapW, mapH);
  // UpdateTransform works from the map's own corner, so adding the rectangle's origin turns the
  // result into client coordinates.
  const float f[6] = {m.m11, m.m12, m.m21, m.m22, m.dx + out.mapRect.left, m.dy + out.mapRect.top};
  // Inverts the matrix in double, since the factors are small: a scale of 0.03 has a determinant
  // of 0.0009 and an inverse scale of 33.3. A zero or non-finite determinant ends the layout here
  // rather than being divided by.
  const double det = static_cast<double>(f[0]) * f[3] - static_cast<double>(f[1]) * f[2];
  if (det == 0 || !std::isfinite(det)) return out;
  std::copy(f, f + 6, out.imageToMap);
  const double i11 = f[3] / det, i12 = -f[1] / det, i21 = -f[2] / det, i22 = f[0] / det;
  out.mapToImage[0] = static_cast<float>(i11);
  out.mapToImage[1] = static_cast<float>(i12);
  out.mapToImage[2] = static_cast<float>(i21);
  out.mapToImage[3] = static_cast<float>(i22);
  // The inverse translation takes the map's origin back to the picture's: with an unrotated scale
  // of 0.03 and dx 1000 the entry is about -33333, so client x 1000 gives picture x 0.
  out.mapToImage[4] = static_cast<float>(-(f[4] * i11 + f[5] * i21));
  out.mapToImage[5] = static_cast<float>(-(f[4] * i12 + f[5] * i22));
  const float r = out.mapRect.right, t = out.mapRect.top;
  out.closeRect = {r - Dip(ctx, 5 + 18), t + Dip(ctx, 5), r - Dip(ctx, 5), t + Dip(ctx, 5 + 18)};
  out.imageWidth = w;
  out.imageHeight = h;
  out.shown = true;
  return out;
}

// Works out where the pointed picture point lies in the view under the current pan and insets,
// then moves the pan by its distance from the middle.
void NavMap::CenterViewAt(AppContext& ctx, const NavMapLayout& l, float x, float y) {
  if (!l.shown || !(l.imageWidth > 0) || !(l.imageHeight > 0)) return;
  // Clamped twice: here so that a drag beyond the map holds to its edge, and below to the picture,
  // because a map raised to the 48 dip minimum has room beside it.
  const float px = std::clamp(x, l.mapRect.left, l.mapRect.right), py = std::clamp(y, l.mapRect.top, l.mapRect.bottom);
  float ix = 0, iy = 0;
  Map(l.mapToImage, px, py, ix, iy);
  ix = std::clamp(ix, 0.0f, l.imageWidth);
  iy = std::clamp(iy, 0.0f, l.imageHeight);
  RECT rc{};
  if (!views::host::Hwnd(ctx) || !GetClientRect(views::host::Hwnd(ctx), &rc) || rc.right <= 0 || rc.bottom <= 0) return;
  window::UpdateViewInsets(ctx);
  Viewport& vp = views::host::ViewportOf(ctx);
  const float cw = static_cast<float>(rc.right), ch = static_cast<float>(rc.bottom);
  const ViewMatrix m = vp.UpdateTransform(l.imageWidth, l.imageHeight, cw, ch);
  const float cx = ix * m.m11 + iy * m.m21 + m.dx, cy = ix * m.m12 + iy * m.m22 + m.dy;
  // The target is the middle of the area the insets leave free. With cw = 1000 and rightInset =
  // 200 it is x = 400, so for a point now at 650 the requested panX is 250 lower.
  vp.SetPan(vp.panX + (cw - vp.rightInset) / 2 - cx,
            vp.panY + vp.topInset + (ch - vp.bottomInset - vp.topInset) / 2 - cy);
  perf::Log("navmap", "center img=(%.1f,%.1f) pan=(%.1f,%.1f)", static_cast<double>(ix), static_cast<double>(iy),
            static_cast<double>(vp.panX), static_cast<double>(vp.panY));
  InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

bool NavMap::OnLButtonDown(AppContext& ctx, int x, int y) {
  if (!IsShown(ctx)) return false;
  const NavMapLayout l = ComputeLayout(ctx);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (!l.shown || !Inside(l.mapRect, fx, fy)) return false;
  NavMap& m = views::host::NavMapOf(ctx);
  if (Inside(l.closeRect, fx, fy)) {
    // Both are set: SessionShown reads this flag only while MinimapSession is negative, and
    // otherwise goes by the session value alone.
    m.shownThisSession = false;
    views::host::MinimapSession(ctx) = 0;
    m.hovered = false;
    perf::Log("navmap", "session=0 (close-button)");
    Notification::Show(views::host::Hwnd(ctx), Lang("Misc.MinimapHidden"), 1500, Notification::Ordinary);
    if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
    return true;
  }
  // The layout is frozen for the drag, so Paint keeps the map in place under the pointer even if
  // bars or strips change meanwhile.
  m.dragLayout = l;
  m.dragLayout.shown = true;
  m.dragging = true;
  if (views::host::Hwnd(ctx)) SetCapture(views::host::Hwnd(ctx));
  CenterViewAt(ctx, l, fx, fy);
  return true;
}

bool NavMap::OnLButtonUp(AppContext& ctx, int x, int y) {
  NavMap& m = views::host::NavMapOf(ctx);
  if (m.dragging) {
    // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED before it
    // returns. Capture is given up only if this window still holds it.
    m.dragging = false;
    if (views::host::Hwnd(ctx) && GetCapture() == views::host::Hwnd(ctx)) ReleaseCapture();
    perf::Log("navmap", "drag-end pan=(%.1f,%.1f)", static_cast<double>(views::host::ViewportOf(ctx).panX),
              static_cast<double>(views::host::ViewportOf(ctx).panY));
    return true;
  }
  if (!IsShown(ctx)) return false;
  const NavMapLayout l = ComputeLayout(ctx);
  return l.shown && Inside(l.mapRect, static_cast<float>(x), static_cast<float>(y));
}

void NavMap::Paint(AppContext& ctx, plat::gfx::DeviceContext* dc) {
  NavMap& m = views::host::NavMapOf(ctx);
  const bool visible = IsShown(ctx);
  if (visible != m.lastVisible) {
    m.lastVisible = visible;
    perf::Log("navmap", "visible=%d zoom=%.2f fit=%d", visible ? 1 : 0,
              static_cast<double>(views::host::ViewportOf(ctx).zoom),
              static_cast<int>(views::host::ViewportOf(ctx).fitMode));
    // The map can vanish in mid-drag, for example when the picture no longer overflows the view,
    // so drag and capture are ended here. The far-off logged value makes the next appearance log
    // its box.
    if (!visible) {
      m.hovered = false;
      if (m.dragging) {
        m.dragging = false;
        if (views::host::Hwnd(ctx) && GetCapture() == views::host::Hwnd(ctx)) ReleaseCapture();
      }
      m.loggedViewportRect[0] = -1e9f;
      m.loggedViewportRect[1] = m.loggedViewportRect[2] = m.loggedViewportRect[3] = 0;
    }
  }
  if (!visible || !dc) return;
  const window::ClientSize client = window::LayoutClientSize(ctx);
  Viewport& vp = views::host::ViewportOf(ctx);
  float xs[4], ys[4];
  const float right = client.width - vp.rightInset, bottom = client.height - vp.bottomInset;
  const float cxs[4] = {0, right, 0, right}, cys[4] = {0, 0, bottom, bottom};
  // Rotation and flips can put a client corner at a different picture corner, so all four are
  // converted and the extremes taken below.
  for (int i = 0; i < 4; ++i)
    if (!vp.ClientToImage(cxs[i], cys[i], xs[i], ys[i])) return;
  const NavMapLayout l = m.dragging ? m.dragLayout : ComputeLayout(ctx);
  if (!l.shown || !views::host::ShownOf(ctx).shownBitmap) return;
  // Where the view reaches past the picture the box stops at its edge. With an unrotated picture
  // 6000 wide at scale 0.03, a view from 1500 to 4500 becomes 45 to 135 from the map's left.
  const float x0 = std::clamp(*std::min_element(xs, xs + 4), 0.0f, l.imageWidth);
  const float x1 = std::clamp(*std::max_element(xs, xs + 4), 0.0f, l.imageWidth);
  const float y0 = std::clamp(*std::min_element(ys, ys + 4), 0.0f, l.imageHeight);
  const float y1 = std::clamp(*std::max_element(ys, ys + 4), 0.0f, l.imageHeight);
  GfxDevice& gfx = views::host::GfxOf(ctx);
  const float radius = Dip(ctx, 6);
  if (auto* b = gfx.SolidBrush({0.08f, 0.08f, 0.09f, 0.72f})) dc->FillRoundedRectangle(l.mapRect, radius, radius, *b);
  // Pushed before the picture's transform is set, so that the clip is in client coordinates; a
  // return added before the matching pop would leave it in force.
  dc->PushAxisAlignedClip(l.mapRect);
  const float* f = l.imageToMap;
  dc->SetTransform(plat::gfx::Matrix{f[0], f[1], f[2], f[3], f[4], f[5]});
  const RectF whole{0, 0, l.imageWidth, l.imageHeight};
  if (!views::host::RendererOf(ctx).DrawImageWithEffects(dc, views::host::ShownOf(ctx).shownBitmap, whole,
                                                         plat::gfx::Interpolation::Linear))
    dc->DrawBitmap(views::host::ShownOf(ctx).shownBitmap, whole, 1.0f, plat::gfx::Interpolation::Linear, nullptr);
  // Back to identity so the outline's width is in client pixels and not scaled with the picture.
  dc->SetTransform(plat::gfx::Matrix::Identity());
  float mx[4], my[4];
  const float ixs[4] = {x0, x1, x0, x1}, iys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) Map(f, ixs[i], iys[i], mx[i], my[i]);
  const RectF box{*std::min_element(mx, mx + 4), *std::min_element(my, my + 4), *std::max_element(mx, mx + 4),
                  *std::max_element(my, my + 4)};
  if (auto* b = gfx.SolidBrush({0.898f, 0.224f, 0.208f, 1})) dc->DrawRectangle(box, *b, Dip(ctx, 1.5f));
  dc->PopAxisAlignedClip();
  if (auto* b = gfx.SolidBrush({1, 1, 1, 0.28f})) {
    // The border over the map rectangle.
    dc->DrawRectangle(l.mapRect, *b, Dip(ctx, 1));
  }
  if (m.hovered) {
    const RectF& c = l.closeRect;
    const float ccx = (c.left + c.right) / 2, ccy = (c.top + c.bottom) / 2, r = (c.right - c.left) / 2;
    if (auto* b = gfx.SolidBrush({0, 0, 0, 0.5f})) dc->FillEllipse(ccx, ccy, r, r, *b);
    if (auto* b = gfx.SolidBrush({1, 1, 1, 0.85f})) {
      const float d = 0.45f * r;
      dc->DrawLine(ccx - d, ccy - d, ccx + d, ccy + d, *b, Dip(ctx, 1.4f));
      dc->DrawLine(ccx - d, ccy + d, ccx + d, ccy - d, *b, Dip(ctx, 1.4f));
    }
  }
  const float rect[4] = {box.left, box.top, box.right, box.bottom};
  bool moved = false;
  // Compared with the last logged box, not the last painted one, so slow movement adds up and is
  // logged once an edge has moved by more than a pixel.
  for (int i = 0; i < 4; ++i) moved |= std::fabs(rect[i] - m.loggedViewportRect[i]) > 1;
  if (moved) {
    std::copy(rect, rect + 4, m.loggedViewportRect);
    perf::Log("navmap",
              "viewport client=%ldx%ld top=%.0f dpi=%d img=%.0fx%.0f fit=%d zoom=%.4f pan=(%.2f,%.2f) rot=%d flip=%d%d "
              "exif=%d box=(%.2f,%.2f,%.2f,%.2f) vp=(%.2f,%.2f,%.2f,%.2f)",
              static_cast<long>(client.width), static_cast<long>(client.height), static_cast<double>(vp.topInset),
              views::host::Dpi(ctx), static_cast<double>(l.imageWidth), static_cast<double>(l.imageHeight),
              static_cast<int>(vp.fitMode), static_cast<double>(vp.zoom), static_cast<double>(vp.panX),
              static_cast<double>(vp.panY), vp.rotation, vp.flipH ? 1 : 0, vp.flipV ? 1 : 0,
              static_cast<int>(vp.orientation), static_cast<double>(box.left), static_cast<double>(box.top),
              static_cast<double>(box.right), static_cast<double>(box.bottom), static_cast<double>(x0),
              static_cast<double>(y0), static_cast<double>(x1), static_cast<double>(y1));
  }
}

}  // namespace views
