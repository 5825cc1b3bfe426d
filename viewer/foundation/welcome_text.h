#pragma once
// The start screen's welcome text: the built-in default stands for "the program's own text",
// shown in the interface's language, while a text the user wrote is shown as written.
#include <string>

namespace foundation {

// What the start screen and the decor page show for the setting `WelcomeMsg`.
std::wstring ShownWelcomeText(const std::wstring& setting);
// What the setting takes from the decor page's field: the default shown in this language
// stays the built-in default, so it follows a later change of language.
std::wstring StoredWelcomeText(const std::wstring& typed);

}  // namespace foundation
