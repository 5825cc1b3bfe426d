#pragma once
// The explorer frame's entry points used at start-up. The explorer mode is not built yet:
// creating the frame fails, so the start-up logs the failure and stays in viewer mode.
struct AppContext;

enum class UiState { List = 0, Image = 1 };

namespace explorerframe {

inline bool CreateFrame(AppContext&) { return false; }
inline bool Attach(AppContext&, int tier, bool activate, UiState state) { return false; }

}  // namespace explorerframe
