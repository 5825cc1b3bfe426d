// The region tool's keys: the arrows nudge the selection in the screen's direction by one source
// pixel (ten with Shift), and the latches keep a held key's repeats from acting after the
// editor closed or the tool ended; Ctrl+Left and Ctrl+Right do not navigate while adjusting.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/region/region_state.h"
#include "viewer/region/size_edit.h"

using app::AppContext;

namespace region::search {
namespace {

// Turns key presses into steps of the one selection kept in Region(). HandleMoveKey is the gate:
// the latches and the size editor get the key first, and only in Adjust mode does it reach
// MoveSelection, which turns the screen direction into an image axis, clamps the step to the
// frame's bounds and stores it. A true result means the key is used up, false leaves it to the
// caller. Log lines for repeating events are limited by time stamps kept in the same state.
constexpr unsigned kCtrl = 1, kShift = 2, kAlt = 4;
constexpr int kLogEdge = 0, kLogLatch = 1, kLogNav = 2;

// At most one line a second for the same kind of event.
bool Due(std::uint64_t& stamp) {
  const std::uint64_t now = GetTickCount() | 1;  // 0 marks "never"
  if (stamp && now - stamp < 1000) return false;
  stamp = now;
  return true;
}

void Repaint(AppContext& ctx) {
  if (HWND hwnd = region::host::Window(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

int Round(float v) { return static_cast<int>(std::lround(v)); }

// Both reasons share one tick, so a change of reason logs at once while repeats of the same reason
// wait a second.
void Ignored(RegionState& s, int reason, unsigned vk) {
  const std::uint64_t now = GetTickCount() | 1;
  if (s.ignoredStepReason == reason && s.ignoredStepTick && now - s.ignoredStepTick < 1000) return;
  s.ignoredStepReason = reason;
  s.ignoredStepTick = now;
  perf::Log("region", "key move ignored why=%s vk=%u", reason == 1 ? "drag" : "nomatrix", vk);
}

bool MoveSelection(AppContext& ctx, RegionState& s, unsigned vk, unsigned mods) {
  int dx = 0, dy = 0;
  switch (vk) {
    case VK_LEFT: dx = -1; break;
    case VK_UP: dy = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_DOWN: dy = 1; break;
    default: return false;
  }
  const bool grid = region::host::IsGridCommandTarget(ctx), webtoon = region::host::WebtoonActive(ctx),
             dual = region::host::DualActive(ctx), quad = region::host::QuadActive(ctx);
  // Tested before the modifiers, so even Ctrl+Left cancels a selection whose view has gone. With
  // the latch cleared and false returned, the same press goes on to the caller.
  if (!region::host::SingleImageView(ctx) || grid || webtoon || dual || quad || region::host::IsErrorPageCurrent(ctx)) {
    perf::Log("region", "key move stale-view cancel vk=%u grid=%d webtoon=%d dual=%d quad=%d", vk, grid ? 1 : 0,
              webtoon ? 1 : 0, dual ? 1 : 0, quad ? 1 : 0);
    CancelSelection(ctx);
    s.moveKeyLatch = 0;
    return false;
  }
  if (mods & (kCtrl | kAlt)) return false;
  // Set before the ignored cases below: if the tool ends while the key is still down,
  // HandleMoveKey can absorb its repeats.
  s.moveKeyLatch = vk;
  if (s.adjustOp != AdjustOp::None) {
    Ignored(s, 1, vk);
    return true;
  }
  const region::host::ViewAffine m = region::host::Matrix(ctx);
  ImageFrame f;
  if (!m.valid || !SelectionFrame(ctx, &f)) {
    Ignored(s, 2, vk);
    return true;
  }
  // The image axis that moves most along the screen direction, and its sign there.
  const float px = m.m11 * static_cast<float>(dx) + m.m12 * static_cast<float>(dy);
  // With m11=0, m12=1, m21=-1, m22=0 (a quarter turn), Right gives px=0 and py=-1, so sy=-1 and
  // the selection moves up in the image. A tie goes to x.
  const float py = m.m21 * static_cast<float>(dx) + m.m22 * static_cast<float>(dy);
  const int size = (mods & kShift) ? 10 : 1;
  int sx = 0, sy = 0;
  if (std::fabs(px) >= std::fabs(py)) sx = px < 0 ? -size : size;
  else sy = py < 0 ? -size : size;
  const int bx0 = Round(f.boundsLeft), by0 = Round(f.boundsTop), bx1 = Round(f.boundsRight),
            by1 = Round(f.boundsBottom);
  // Rounded from the difference, not edge by edge, and added back to the new corner, so steps keep
  // the size: 10.4 to 20.6 is 10 wide, where rounded edges would give 11.
  const int w = Round(s.sel.right - s.sel.left), h = Round(s.sel.bottom - s.sel.top);
  // The max keeps the upper limit from falling below the lower one, which std::clamp requires.
  const int hiX = std::max(bx0, bx1 - w), hiY = std::max(by0, by1 - h);
  const int x = std::clamp(Round(s.sel.left), bx0, hiX), y = std::clamp(Round(s.sel.top), by0, hiY);
  const int nx = std::clamp(x + sx, bx0, hiX), ny = std::clamp(y + sy, by0, hiY);
  const SelRect next{static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nx + w),
                     static_cast<float>(ny + h)};
  const int shift = (mods & kShift) ? 1 : 0;
  // A fractional selection fails this test even at the edge, so the first press there still stores
  // whole pixels.
  if (next.left == s.sel.left && next.top == s.sel.top && next.right == s.sel.right && next.bottom == s.sel.bottom) {
    if (Due(s.logTicks[kLogEdge]))
      perf::Log("region", "key move edge vk=%u shift=%d img=(%d,%d,%d,%d)", vk, shift, nx, ny, nx + w, ny + h);
    return true;
  }
  s.sel = next;
  s.hoverButton = -1;
  s.hoverBox = -1;
  Repaint(ctx);
  float rc[4] = {};
  SelectionClientRect(ctx, rc);
  int first = 0, second = 0;
  SelectionLabel(ctx, &first, &second, nullptr, nullptr, nullptr);
  const float scale = std::hypot(m.m11, m.m12);
  // Bounds 0 to 1000, width 200, left 795: Shift+Right aims at 805, stops at 800, and 5 < 10 logs
  // clamped=1.
  const int clamped = std::abs(nx - x) + std::abs(ny - y) < size ? 1 : 0;
  perf::Log("region",
            "key move vk=%u shift=%d rep=%d dir=(%d,%d) d=(%d,%d) img=(%d,%d,%d,%d) client=(%d,%d,%d,%d) label=%dx%d "
            "scale=%.3f clamped=%d",
            vk, shift, region::host::KeyRepeat(ctx) ? 1 : 0, dx, dy, nx - x, ny - y, nx, ny, nx + w, ny + h,
            Round(rc[0]), Round(rc[1]), Round(rc[2]), Round(rc[3]), first, second, scale, clamped);
  return true;
}

}  // namespace

bool HandleMoveKey(AppContext& ctx, unsigned vk, unsigned mods) {
  RegionState& s = Region();
  const bool repeat = region::host::KeyRepeat(ctx);
  // Only a repeat of the latched key is absorbed; a fresh press or another key clears the latch
  // and is handled normally.
  if (s.closeKeyLatch) {
    if (static_cast<unsigned>(s.closeKeyLatch) == vk && repeat) {
      const std::uint64_t now = GetTickCount() | 1;
      if (!s.latchAbsorbedTick || now - s.latchAbsorbedTick >= 1000) {
        s.latchAbsorbedTick = now;
        perf::Log("region", "size-edit latch absorb vk=%u", vk);
      }
      return true;
    }
    s.closeKeyLatch = 0;
  }
  if (IsSizeEditOpen(ctx)) return HandleSizeEditKey(ctx, vk, mods);
  // A field is still marked as edited though the editor is not open; code 2 drops its text before
  // the key is used.
  if (s.edit.field >= 0) CloseSizeEdit(ctx, 2, "stale", "-");
  if (s.mode == RegionMode::Adjust) return MoveSelection(ctx, s, vk, mods);
  if (s.moveKeyLatch && s.moveKeyLatch == vk && repeat) {
    if (Due(s.logTicks[kLogLatch])) perf::Log("region", "key latch absorb vk=%u", vk);
    return true;
  }
  s.moveKeyLatch = 0;
  return false;
}

bool IsNavKeyBlocked(unsigned vk) {
  RegionState& s = Region();
  if (s.mode != RegionMode::Adjust) return false;
  // Latches the key here too, so that holding it past the end of Adjust does not start navigating.
  s.moveKeyLatch = vk;
  if (Due(s.logTicks[kLogNav])) perf::Log("region", "key nav blocked vk=%u", vk);
  return true;
}

}  // namespace region::search
