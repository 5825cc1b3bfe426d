// The bookmark editor: rows in display form, deletion of the selected rows, export as UTF-8
// lines with CR LF and import of such files (marks, LF-only ends, blank lines, bad bytes, sizes)
// in one store transaction, and the display and storage forms of a path.
#include "viewer/options/bookmark_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/list_controls.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/bookmark_display.h"
#include "tests/options/options_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

using foundation::Lang;
using options::BookmarkDisplayPath;
using options::BookmarkStoragePath;

namespace optionstest {
namespace {

// Every test starts and ends with an empty bookmark store, so the exact row and entry counts
// asserted below come only from what the test itself adds or imports.
class BookmarkEditor : public OptionsDialogTest {
 protected:
  // The base class is set up first and, in TearDown, torn down last, so the store is opened and
  // cleared inside the base fixture's lifetime.
  void SetUp() override {
    OptionsDialogTest::SetUp();
    foundation::bookmarkdb::Open();
    foundation::bookmarkdb::Clear();
    folder_ = testenv::MakeTempDir("bookmark-editor");
  }
  // The environment belongs to the whole process. Without these two unsetenv calls a later test's
  // save or open dialog would be answered with a path from this test.
  void TearDown() override {
    unsetenv("PELLAVO_TEST_SAVE_ANSWER");
    unsetenv("PELLAVO_TEST_FILEDLG_ANSWER");
    foundation::bookmarkdb::Clear();
    OptionsDialogTest::TearDown();
  }
  // Opens the editor; `act` runs once it shows, then it is closed.
  void RunEditor(const std::function<void(HWND)>& act) {
    bool ran = false;
    // The hook can fire for dialogs other than the editor, so the editor is recognised by its list
    // control 2700. `ran` is set before `act` is called because `act` may itself bring up another
    // dialog and re-enter the hook.
    plat::SetDialogShownHook([&](HWND d) {
      if (ran || !GetDlgItem(d, 2700)) return;
      ran = true;
      act(d);
      // `act` may already have closed the dialog, so OK is pressed only while the window still
      // exists.
      if (IsWindow(d)) SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // This has to block until the dialog has closed: the hook holds references to `ran` and `act`,
    // which live only as long as this call, and it is removed right after.
    options::ShowBookmarkEditor(owner);
    plat::SetDialogShownHook(nullptr);
    // If the editor never showed, none of the expectations inside `act` would have run and the
    // test would pass without checking anything.
    EXPECT_TRUE(ran);
  }
  std::vector<std::wstring> Rows(HWND d) {
    std::vector<std::wstring> rows;
    HWND list = GetDlgItem(d, 2700);
    const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the extra character.
      // For "/a.jpg" the buffer has 7 characters, and the resize to the returned length brings it
      // back to 6.
      std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
      text.resize(static_cast<size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
      rows.push_back(text);
    }
    return rows;
  }
  // The answer must be in place before the click, because the handler runs inside SendMessageW.
  // When this returns the import is over, so callers can check the rows straight away. The answer
  // stays set until it is replaced or TearDown removes it.
  void Import(HWND d, const std::string& file) {
    setenv("PELLAVO_TEST_FILEDLG_ANSWER", file.c_str(), 1);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(2702, BN_CLICKED), 0);
  }
  // Binary mode keeps the line ends and odd bytes exactly as given. The stream closes as the
  // function returns, so the bytes are written out before a caller uses the path.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string folder_;
};

TEST(BookmarkPaths, DisplayAndStorageForms) {
  struct Case {
    const wchar_t* stored;
    const wchar_t* shown;
  };
  // Only the first "::" with text on both sides becomes a bar: "/c.zip::d::e.png" keeps its second
  // "::", while "::x" and "x::" have an empty side and stay as they are.
  for (const Case& c : {Case{L"/a/b.jpg", L"/a/b.jpg"}, Case{L"/c.zip::d/e.png", L"/c.zip|d/e.png"},
                        Case{L"/c.zip::d::e.png", L"/c.zip|d::e.png"}, Case{L"::x", L"::x"}, Case{L"x::", L"x::"},
                        Case{L"::", L"::"}, Case{L"", L""}}) {
    EXPECT_EQ(BookmarkDisplayPath(c.stored), c.shown) << plat::WideToUtf8(c.stored);
  }
  EXPECT_EQ(BookmarkStoragePath(L"/c.zip|d/e.png"), L"/c.zip::d/e.png");
  // The way back follows the same rule: the first bar is turned into "::" and later ones are kept
  // as part of the name.
  EXPECT_EQ(BookmarkStoragePath(L"a|b|c"), L"a::b|c");
  EXPECT_EQ(BookmarkStoragePath(L"|x"), L"|x");
  EXPECT_EQ(BookmarkStoragePath(L"x|"), L"x|");
  // A path that already contains "::" is taken to be in storage form, so its bar is not converted.
  EXPECT_EQ(BookmarkStoragePath(L"a::b|c"), L"a::b|c");
  EXPECT_EQ(BookmarkStoragePath(L"/a/b.jpg"), L"/a/b.jpg");
}

TEST(BookmarkFiles, LinesAreTheNonEmptyOnes) {
  using options::BookmarkFileLines;
  // The leading mark is dropped, LF and CR LF both end a line, blank lines give no entry, and the
  // last line counts even without a line end.
  EXPECT_EQ(BookmarkFileLines("\xEF\xBB\xBF/a\n\n/b\r\n\r\n/c"), (std::vector<std::wstring>{L"/a", L"/b", L"/c"}));
  // A CR at the very end of the file, with no LF after it, is not kept as part of the path.
  EXPECT_EQ(BookmarkFileLines("/a\r"), (std::vector<std::wstring>{L"/a"}));
  // FF cannot occur in UTF-8 and becomes one U+FFFD; the valid pair C3 A9 after it still decodes
  // to U+00E9, so one bad byte does not cost the line.
  EXPECT_EQ(BookmarkFileLines("/\xFF\xC3\xA9"), (std::vector<std::wstring>{L"/\uFFFD\u00E9"}));
  EXPECT_TRUE(BookmarkFileLines("").empty());
  // One byte more than 16,777,216 yields no lines at all, rather than the part that would have
  // fitted.
  EXPECT_TRUE(BookmarkFileLines(std::string((16u << 20) + 1, 'a')).empty());
  // The writer does not filter: an empty entry becomes a bare CR LF, which the reader would skip
  // again.
  EXPECT_EQ(options::BookmarkFileText({L"/a", L"/c.zip::d", L""}), "/a\r\n/c.zip|d\r\n\r\n");
}

TEST_F(BookmarkEditor, RowsShowTheDisplayFormAndDeleteRemovesTheSelected) {
  for (const wchar_t* p : {L"/pics/a.jpg", L"/pics/c.zip::in/b.png", L"/pics/d.jpg"})
    ASSERT_TRUE(foundation::bookmarkdb::Add(p));
  // The expected rows are taken from the store's own order, not from the order of the adds, which
  // need not match it.
  const std::vector<std::wstring> stored = foundation::bookmarkdb::List();
  LogCapture log;
  RunEditor([&](HWND d) {
    std::vector<std::wstring> shown;
    for (const auto& p : stored) shown.push_back(BookmarkDisplayPath(p));
    EXPECT_EQ(Rows(d), shown);
    EXPECT_EQ(TextOf(d, 0), Lang("Exif.BookmarkTitle"));
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(2701, BN_CLICKED), 0);  // nothing selected: nothing happens
    EXPECT_EQ(Rows(d).size(), 3u);
    HWND list = GetDlgItem(d, 2700);
    // Rows 0 and 2 are chosen because they are not adjacent. Once row 0 is gone the old row 2 sits
    // at index 1, so a deletion that did not allow for the shift would remove the wrong entry or
    // miss one.
    SendMessageW(list, LB_SETSEL, TRUE, 0);
    SendMessageW(list, LB_SETSEL, TRUE, 2);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(2701, BN_CLICKED), 0);
    EXPECT_EQ(Rows(d), (std::vector<std::wstring>{BookmarkDisplayPath(stored[1])}));
  });
  // Checked apart from the rows, since the list could look right while the store still held the
  // deleted entries.
  EXPECT_EQ(foundation::bookmarkdb::List(), (std::vector<std::wstring>{stored[1]}));
  EXPECT_TRUE(log.Has("edit delete 2")) << log.Text();
}

TEST_F(BookmarkEditor, AnExportImportsBackAndASecondImportAddsNothing) {
  for (const wchar_t* p : {L"/pics/a.jpg", L"/pics/c.zip::in/b.png", L"/pics/\u00E9\U0001F600.jpg"})
    ASSERT_TRUE(foundation::bookmarkdb::Add(p));
  const std::vector<std::wstring> stored = foundation::bookmarkdb::List();
  const std::string file = folder_ + "/bookmarks.txt";
  setenv("PELLAVO_TEST_SAVE_ANSWER", file.c_str(), 1);
  RunEditor([&](HWND d) { SendMessageW(d, WM_COMMAND, MAKEWPARAM(2703, BN_CLICKED), 0); });
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string expected;
  for (const auto& p : stored) expected += plat::WideToUtf8(BookmarkDisplayPath(p)) + "\r\n";
  EXPECT_EQ(bytes, expected) << "UTF-8 without a mark, CR LF after every line";

  // With the store emptied, everything found afterwards must have come from the file.
  foundation::bookmarkdb::Clear();
  LogCapture log;
  RunEditor([&](HWND d) {
    Import(d, file);
    EXPECT_EQ(Rows(d).size(), 3u);
    Import(d, file);
  });
  // The list is newest first; the three adds may fall in two seconds, the import in one.
  std::vector<std::wstring> back = foundation::bookmarkdb::List(), before = stored;
  std::sort(back.begin(), back.end());
  std::sort(before.begin(), before.end());
  EXPECT_EQ(back, before) << "the archive entry is stored with :: again";
  // The logged number counts entries added, not lines read: the same three-line file gives 3 the
  // first time and 0 the second.
  EXPECT_TRUE(log.Has("import 3 from ")) << log.Text();
  EXPECT_TRUE(log.Has("import 0 from ")) << log.Text();
}

TEST_F(BookmarkEditor, ImportTakesOnlyTheNonEmptyLinesAndRefusesSizes) {
  // One file combines a leading mark, LF-only ends, blank lines, a display-form archive entry and
  // an invalid byte; exactly three entries must come out of it.
  const std::string odd = WriteFile("odd.txt", "\xEF\xBB\xBF/x/one.jpg\n\n/x/c.zip|two.png\n\n\n/x/\xFF.jpg\n");
  const std::string empty = WriteFile("empty.txt", "");
  const std::string huge = WriteFile("huge.txt", std::string((16u << 20) + 1, 'a'));
  LogCapture log;
  RunEditor([&](HWND d) {
    Import(d, empty);
    Import(d, huge);
    EXPECT_TRUE(Rows(d).empty());
    Import(d, odd);
    EXPECT_EQ(Rows(d).size(), 3u);
    // A file that cannot be opened gets a message box, unlike the empty and the oversized one,
    // which are logged as imports of 0 entries. That is why the log count below is 2 and not 3.
    Import(d, folder_ + "/missing.txt");
    EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Exif.BookmarkOpenFailed"));
  });
  std::vector<std::wstring> list = foundation::bookmarkdb::List();
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::wstring>{L"/x/c.zip::two.png", L"/x/one.jpg", L"/x/\uFFFD.jpg"}));
  EXPECT_EQ(log.Count("import 0 from "), 2u) << log.Text();
}

TEST_F(BookmarkEditor, AnExportThatCannotBeWrittenSaysSoAndAnEmptyListWritesAnEmptyFile) {
  ASSERT_TRUE(foundation::bookmarkdb::Add(L"/pics/a.jpg"));
  // The parent folder does not exist, so the file cannot be created.
  setenv("PELLAVO_TEST_SAVE_ANSWER", (folder_ + "/no/such/folder/b.txt").c_str(), 1);
  RunEditor([&](HWND d) { SendMessageW(d, WM_COMMAND, MAKEWPARAM(2703, BN_CLICKED), 0); });
  EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Exif.BookmarkSaveFailed"));
  foundation::bookmarkdb::Clear();
  // The target already has content, so the export of an empty list must truncate it; leaving the
  // file alone would keep the old line and fail the last check.
  const std::string file = WriteFile("old.txt", "previous export\r\n");
  setenv("PELLAVO_TEST_SAVE_ANSWER", file.c_str(), 1);
  RunEditor([&](HWND d) { SendMessageW(d, WM_COMMAND, MAKEWPARAM(2703, BN_CLICKED), 0); });
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "");
}

}  // namespace
}  // namespace optionstest
