#pragma once
// The environment a measured child starts with: the benchmark's own environment, with
// every variable the benchmark sets for the child replaced (not appended after the
// inherited one, which a child's getenv would read first).
#include <string>
#include <vector>

namespace openfirstpaint {

// inherited: NAME=VALUE strings (null-terminated array, like environ); overrides:
// NAME=VALUE strings that take the place of any inherited variable of the same name.
std::vector<std::string> ChildEnvironment(const char* const* inherited, const std::vector<std::string>& overrides);

}  // namespace openfirstpaint
