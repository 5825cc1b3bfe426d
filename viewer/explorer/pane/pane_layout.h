#pragma once
// The pane's child windows: their creation, visibility, placement, DPI and theme, and the
// grid's cell-size steps.
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

inline constexpr float kCellSizes[6] = {96, 128, 160, 192, 224, 256};

// Index 0..5 of the nearest cell size; a tie goes to the lower index.
int CellSizeStep(float cellDip);
// A stored GridCellSize snapped to the sizes: a size replaces the choice only when strictly nearer.
float SnapCellSize(DWORD stored);

// Where LayoutPane puts each child in `content`; an empty rectangle for a child left alone.
struct PaneLayout {
  RECT tree{0, 0, 0, 0};
  RECT preview{0, 0, 0, 0};
  RECT list{0, 0, 0, 0};
  bool moveTree = false;
  bool movePreview = false;
  bool moveList = false;
};
PaneLayout ComputePaneLayout(const RECT& content);

void SetPaneDpi(int dpi);
// Grid (0), details (1) or the details control in list style (2); saved as ViewMode.
void SetViewMode(app::AppContext& ctx, unsigned mode);
// The search box's text as the list's name filter ('*' and '?' make it a pattern).
void ApplyNameFilter(app::AppContext& ctx, const wchar_t* text);
// After the list model was rebuilt: the selection the file operations, the rename or the
// viewer ask for.
void RestoreSelection(app::AppContext& ctx, bool force);
void ApplyPaneTheme();

}  // namespace explorer
