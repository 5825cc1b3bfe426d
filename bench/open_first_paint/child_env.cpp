#include "child_env.h"

#include <algorithm>

namespace openfirstpaint {

namespace {

// The name part of NAME=VALUE (the whole text when it has no '=').
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<std::string> ChildEnvironment(const char* const* inherited, const std::vector<std::string>& overrides) {
  std::vector<std::string> names;
  names.reserve(overrides.size());
  for (const std::string& o : overrides) names.push_back(NameOf(o));
  std::vector<std::string> env;
  for (const char* const* e = inherited; e && *e; ++e) {
    const std::string entry(*e);
    if (std::find(names.begin(), names.end(), NameOf(entry)) == names.end()) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

}  // namespace openfirstpaint
