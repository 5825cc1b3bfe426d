/*
 * Sends a pane message to one of two toast outlets, chosen at each call by the pane's context; the
 * keyed form looks its text up first.
 */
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

}  // namespace pex
