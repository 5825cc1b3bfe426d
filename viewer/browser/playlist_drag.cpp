// Reordering the playlist view by dragging: a press on an item arms the drag, a move past the
// system's drag distance starts it, the insertion slot follows the pointer over the grid, and
// the release moves that one item in the store (never rewriting the playlist).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/output/slideshow.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

using views::Notification;

// A slot is a gap between items, not an item: slot n lies before item n and slot `count` after the
// last. The result is -1 with no items or an unusable layout; `!(rowPitch > 0)` also turns away
// NaN, which would otherwise reach the division.
int BrowserWindow::DropSlotAt(AppContext& ctx, const TileLayout& l, int x, int y) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  const int count = static_cast<int>(b.playlistItems.size());
  if (count <= 0 || l.columns <= 0 || !(l.rowPitch > 0)) return -1;
  const float s = static_cast<float>(b.dpi) / 96.0f;
  // The fixed offsets scale with the DPI, so at 144 dpi 96 pixels come off y before the scroll is
  // added. A pointer above or below the grid counts as the first or last row.
  const int row = std::clamp(static_cast<int>(std::floor((y - 48 * s - 16 * s + b.scrollY) / l.rowPitch)), 0,
                             std::max(0, l.rows - 1));
  // Adding 0.5 picks the nearest cell edge: 2.6 pitches from the left gives 3, so in row 1 of a
  // 4-column grid the slot is 1 * 4 + 3 = 7.
  const int boundary =
      std::clamp(static_cast<int>(std::floor((x - l.leftX) / (l.cell + l.gap) + 0.5f)), 0, l.columns);
  return std::clamp(row * l.columns + boundary, 0, count);
}

bool BrowserWindow::MovePlaylistDrag(AppContext& ctx, int x, int y) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.playlistPressed) return false;
  if (!b.playlistDragging) {
    if (std::abs(x - b.pressX) <= GetSystemMetrics(SM_CXDRAG) && std::abs(y - b.pressY) <= GetSystemMetrics(SM_CYDRAG))
      return false;
    b.playlistDragging = true;
    perf::Log("browser", "drag-begin idx=%d", b.dragItem);
  }
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  const int slot = BrowserWindow::DropSlotAt(ctx, l, x, y);
  if (slot == b.dropSlot) return false;
  b.dropSlot = slot;
  return true;
}

void BrowserWindow::DropPlaylistDrag(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.playlistPressed && !b.playlistDragging) return;
  // The drag is copied out and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before
  // it returns; code run by that message finds no drag left.
  const bool dragging = b.playlistDragging;
  const int from = b.dragItem, slot = b.dropSlot;
  b.playlistPressed = false;
  b.playlistDragging = false;
  b.dragItem = -1;
  b.dropSlot = -1;
  ReleaseCapture();
  if (!dragging) return;
  const auto repaint = [&b] {
    if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  };
  const int count = static_cast<int>(b.playlistItems.size());
  if (slot < 0 || !b.playlistView || b.playlistName.empty() || from < 0 || from >= count) {
    repaint();
    return;
  }
  int target = std::min(slot, count);
  // The slot was counted with the item still in place, so taking it out shifts later slots down by
  // one. From item 1, slot 4 means target 3, while slots 1 and 2 both mean no move.
  if (target > from) --target;
  if (target == from) {
    repaint();
    return;
  }
  const std::wstring path = b.playlistItems[static_cast<std::size_t>(from)];
  // The refresh below clears b.playlistName if the store has lost the list, and the log line still
  // needs the name.
  const std::wstring name = b.playlistName;
  if (!foundation::playlistdb::Reorder(name, static_cast<std::size_t>(from), static_cast<std::size_t>(target), &path)) {
    if (b.viewWnd) Notification::Show(b.viewWnd, Lang("Playlist.OpFailed"), 2500, Notification::Ordinary);
    repaint();
    return;
  }
  // Set before the refresh, which keeps this index within the list and scrolls to it.
  b.selectedIndex = target;
  BrowserWindow::RefreshPlaylistView(ctx);
  output::playlistmgr::RefreshItems();
  perf::Log("browser", "browser reorder %d -> %d list=%ls", from, target, name.c_str());
}

}  // namespace browser
