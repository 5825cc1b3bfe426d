// Bookmarks: an entry of the open archive only navigates; an archive whose name differs only
// in case is another archive and is opened; an entry that is gone says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/commands/fileops/fileops_fixture.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace {

using namespace fileopstest;

class Bookmarks : public testwin::ViewerWindowTest {
 protected:
  static void SetUpTestSuite() {
    testwin::ViewerWindowTest::SetUpTestSuite();
    foundation::bookmarkdb::Open();
  }
  // The match is exact, so book.zip and BOOK.zip have separate positions; a path that is not
  // stored gives -1.
  int IndexOf(const std::wstring& path) {
    const auto list = foundation::bookmarkdb::List();
    const auto it = std::find(list.begin(), list.end(), path);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
  }
};

TEST_F(Bookmarks, AnEntryOfTheOpenArchiveOnlyNavigatesAndAnotherCaseIsAnotherArchive) {
  const std::string dir = testenv::MakeTempDir("bm");
  enginetest::WriteFile(dir, "p1.jpg", enginetest::MakeJpeg(41, 30));
  enginetest::WriteFile(dir, "p2.jpg", enginetest::MakeJpeg(42, 30));
  // Both archives hold the same bytes, so only the path can tell which one is shown.
  const std::string cmd = "cd '" + dir + "' && zip -q -X book.zip p1.jpg p2.jpg && cp book.zip BOOK.zip";
  ASSERT_EQ(testtool::Shell(cmd.c_str()), 0);
  const std::wstring book = W(dir + "/book.zip"), other = W(dir + "/BOOK.zip");
  StartEngine();
  window::OpenFile(*ctx, book, window::OpenIntent::User);
  ASSERT_TRUE(Shows(book + L"::p1.jpg", 0));
  for (const std::wstring& p : {book + L"::p2.jpg", other + L"::p2.jpg", book + L"::gone.jpg"})
    foundation::bookmarkdb::Add(p);

  const std::uint32_t generation = ctx->nav.openGeneration;
  commands::OpenBookmark(*ctx, IndexOf(book + L"::p2.jpg"));
  EXPECT_TRUE(Shows(book + L"::p2.jpg", 1));
  EXPECT_EQ(ctx->nav.openGeneration, generation);

  // Cleared first, so the text checked below can only come from this open.
  ctx->notification.toastText.clear();
  commands::OpenBookmark(*ctx, IndexOf(book + L"::gone.jpg"));
  EXPECT_EQ(ctx->notification.toastText, std::wstring(Lang("Cmd.ArchiveEntryNotFound")));

  commands::OpenBookmark(*ctx, IndexOf(other + L"::p2.jpg"));
  EXPECT_TRUE(Shows(other + L"::p2.jpg", 1));
  EXPECT_NE(ctx->nav.openGeneration, generation);
  EXPECT_EQ(ctx->fileList.ArchivePath(), other);
}

}  // namespace
