#include "viewer/explorer/dnd/dnd_common.h"

#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/lang.h"

namespace pex {

void PaneToast(const wchar_t* text) {
  if (AppContext* app = Pane().ctx) {
    explorerframe::host::ShowToast(*app, text, 2200);
  } else {
    explorerframe::ShowStatusToast(text, 2200);
  }
}

void PaneToastKey(const char* key) { PaneToast(Lang(key)); }

std::vector<std::wstring> ViewSelectedPaths() {
  // The details list keeps its selection in its control; the grid's is the one drags start from.
  if (Pane().viewMode != 0) return {};
  return Grid().SelectedPaths();
}

}  // namespace pex
