// commands::ExecuteCommand: the gates in their order, then the one row of the command table
// that takes the identifier, then the slot ranges. It returns false only for an identifier
// that belongs to no row and no range, so the window lets that message go to default
// handling; a refused, ignored or failed command is still handled.
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher.h"

namespace commands {

bool ExecuteCommand(AppContext& ctx, unsigned id) {
  if (dispatch::RefusedByGates(ctx, id)) return true;
  // The explorer frame's identifiers end there, except cut and paste the frame declined,
  // which run as the viewer's own commands.
  if (id >= 40220 && id <= 40275 && dispatch::RunExplorerFrameStep(ctx, id)) return true;
  dispatch::CancelExplorerModalEdit(ctx, id);
  if (dispatch::IsUnassigned(id)) return false;
  if (id >= 10001 && id <= 10097) return dispatch::RunViewRow(ctx, id) || dispatch::RunRangeRule(ctx, id);
  if ((id >= 40001 && id <= 40217) || id == 40240 || id == 40241)
    return dispatch::RunGeneralRow(ctx, id) || dispatch::RunRangeRule(ctx, id);
  if (id >= 41000 && id <= 41272) return dispatch::RunListRow(ctx, id) || dispatch::RunRangeRule(ctx, id);
  return false;
}

}  // namespace commands
