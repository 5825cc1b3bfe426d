#pragma once
// The context menu of the pane's grid and details list, which the views' context-menu callback
// opens: the viewer's file commands for the selected files, enabled from the selection, the
// location and the running file operations, the choice sent to the frame as WM_COMMAND.
#include <cstdint>

#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// A screen point packed as the menu takes it: x in the low 32 bits, y in the high 32 bits,
// both signed.
inline std::uint64_t PackScreenPoint(POINT at) {
  return static_cast<std::uint32_t>(at.x) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(at.y)) << 32);
}
inline POINT UnpackScreenPoint(std::uint64_t packed) {
  return POINT{static_cast<LONG>(static_cast<std::int32_t>(packed & 0xFFFFFFFFu)),
               static_cast<LONG>(static_cast<std::int32_t>(packed >> 32))};
}
// The point a context-menu request from the keyboard carries: it names no position.
inline bool IsKeyboardMenuPoint(POINT at) { return at.x == -1 && at.y == -1; }

// Opens the list's context menu at the packed screen point; the keyboard's point (-1, -1)
// opens the selection's properties instead.
void ShowListContextMenu(app::AppContext& ctx, std::uint64_t packedScreenPoint);

}  // namespace explorer
