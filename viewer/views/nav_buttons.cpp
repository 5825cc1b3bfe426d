// The edge navigation buttons: two round buttons that fade in while the pointer is near the
// left or right edge of the canvas and step through the list when clicked. They belong to the
// single-image view: never in the grid or the continuous strip, never with an empty list.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/device_context.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/icon_cache.h"
#include "viewer/render/viewport.h"
#include "viewer/views/command_entries.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/nav_buttons.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using render::GfxDevice;
using render::TitleBarInsetFor;

namespace views {

namespace {

// Scales a length given at 96 dpi to the window's dpi: Dip(52) is 52 pixels at 96 dpi and 78 at
// 144.
float Dip(AppContext& ctx, float n) { return static_cast<float>(views::host::Dpi(ctx)) * n / 96.0f; }

// Zones, clicks, hover tests and painting share this gate, so a button still fading when the grid
// opens is neither drawn nor clickable. HitTest does not ask it, so its callers here do.
bool Offered(AppContext& ctx) {
  return !views::host::GridViewOf(ctx).active && !views::host::WebtoonViewOf(ctx).active &&
         views::host::FileListOf(ctx).Count() > 0;
}

// Without a window the rectangle stays all zero, so no pointer position counts as inside it.
RECT Client(AppContext& ctx) {
  RECT rc{};
  if (views::host::Hwnd(ctx)) GetClientRect(views::host::Hwnd(ctx), &rc);
  return rc;
}

float Opacity(const NavButtons& b, int button) { return button == 0 ? b.leftOpacity : b.rightOpacity; }

}  // namespace

int NavButtons::CurrentIndex(AppContext& ctx) {
  return views::host::CurrentIndex(ctx) >= 0 ? views::host::CurrentIndex(ctx)
                                             : std::max(views::host::FileListOf(ctx).AnchorIndex(), 0);
}

// The centre sits 24 dips plus the radius from the side, so 50 pixels at 96 dpi, with the right
// button also kept clear of the film strip. Vertically it is halfway between the title band and
// the bottom strip: a band of 32, a height of 832 and no bottom inset give cy = 32 + 800 / 2 =
// 432.
NavButtons::Circle NavButtons::ButtonGeometry(AppContext& ctx, bool right) {
  const RECT rc = Client(ctx);
  const auto& v = views::host::SettingsOf(ctx).values;
  Circle c;
  c.r = Dip(ctx, 52) / 2;
  c.cx = right ? static_cast<float>(rc.right) - FilmStrip::RightInset(ctx) - Dip(ctx, 24) - c.r : Dip(ctx, 24) + c.r;
  const float band =
      TitleBarInsetFor(views::host::Fullscreen(ctx), views::host::Framed(ctx) && !views::host::Fullscreen(ctx),
                       v.TitleBarPinned, views::host::Dpi(ctx));
  c.cy = band + (static_cast<float>(rc.bottom) - window::BottomStripInset(ctx) - band) / 2;
  return c;
}

int NavButtons::HitTest(AppContext& ctx, int x, int y) {
  const NavButtons& b = views::host::NavButtonsOf(ctx);
  for (int button = 0; button < 2; ++button) {
    // A button that has barely faded in can't be hit; the first fade step lifts it from 0 to 0.65,
    // well past this limit.
    if (Opacity(b, button) <= 0.05f) continue;
    const Circle c = ButtonGeometry(ctx, button == 1);
    const float dx = static_cast<float>(x) - c.cx, dy = static_cast<float>(y) - c.cy;
    // The target reaches twice the painted radius, 52 pixels from the centre at 96 dpi, so a near
    // miss still counts.
    if (std::sqrt(dx * dx + dy * dy) > 2 * c.r) continue;
    // The film strip wins where it overlaps a button's reach.
    if (FilmStrip::HitTest(ctx, x, y)) return -1;
    return button;
  }
  return -1;
}

// Only records which zone holds the pointer and starts the timer; the opacities themselves change
// in OnFadeTimer.
void NavButtons::UpdateZones(AppContext& ctx, int x, int y, bool inside) {
  NavButtons& b = views::host::NavButtonsOf(ctx);
  const RECT rc = Client(ctx);
  bool left = false, right = false;
  if (inside && Offered(ctx) && y >= 0 && y < rc.bottom) {
    // Each zone is 120 dips wide over the full client height. On a 1000 pixel canvas at 96 dpi
    // with a right inset of 200, left is 0 to 119 and right is 680 to 799.
    const float Z = Dip(ctx, 120);
    const float R = static_cast<float>(rc.right) - FilmStrip::RightInset(ctx);
    const float fx = static_cast<float>(x);
    left = fx >= 0 && fx < Z;
    right = fx >= R - Z && fx < R;
  }
  auto change = [&](bool& state, bool now, const char* side, float opacity) {
    if (state == now) return;
    state = now;
    perf::Log("navbtn", "zone %s %s (opacity=%.2f)", side, now ? "enter" : "leave", static_cast<double>(opacity));
    if (!b.fadeTimerOn && views::host::Hwnd(ctx)) {
      SetTimer(views::host::Hwnd(ctx), window::kTimerNavButtons, 16, nullptr);
      b.fadeTimerOn = true;
    }
  };
  change(b.leftHovered, left, "left", b.leftOpacity);
  change(b.rightHovered, right, "right", b.rightOpacity);
}

// The cursor is polled here because, without capture, no mouse move arrives once the pointer has
// left the window. If its position can't be read, inside is false and both buttons fade out.
void NavButtons::OnFadeTimer(AppContext& ctx) {
  NavButtons& b = views::host::NavButtonsOf(ctx);
  POINT p{};
  const bool have = GetCursorPos(&p) && views::host::Hwnd(ctx) && ScreenToClient(views::host::Hwnd(ctx), &p);
  const RECT rc = Client(ctx);
  const bool inside = have && p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom;
  UpdateZones(ctx, p.x, p.y, inside);
  bool changed = false;
  auto step = [&](float& opacity, bool hovered) {
    const float target = hovered ? 1.0f : 0.0f;
    const float was = opacity;
    // Showing takes two ticks (0, 0.65, 1) and hiding three (1, 0.65, 0.30, 0). The clamps land
    // exactly on the target, which the equality test in settled relies on.
    if (opacity < target) opacity = std::min(1.0f, opacity + 0.65f);
    else if (opacity > target) opacity = std::max(0.0f, opacity - 0.35f);
    changed |= opacity != was;
  };
  step(b.leftOpacity, b.leftHovered);
  step(b.rightOpacity, b.rightHovered);
  if (changed && views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
  const bool settled = b.leftOpacity == (b.leftHovered ? 1.0f : 0.0f) && b.rightOpacity == (b.rightHovered ? 1.0f : 0.0f);
  // The timer keeps running while a zone is hovered, since its polling is what notices the pointer
  // leaving.
  if (settled && !b.leftHovered && !b.rightHovered) {
    if (views::host::Hwnd(ctx)) KillTimer(views::host::Hwnd(ctx), window::kTimerNavButtons);
    b.fadeTimerOn = false;
    b.hotButton = -1;
  }
}

bool NavButtons::OnClick(AppContext& ctx, int x, int y) {
  if (!Offered(ctx)) return false;
  const int button = HitTest(ctx, x, y);
  if (button < 0) return false;
  const int dir = button == 0 ? -1 : +1;
  const int idx = CurrentIndex(ctx);
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  // At the end of the list the press is still reported as taken: with 5 entries and idx 4 the
  // right button does not navigate, yet the method returns true.
  if (dir < 0 ? idx > 0 : idx < count - 1) {
    perf::Log("navbtn", "click dir=%+d idx=%d", dir, idx);
    commands::NavigateBy(ctx, dir);
  } else {
    perf::Log("navbtn", "click-disabled dir=%+d idx=%d count=%d", dir, idx, count);
    commands::RefuseBrowseFromTempCopy(ctx, dir);
  }
  return true;
}

bool NavButtons::IsOverButton(AppContext& ctx, int x, int y) { return Offered(ctx) && HitTest(ctx, x, y) >= 0; }

void NavButtons::Paint(AppContext& ctx, plat::gfx::DeviceContext* dc) {
  NavButtons& b = views::host::NavButtonsOf(ctx);
  if (!dc || (b.leftOpacity <= 0.005f && b.rightOpacity <= 0.005f) || !Offered(ctx)) return;
  GfxDevice& gfx = views::host::GfxOf(ctx);
  const int idx = CurrentIndex(ctx);
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  for (int button = 0; button < 2; ++button) {
    const float a = Opacity(b, button);
    if (a <= 0.005f) continue;
    const Circle c = ButtonGeometry(ctx, button == 1);
    // The alphas of circle, highlight and icon are all scaled by a, so they fade together.
    if (auto* brush = gfx.SolidBrush({0.1f, 0.1f, 0.1f, 0.62f * a})) dc->FillEllipse(c.cx, c.cy, c.r, c.r, *brush);
    const bool disabled = button == 0 ? idx <= 0 : idx >= count - 1;
    if (b.hotButton == button && !disabled)
      if (auto* brush = gfx.SolidBrush({1, 1, 1, 0.15f * a})) dc->FillEllipse(c.cx, c.cy, c.r, c.r, *brush);
    const plat::gfx::BitmapPtr icon = views::host::IconCacheOf(ctx).Get(
        dc, gfx.deviceGeneration, button == 0 ? L"chevron_left.svg" : L"chevron_right.svg", c.r);
    if (!icon) continue;
    const float h = 0.52f * c.r;
    gfx.DrawImage(dc, icon, {c.cx - h, c.cy - h, c.cx + h, c.cy + h}, (disabled ? 0.3f : 0.95f) * a, nullptr);
  }
}

}  // namespace views
