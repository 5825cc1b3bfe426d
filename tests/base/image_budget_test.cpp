/*
 * Checks how the image memory budget is chosen: from an environment variable in MiB if it holds a
 * usable number, otherwise from half the available memory, within bounds. It also checks the
 * platform readings of available and resident memory. The variable and the replaceable memory
 * query are shared by the whole process, so the tests that set them also reset them.
 */
#include "core/base/image_budget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/sys/memory.h"

using namespace vrellcore;

namespace {
constexpr uint64_t kMiB = 1048576;

struct EnvBudget {
  explicit EnvBudget(const char* v) {
    if (v) setenv("PELLAVO_IMAGE_BUDGET_MB", v, 1); else unsetenv("PELLAVO_IMAGE_BUDGET_MB");
  }
  ~EnvBudget() { unsetenv("PELLAVO_IMAGE_BUDGET_MB"); }
};
}  // namespace

TEST(ImageMemoryBudget, EnvironmentIsClampedToItsRange) {
  // Leading blanks are accepted, and a number too large for 64 bits ends at the upper limit and
  // does not wrap round.
  const struct { const char* value; uint64_t mb; } cases[] = {
      {"32", 64}, {"64", 64}, {"512", 512}, {"  700", 700}, {"100000", 16384}, {"99999999999999999999999", 16384},
  };
  for (const auto& c : cases) {
    EnvBudget env(c.value);
    EXPECT_EQ(ImageMemoryBudget(), c.mb * kMiB) << c.value;
  }
}

TEST(ImageMemoryBudget, ZeroOrNonNumericOrOverlongFallsBackToTheMemoryRule) {
  uint64_t avail = 0;
  const bool ok = plat::QueryAvailablePhysicalMemory(avail);
  const uint64_t rule = ImageBudgetFromAvailable(ok, avail);
  // The last text has 32 characters and is refused for its length, whereas the 23 digits in the
  // test above are still read and clamped.
  for (const char* v : {"0", "abc", "", "-5", "12345678901234567890123456789012"}) {
    EnvBudget env(v);
    EXPECT_EQ(ImageMemoryBudget(), rule) << v;
  }
}

TEST(ImageMemoryBudget, MemoryRuleHalvesAvailableWithinItsBounds) {
  // Half of 6 GiB is 3 GiB, cut to 2 GiB; half of 300 MiB is 150, raised to 256. A failed query
  // gives 2 GiB.
  EXPECT_EQ(ImageBudgetFromAvailable(true, 6ull * 1024 * kMiB), 2048 * kMiB);
  EXPECT_EQ(ImageBudgetFromAvailable(true, 300 * kMiB), 256 * kMiB);
  EXPECT_EQ(ImageBudgetFromAvailable(true, 1000 * kMiB), 500 * kMiB);
  EXPECT_EQ(ImageBudgetFromAvailable(false, 0), 0x80000000ull);
}

TEST(AvailableMemory, ParsesMemAvailableInKilobytes) {
  uint64_t b = 0;
  EXPECT_TRUE(plat::ParseMemAvailable("MemTotal: 100 kB\nMemFree: 5 kB\nMemAvailable:   2048 kB\n", b));
  EXPECT_EQ(b, 2048u * 1024);
  EXPECT_FALSE(plat::ParseMemAvailable("MemTotal: 100 kB\n", b));
  EXPECT_TRUE(plat::QueryAvailablePhysicalMemory(b));
  EXPECT_GT(b, 0u);
}

TEST(ResidentMemory, GrowsWhenTheProcessTouchesPages) {
  uint64_t before = 0, after = 0;
  ASSERT_TRUE(plat::QueryProcessResidentBytes(before));
  EXPECT_GT(before, 0u);
  constexpr size_t kTouched = 64u << 20;
  // Filling the block with ones writes to each of its pages, which makes them resident; reserved
  // memory alone would not count.
  std::vector<unsigned char> block(kTouched, 1);
  ASSERT_TRUE(plat::QueryProcessResidentBytes(after));
  // The 8 MiB allow for other pages leaving memory meanwhile. They are added on the left because
  // an unsigned subtraction could wrap.
  EXPECT_GE(after + (8u << 20), before + kTouched) << "before " << before << " after " << after;
  EXPECT_EQ(block[kTouched / 2], 1);
}

namespace {
bool Answer300MiB(uint64_t& b) {
  b = 300ull << 20;
  return true;
}
bool AnswerNothing(uint64_t&) { return false; }
}  // namespace

TEST(ImageMemoryBudget, ReplacedMemoryQueryDecidesTheRuleUntilRestored) {
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
  const uint64_t before = ImageMemoryBudget();
  // Setting a query returns the one it replaces, and null brings back the platform's own.
  const vrellcore::AvailableMemoryQuery platform = vrellcore::SetAvailableMemoryQuery(Answer300MiB);
  EXPECT_EQ(ImageMemoryBudget(), 256 * kMiB);
  uint64_t b = 0;
  EXPECT_TRUE(vrellcore::QueryAvailableMemory(b));
  EXPECT_EQ(b, 300ull << 20);
  EXPECT_EQ(vrellcore::SetAvailableMemoryQuery(AnswerNothing), &Answer300MiB);
  EXPECT_EQ(ImageMemoryBudget(), 0x80000000ull);
  vrellcore::SetAvailableMemoryQuery(nullptr);
  EXPECT_EQ(platform, &plat::QueryAvailablePhysicalMemory);
  const uint64_t after = ImageMemoryBudget();
  // Available memory moves between two readings, hence the tolerance.
  EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before), 64.0 * kMiB);
}
