// The resumable pass over a solid 7z: requests for later entries continue the pass, a
// request behind it starts a new one, a cancelled request keeps the pass's place, and a
// pass left waiting ends by itself. Passes are counted where 7-Zip's extraction starts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/sz_batch.h"
#include "core/archive/sz_session.h"
#include "tests/core_archive/fixtures.h"
#include "tests/support/test_env.h"

using namespace fixtures;
using vrellarc::ArchiveResult;
using vrellarc::Buffer;
using vrellarc::detail::SzPassCount;

namespace {

// Twelve entries of distinct content in one solid LZMA2 block.
const std::string& Book7z() {
  static const std::string path = [] {
    const std::string dir = testenv::MakeTempDir("szpass");
    Run(dir, "mkdir -p src");
    for (int i = 0; i < 12; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/src/p%02d.jpg", i);
      WriteFile(dir + name, Pattern(20000 + 3000 * i, static_cast<unsigned>(i + 7)));
    }
    if (!Run(dir + "/src", "7z a -t7z -m0=lzma2 -ms=on -mmt=1 ../book.7z . >/dev/null")) throw std::runtime_error("7z");
    return dir + "/book.7z";
  }();
  return path;
}

struct Opened {
  vrellarc::Archive archive;
  std::vector<std::uint32_t> items;        // item index per listed position
  std::map<unsigned, std::uint32_t> crcs;  // item index -> CRC of its bytes

  Opened() {
    if (archive.Open(Wide(Book7z()), nullptr, false) != ArchiveResult::Ok) return;
    for (size_t k = 0; k < archive.ItemCount(); ++k) {
      const std::uint32_t item = archive.Item(k).index;
      Buffer one;
      if (archive.Extract(item, one, nullptr) != ArchiveResult::Ok) continue;
      items.push_back(item);
      crcs[item] = static_cast<std::uint32_t>(crc32(0, one.data.get(), static_cast<uInt>(one.size)));
    }
  }

  // Extracts the listed positions; returns the result and checks every delivered entry's bytes.
  ArchiveResult Many(const std::vector<int>& positions, std::vector<unsigned>* got,
                     const vrellarc::CancelCallback* cancel = nullptr, vrellarc::ExtractStats* stats = nullptr) {
    std::vector<std::uint32_t> want;
    for (int p : positions) want.push_back(items[static_cast<size_t>(p)]);
    vrellarc::ExtractStats local;
    return archive.ExtractMany(
        want,
        [&](unsigned index, Buffer&& b) {
          if (got) got->push_back(index);
          EXPECT_EQ(crc32(0, b.data.get(), static_cast<uInt>(b.size)), crcs[index]) << index;
          return true;
        },
        stats ? stats : &local, cancel);
  }
};

TEST(SzPass, LaterEntriesContinueThePassAndAnEntryBehindItStartsANewOne) {
  Opened o;
  ASSERT_EQ(o.items.size(), 12u);
  const struct {
    std::vector<int> positions;
    std::uint64_t newPasses;
  } steps[] = {
      {{0, 1, 2}, 1},  // the first request starts the pass
      {{3, 4}, 0},     // continues
      {{5}, 0},        // a single entry continues the pass too
      {{8, 9}, 0},     // passing over entries on the way
      {{6, 7}, 1},     // behind the pass: a new one
      {{7, 10}, 1},    // 7 was delivered already: behind again
      {{11}, 0},
  };
  for (size_t s = 0; s < std::size(steps); ++s) {
    const std::uint64_t before = SzPassCount();
    std::vector<unsigned> got;
    vrellarc::ExtractStats stats;
    ASSERT_EQ(o.Many(steps[s].positions, &got, nullptr, &stats), ArchiveResult::Ok) << s;
    EXPECT_TRUE(stats.batch) << s;
    std::vector<unsigned> expected;
    for (int p : steps[s].positions) expected.push_back(o.items[static_cast<size_t>(p)]);
    EXPECT_EQ(got, expected) << s;
    EXPECT_EQ(SzPassCount() - before, steps[s].newPasses) << s;
  }
}

TEST(SzPass, ACancelledRequestKeepsThePassForTheEntriesItLeft) {
  // Wherever the cancel lands after the first delivery (before the next entry, inside it or
  // after it), the entries left over come from the same pass, with their bytes intact.
  for (int fireAt = 1; fireAt <= 6; ++fireAt) {
    Opened o;
    ASSERT_EQ(o.items.size(), 12u);
    struct Probe {
      std::vector<unsigned>* got;
      int fireAt;
      int checks;
    };
    std::vector<unsigned> got;
    Probe probe{&got, fireAt, 0};
    const vrellarc::CancelCallback cancel{[](void* self) {
                                            auto* p = static_cast<Probe*>(self);
                                            return !p->got->empty() && ++p->checks >= p->fireAt;
                                          },
                                          &probe};
    const std::uint64_t before = SzPassCount();
    EXPECT_EQ(o.Many({0, 1, 2, 3, 4, 5}, &got, &cancel), ArchiveResult::Cancelled) << fireAt;
    ASSERT_GE(got.size(), 1u);
    ASSERT_LT(got.size(), 6u);
    std::vector<int> rest;
    for (size_t p = got.size(); p < 12; ++p) rest.push_back(static_cast<int>(p));
    std::vector<unsigned> after;
    EXPECT_EQ(o.Many(rest, &after), ArchiveResult::Ok) << fireAt;
    EXPECT_EQ(after.size(), rest.size()) << fireAt;
    EXPECT_EQ(SzPassCount() - before, 1u) << fireAt;
  }
}

TEST(SzPass, APassLeftWaitingEndsAndTheNextRequestStartsOver) {
  Opened o;
  ASSERT_EQ(o.items.size(), 12u);
  const int idle = vrellarc::detail::SzSession::IdleMs();
  vrellarc::detail::SzSession::SetIdleMs(50);
  const std::uint64_t before = SzPassCount();
  ASSERT_EQ(o.Many({0, 1}, nullptr), ArchiveResult::Ok);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<unsigned> got;
  ASSERT_EQ(o.Many({2, 3}, &got), ArchiveResult::Ok);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(SzPassCount() - before, 2u);
  vrellarc::detail::SzSession::SetIdleMs(idle);
  // Closing the archive while its pass waits ends the pass.
  o.archive.Close();
  EXPECT_EQ(o.archive.ExtractMany(std::vector<std::uint32_t>{o.items[4]}, nullptr, nullptr, nullptr),
            ArchiveResult::IoError);
}

}  // namespace
