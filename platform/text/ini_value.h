#pragma once
// A language file's value after its blanks were trimmed: one written in double quotes keeps
// what is inside them, blanks at either end included ("Done= types now open" loses its
// blank; Done=" types now open" keeps it).
#include <string_view>

namespace plat {

inline std::wstring_view UnquotedIniValue(std::wstring_view value) {
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace plat
