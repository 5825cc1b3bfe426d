#pragma once
// What the pane's folder menus show of a path.
#include <cstddef>
#include <string>

namespace explorer {

// The longest label a folder menu shows; a longer path loses its middle.
inline constexpr std::size_t kMenuLabelMaxChars = 160;

// A folder path as a menu label: cut to kMenuLabelMaxChars around an ellipsis, control
// characters (tabs, line breaks) shown as spaces, and every '&' doubled so that none is taken
// as a mnemonic.
std::wstring MenuPathLabel(const std::wstring& path);

}  // namespace explorer
