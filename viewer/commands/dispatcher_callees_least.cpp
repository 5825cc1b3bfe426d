// Off forms of the commands the dispatcher hands work to: each does nothing, and those that
// answer report that nothing was done (no folder was chosen, no undo started), so no caller
// shows a success.
#include <functional>
#include <string>
#include <vector>

#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"

namespace commands {

}  // namespace commands
