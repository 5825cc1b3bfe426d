// Off forms of what the pane and the list commands call of the folder tree's rename and file
// commands: the tree commits no rename and runs no file command; and the history menu and the
// cell size stay as they are.
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_life.h"

namespace pex {
[[gnu::weak]] void FillFavouritesMenu(HMENU) {}
[[gnu::weak]] void RunTreeOp(AppContext&, void*, unsigned, const char*) {}
[[gnu::weak]] void ShowHistoryMenu(AppContext&, HWND, int) {}
[[gnu::weak]] bool SetCellSizeStep(AppContext&, int, const char*) { return false; }
}  // namespace pex
