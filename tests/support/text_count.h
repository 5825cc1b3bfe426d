#pragma once
// How often a log line or piece of text stands in a text, for tests that count what a run
// logged.
#include <cstddef>
#include <string>

namespace testtext {

// The occurrences of `what` in `text` that do not overlap, counted from the start.
inline std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace testtext
