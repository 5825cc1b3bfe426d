// The batch conversion run: the worker count, the groups of files sharing an output, the log
// lines of successes and failures, and a stop that lets the current file finish.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "tests/output/output_fixtures.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/batch_run.h"
#include "viewer/output/convert_file.h"
#include "viewer/output/image_convert.h"

using foundation::Lang;
using output::ConvertOptions;
using output::kDupAutoRename;
using output::kDupOverwrite;
using output::kOutJpeg;
using output::kOutPng;
using output::kOutWebp;
using output::OutputFormat;

namespace {

using testfiles::Exists;
using testfiles::U;
using testfiles::W;
using testfiles::Write;

// Runs batch conversions on small generated images, with a sink that records the log lines and the
// last progress value. A run has two steps: PrepareBatch plans the groups and marks a batch as
// running, then BatchThreadMain does the work, reports to the sink and clears that mark. The
// running and stop flags are shared by the whole process, so every successful PrepareBatch here is
// followed by BatchThreadMain. Other tests call the worker count, the grouping and the single-file
// conversion directly.
class RecordingSink : public output::convertdialog::BatchSink {
 public:
  // The lock guards both the list and the countdown. Lines that start with two spaces are the
  // per-file ones; when stopAfter reaches zero on such a line, the stop flag is raised from inside
  // the run. A stopAfter of 0 turns this off, and after firing once it stays off.
  void Append(const std::wstring& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(text);
    if (stopAfter > 0 && text.rfind(L"  ", 0) == 0 && --stopAfter == 0)
      output::convertdialog::BatchStopFlag().store(true);
  }
  void Progress(int done) override { lastProgress = done; }
  std::mutex mutex;
  std::vector<std::wstring> lines;
  int lastProgress = 0;
  int stopAfter = 0;
};

// A usable switch value wins over both the hardware and the group count, up to 16: "32" gives 16
// even for 3 groups. "0", "word", "-3" and the 16-character "0000000000000002" are not usable and
// fall back to the machine rule. That rule gives 2 for one core, 4 for six or for an unknown count
// of 0, and at most 8, then goes no higher than the number of groups but never below 1.
TEST(BatchRun, WorkerCountFollowsTheSwitchOrTheMachine) {
  const struct {
    const char* env;
    unsigned hardware;
    std::size_t groups;
    int expected;
  } cases[] = {
      {"32", 4, 3, 16}, {"3", 64, 1, 3},  {" +5", 4, 1, 5},  {"0", 6, 10, 4},  {"word", 6, 10, 4},
      {"-3", 6, 10, 4}, {nullptr, 6, 10, 4}, {nullptr, 1, 10, 2}, {nullptr, 1, 1, 1}, {nullptr, 16, 20, 8},
      {nullptr, 64, 20, 8}, {nullptr, 0, 10, 4}, {"0000000000000002", 6, 10, 4}, {nullptr, 6, 0, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(output::convertdialog::BatchWorkerCount(c.env, c.hardware, c.groups), c.expected)
        << (c.env ? c.env : "(unset)") << " hw=" << c.hardware << " groups=" << c.groups;
}

TEST(BatchRun, FilesSharingAnOutputFormOneGroupInQueueOrder) {
  const std::string dir = testenv::MakeTempDir("batch-groups");
  ConvertOptions o;
  o.format = kOutWebp;
  o.duplicateMode = kDupOverwrite;
  const std::vector<std::wstring> queue = {W(dir + "/a.png"), W(dir + "/a.jpg"), W(dir + "/b.jpg")};
  auto groups = output::convertdialog::BuildBatchGroups(queue, o);
  // In overwrite mode a.png and a.jpg both lead to a.webp, so they must share a group and be
  // written in turn; b.jpg is free to run beside them. The sources don't exist on disk, so
  // grouping works from names alone.
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[0].size(), 2u);
  EXPECT_EQ(groups[0][0].source, queue[0]);
  EXPECT_EQ(groups[0][1].source, queue[1]);
  EXPECT_EQ(groups[0][0].planned, W(dir + "/a.webp"));

  // Auto-rename: the same name from three folders into one output folder takes three names.
  for (const char* sub : {"/1", "/2", "/3", "/out"}) mkdir((dir + sub).c_str(), 0755);
  o.duplicateMode = kDupAutoRename;
  o.outputLocation = 1;
  o.otherFolder = W(dir + "/out");
  groups = output::convertdialog::BuildBatchGroups({W(dir + "/1/x.jpg"), W(dir + "/2/x.jpg"), W(dir + "/3/x.jpg")}, o);
  // None of these outputs exists yet, so the suffixes show that names already handed out in the
  // same plan count as taken. With distinct names, each file can have its own group.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0][0].planned, W(dir + "/out/x.webp"));
  EXPECT_EQ(groups[1][0].planned, W(dir + "/out/x_2.webp"));
  EXPECT_EQ(groups[2][0].planned, W(dir + "/out/x_3.webp"));
}

TEST(BatchRun, EveryFileGetsItsLineAndAFailureDoesNotEndTheRun) {
  const std::string dir = testenv::MakeTempDir("batch-run");
  ASSERT_TRUE(outtest::MakeTaggedJpeg(dir + "/a.jpg"));
  ASSERT_TRUE(outtest::MakeTaggedJpeg(dir + "/c.jpg"));
  Write(dir + "/b.jpg", "not an image");
  const std::vector<std::wstring> queue = {W(dir + "/a.jpg"), W(dir + "/b.jpg"), W(dir + "/c.jpg"),
                                           W(dir + "/gone.jpg")};
  ConvertOptions o;
  o.format = kOutPng;
  RecordingSink sink;
  output::convertdialog::BatchJob job;
  ASSERT_TRUE(output::convertdialog::PrepareBatch(queue, o, sink, job));
  EXPECT_TRUE(output::convertdialog::BatchRunning().load());
  // The refused call gets the same job object, and the checks after it show that the first plan is
  // still in place.
  EXPECT_FALSE(output::convertdialog::PrepareBatch(queue, o, sink, job)) << "a second start while one runs";
  EXPECT_EQ(job.files, 4);
  EXPECT_EQ(job.groups.size(), 4u);
  const auto counts = output::convertdialog::BatchThreadMain(job, sink);
  EXPECT_FALSE(output::convertdialog::BatchRunning().load());
  EXPECT_EQ(counts.ok, 2);
  EXPECT_EQ(counts.fail, 2);
  // Progress counts finished files whether they worked or not, so two failures still bring it to
  // 4.
  EXPECT_EQ(sink.lastProgress, 4);
  EXPECT_TRUE(Exists(dir + "/a.png"));
  EXPECT_TRUE(Exists(dir + "/c.png"));
  // Six lines are the start line, one for each of the four files and the closing totals.
  ASSERT_EQ(sink.lines.size(), 6u);
  EXPECT_EQ(sink.lines[0].rfind(Lang("Convert.LogStart"), 0), 0u);
  int ok = 0, fail = 0;
  // Files in separate groups may finish in any order, so each middle line is compared with all the
  // expected ones instead of by position.
  for (std::size_t i = 1; i < 5; ++i) {
    const std::wstring& l = sink.lines[i];
    if (l == L"  ✓ " + W(dir + "/a.jpg") + L"\r\n   → " + W(dir + "/a.png")) ++ok;
    if (l == L"  ✓ " + W(dir + "/c.jpg") + L"\r\n   → " + W(dir + "/c.png")) ++ok;
    if (l == L"  ✗ " + W(dir + "/b.jpg") + L" : 이미지 로드 실패") ++fail;
    // Only the start of this line is compared, leaving the reason for a missing file open, while
    // b.jpg has its reason checked in full.
    if (l.rfind(L"  ✗ " + W(dir + "/gone.jpg") + L" : ", 0) == 0) ++fail;
  }
  EXPECT_EQ(ok, 2);
  EXPECT_EQ(fail, 2);
  EXPECT_EQ(sink.lines[5], std::wstring(L"-- ") + Lang("Convert.LogDone") + L": " + Lang("Convert.LogSuccessCount") +
                               L" 2 / " + Lang("Convert.LogFailCount") + L" 2 --");
}

TEST(BatchRun, AStopLetsTheCurrentFileFinishAndSaysSo) {
  const std::string dir = testenv::MakeTempDir("batch-stop");
  std::vector<std::wstring> queue;
  for (int i = 0; i < 5; ++i) {
    const std::string path = dir + "/f" + std::to_string(i) + ".jpg";
    ASSERT_TRUE(outtest::MakeTaggedJpeg(path));
    queue.push_back(W(path));
  }
  ConvertOptions o;
  RecordingSink sink;
  // The flag goes up while the first file's result is being logged, which is after that file was
  // converted.
  sink.stopAfter = 1;
  output::convertdialog::BatchJob job;
  ASSERT_TRUE(output::convertdialog::PrepareBatch(queue, o, sink, job));
  EXPECT_FALSE(output::convertdialog::BatchStopFlag().load());
  // With a single worker no other file can finish alongside the first, which makes the count of
  // exactly 1 below reliable. The value is set after PrepareBatch so that planning can't replace
  // it.
  job.workers = 1;
  const auto counts = output::convertdialog::BatchThreadMain(job, sink);
  EXPECT_EQ(counts.done, 1);
  ASSERT_EQ(sink.lines.size(), 4u);
  EXPECT_EQ(sink.lines[2], Lang("Convert.LogUserStopped"));
  // The next start clears the flag.
  RecordingSink again;
  ASSERT_TRUE(output::convertdialog::PrepareBatch({queue[0]}, o, again, job));
  EXPECT_FALSE(output::convertdialog::BatchStopFlag().load());
  // This run clears the running mark. Without it the next PrepareBatch would be refused because a
  // batch is active, not because its queue is empty.
  output::convertdialog::BatchThreadMain(job, again);
  std::vector<std::wstring> none;
  EXPECT_FALSE(output::convertdialog::PrepareBatch(none, o, again, job));
  EXPECT_EQ(again.lines.back(), Lang("Convert.LogEmptyList"));
}

}  // namespace

namespace {

TEST(BatchRun, NamesDifferingOnlyInCasePlanTheirOwnOutputs) {
  const std::string dir = testenv::MakeTempDir("batch-case");
  ASSERT_TRUE(outtest::MakeTaggedJpeg(dir + "/A.jpg"));
  ASSERT_TRUE(outtest::MakeTaggedJpeg(dir + "/a.jpg"));
  ConvertOptions o;
  o.format = kOutWebp;
  const auto groups = output::convertdialog::BuildBatchGroups({W(dir + "/A.jpg"), W(dir + "/a.jpg")}, o);
  std::vector<std::wstring> planned;
  for (const auto& group : groups)
    for (const auto& item : group) planned.push_back(item.planned);
  // Sorting takes the order of the groups out of the comparison; "A" sorts before "a".
  std::sort(planned.begin(), planned.end());
  EXPECT_EQ(planned, (std::vector<std::wstring>{W(dir + "/A.webp"), W(dir + "/a.webp")}));
}

TEST(BatchRun, AFileThatTookThePlannedNameIsKeptAndTheOutputMovesOn) {
  const std::string dir = testenv::MakeTempDir("batch-late");
  ASSERT_TRUE(outtest::MakeTaggedJpeg(dir + "/a.jpg"));
  ConvertOptions o;
  o.format = kOutPng;
  const auto groups = output::convertdialog::BuildBatchGroups({W(dir + "/a.jpg")}, o);
  ASSERT_EQ(groups[0][0].planned, W(dir + "/a.png"));
  // Planned while free; taken before the write (a second viewer, a new file of the user's).
  Write(dir + "/a.png", "theirs");
  Write(dir + "/a_2.png", "theirs too");
  std::wstring out, error, backup;
  // The planned name is only a first choice in this mode. a.png and a_2.png are both taken by now,
  // so the output moves on to a_3.png and the out parameter reports the name really used.
  ASSERT_TRUE(output::ConvertFile(groups[0][0].source, o, out, error, &backup, &groups[0][0].planned)) << U(error);
  EXPECT_EQ(out, W(dir + "/a_3.png"));
  EXPECT_EQ(testfiles::Read(dir + "/a.png"), "theirs");
  EXPECT_EQ(testfiles::Read(dir + "/a_2.png"), "theirs too");
  EXPECT_TRUE(Exists(dir + "/a_3.png"));
  // Overwrite mode replaces, as asked.
  o.duplicateMode = kDupOverwrite;
  const std::wstring planned = W(dir + "/a.png");
  ASSERT_TRUE(output::ConvertFile(W(dir + "/a.jpg"), o, out, error, &backup, &planned)) << U(error);
  EXPECT_NE(testfiles::Read(dir + "/a.png"), "theirs");
}

}  // namespace

namespace {

// Each worker loads its next group's first file while it writes; a group's later file is read
// only after the one before it was written. Here a.png is both the first file's output and the
// second file's source: it must be read as the first file made it (the JPEG's size), never as
// it stood before the run. Every other file's output has its own source's size.
TEST(BatchRun, AGroupsNextFileIsReadAfterTheFileBeforeItIsWritten) {
  const std::string dir = testenv::MakeTempDir("batch-ahead");
  // Writes a test picture of the given size. The size is what later tells the files apart, so the
  // pixel pattern only has to be something that encodes.
  const auto write = [&](const std::string& name, uint32_t w, uint32_t h, OutputFormat format) {
    std::wstring error;
    const vrellcore::ImageData image = outtest::MakeImage(w, h, [](uint32_t x, uint32_t y) {
      return 0xFF000000u | (x * 5u & 0xFF) << 16 | (y * 3u & 0xFF) << 8;
    });
    return output::WriteImageFile(image, W(dir + "/" + name), format, 90, false, error, nullptr);
  };
  ASSERT_TRUE(write("a.jpg", 40, 24, kOutJpeg));
  ASSERT_TRUE(write("a.png", 7, 5, kOutPng));
  std::vector<std::wstring> queue = {W(dir + "/a.jpg"), W(dir + "/a.png")};
  // The seven extra files measure 10x6 up to 16x12, each size used once, so an output written from
  // the wrong source shows up. They also give the workers further groups to load ahead.
  for (uint32_t i = 0; i < 7; ++i) {
    const std::string name = "f" + std::to_string(i) + ".jpg";
    ASSERT_TRUE(write(name, 10 + i, 6 + i, kOutJpeg));
    queue.push_back(W(dir + "/" + name));
  }
  ConvertOptions o;
  o.format = kOutPng;
  o.duplicateMode = kDupOverwrite;
  for (const int workers : {1, 2, 3}) {
    // The round before left a.png at 40x24. Without this reset to 7x5, a read that came too early
    // would find the right size anyway and the test would pass for the wrong reason.
    ASSERT_TRUE(write("a.png", 7, 5, kOutPng));
    RecordingSink sink;
    output::convertdialog::BatchJob job;
    ASSERT_TRUE(output::convertdialog::PrepareBatch(queue, o, sink, job));
    // Nine files make eight groups, because a.jpg and a.png both have a.png as their output.
    ASSERT_EQ(job.groups.size(), 8u);
    job.workers = workers;
    const auto counts = output::convertdialog::BatchThreadMain(job, sink);
    EXPECT_EQ(counts.ok, 9) << workers;
    EXPECT_EQ(sink.lastProgress, 9) << workers;
    const vrellcore::ImageData a = outtest::Decode(dir + "/a.png");
    // a.jpg is written to a.png as 40x24, then a.png is read and written over itself at that size.
    // Had the second file been loaded before the first was written, the old 7x5 picture would end
    // up here.
    EXPECT_EQ(a.width, 40u) << workers;
    EXPECT_EQ(a.height, 24u) << workers;
    for (uint32_t i = 0; i < 7; ++i) {
      const vrellcore::ImageData f = outtest::Decode(dir + "/f" + std::to_string(i) + ".png");
      EXPECT_EQ(f.width, 10 + i) << workers << " f" << i;
      EXPECT_EQ(f.height, 6 + i) << workers << " f" << i;
    }
  }
}

}  // namespace
