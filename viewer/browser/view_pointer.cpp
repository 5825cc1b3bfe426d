// The tile view's pointer moves and releases: hover of the header's elements and of the
// tiles, the drag of the scroll thumb, and the playlist drag's moves and drop.
#include <algorithm>

#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"

using app::AppContext;

namespace browser {

bool BrowserWindow::OnViewMouseMove(AppContext& ctx, unsigned, int x, int y) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // A pressed playlist item belongs to the playlist's drag; hover stays as it was.
  if (b.playlistPressed || b.playlistDragging) return BrowserWindow::MovePlaylistDrag(ctx, x, y);
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  const float s = static_cast<float>(b.dpi) / 96.0f;
  if (b.thumbDragging) {
    // The same track and thumb as the painted scroll bar.
    const float track = l.viewHeight - 16 * s;
    const float thumb =
        l.contentHeight > 0 ? std::min(track, std::max(24 * s, track * l.viewHeight / l.contentHeight)) : track;
    const float free = track - thumb;
    const float scrollable = std::max(0.0f, l.contentHeight - l.viewHeight);
    if (free > 0 && scrollable > 0) {
      b.scrollY = static_cast<float>(y - b.thumbDragStartY) * scrollable / free + b.thumbDragStartScroll;
      b.scrollY = std::clamp(b.scrollY, 0.0f, scrollable);
      BrowserWindow::RequestVisibleProbes(ctx, l);
    }
    return true;
  }
  const int header = y >= 0 && static_cast<float>(y) < 40 * s ? BrowserWindow::HeaderHitTest(ctx, l, x, y) : 0;
  const int tile = BrowserWindow::TileAtPoint(ctx, l, x, y);
  const bool changed = header != b.hoverHeader || tile != b.hoverTile;
  b.hoverHeader = header;
  b.hoverTile = tile;
  return changed;
}

void BrowserWindow::OnViewButtonUp(AppContext& ctx, unsigned, int, int) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.thumbDragging) {
    b.thumbDragging = false;
    ReleaseCapture();
    return;
  }
  if (b.playlistPressed || b.playlistDragging) BrowserWindow::DropPlaylistDrag(ctx);
}

}  // namespace browser
