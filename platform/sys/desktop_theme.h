#pragma once
// The desktop's theme name and the kernel's version, for the look the program picks.
#include <string>
#include <string_view>

namespace plat {

// The toolkit theme the desktop uses: GTK_THEME (without its ":variant") when set, else the
// XSETTINGS value Net/ThemeName of the X display; empty when neither answers.
std::string DesktopThemeName();
// The string setting `name` in the bytes of an _XSETTINGS_SETTINGS property; empty when the
// bytes are malformed or hold no such string.
std::string XSettingsString(std::string_view bytes, std::string_view name);
// A theme name that names a high-contrast theme ("HighContrast", "HighContrastInverse", any case,
// blanks and dashes ignored).
bool IsHighContrastThemeName(std::string_view theme);
// The running kernel's version as major × 10000 + minor × 100 + patch (patch at most 99):
// 60112 for 6.1.12; 0 when it cannot be read.
unsigned KernelVersionNumber();

}  // namespace plat
