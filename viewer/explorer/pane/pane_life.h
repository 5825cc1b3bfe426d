#pragma once
// The pane's lifecycle beyond the frame's entries (pane_entries.h): the first folder, the view
// mode its settings give, and the timers of its probes.
#include <cstdint>
#include <string>

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

inline constexpr unsigned kProbeTimeoutTimer = 155;
inline constexpr unsigned kProbeTimeoutMs = 8000;

// The folder the list starts in when the viewer has no list to follow; a slow start folder
// is left in the pane's deferredStart instead. Empty when nothing is usable.
std::wstring ComputeStartFolder();
// StartView 1..3 chooses the mode (minus one); otherwise ViewMode; clamped to 0..2.
int ViewModeFromSettings(int startView, bool startViewRead, int viewMode, bool viewModeRead);
// Processes the folder tree's queued rename outcome now; the token of the parent's reload
// after a rename, else 0.
std::uint64_t CommitTreeRename(app::AppContext& ctx);

}  // namespace explorer
