#pragma once
// The value of one "key=value" line of a state dump, for tests that read the program's dumps.
#include <cstddef>
#include <string>

namespace testtext {

// The text after "key=" on the dump's line of that key; "<none>" when the dump has no such line.
inline std::string DumpValue(const std::string& dump, const std::string& key) {
  const std::string at = "\n" + key + "=";
  const std::string text = "\n" + dump;
  const std::size_t p = text.find(at);
  if (p == std::string::npos) return "<none>";
  const std::size_t start = p + at.size();
  return text.substr(start, text.find('\n', start) - start);
}

}  // namespace testtext
