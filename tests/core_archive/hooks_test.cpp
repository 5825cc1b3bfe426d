// The archive code's test hooks: the rule of their bounded values, and the throw hook (read
// once per process) checked in a child run of this test program with the variable set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/archive/archive_pool.h"
#include "core/archive/debug_output.h"
#include "tests/core_archive/fixtures.h"
#include "tests/support/test_env.h"

using vrellarc::ArchiveResult;

TEST(ArchiveHooks, BoundedVariablesAcceptOnlyTheirRange) {
  struct Case {
    const char* value;
    long expected;
  };
  // Zero doubles as the answer for a refused value, which is unambiguous because the range starts
  // at 1. 600001 is one past the top, "12a" has trailing text, and the sixteen-character
  // "0000000000000001" is refused although its value is 1.
  const Case cases[] = {{"600000", 600000}, {"600001", 0}, {"0", 0},   {"1", 1},
                        {"12a", 0},         {"", 0},       {"-5", 0},  {"0000000000000001", 0}};
  for (const Case& c : cases) EXPECT_EQ(vrellarc::detail::ParseBounded(c.value, 1, 600000), c.expected) << c.value;
  EXPECT_EQ(vrellarc::detail::ParseBounded(nullptr, 1, 600000), 0);
}

// Skipped in a normal run, where the variable is not 2. The first two Acquire calls use up the two
// throws, each reported as IoError with an invalid result; the third must open the same path
// normally.
TEST(ArchiveHooksChild, ThrowHookFailsTheFirstTwoOpens) {
  const char* v = std::getenv("PELLAVO_ARCPOOL_THROW");
  if (!v || std::string(v) != "2") GTEST_SKIP() << "run by ArchiveHooks.ThrowHookInAChild";
  const std::string dir = testenv::MakeTempDir("throwhook");
  const std::wstring zip = fixtures::Wide(fixtures::MakeZip(dir, "a.zip", {{"a.jpg", "a"}}));
  vrellarc::ArchivePool pool(4);
  ArchiveResult rc = ArchiveResult::Ok;
  EXPECT_FALSE(pool.Acquire(zip, &rc, nullptr).IsValid());
  EXPECT_EQ(rc, ArchiveResult::IoError);
  EXPECT_FALSE(pool.Acquire(zip, &rc, nullptr).IsValid());
  EXPECT_EQ(rc, ArchiveResult::IoError);
  EXPECT_TRUE(pool.Acquire(zip, &rc, nullptr).IsValid());
  EXPECT_EQ(rc, ArchiveResult::Ok);
  pool.DrainAll();
}

TEST(ArchiveHooks, ThrowHookInAChild) {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink does not add a terminating zero, so the string is built from the returned length.
  ASSERT_GT(n, 0);
  const std::string self(buf, static_cast<size_t>(n));
  const std::string cmd = "PELLAVO_ARCPOOL_THROW=2 '" + self +
                          "' --gtest_filter=ArchiveHooksChild.ThrowHookFailsTheFirstTwoOpens >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}
