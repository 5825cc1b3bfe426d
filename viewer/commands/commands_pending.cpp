// Commands whose owners are still being written: each answers "nothing done" until its real
// definition replaces it. Remove an entry when its real form lands.
#include "viewer/commands/view_commands.h"
#include "viewer/commands/window_commands.h"
#include "viewer/foundation/app_context.h"

namespace commands {



}  // namespace commands
