// The batch rename: new names from templates and replacements, the plan made whole before any
// move, clashes that move nothing, and moves that never replace a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/batch_rename.h"

using foundation::Lang;

namespace {
using output::convertdialog::RenameOptions;
using testfiles::Exists;
using testfiles::Read;
using testfiles::W;
using testfiles::Write;

// Tests the batch rename from single names up to whole runs on real files in temporary folders.
// Two small builders make the options, one for template mode and one for find-and-replace mode,
// and the tables feed them to the name maker, the preview, the planner and the runner. A run takes
// the queue by reference and rewrites the entries it moved, so the tests compare the files on
// disk, the queue and the log lines together.
RenameOptions Template(const std::wstring& t, int start = 1) {
  RenameOptions o;
  o.templateText = t;
  o.startNumber = start;
  return o;
}
RenameOptions Replace(const std::wstring& find, const std::wstring& with) {
  RenameOptions o;
  o.replaceMode = true;
  o.findText = find;
  o.replaceText = with;
  return o;
}

void SetLocalMtime(const std::string& path, int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900; t.tm_mon = mo - 1; t.tm_mday = d; t.tm_hour = h; t.tm_min = mi; t.tm_sec = s;
  // A value of -1 lets mktime work out whether daylight saving applied on that date, so the local
  // hour read back is the one passed in.
  t.tm_isdst = -1;
  // The first entry is the access time and the second the modification time; both get the same
  // value.
  timespec times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
  // A failed ASSERT returns from this helper only, so the calling test is marked as failed but
  // still runs on.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(BatchRename, NewNamesFollowTheTemplateOrTheReplacement) {
  const std::string dir = testenv::MakeTempDir("ren-names");
  Write(dir + "/x.jpg", "x");
  // The date cases below need a known local time: 2024-03-05 07:08:09 gives "2024-03-05" for
  // $Y-$M-$D and "070809" for $H$N$S.
  SetLocalMtime(dir + "/x.jpg", 2024, 3, 5, 7, 8, 9);
  const std::wstring x = W(dir + "/x.jpg");
  struct Case { std::wstring path; int number; RenameOptions options; std::wstring expected; };
  // The run of # sets a least width, not a limit: 1 under ### is 001, while 1234 under # stays
  // 1234, and 40 marks are cut to 31 digits. Unknown marks such as $y and a lone $ stay as text,
  // and a file that can't be found gives zeros for its date. In ".hidden" the whole name counts as
  // extension. Replacement ignores case and doesn't rescan what it inserted, so aAa becomes six
  // letters. A result with no stem left keeps the old name.
  const Case cases[] = {
      {L"/p/a.jpg", 1, Template(L"IMG_###"), L"IMG_001.jpg"},
      {L"/p/b.PNG", 2, Template(L"IMG_###"), L"IMG_002.PNG"},
      {L"/p/c", 3, Template(L"IMG_###"), L"IMG_003"},
      {L"/p/a.jpg", 1234, Template(L"#"), L"1234.jpg"},
      {x, 1, Template(L"$Y-$M-$D_*"), L"2024-03-05_x.jpg"},
      {x, 1, Template(L"$H$N$S"), L"070809.jpg"},
      {x, 1, Template(L"$y*$"), L"$yx$.jpg"},
      {L"/p/holiday/a.jpg", 1, Template(L"$P_#"), L"holiday_1.jpg"},
      {L"/missing/a.jpg", 1, Template(L"$Y$M*"), L"000000a.jpg"},
      {L"/p/a.jpg", 1, Template(L"???"), L"___.jpg"},
      {L"/p/a.jpg", 1, Template(L""), L"a.jpg"},
      {L"/p/.hidden", 1, Template(L"n#"), L"n1.hidden"},
      {L"/p/a.b.c", 1, Template(L"[*]"), L"[a.b].c"},
      {L"/p/a.jpg", 5, Template(std::wstring(40, L'#')), std::wstring(30, L'0') + L"5.jpg"},
      {L"/p/IMG_01.JPG", 1, Replace(L"img", L"photo"), L"photo_01.JPG"},
      {L"/p/aAa.jpg", 1, Replace(L"a", L"aa"), L"aaaaaa.jpg"},
      {L"/p/a:b.jpg", 1, Replace(L"", L"z"), L"a:b.jpg"},
      {L"/p/ab.jpg", 1, Replace(L"b", L"/x"), L"a_x.jpg"},
      {L"/p/ab.jpg", 1, Replace(L"ab", L""), L"ab.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(output::convertdialog::MakeNewName(c.path, c.number, c.options), c.expected)
        << plat::WideToUtf8(c.expected);
}

TEST(BatchRename, NumbersGrowFromTheStartAndStayInRange) {
  EXPECT_EQ(output::convertdialog::RenameNumber(9, 11), 20);
  // The sum is held at INT_MAX, because adding 3 to it in an int would overflow.
  EXPECT_EQ(output::convertdialog::RenameNumber(INT_MAX, 3), INT_MAX);
  std::vector<std::wstring> queue;
  for (int i = 0; i < 12; ++i) queue.push_back(L"/p/f" + std::to_wstring(i) + L".jpg");
  // The archive entry goes in second place to show that it uses up no number: it previews as "-"
  // and the file after it still gets 10. The last of the 12 real files gets 9 + 11 = 20.
  queue.insert(queue.begin() + 1, L"/p/a.zip::in.jpg");
  const auto column = output::convertdialog::RenamePreview(queue, Template(L"#", 9));
  ASSERT_EQ(column.size(), 13u);
  EXPECT_EQ(column[0], L"9.jpg");
  EXPECT_EQ(column[1], L"-");
  EXPECT_EQ(column[2], L"10.jpg");
  EXPECT_EQ(column[12], L"20.jpg");
}

TEST(BatchRename, RenamesMoveFilesAndTheQueueFollows) {
  const std::string dir = testenv::MakeTempDir("ren-run");
  Write(dir + "/a.jpg", "A");
  Write(dir + "/b.PNG", "B");
  Write(dir + "/c", "C");
  // The archive entry sits between real files, so the file after it must become IMG_003 and its
  // own queue slot must stay as it was.
  std::vector<std::wstring> queue = {W(dir + "/a.jpg"), W(dir + "/b.PNG"), L"/z/x.zip::e.jpg", W(dir + "/c")};
  std::vector<std::wstring> log;
  const auto result = output::convertdialog::RunRenameOnQueue(queue, Template(L"IMG_###"),
                                                              [&](const std::wstring& l) { log.push_back(l); });
  EXPECT_EQ(result.moved, 3u);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_EQ(result.skipped, 1u);
  EXPECT_EQ(Read(dir + "/IMG_001.jpg"), "A");
  EXPECT_EQ(Read(dir + "/IMG_002.PNG"), "B");
  EXPECT_EQ(Read(dir + "/IMG_003"), "C");
  EXPECT_FALSE(Exists(dir + "/a.jpg"));
  EXPECT_EQ(queue[0], W(dir + "/IMG_001.jpg"));
  EXPECT_EQ(queue[2], L"/z/x.zip::e.jpg");
  EXPECT_EQ(queue[3], W(dir + "/IMG_003"));
  // A clean run logs no line per file: just the start, the count of skipped archive entries and
  // the totals.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], Lang("Convert.Ren.LogStart"));
  EXPECT_EQ(log[1], std::wstring(Lang("Convert.Ren.LogSkipVirtual")) + L": 1");
  EXPECT_EQ(log[2], std::wstring(Lang("Convert.LogDone")) + L": 3 / " + Lang("Convert.LogFailCount") + L": 0");
}

TEST(BatchRename, AnyClashMovesNothing) {
  const std::string dir = testenv::MakeTempDir("ren-clash");
  struct Case { std::vector<std::string> files; std::string existing; RenameOptions options; std::vector<std::wstring> clashes; };
  const Case cases[] = {
      // Two files onto one name.
      {{"a.jpg", "b.jpg", "c.png"}, "", Template(L"x"), {L"x.jpg"}},
      // A name a file already holds, even one that is itself renamed (a swap).
      {{"a.jpg", "b.jpg"}, "", Replace(L"a", L"b"), {L"b.jpg"}},
      // A file that is not queued.
      {{"a.jpg"}, "n1.jpg", Template(L"n#"), {L"n1.jpg"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    // Each case has its own subfolder, so files left by one round can't cause a clash in the next.
    const std::string sub = dir + "/" + std::to_string(round++);
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    std::vector<std::wstring> queue;
    for (const std::string& f : c.files) {
      // Every file holds its own name as content, so reading it back later proves that it is still
      // the same file under that name.
      Write(sub + "/" + f, f);
      queue.push_back(W(sub + "/" + f));
    }
    if (!c.existing.empty()) Write(sub + "/" + c.existing, "keep");
    const auto before = queue;
    std::vector<std::wstring> log;
    const auto result =
        output::convertdialog::RunRenameOnQueue(queue, c.options, [&](const std::wstring& l) { log.push_back(l); });
    // A name wanted twice is listed once. In the first case c.png would go to x.png without
    // trouble, yet it stays too, because one clash stops the whole run.
    EXPECT_EQ(result.clashes, c.clashes);
    EXPECT_EQ(result.moved, 0u);
    EXPECT_EQ(queue, before);
    for (const std::string& f : c.files) EXPECT_EQ(Read(sub + "/" + f), f);
    if (!c.existing.empty()) {
      EXPECT_EQ(Read(sub + "/" + c.existing), "keep");
    }
    // The size is asserted first because the next lines index into the log.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], Lang("Convert.Ren.LogConflict"));
    EXPECT_EQ(log[2], L"  " + c.clashes[0]);
  }
}

TEST(BatchRename, NamesThatNeedNothingAndCaseOnlyRenames) {
  const std::string dir = testenv::MakeTempDir("ren-same");
  Write(dir + "/img.jpg", "i");
  std::vector<std::wstring> queue = {W(dir + "/img.jpg")};
  std::vector<std::wstring> log;
  auto sink = [&](const std::wstring& l) { log.push_back(l); };
  // An empty search text changes nothing, and the template * gives the old name back. Such files
  // are left out of the plan, so a file doesn't clash with itself.
  EXPECT_TRUE(output::convertdialog::PlanRename(queue, Replace(L"", L"x")).plan.empty());
  EXPECT_TRUE(output::convertdialog::PlanRename(queue, Template(L"*")).plan.empty());
  // Linux names are case-sensitive: a case-only change is a real rename.
  const auto result = output::convertdialog::RunRenameOnQueue(queue, Replace(L"img", L"IMG"), sink);
  EXPECT_EQ(result.moved, 1u);
  EXPECT_EQ(Read(dir + "/IMG.jpg"), "i");
  EXPECT_FALSE(Exists(dir + "/img.jpg"));
  std::vector<std::wstring> empty;
  // The sink appends to the same vector, so the lines of the earlier run must go before the exact
  // comparison below.
  log.clear();
  output::convertdialog::RunRenameOnQueue(empty, Template(L"#"), sink);
  EXPECT_EQ(log, (std::vector<std::wstring>{Lang("Convert.Ren.LogStart"), Lang("Convert.LogEmptyList")}));
}

TEST(BatchRename, AMoveNeverReplacesAFileThatAppearedAfterPlanning) {
  const std::string dir = testenv::MakeTempDir("ren-race");
  Write(dir + "/a.jpg", "A");
  Write(dir + "/b.jpg", "B");
  // The move is called directly, with no plan before it, to stand for a target that came into
  // being after the planning check. The refusal has to come from the move itself.
  EXPECT_FALSE(output::convertdialog::MoveNoReplace(W(dir + "/a.jpg"), W(dir + "/b.jpg")));
  // errno is checked before the file reads below, since their system calls could change it.
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Read(dir + "/a.jpg"), "A");
  EXPECT_EQ(Read(dir + "/b.jpg"), "B");
  // A name that is not UTF-8 survives the move byte for byte.
  const std::string odd = dir + "/\xff\xfe.jpg";
  // The bytes FF and FE never occur in UTF-8, so the wide queue entry must carry them in a form
  // that turns back into the same two bytes.
  Write(odd, "O");
  std::vector<std::wstring> queue = {W(odd)};
  std::vector<std::wstring> log;
  const auto result = output::convertdialog::RunRenameOnQueue(queue, Template(L"*_#"),
                                                              [&](const std::wstring& l) { log.push_back(l); });
  EXPECT_EQ(result.moved, 1u);
  // The underscore also ends the hex escape; a hex digit in its place would be read as part of
  // \xfe.
  EXPECT_EQ(Read(dir + "/\xff\xfe_1.jpg"), "O");
}

}  // namespace
