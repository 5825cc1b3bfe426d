// The hook tables and the hold points: each hold point takes only its range, reads its variable
// once per process, and the plain reads and writes follow the environment at each call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "core/base/hooks.h"
#include "platform/sys/hooks.h"
#include "viewer/foundation/hooks.h"

using foundation::Hook;

// The text goes straight to ParseHoldMs, so no row depends on the environment or on a value read
// earlier in the process. Zero is the answer for both "no hold" and "not accepted".
TEST(ViewerHooks, EachHoldPointTakesOnlyItsRange) {
  struct Case {
    Hook hook;
    const char* text;
    unsigned ms;
  };
  // Rows sit on both sides of a limit: 5000 passes and 5001 gives 0, so a value over the range is
  // dropped, not clamped. The long zero-padded 1 and " 20" must also give 0, which a plain numeric
  // conversion would not do.
  const Case cases[] = {
      {Hook::AnchorPublishDelayMs, "5000", 5000}, {Hook::AnchorPublishDelayMs, "5001", 0},
      {Hook::OpenDrainHoldMs, "1", 1},            {Hook::PreloadPutDelayMs, "250", 250},
      {Hook::DrainHoldMs, "2000", 2000},          {Hook::DrainHoldMs, "2001", 0},
      {Hook::ReadyHoldMs, "0", 0},                {Hook::ExitJoinStallMs, "600000", 600000},
      {Hook::ExitJoinStallMs, "600001", 0},       {Hook::ExitJoinStallMs, "12a", 0},
      {Hook::ExitJoinStallMs, "-5", 0},           {Hook::ExitJoinStallMs, "", 0},
      {Hook::ExitJoinStallMs, nullptr, 0},        {Hook::ExitJoinStallMs, "0000000000000001", 0},
      {Hook::ReadyHoldMs, " 20", 0},              {Hook::WatchdogMs, "100", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(foundation::ParseHoldMs(c.hook, c.text), c.ms)
        << foundation::HookInfoOf(c.hook).name << "=" << (c.text ? c.text : "(unset)");
}

// This has to be the first HoldMs call for ReadyHoldMs in the process: an earlier one would fix
// another value, and the 7 set here would not be seen.
TEST(ViewerHooks, AHoldPointReadsItsVariableOncePerProcess) {
  ::setenv("PELLAVO_READY_HOLD_MS", "7", 1);
  EXPECT_EQ(foundation::HoldMs(Hook::ReadyHoldMs), 7u);
  ::setenv("PELLAVO_READY_HOLD_MS", "9", 1);
  EXPECT_EQ(foundation::HoldMs(Hook::ReadyHoldMs), 7u);
  ::unsetenv("PELLAVO_READY_HOLD_MS");
  EXPECT_EQ(foundation::HoldMs(Hook::ReadyHoldMs), 7u);
  // A switch that is no hold point holds nothing, whatever its variable says.
  ::setenv("PELLAVO_WATCHDOG_MS", "500", 1);
  EXPECT_EQ(foundation::HoldMs(Hook::WatchdogMs), 0u);
  ::unsetenv("PELLAVO_WATCHDOG_MS");
}

TEST(ViewerHooks, PlainReadsAndWritesFollowTheEnvironment) {
  ::setenv("PELLAVO_ENUM_DELAY_MS", "40", 1);
  EXPECT_STREQ(foundation::HookText(Hook::EnumDelayMs), "40");
  ::setenv("PELLAVO_ENUM_DELAY_MS", "41", 1);
  EXPECT_STREQ(foundation::HookText(Hook::EnumDelayMs), "41");
  ::unsetenv("PELLAVO_ENUM_DELAY_MS");
  // An unset variable reads as null, not as an empty text.
  EXPECT_EQ(foundation::HookText(Hook::EnumDelayMs), nullptr);

  ::setenv("PELLAVO_DELUNDO_FAIL_BATCH", "1", 1);
  EXPECT_TRUE(foundation::HookIsOne(Hook::DelundoFailBatch));
  ::setenv("PELLAVO_DELUNDO_FAIL_BATCH", "11", 1);
  // "11" begins with a 1 but is not one: the whole text has to match.
  EXPECT_FALSE(foundation::HookIsOne(Hook::DelundoFailBatch));
  ::unsetenv("PELLAVO_DELUNDO_FAIL_BATCH");

  const char* before = std::getenv("PELLAVO_TEST_HOOKS");
  // The text is copied because a later setenv may invalidate what getenv returned. The pointer
  // itself is afterwards only tested for null, which tells an unset variable from an empty one.
  const std::string kept = before ? before : "";
  ::setenv("PELLAVO_TEST_HOOKS", "1", 1);
  EXPECT_TRUE(plat::TestHooksOn());
  ::setenv("PELLAVO_TEST_HOOKS", "0", 1);
  EXPECT_FALSE(plat::TestHooksOn());
  if (before)
    ::setenv("PELLAVO_TEST_HOOKS", kept.c_str(), 1);
  else
    ::unsetenv("PELLAVO_TEST_HOOKS");

  const char* budget = std::getenv("PELLAVO_IMAGE_BUDGET_MB");
  const std::string keptBudget = budget ? budget : "";
  vrellcore::SetHookText(vrellcore::Hook::ImageBudgetMb, "512");
  EXPECT_STREQ(std::getenv("PELLAVO_IMAGE_BUDGET_MB"), "512");
  vrellcore::SetHookText(vrellcore::Hook::ImageBudgetMb, nullptr);
  EXPECT_EQ(std::getenv("PELLAVO_IMAGE_BUDGET_MB"), nullptr);
  // No else branch is needed: the null write above has already removed the variable, which is the
  // state to leave if it was unset.
  if (budget) ::setenv("PELLAVO_IMAGE_BUDGET_MB", keptBudget.c_str(), 1);
}

TEST(ViewerHooks, EveryVariableHasOneRowInTheTablesOfAllLayers) {
  // One set serves the three tables, so a name used in two layers fails just like a repeat within
  // one table.
  std::set<std::string> names;
  auto add = [&](const plat::HookInfo& info) {
    EXPECT_TRUE(names.insert(info.name).second) << info.name << " has two rows";
    EXPECT_TRUE(*info.values && *info.readBy && *info.text) << info.name;
  };
  for (int i = 0; i < static_cast<int>(plat::Hook::Count); ++i) add(plat::HookInfoOf(static_cast<plat::Hook>(i)));
  for (int i = 0; i < static_cast<int>(vrellcore::Hook::Count); ++i)
    add(vrellcore::HookInfoOf(static_cast<vrellcore::Hook>(i)));
  for (int i = 0; i < static_cast<int>(Hook::Count); ++i) add(foundation::HookInfoOf(static_cast<Hook>(i)));
  EXPECT_EQ(names.size(), static_cast<size_t>(plat::Hook::Count) + static_cast<size_t>(vrellcore::Hook::Count) +
                              static_cast<size_t>(Hook::Count));
  // The loops above cannot notice rows that are out of step with their enumerators, so one known
  // pair per layer is compared. The std::string makes it a comparison of text, not of pointers.
  EXPECT_EQ(foundation::HookInfoOf(Hook::ReadyHoldMs).name, std::string("PELLAVO_READY_HOLD_MS"));
  EXPECT_EQ(vrellcore::HookInfoOf(vrellcore::Hook::ArcpoolThrow).name, std::string("PELLAVO_ARCPOOL_THROW"));
  EXPECT_EQ(plat::HookInfoOf(plat::Hook::TestNoTrash).name, std::string("PELLAVO_TEST_NO_TRASH"));
}
