/*
 * Checks the line written for a fault inside a guarded codec call, and that a fault outside a
 * guard keeps its usual effect. The faults are raised in death-test children, so the test program
 * itself goes on.
 */
#include "core/decode/codec_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace vrellcore;

TEST(CodecGuard, FormatsTheGuardLine) {
  char buf[256];
  const size_t n = FormatGuardLine(buf, sizeof buf, 1234.5678, 0xB, 5 * 1024 + 100);
  // The time is rounded to three decimals, while 5220 bytes are cut down to 5KB.
  EXPECT_EQ(std::string(buf, n), "t=1234.568 [decode] SEH 백스톱 — 디코더 하드폴트 흡수 code=0xB (mem 5KB)\n");
  EXPECT_EQ(FormatGuardLine(buf, 8, 1.0, 1, 1), 7u);  // cut to the buffer, still terminated
}

TEST(CodecGuardDeathTest, FaultInsideACodecWritesTheLineAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CodecGuardScope guard(3 * 1024);
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGABRT), "SEH 백스톱 — 디코더 하드폴트 흡수 code=0xB \\(mem 3KB\\)");
}

TEST(CodecGuardDeathTest, FaultOutsideAGuardKeepsItsOwnMeaning) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer owns the fault handler it chains to";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The guard's scope has ended before the signal is raised, so the child dies of SIGSEGV and not
  // of the guard's SIGABRT.
  EXPECT_EXIT(
      {
        { CodecGuardScope guard(1); }
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}
