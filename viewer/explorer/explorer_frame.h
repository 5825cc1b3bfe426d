#pragma once
// The explorer frame's entry points used at start-up. The explorer mode is not built yet:
// creating the frame fails, so the start-up logs the failure and stays in viewer mode.
struct AppContext;

enum class UiState { List = 0, Image = 1 };

namespace explorerframe {

inline bool CreateFrame(AppContext&) { return false; }
inline bool Attach(AppContext&, int tier, bool activate, UiState state) { return false; }
// Test commands of the explorer frame; without a frame there is nothing to do.
inline long HandleTestCommand(AppContext&, unsigned long, long) { return 0; }

}  // namespace explorerframe
