// The batch conversion's one memory budget: the bytes a conversion holds for a declared size,
// a load that waits while another holds the budget, and a batch of small files declaring huge
// pictures that keeps to the budget across its workers and reports each reduced output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/base/hooks.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/batch_budget.h"
#include "viewer/output/batch_run.h"

namespace {

using output::convertdialog::BatchBudget;
using output::convertdialog::BudgetHold;
using testfiles::W;

constexpr std::uint64_t kMiB = 1048576;

TEST(BatchBudget, AConversionHoldsTwoPicturesOfItsSizeAtMostTheBudget) {
  struct Case {
    std::uint64_t w, h, budget, bytes;
  } const kCases[] = {
      {6000, 4000, 2048 * kMiB, 6000ull * 4000 * 8},
      {65500, 65500, 2048 * kMiB, 2048 * kMiB},
      {8000, 8000, 64 * kMiB, 64 * kMiB},
      {1ull << 40, 1ull << 40, 256 * kMiB, 256 * kMiB},  // the product overflows
      {0, 0, 256 * kMiB, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(output::convertdialog::ConversionBytes(c.w, c.h, c.budget), c.bytes);
  }
}

TEST(BatchBudget, ALoadWaitsWhileAnotherHoldsTheRoomAndOneAloneAlwaysGoes) {
  BatchBudget budget(100);
  BudgetHold first = budget.Hold(70);
  std::atomic<bool> got{false};
  std::thread second([&] {
    BudgetHold hold = budget.Hold(50);
    got.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got.load()) << "70 + 50 do not fit 100";
  first.Release();
  second.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(budget.Peak(), 70u);
  // More than the whole budget is held as the whole budget, alone.
  BudgetHold big = budget.Hold(1000);
  EXPECT_EQ(big.Bytes(), 100u);
}

// Six files of about a kilobyte that declare 8000 x 8000 pixels, four workers, a 64 MiB budget:
// each decode is kept to the budget and the workers hold it one at a time.
TEST(BatchBudget, SmallFilesDeclaringHugePicturesKeepToOneBudgetAndSayTheyWereReduced) {
  const std::string dir = testenv::MakeTempDir("batch-budget");
  ASSERT_EQ(testtool::Shell("convert -size 16x16 xc:gray -quality 90 '" + dir + "/seed.jpg'"), 0)
      << "convert is missing (Debian package imagemagick)";
  std::string seed = testfiles::Read(dir + "/seed.jpg");
  const std::size_t sof = seed.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (int i = 0; i < 2; ++i) {
    seed[sof + 5 + 2 * i] = static_cast<char>(8000 >> 8);
    seed[sof + 6 + 2 * i] = static_cast<char>(8000 & 0xFF);
  }
  ASSERT_LT(seed.size(), 2048u);
  std::vector<std::wstring> queue;
  for (int i = 0; i < 6; ++i) {
    const std::string path = dir + "/huge" + std::to_string(i) + ".jpg";
    testfiles::Write(path, seed);
    queue.push_back(W(path));
  }
  vrellcore::SetHookText(vrellcore::Hook::ImageBudgetMb, "64");
  ::setenv("XQ_CONVERT_WORKERS", "4", 1);
  output::ConvertOptions o;
  o.format = output::kOutJpeg;
  struct Sink : output::convertdialog::BatchSink {
    void Append(const std::wstring& text) override {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(text);
    }
    void Progress(int) override {}
    std::mutex mutex;
    std::vector<std::wstring> lines;
  } sink;
  output::convertdialog::BatchJob job;
  ASSERT_TRUE(output::convertdialog::PrepareBatch(queue, o, sink, job));
  const auto counts = output::convertdialog::BatchThreadMain(job, sink);
  vrellcore::SetHookText(vrellcore::Hook::ImageBudgetMb, nullptr);
  ::unsetenv("XQ_CONVERT_WORKERS");
  EXPECT_EQ(counts.ok, 6);
  EXPECT_EQ(counts.reduced, 6);
  EXPECT_GT(counts.peakBytes, 0u);
  EXPECT_LE(counts.peakBytes, 64 * kMiB);
  int reducedLines = 0;
  const std::wstring note = std::wstring(foundation::Lang("Convert.LogReducedToFit")) + L": 8000×8000 → ";
  for (const std::wstring& line : sink.lines)
    if (line.rfind(L"  ✓ ", 0) == 0 && line.find(note) != std::wstring::npos) ++reducedLines;
  EXPECT_EQ(reducedLines, 6);
}

}  // namespace
