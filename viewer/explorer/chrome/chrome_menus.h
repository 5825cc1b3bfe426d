#pragma once
// The facts the frame's menus and dropdowns decide their items from, and the builders they share.
#include <string>

#include "platform/window/menu.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/frame/frame_host.h"

namespace app {
struct AppContext;
}  // namespace app
namespace views {
struct MenuState;
}  // namespace views

namespace explorer {

struct MenuContext {
  host::MenuFacts f;
  ChromeSnapshot s;
  bool imageState = false;     // the chrome shows the image state
  bool listFramed = false;     // the viewer is framed and the frame shows the list
  bool attachedImage = false;  // the viewer is not framed, or the frame shows the image
  bool fileCmds = false, oneFile = false, printEnabled = false, editEnabled = false;
  std::wstring editAccel;  // the edit command's shortcut, with the external editor
};
MenuContext CurrentMenuContext(const views::MenuState& state);

// A submenu with its id, or a disabled plain item with the same id and label when it is null.
void AppendSubmenuOrItem(HMENU menu, HMENU sub, UINT id, const wchar_t* label, bool enabled);
// The step (0..5) of the cell size nearest to `cellDip`, ties to the smaller.
int CellSizeStepOf(float cellDip);

void FillFileMenu(HMENU menu, const views::MenuState& state);
void FillEditMenu(HMENU menu, const views::MenuState& state);
void FillViewMenu(HMENU menu, const views::MenuState& state);
void FillGoMenu(HMENU menu, const views::MenuState& state);
void FillToolsMenu(HMENU menu, const views::MenuState& state, app::AppContext& app);
// The cell-size submenu; null when no menu can be made.
HMENU BuildCellSizeMenu(bool enabled);

// The toolbar dropdowns: each null only when no menu can be made (an unknown id: none).
HMENU BuildDropdownMenu(int commandId, app::AppContext& app, const views::MenuState& state);
HMENU BuildInfoMenu(app::AppContext& app, const views::MenuState& state);
HMENU BuildViewStyleMenu(const views::MenuState& state);
HMENU BuildOverflowMenu(app::AppContext& app, const views::MenuState& state);
// Shows a dropdown under its button, pressed while it is open, and sends the frame the choice.
void TrackToolbarMenu(HWND toolbar, int commandId, HMENU menu, app::AppContext& app);

}  // namespace explorer
