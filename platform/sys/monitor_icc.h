#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The ICC profile a colour-management daemon published on the X11 root window
// (_ICC_PROFILE of the default screen). False without an X display or without the property.
// libX11 is loaded at run time, so a machine without X libraries simply has no profile.
bool QueryRootWindowIccProfile(std::vector<uint8_t>& bytes);
// The profile of screen n by the X ICC profile convention: _ICC_PROFILE for screen 0,
// _ICC_PROFILE_<n> for screen n, on the root window. False as above, or for n < 0.
bool QueryScreenIccProfile(int screen, std::vector<uint8_t>& bytes);
// The property name that convention gives screen n.
std::string ScreenIccPropertyName(int screen);

}  // namespace plat
