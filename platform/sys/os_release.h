#pragma once
// What the system says of itself: the distribution's os-release text and the kernel's release,
// for the about dialog's version line.
#include <string>

namespace plat {

// The text of /etc/os-release, else of /usr/lib/os-release (at most 64 KB); empty when neither
// can be read.
std::string OsReleaseText();
// The running kernel's release ("6.1.0-28-amd64"); empty when uname fails.
std::string KernelRelease();

}  // namespace plat
