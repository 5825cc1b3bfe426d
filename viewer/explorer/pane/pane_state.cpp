#include "viewer/explorer/pane/pane_state.h"

#include <algorithm>

#include "platform/sys/metrics.h"
#include "viewer/explorer/frame/explorer_parts.h"
#include "viewer/explorer/pane/pane_entries.h"

namespace explorer {

PaneState& Pane() { return Parts().pane; }

namespace {

int Px(int dip) { return MulDiv(dip, Pane().dpi, 96); }

// The tree's column in the state shown: the pane's area in the list state, the area beside
// the image otherwise; and the room the content keeps beside it.
const RECT& ColumnArea() { return Pane().visible ? Pane().area : Pane().imageTreeArea; }
int ContentRoom() { return Px(Pane().visible ? 120 : 200); }

}  // namespace

ExpFolderTree& FolderTree() { return *Pane().tree; }

int EffectiveTreeWidth() {
  const RECT& a = ColumnArea();
  const int available = std::max(0, static_cast<int>(a.right - a.left) - ContentRoom());
  return std::min(available, Px(Pane().treeDip));
}

RECT TreeSplitterRect() {
  const bool shown = Pane().visible ? (Pane().treePane || Pane().previewPane) : Pane().imageTreeShown;
  if (!shown) return RECT{0, 0, 0, 0};
  const RECT& a = ColumnArea();
  const LONG left = a.left + EffectiveTreeWidth();
  return RECT{left, a.top, left + Px(6), a.bottom};
}

RECT PreviewSplitterRect() {
  if (!Pane().visible || !Pane().treePane || !Pane().previewPane) return RECT{0, 0, 0, 0};
  const RECT& a = Pane().area;
  const int height = std::max(0, static_cast<int>(a.bottom - a.top));
  const int preview = std::max(0, std::min(Px(Pane().previewDip), height - Px(80)));
  const LONG top = a.top + std::max(0, height - preview - Px(6));
  return RECT{a.left, top, a.left + EffectiveTreeWidth(), top + Px(6)};
}

}  // namespace explorer
