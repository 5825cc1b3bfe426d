#pragma once
// Starting a viewer as a child with its own folders, and stopping it again.
#include <sys/types.h>

#include <string>
#include <vector>

#include "bench/support/child_stop.h"

namespace openfirstpaint {

// argv[0] is the program's path. The child's XDG folders are below home, so its log and
// settings land where the run reads them; quiet sends its output to /dev/null.
// extra: NAME=VALUE strings set beside them (HOME, for a run that must not see the user's).
pid_t StartChild(const std::vector<std::string>& argv, const std::string& home, bool pellavo, bool quiet,
                 const std::vector<std::string>& extra = {});
// Runs a program to its end in the same environment as StartChild's; its output in *out
// when given. True when it exits 0.
bool RunInHome(const std::vector<std::string>& argv, const std::string& home, const std::vector<std::string>& extra,
               std::string* out);
// SIGTERM, two seconds to go, then SIGKILL.
using benchsupport::StopChild;
bool ChildExited(pid_t pid);
// Whole-process wall time of a program run to its end, in ms; -1 when it fails.
double TimeWholeRun(const std::vector<std::string>& argv);
// The program's path on PATH, or "".
std::string FindOnPath(const std::string& name);

}  // namespace openfirstpaint
