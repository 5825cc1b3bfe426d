#pragma once
// The pane's details view made and wired: created with the pane's children, its callbacks
// reaching the pane, its colours following the pane's theme.
namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// Creates the control as a child of the frame and wires its callbacks; false when it failed.
bool CreateDetailsView(app::AppContext& ctx);
// The pane's theme on the details view.
void ApplyDetailsTheme();
// The viewer's sort command a click on a column asks for, given the sort type in force.
unsigned DetailsSortCommand(int sortType, int currentSortType);

}  // namespace explorer
