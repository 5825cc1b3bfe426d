// Off forms of the commands the main window calls: the return to the explorer host, the
// modal file-operation scopes and the file-operation worker. Each does nothing and reports
// nothing done.
#include <string>
#include <utility>
#include <vector>

#include "viewer/commands/commands.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/commands/navigation.h"

using app::AppContext;

namespace commands {

[[gnu::weak]] bool ReturnToExplorerHost(AppContext&) { return false; }

}  // namespace commands
