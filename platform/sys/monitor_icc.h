#pragma once
#include <cstdint>
#include <vector>

namespace plat {

// The ICC profile a colour-management daemon published on the X11 root window
// (_ICC_PROFILE of the default screen). False without an X display or without the property.
// libX11 is loaded at run time, so a machine without X libraries simply has no profile.
bool QueryRootWindowIccProfile(std::vector<uint8_t>& bytes);

}  // namespace plat
