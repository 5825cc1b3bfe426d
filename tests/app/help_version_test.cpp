// --help and --version of every installed program: the usage or the version on standard
// output and exit code 0, with no display to open a window on (a program that tried would
// fail to start its toolkit) and nothing on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "platform/sys/help_version.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

std::string RunQuietly(const std::string& program, const std::string& argument, int* status, std::string* errors) {
  const std::string err = testenv::MakeTempDir("help-version") + "/stderr";
  const std::string out = testtool::Run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                            testtool::Program(program) + "' " + argument + " 2>'" + err + "'",
                                        status);
  *errors = testtool::Run("cat '" + err + "'");
  return out;
}

TEST(HelpVersion, EveryProgramPrintsItsUsageAndVersionAndEndsWithZero) {
  const struct {
    const char* program;
    const char* usageStart;
    const char* mentions;  // an option the usage names
  } cases[] = {
      {"Pellavo", "Usage: Pellavo ", "/newinstance"},
      {"PellavoEditor", "Usage: PellavoEditor ", "--out-file FILE"},
      {"pellavo-thumbnailer", "usage: pellavo-thumbnailer -i INPUT", "--register"},
      {"pellavo-open", "usage: pellavo-open ", "--title"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    int status = -1;
    std::string errors;
    const std::string usage = RunQuietly(c.program, "--help", &status, &errors);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(usage.rfind(c.usageStart, 0), 0u) << usage;
    EXPECT_NE(usage.find(c.mentions), std::string::npos) << usage;
    EXPECT_NE(usage.find("--version"), std::string::npos) << usage;
    EXPECT_EQ(errors, "");
    const std::string version = RunQuietly(c.program, "--version", &status, &errors);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(version, std::string(c.program) + " " + plat::ProgramVersion() + "\n");
    EXPECT_EQ(errors, "");
  }
  EXPECT_STREQ(plat::ProgramVersion(), "2.1.0");
}

// Only a first argument of exactly "--help" or "--version" answers; anything else is the
// program's own.
TEST(HelpVersion, OnlyTheExactFirstArgumentAnswers) {
  const char* const none[] = {"p"};
  EXPECT_FALSE(plat::AnswerHelpOrVersion(1, none, "p", "u\n"));
  const char* const later[] = {"p", "x.png", "--help"};
  EXPECT_FALSE(plat::AnswerHelpOrVersion(3, later, "p", "u\n"));
  const char* const near[] = {"p", "--helpme"};
  EXPECT_FALSE(plat::AnswerHelpOrVersion(2, near, "p", "u\n"));
  const char* const single[] = {"p", "-version"};
  EXPECT_FALSE(plat::AnswerHelpOrVersion(2, single, "p", "u\n"));
}

}  // namespace
