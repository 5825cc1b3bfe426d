// commands::ExecuteCommand: the gates in their order, then the one row of the command table
// that takes the identifier, then the slot ranges. It returns false only for an identifier
// that belongs to no row and no range, so the window lets that message go to default
// handling; a refused, ignored or failed command is still handled.
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/foundation/command_ids.h"

namespace commands {

bool ExecuteCommand(AppContext& ctx, unsigned id) {
  using namespace cmdid;
  if (dispatch::RefusedByGates(ctx, id)) return true;
  // The explorer frame's identifiers end there, except cut and paste the frame declined,
  // which run as the viewer's own commands.
  if (id >= kExplorerFirst && id <= kExplorerLast && dispatch::RunExplorerFrameStep(ctx, id)) return true;
  dispatch::CancelExplorerModalEdit(ctx, id);
  if (dispatch::IsUnassigned(id)) return false;
  if (id >= kViewFirst && id <= kViewLast) return dispatch::RunViewRow(ctx, id) || dispatch::RunRangeRule(ctx, id);
  if ((id >= kGeneralFirst && id <= kGeneralLast) || id == kExplorerCut || id == kExplorerPasteFiles)
    return dispatch::RunGeneralRow(ctx, id) || dispatch::RunRangeRule(ctx, id);
  if (id >= kListFirst && id <= kListLast) return dispatch::RunListRow(ctx, id) || dispatch::RunRangeRule(ctx, id);
  return false;
}

}  // namespace commands
