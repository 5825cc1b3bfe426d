#pragma once
// What the command dispatcher keeps between commands for the session: the mark of the
// session-bookmark command, the playlist a play-menu item asked the window to open, and the
// canvas overlays whose visibility a command flips before their own records exist, and the
// modal commands under way.
#include <string>

#include "viewer/views/adjust_panel.h"

namespace commands {

// The commands whose dialogs pump messages while they run, so that a second press while one
// is up does nothing: the album saves of the target and of a selection, the save-as and the
// open dialog.
struct RunningCommands {
  bool albumSave = false;
  bool albumSelection = false;
  bool saveAs = false;
  bool openDialog = false;
};

// Holds one of those flags for the life of a command's run.
class RunningScope {
 public:
  explicit RunningScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningScope() { flag_ = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  bool& flag_;
};

struct DispatchState {
  int sessionMark = -1;         // list index remembered by the session-bookmark command; -1 none
  std::wstring playlistToOpen;  // read by the window when the open-playlist message arrives
  int minimapSession = -1;      // the minimap's session visibility; -1 follows ShowNavigatorMap
  views::AdjustPanelState adjustPanel;
  RunningCommands running;
  // When the arrow-key pan last logged that the picture sits at its edge (ms, perf::NowMs;
  // one clock for both axes, so a held key writes the line at most once a second).
  double arrowPanEdgeLogMs = -1e18;
};

}  // namespace commands
