// Off forms of what the pane calls of its favourites and history menus and of the cell size:
// no menu is filled or shown and the cell size stays as it is.
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_life.h"

namespace pex {
[[gnu::weak]] void FillFavouritesMenu(HMENU) {}
[[gnu::weak]] void ShowHistoryMenu(AppContext&, HWND, int) {}
[[gnu::weak]] bool SetCellSizeStep(AppContext&, int, const char*) { return false; }
}  // namespace pex
