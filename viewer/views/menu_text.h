#pragma once
// Names as menu texts.
#include <string>

namespace views {

// A copy of the text with every '&' doubled, so a menu shows the name literally.
std::wstring EscapeAmpersands(const std::wstring& text);

}  // namespace views
