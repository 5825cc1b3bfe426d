#pragma once
// What the layer reads of a process from /proc: the executable it runs. The single-instance
// hand-over trusts only peers that run this very program, and the program folder is the
// executable's.
#include <cstdint>
#include <string>

namespace plat {

// The path of the executable that process `pid` runs (the target of /proc/<pid>/exe, as the
// kernel's bytes); empty when it cannot be read (the process is gone or not ours to see).
// Once its file is replaced or deleted the kernel names it "<path> (deleted)".
std::string ProcessExecutable(std::uint32_t pid);

// The executable path this process was started from, read once as the program loads: after
// an upgrade replaced the program file it still names the program's path, as a new start of
// the same program does.
const std::string& StartExecutable();

}  // namespace plat
