#pragma once
// What the command dispatcher keeps between commands for the session: the mark of the
// session-bookmark command, the playlist a play-menu item asked the window to open, and the
// canvas overlays whose visibility a command flips before their own records exist.
#include <string>

#include "viewer/views/adjust_panel.h"

namespace commands {

struct DispatchState {
  int sessionMark = -1;         // list index remembered by the session-bookmark command; -1 none
  std::wstring playlistToOpen;  // read by the window when the open-playlist message arrives
  int minimapSession = -1;      // the minimap's session visibility; -1 follows ShowNavigatorMap
  AdjustPanelState adjustPanel;
};

}  // namespace commands
