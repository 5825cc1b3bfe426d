#pragma once
// Lower-casing by the Unicode simple case map, character by character, whatever the
// process locale says (the toolkit sets LC_ALL from the environment, so towlower would
// follow the user's locale).
#include <string>
#include <string_view>

namespace plat {

wchar_t SimpleLower(wchar_t c);
std::wstring SimpleLower(std::wstring_view text);

}  // namespace plat
