#pragma once
// The installed font families (EnumFontFamiliesExW's list) over the toolkit's font database:
// smoothly scalable families whose names do not begin with '@', CFF outlines included (the
// painter draws them), and the case-blind order of names of the user's locale.
#include <string>
#include <vector>

namespace plat {

// The families as the font database names them, in its order.
std::vector<std::wstring> ScalableFontFamilies();
// Whether a family of exactly that name (ignoring case) is installed; a substitute the font
// configuration would pick for it does not count.
bool FontFamilyInstalled(const std::wstring& name);
// Below zero when a sorts before b, zero when they are equal, ignoring case, in the user's locale.
int CompareNamesNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace plat
