// Extraction of many entries of a solid 7z in one pass through 7-Zip's library: what is
// delivered, the consumer's answers, requests the batch sends back, the thread plan over
// the block layout, and the tool's report under the batch switches.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/sz_batch.h"
#include "core/archive/vzl_backend.h"
#include "tests/core_archive/fixtures.h"
#include "tests/support/test_env.h"

using namespace fixtures;
using vrellarc::ArchiveResult;
using vrellarc::Buffer;
using vrellarc::detail::SzBatchState;
using vrellarc::detail::SzItemLayout;

namespace {

std::string Dir() {
  static const std::string d = testenv::MakeTempDir("szbatch");
  return d;
}

// Files of distinct content, one solid LZMA2 block (plus an empty folder, which 7-Zip
// numbers like a file).
const std::string& Solid7z() {
  static const std::string path = [] {
    const std::string src = Dir() + "/src";
    Run(Dir(), "mkdir -p src/sub src/emptydir");
    for (int i = 0; i < 12; ++i) {
      Bytes b = Pattern(3000 + 700 * i, static_cast<unsigned>(i + 1));
      char name[32];
      std::snprintf(name, sizeof name, "%s/p%02d.jpg", i < 6 ? "" : "sub/", i);
      WriteFile(src + "/" + name, b);
    }
    if (!Run(src, "7z a -t7z -m0=lzma2 -ms=on -mmt=1 ../solid.7z . >/dev/null")) throw std::runtime_error("7z");
    return Dir() + "/solid.7z";
  }();
  return path;
}

std::vector<std::uint32_t> AllIndices(const vrellarc::Archive& a) {
  std::vector<std::uint32_t> v;
  for (size_t k = 0; k < a.ItemCount(); ++k) v.push_back(a.Item(k).index);
  return v;
}

TEST(SzBatch, SolidSevenZipDeliversEveryEntryOnceInOrderWithItsBytes) {
  vrellarc::Archive a;
  ASSERT_EQ(a.Open(Wide(Solid7z()), nullptr, false), ArchiveResult::Ok);
  ASSERT_EQ(a.ItemCount(), 12u);
  const char* why = nullptr;
  ASSERT_TRUE(a.CanBatchExtract(&why)) << why;
  std::vector<std::uint32_t> want = AllIndices(a);
  want.push_back(want[3]);  // a duplicate is extracted once
  std::map<unsigned, std::uint32_t> expected;
  for (size_t k = 0; k < a.ItemCount(); ++k) {
    Buffer one;
    ASSERT_EQ(a.Extract(a.Item(k).index, one, nullptr), ArchiveResult::Ok);
    expected[a.Item(k).index] = static_cast<std::uint32_t>(crc32(0, one.data.get(), static_cast<uInt>(one.size)));
  }
  std::vector<unsigned> order;
  vrellarc::ExtractStats stats;
  ASSERT_EQ(a.ExtractMany(
                want,
                [&](unsigned index, Buffer&& b) {
                  order.push_back(index);
                  EXPECT_EQ(crc32(0, b.data.get(), static_cast<uInt>(b.size)), expected[index]) << index;
                  return true;
                },
                &stats, nullptr),
            ArchiveResult::Ok);
  EXPECT_TRUE(stats.batch);
  ASSERT_EQ(order.size(), 12u);
  for (size_t k = 1; k < order.size(); ++k) EXPECT_LT(order[k - 1], order[k]);
  EXPECT_GE(stats.threads, 1u);
  EXPECT_GT(stats.bytes, 0u);
  EXPECT_TRUE(a.CanBatchExtract(&why));
}

TEST(SzBatch, ConsumerAnswersEndTheBatch) {
  vrellarc::Archive a;
  ASSERT_EQ(a.Open(Wide(Solid7z()), nullptr, false), ArchiveResult::Ok);
  const std::vector<std::uint32_t> want = AllIndices(a);
  struct Case {
    int stopAt;
    bool doThrow;
    ArchiveResult result;
  } cases[] = {{2, false, ArchiveResult::Cancelled}, {3, true, ArchiveResult::IoError}};
  for (const Case& c : cases) {
    int calls = 0;
    vrellarc::ExtractStats stats;
    const ArchiveResult r = a.ExtractMany(
        want,
        [&](unsigned, Buffer&&) {
          ++calls;
          if (calls == c.stopAt && c.doThrow) throw std::runtime_error("consumer");
          return calls != c.stopAt;
        },
        &stats, nullptr);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(calls, c.stopAt);
    EXPECT_TRUE(stats.batch);
  }
  // Neither answer marks the backend: the next request is a batch again.
  const char* why = nullptr;
  EXPECT_TRUE(a.CanBatchExtract(&why));
  const vrellarc::CancelCallback late{[](void* n) { return ++*static_cast<int*>(n) > 40; }, new int(0)};
  vrellarc::ExtractStats stats;
  EXPECT_EQ(a.ExtractMany(want, [](unsigned, Buffer&&) { return true; }, &stats, &late), ArchiveResult::Cancelled);
  delete static_cast<int*>(late.user);
  EXPECT_TRUE(a.CanBatchExtract(&why));
}

TEST(SzBatch, RequestsTheBatchCannotServeGoItemByItemWithoutRecordingAFailure) {
  vrellarc::Archive a;
  ASSERT_EQ(a.Open(Wide(Solid7z()), nullptr, false), ArchiveResult::Ok);
  const std::vector<std::uint32_t> all = AllIndices(a);
  // The folder entry is numbered by 7-Zip but never listed.
  std::uint32_t unlisted = 0;
  while (std::find(all.begin(), all.end(), unlisted) != all.end()) ++unlisted;
  const std::vector<std::vector<std::uint32_t>> requests = {{all[0]}, {all[0], unlisted, all[1]}};
  for (const auto& req : requests) {
    vrellarc::ExtractStats stats;
    int calls = 0;
    EXPECT_EQ(a.ExtractMany(req, [&](unsigned, Buffer&&) { return ++calls > 0; }, &stats, nullptr),
              ArchiveResult::Ok);
    EXPECT_FALSE(stats.batch);
    EXPECT_EQ(calls, static_cast<int>(req.size() == 1 ? 1 : 2));
  }
  const char* why = nullptr;
  EXPECT_TRUE(a.CanBatchExtract(&why));
}

// Another archive of as many items with other contents: the numbering check must refuse it.
const std::string& Other7z() {
  static const std::string path = [] {
    const std::string src = Dir() + "/other";
    Run(Dir(), "mkdir -p other/sub other/emptydir");
    for (int i = 0; i < 12; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%s/p%02d.jpg", i < 6 ? "" : "sub/", i);
      WriteFile(src + "/" + name, Pattern(3000 + 700 * i, static_cast<unsigned>(i + 101)));
    }
    if (!Run(src, "7z a -t7z -m0=lzma2 -ms=on -mmt=1 ../other.7z . >/dev/null")) throw std::runtime_error("7z");
    return Dir() + "/other.7z";
  }();
  return path;
}

VZL_Archive_t* LibraryHandle(const std::string& path) {
  VZL_Archive_t* h = nullptr;
  EXPECT_EQ(vrellarc::detail::OpenLibraryHandle(Wide(path), nullptr, &h), ArchiveResult::Ok);
  return h;
}

TEST(SzBatch, NumberingCheckAndLayoutOfTheSolidBlock) {
  VZL_Archive_t* mine = LibraryHandle(Solid7z());
  VZL_Archive_t* other = LibraryHandle(Other7z());
  ASSERT_TRUE(mine && other);
  ASSERT_EQ(VZL_ArchiveGetItemCount(mine), VZL_ArchiveGetItemCount(other));
  const char* why = "none";
  auto state = vrellarc::detail::OpenSzBatch(Wide(Solid7z()), mine, &why);
  ASSERT_TRUE(state) << why;
  EXPECT_TRUE(vrellarc::detail::VerifySzIndexMap(state->archive, mine));
  // Same count and names, other CRCs at every position.
  EXPECT_FALSE(vrellarc::detail::VerifySzIndexMap(state->archive, other));
  // Opening one archive against the other's listing gives "map".
  why = "none";
  EXPECT_FALSE(vrellarc::detail::OpenSzBatch(Wide(Other7z()), mine, &why));
  EXPECT_STREQ(why, "map");
  // The 7z handler keeps its settings interface; the block layout runs front to back.
  EXPECT_NE(state->properties, nullptr);
  EXPECT_EQ(state->threads, 2u);
  ASSERT_EQ(state->layout.size(), VZL_ArchiveGetItemCount(mine));
  std::uint64_t offset = 0;
  int folders = 0;
  for (std::uint32_t i = 0; i < state->layout.size(); ++i) {
    const SzItemLayout& r = state->layout[i];
    VZL_ItemInfo info{};
    info.struct_size = sizeof info;
    ASSERT_EQ(VZL_ArchiveGetItem(mine, i, &info), 0);
    if (info.flags & VZL_ITEM_DIRECTORY) {
      EXPECT_EQ(r.state, 0) << i;  // no stream, no block index
      ++folders;
      continue;
    }
    EXPECT_EQ(r.state, 1) << i;
    EXPECT_EQ(r.block, 0u);
    EXPECT_EQ(r.start, offset);
    EXPECT_EQ(r.end, offset + info.size);
    // 7-Zip shrinks the dictionary to the data ("LZMA2:48k" and the like): the 1 MiB floor.
    EXPECT_EQ(r.memory, 1ull << 20);
    offset = r.end;
  }
  EXPECT_EQ(folders, 2);  // sub and emptydir
  EXPECT_TRUE(vrellarc::detail::SetSzThreads(state->properties, 1));
  VZL_ArchiveClose(mine);
  VZL_ArchiveClose(other);
}

TEST(SzBatch, ABatchThatDeliversNothingIsMarkedAndFallsBack) {
  // The packed stream damaged at its start: every entry fails its check.
  Bytes bytes = ReadFile(Solid7z());
  for (size_t k = 40; k < 240 && k < bytes.size(); ++k) bytes[k] ^= 0x5A;
  const std::string damaged = Dir() + "/damaged.7z";
  WriteFile(damaged, bytes);
  vrellarc::Archive a;
  ASSERT_EQ(a.Open(Wide(damaged), nullptr, false), ArchiveResult::Ok);
  const char* why = nullptr;
  ASSERT_TRUE(a.CanBatchExtract(&why)) << why;
  vrellarc::ExtractStats stats;
  int calls = 0;
  const ArchiveResult r = a.ExtractMany(AllIndices(a), [&](unsigned, Buffer&&) { return ++calls > 0; }, &stats, nullptr);
  EXPECT_EQ(r, ArchiveResult::Failed);  // item by item after the batch, nothing readable either
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(stats.batch);
  EXPECT_EQ(stats.threads, 0u);
  EXPECT_FALSE(a.CanBatchExtract(&why));
  EXPECT_STREQ(why, "hr");
}

TEST(SzBatch, MemoryEstimateOfTheMethodText) {
  const std::uint64_t MiB = 1ull << 20;
  const struct {
    const wchar_t* method;
    std::uint64_t memory;
  } cases[] = {
      {L"LZMA2:24", 64 * MiB},       {L"LZMA2:12 BCJ", 1 * MiB},    {L"LZMA2:1536k", 6 * MiB},
      {L"LZMA2:3m", 12 * MiB},       {L"LZMA2:100m", 256 * MiB},    {L"LZMA2:300m", 300 * MiB},
      {L"LZMA2:1000b", 1 * MiB},     {L"LZMA2:11", 0},              {L"LZMA2:33", 0},
      {L"LZMA:24", 0},               {L"LZMA2:", 0},                {L"LZMA2:12345678901", 0},
      {L"LZMA2:5x", 0},              {L"BCJ LZMA2:20:mt", 4 * MiB}, {L"LZMA2:1500k", 6 * MiB},
  };
  for (const auto& c : cases) EXPECT_EQ(vrellarc::detail::SzMemoryEstimate(c.method), c.memory) << c.method;
}

TEST(SzBatch, LeadGroupTakesEarlyEntriesOfTheFirstBlock) {
  const std::uint64_t MiB = 1ull << 20;
  SzBatchState s;
  // One block of 64 MiB estimate: ten 1 MiB items, then an item in block 1.
  for (int i = 0; i < 10; ++i)
    s.layout.push_back({std::uint64_t(i) * MiB, std::uint64_t(i + 1) * MiB, 64 * MiB, 0, 1});
  s.layout.push_back({0, MiB, 64 * MiB, 1, 1});
  s.layout.push_back({0, 0, 0, 0, 0});
  const struct {
    std::vector<std::uint32_t> wanted;
    size_t lead;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5}, 4},  // at most four early entries
      {{0, 1, 2, 9}, 3},        // item 9 ends beyond 8 MiB of the first start
      {{0}, 0},                 // fewer than two
      {{0, 1}, 0},              // the group would take everything
      {{0, 10, 1}, 1},          // the next entry lies in another block
      {{11, 0}, 0},             // first entry without a block index
      {{12, 0}, 0},             // first entry outside the layout
      {{5, 6}, 0},              // end 6 MiB is more than half of E = 7 MiB
  };
  for (const auto& c : cases) EXPECT_EQ(s.LeadCount(c.wanted), c.lead) << c.wanted.size() << " from " << c.wanted[0];
  // A quarter of the estimate past the first entry's end also ends the group.
  SzBatchState small;
  small.layout = {{0, MiB, 2 * MiB, 0, 1}, {MiB, MiB + MiB / 2 + 1, 2 * MiB, 0, 1}, {0, 8 * MiB, 2 * MiB, 0, 1}};
  EXPECT_EQ(small.LeadCount(std::vector<std::uint32_t>{0, 1, 2}), 1u);
  EXPECT_TRUE(SzBatchState().layout.empty());
  EXPECT_EQ(SzBatchState().LeadCount(std::vector<std::uint32_t>{0, 1}), 0u);
}

// The tool runs ExtractMany as the read-ahead ring does; the switches are read once per
// process, so each case is a child process.
std::string RunTool(const std::string& env, const std::string& archive) {
  const char* bin = std::getenv("PELLAVO_BIN_DIR");
  if (!bin) return {};
  const std::string cmd = env + " '" + std::string(bin) + "/pellavo-listdump' '" + archive + "' --extract-many";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string Line(const std::string& out, const std::string& start) {
  const size_t at = out.find(start);
  if (at == std::string::npos) return {};
  return out.substr(at, out.find('\n', at) - at);
}

TEST(SzBatch, ToolReportsTheBatchAndItsSwitches) {
  if (!std::getenv("PELLAVO_BIN_DIR")) GTEST_SKIP() << "needs the built tools";
  const std::string plain = RunTool("", Solid7z());
  EXPECT_NE(Line(plain, "extract-many ").find("result=0 batch=1 threads="), std::string::npos) << plain;
  EXPECT_NE(Line(plain, "extract-many ").find("delivered=12 "), std::string::npos) << plain;
  const std::string two = RunTool("PELLAVO_7ZBATCH_MT=2", Solid7z());
  EXPECT_NE(Line(two, "extract-many ").find("batch=1 threads=2 lead=0"), std::string::npos) << two;
  const std::string one = RunTool("PELLAVO_7ZBATCH_MT=1", Solid7z());
  EXPECT_NE(Line(one, "extract-many ").find("batch=1 threads=1 lead=0"), std::string::npos) << one;
  // Any other value leaves the plan to the layout.
  auto threads = [](const std::string& out) {
    const std::string l = Line(out, "extract-many ");
    const size_t at = l.find("threads=");
    return at == std::string::npos ? std::string("?") : l.substr(at, 10);
  };
  EXPECT_EQ(threads(RunTool("PELLAVO_7ZBATCH_MT=12", Solid7z())), threads(plain));
  EXPECT_EQ(threads(RunTool("PELLAVO_7ZBATCH_MT=3", Solid7z())), threads(plain));
  const std::string off = RunTool("PELLAVO_NO_7ZBATCH=1", Solid7z());
  EXPECT_EQ(Line(off, "# can-batch"), "# can-batch=0 why=env");
  EXPECT_NE(Line(off, "extract-many ").find("result=0 batch=0 threads=0 lead=0 delivered=12"), std::string::npos);
  const std::string eleven = RunTool("PELLAVO_NO_7ZBATCH=11", Solid7z());
  EXPECT_EQ(Line(eleven, "# can-batch"), "# can-batch=1 why=");
}

}  // namespace
