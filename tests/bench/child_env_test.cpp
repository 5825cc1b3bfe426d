// The environment open_first_paint hands its children: the folders it sets take the place
// of inherited ones, so the child writes its log where the benchmark reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_env.h"

namespace {

// The value a child's getenv would find: the first entry of that name.
std::string Lookup(const std::vector<std::string>& env, const std::string& name) {
  for (const std::string& e : env)
    if (e.compare(0, name.size() + 1, name + "=") == 0) return e.substr(name.size() + 1);
  return "<unset>";
}

TEST(OpenFirstPaintEnv, SetFoldersReplaceInheritedOnes) {
  const char* inherited[] = {"HOME=/home/u", "XDG_DATA_HOME=/home/u/.local/share", "PATH=/usr/bin",
                             "XDG_CACHE_HOME=/elsewhere", "XDG_DATA_HOME_EXTRA=keep", nullptr};
  const std::vector<std::string> env =
      openfirstpaint::ChildEnvironment(inherited, {"XDG_DATA_HOME=/run/h0", "XDG_CACHE_HOME=/run/h0/cache",
                                                   "PELLAVO_PERFLOG=1"});
  EXPECT_EQ(Lookup(env, "XDG_DATA_HOME"), "/run/h0");
  EXPECT_EQ(Lookup(env, "XDG_CACHE_HOME"), "/run/h0/cache");
  EXPECT_EQ(Lookup(env, "PELLAVO_PERFLOG"), "1");
  EXPECT_EQ(Lookup(env, "HOME"), "/home/u");
  EXPECT_EQ(Lookup(env, "PATH"), "/usr/bin");
  EXPECT_EQ(Lookup(env, "XDG_DATA_HOME_EXTRA"), "keep");
  EXPECT_EQ(std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("XDG_DATA_HOME=", 0) == 0; }),
            1);
  EXPECT_EQ(env.size(), 6u);
}

TEST(OpenFirstPaintEnv, NothingInheritedGivesJustTheOwnVariables) {
  const char* none[] = {nullptr};
  EXPECT_EQ(openfirstpaint::ChildEnvironment(none, {"A=1", "B=2"}), (std::vector<std::string>{"A=1", "B=2"}));
}

}  // namespace
