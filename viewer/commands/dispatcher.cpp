// commands::ExecuteCommand: the gates in their order, then the one row of the command table
// that takes the identifier, then the slot ranges. It returns false only for an identifier
// that belongs to no row and no range, so the window lets that message go to default
// handling; a refused, ignored or failed command is still handled.
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/foundation/command_ids.h"

using app::AppContext;

namespace commands {

bool ExecuteCommand(AppContext& ctx, unsigned id) {
  using namespace cmdid;
  if (commands::RefusedByGates(ctx, id)) return true;
  // The explorer frame's identifiers end there, except cut and paste the frame declined,
  // which run as the viewer's own commands.
  if (id >= kExplorerFirst && id <= kExplorerLast && commands::RunExplorerFrameStep(ctx, id)) return true;
  commands::CancelExplorerModalEdit(ctx, id);
  if (commands::IsUnassigned(id)) return false;
  if (id >= kViewFirst && id <= kViewLast) return commands::RunViewRow(ctx, id) || commands::RunRangeRule(ctx, id);
  if ((id >= kGeneralFirst && id <= kGeneralLast) || id == kExplorerCut || id == kExplorerPasteFiles)
    return commands::RunGeneralRow(ctx, id) || commands::RunRangeRule(ctx, id);
  if (id >= kListFirst && id <= kListLast) return commands::RunListRow(ctx, id) || commands::RunRangeRule(ctx, id);
  return false;
}

}  // namespace commands
