// The file-selection dialog's model: rows, initial ticks, bulk ticking, the count, the result.
#include <gtest/gtest.h>

#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/file_selection.h"

using foundation::Lang;

namespace {

using testfiles::W;

TEST(FileSelection, RowsTicksCountsAndTheResult) {
  const std::string dir = testenv::MakeTempDir("filesel");
  // Size text comes from the file on disk: 2048 bytes is 2 × 1024, shown as "2.0 KB". The second
  // path is never written, so its row stays in the list with an empty size.
  testfiles::Write(dir + "/a.jpg", std::string(2048, 'x'));
  const std::vector<std::wstring> offered = {W(dir + "/a.jpg"), W(dir + "/gone.png"), L"/p/x.zip::in/deep/c.jpg",
                                             W(dir + "/A.jpg")};
  // The ticked list also holds a path that was not offered. It adds no row, so the count stays at
  // four.
  auto rows = output::filesel::BuildRows(offered, {W(dir + "/a.jpg"), L"/p/x.zip::in/deep/c.jpg", L"/elsewhere.jpg"});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].name, L"a.jpg");
  EXPECT_EQ(rows[0].size, L"2.0 KB");
  EXPECT_EQ(rows[0].folder, W(dir));
  EXPECT_EQ(rows[1].size, L"");
  EXPECT_EQ(rows[2].name, L"c.jpg");
  EXPECT_EQ(rows[2].folder, L"/p/x.zip");
  const bool ticks[] = {true, false, true, false};  // A.jpg is another file than a.jpg
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i].ticked, ticks[i]) << i;
  const std::wstring label = Lang("FileSel.SelectedLabel");
  EXPECT_EQ(output::filesel::SelectedLabel(rows), label + L": 2 / 4");
  // Mode 2 inverts each tick: true, false, true, false becomes false, true, false, true, which
  // leaves the second and fourth paths.
  output::filesel::SetAllChecks(rows, 2);
  EXPECT_EQ(output::filesel::TickedPaths(rows, offered), (std::vector<std::wstring>{offered[1], offered[3]}));
  output::filesel::SetAllChecks(rows, 1);
  EXPECT_EQ(output::filesel::SelectedLabel(rows), label + L": 4 / 4");
  // Rows pair with paths by index. With four ticked rows and one path, the result stops at the
  // shorter list.
  EXPECT_EQ(output::filesel::TickedPaths(rows, {offered[0]}), (std::vector<std::wstring>{offered[0]}));
  output::filesel::SetAllChecks(rows, 0);
  EXPECT_EQ(output::filesel::SelectedLabel(rows), label + L": 0 / 4");
  EXPECT_TRUE(output::filesel::TickedPaths(rows, offered).empty());
}

}  // namespace
