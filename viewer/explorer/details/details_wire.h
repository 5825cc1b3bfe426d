#pragma once
// The pane's details view made and wired: created with the pane's children, its callbacks
// reaching the pane, its colours following the pane's theme.
struct AppContext;

namespace explorer {

// Creates the control as a child of the frame and wires its callbacks; false when it failed.
bool CreateDetailsView(AppContext& ctx);
// The pane's theme on the details view.
void ApplyDetailsTheme();
// The viewer's sort command a click on a column asks for, given the sort type in force.
unsigned DetailsSortCommand(int sortType, int currentSortType);

}  // namespace explorer
