/*
 * Follows the navigation trace store from empty, through one record, to full and wrapped, and
 * compares the CSV it writes at each stage. The steps depend on each other and on nothing having
 * been recorded earlier in the process. WriteCsvTo writes to a given path, while WriteCsv uses the
 * fixed path and writes only when records exist and the performance log is on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/navtrace.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// The store is process-wide, so one test walks it from empty to wrapped.
TEST(NavTrace, RingCountAndCsv) {
  ASSERT_EQ(foundation::Count(), 0);
  ASSERT_FALSE(perf::IsActive());
  const std::string csv = plat::WideToUtf8(foundation::CsvPath());
  ASSERT_FALSE(csv.empty());
  foundation::WriteCsv();  // nothing recorded
  EXPECT_FALSE(std::filesystem::exists(csv));

  foundation::TraceRecord rec;
  rec.navSeq = 7;
  rec.index = -1;
  rec.cacheHit = 1;
  rec.pinned = 0;
  rec.keyQpc = 1234567890123LL;
  rec.firstPaintQpc = 2;
  rec.fullPaintQpc = 3;
  rec.queueWaitMs = 1.5f;
  rec.staleWasteMs = 0.25f;
  foundation::Append(rec);
  const std::string dir = testenv::MakeTempDir("navtrace");
  ASSERT_TRUE(foundation::WriteCsvTo(plat::Utf8ToWide(dir + "/one.csv")));
  EXPECT_EQ(ReadAll(dir + "/one.csv"),
            "navSeq,index,cacheHit,keyQpc,firstPaintQpc,fullPaintQpc,queueWaitMs,inflightWaitMs,extractMs,"
            "thumbDecodeMs,fullDecodeMs,convertMs,cacheLookupMs,uploadMs,staleWasteMs,pinned\r\n"
            "7,-1,1,1234567890123,2,3,1.500,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.250,0\r\n");

  // Starts at 1 because the first record already fills slot 0. Slot i then holds navSeq 100 + i,
  // and the ring is exactly full.
  for (std::uint32_t i = 1; i < foundation::kCapacity; ++i) {
    rec.navSeq = 100 + i;
    foundation::Append(rec);
  }
  EXPECT_EQ(foundation::Count(), foundation::kCapacity);
  rec.navSeq = 99999;
  foundation::Append(rec);  // overwrites slot 0
  rec.navSeq = 88888;
  foundation::Append(rec);  // then slot 1
  // The count goes on past the capacity, although the file never has more rows than the ring has
  // slots.
  EXPECT_EQ(foundation::Count(), foundation::kCapacity + 2);
  ASSERT_TRUE(foundation::WriteCsvTo(plat::Utf8ToWide(dir + "/full.csv")));
  std::istringstream lines(ReadAll(dir + "/full.csv"));
  std::string line;
  int n = 0;
  std::string first, second, third;
  while (std::getline(lines, line)) {
    if (n == 1) first = line;
    if (n == 2) second = line;
    if (n == 3) third = line;
    ++n;
  }
  EXPECT_EQ(n, foundation::kCapacity + 1);
  EXPECT_EQ(first.substr(0, 6), "99999,");
  EXPECT_EQ(second.substr(0, 6), "88888,");
  // Rows come out in slot order, not by age: the two newest records stand first, followed by slot
  // 2 with 100 + 2.
  EXPECT_EQ(third.substr(0, 4), "102,");

  foundation::WriteCsv();  // the log is off: no file although records exist
  EXPECT_FALSE(std::filesystem::exists(csv));
  EXPECT_FALSE(foundation::WriteCsvTo(L"/proc/pellavo-navtrace.csv"));

  // With the log on, the exit dump writes the file.
  EXPECT_EXIT(
      {
        setenv("PELLAVO_PERFLOG", "1", 1);
        perf::BeginSession();
        const bool active = perf::IsActive();
        foundation::WriteCsv();
        perf::EndSession();
        std::exit(active && std::filesystem::exists(csv) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The child holds the same wrapped ring, so its dump must match the earlier file byte for byte.
  EXPECT_EQ(ReadAll(csv), ReadAll(dir + "/full.csv"));
}
