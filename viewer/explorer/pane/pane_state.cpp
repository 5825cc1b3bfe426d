#include "viewer/explorer/pane/pane_state.h"

#include <algorithm>

#include "platform/sys/metrics.h"
#include "viewer/explorer/pane/pane_entries.h"

namespace explorer {
namespace {

PaneState g_pane;

int Px(int dip) { return MulDiv(dip, g_pane.dpi, 96); }

// The tree's column in the state shown: the pane's area in the list state, the area beside
// the image otherwise; and the room the content keeps beside it.
const RECT& ColumnArea() { return g_pane.visible ? g_pane.area : g_pane.imageTreeArea; }
int ContentRoom() { return Px(g_pane.visible ? 120 : 200); }

}  // namespace

PaneState& Pane() { return g_pane; }
ExpFolderTree& FolderTree() { return *g_pane.tree; }

int EffectiveTreeWidth() {
  const RECT& a = ColumnArea();
  const int available = std::max(0, static_cast<int>(a.right - a.left) - ContentRoom());
  return std::min(available, Px(g_pane.treeDip));
}

RECT TreeSplitterRect() {
  const bool shown = g_pane.visible ? (g_pane.treePane || g_pane.previewPane) : g_pane.imageTreeShown;
  if (!shown) return RECT{0, 0, 0, 0};
  const RECT& a = ColumnArea();
  const LONG left = a.left + EffectiveTreeWidth();
  return RECT{left, a.top, left + Px(6), a.bottom};
}

RECT PreviewSplitterRect() {
  if (!g_pane.visible || !g_pane.treePane || !g_pane.previewPane) return RECT{0, 0, 0, 0};
  const RECT& a = g_pane.area;
  const int height = std::max(0, static_cast<int>(a.bottom - a.top));
  const int preview = std::max(0, std::min(Px(g_pane.previewDip), height - Px(80)));
  const LONG top = a.top + std::max(0, height - preview - Px(6));
  return RECT{a.left, top, a.left + EffectiveTreeWidth(), top + Px(6)};
}

}  // namespace explorer
