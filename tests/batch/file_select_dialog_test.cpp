// The file-selection dialog (208): queued files start ticked, the three bulk buttons update the
// count once per press, OK takes the ticked files in the offered order, Cancel keeps nothing;
// and the batch dialog's "Select" button replaces the queue with the ticked viewer files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/batch/batch_fixture.h"
#include "tests/support/log_capture.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/file_select_dialog.h"

using foundation::Lang;

namespace {

using namespace batchtest;

std::wstring Label(HWND dialog) { return ControlText(dialog, output::filesel::kCountLabel); }

// Takes the caption from Lang instead of spelling it out, so the check is not tied to one
// language. Expected(1, 3) gives the caption followed by ": 1 / 3".
std::wstring Expected(int ticked, int rows) {
  return std::wstring(Lang("FileSel.SelectedLabel")) + L": " + std::to_wstring(ticked) + L" / " + std::to_wstring(rows);
}

// A list view keeps its checkbox as a state image: image 1 is the empty box, image 2 the ticked
// one. A row with no state image therefore reads as unticked too.
bool Ticked(HWND dialog, int row) {
  return SendDlgItemMessageW(dialog, output::filesel::kList, LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                             LVIS_STATEIMAGEMASK) == static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2));
}

class FileSelDialog : public ::testing::Test {
 protected:
  void SetUp() override { testenv::EnsureQtApp(); }
  // The hook set in Run refers to that call's locals, so it must not outlive the test.
  void TearDown() override { plat::SetDialogShownHook(nullptr); }
  // Runs the dialog with `act` inside its loop; `act` ends it.
  void Run(output::filesel::Request& request, const std::function<void(HWND)>& act) {
    // Must be set before RunDialog, which returns only once the dialog has ended; the hook is
    // where the test gets its turn.
    plat::SetDialogShownHook([&](HWND dialog) {
      // Skips a dialog without the file list, so `act` sees only the file-selection dialog.
      if (GetDlgItem(dialog, output::filesel::kList)) act(dialog);
    });
    output::filesel::RunDialog(nullptr, request);
    plat::SetDialogShownHook(nullptr);
  }
  // Sent, not posted: the press has been handled when this returns, so a check may follow
  // directly.
  static void Click(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
};

TEST_F(FileSelDialog, QueuedFilesStartTickedAndTheButtonsCountOncePerPress) {
  const std::vector<std::wstring> offered = {L"/p/a.jpg", L"/p/B.jpg", L"/q/book.zip::ch1/p01.jpg"};
  // "/p/b.jpg" is not offered and differs from row 1 only in case, so it must tick nothing and the
  // count stays 1 of 3.
  const std::vector<std::wstring> current = {L"/p/B.jpg", L"/p/b.jpg"};
  output::filesel::Request request;
  // The request holds pointers, so both vectors must live until Run returns.
  request.offered = &offered;
  request.current = &current;
  LogCapture log;
  Run(request, [&](HWND dialog) {
    EXPECT_FALSE(Ticked(dialog, 0));
    EXPECT_TRUE(Ticked(dialog, 1));  // exact comparison: only "/p/B.jpg" is that row
    EXPECT_FALSE(Ticked(dialog, 2));
    EXPECT_EQ(Label(dialog), Expected(1, 3));
    wchar_t cell[64] = {};
    LVITEMW item{};
    item.pszText = cell;
    item.cchTextMax = 64;
    // Row 2 is an archive entry: column 0 shows just the last name, without "ch1/", and column 2
    // the archive's own path.
    SendDlgItemMessageW(dialog, output::filesel::kList, LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(cell, L"p01.jpg");
    item.iSubItem = 2;
    SendDlgItemMessageW(dialog, output::filesel::kList, LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(cell, L"/q/book.zip");
    struct Press {
      int button;
      int ticked;
    };
    // The presses build on each other: with row 1 ticked, Invert ticks rows 0 and 2, a second
    // Invert returns to row 1, then all 3 and none.
    for (const Press p : {Press{output::filesel::kInvert, 2}, Press{output::filesel::kInvert, 1},
                          Press{output::filesel::kSelectAll, 3}, Press{output::filesel::kDeselectAll, 0}}) {
      // Compared with the value before the press, so earlier updates do not matter; one update per
      // changed row would show up as more than 1.
      const int before = request.labelUpdates;
      Click(dialog, p.button);
      EXPECT_EQ(request.labelUpdates, before + 1) << p.button;
      EXPECT_EQ(Label(dialog), Expected(p.ticked, 3)) << p.button;
    }
    EXPECT_FALSE(Ticked(dialog, 1));
    // The loop ended with nothing ticked, so the rows are ticked again before OK.
    Click(dialog, output::filesel::kSelectAll);
    Click(dialog, IDOK);
  });
  EXPECT_TRUE(request.accepted);
  EXPECT_EQ(request.result, offered);
  EXPECT_TRUE(log.Has("ok checked=3 of 3")) << log.Text();
}

TEST_F(FileSelDialog, OkWithNothingTickedGivesAnEmptyListAndCancelKeepsTheResult) {
  const std::vector<std::wstring> offered = {L"/p/a.jpg", L"/p/b.jpg"};
  const std::vector<std::wstring> current = {L"/p/a.jpg"};
  output::filesel::Request request;
  request.offered = &offered;
  request.current = &current;
  // A marker: Cancel must leave it alone, and the later OK with no ticks must replace it with an
  // empty list.
  request.result = {L"left"};
  LogCapture log;
  Run(request, [&](HWND dialog) { Click(dialog, IDCANCEL); });
  EXPECT_FALSE(request.accepted);
  EXPECT_EQ(request.result, (std::vector<std::wstring>{L"left"}));
  Run(request, [&](HWND dialog) {
    Click(dialog, output::filesel::kDeselectAll);
    Click(dialog, IDOK);
  });
  EXPECT_TRUE(request.accepted);
  EXPECT_TRUE(request.result.empty());
  EXPECT_TRUE(log.Has("cancel"));
  EXPECT_TRUE(log.Has("ok checked=0 of 2"));
}

TEST_F(BatchDialog, SelectReplacesTheQueueWithTheTickedViewerFilesInListOrder) {
  const std::string dir = testwin::MakeJpegFolder("bdsel", 4);
  OpenAndSettle(dir, 1);
  // The inner dialog offers the viewer's files, so all four must be listed before it opens.
  ASSERT_TRUE(testwin::Pump([&] { return ctx->fileList.Count() == 4; }));
  ASSERT_TRUE(RunShown(L"", [&](HWND dialog) {
    // The press on "Select" returns only after the inner dialog has closed, so its hook is set
    // first and the queue can be checked right after the press.
    plat::SetDialogShownHook([&](HWND inner) {
      if (!GetDlgItem(inner, output::filesel::kList)) return;
      EXPECT_EQ(Label(inner), Expected(1, 4));  // the queued img01 starts ticked
      LVITEMW item{};
      item.stateMask = LVIS_STATEIMAGEMASK;
      item.state = INDEXTOSTATEIMAGEMASK(2);
      // Ticks row 3, the fourth file, through its state image, with no bulk button involved.
      SendDlgItemMessageW(inner, output::filesel::kList, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&item));
      EXPECT_EQ(Label(inner), Expected(2, 4));  // one row's tick updates the count
      SendMessageW(inner, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Click(dialog, output::convertdialog::kSelectBtn);
    EXPECT_EQ(output::convertdialog::BatchQueue().paths,
              (std::vector<std::wstring>{enginetest::Wide(dir + "/img01.jpg"), enginetest::Wide(dir + "/img04.jpg")}));
    Click(dialog, output::convertdialog::kAllBtn);
    EXPECT_EQ(output::convertdialog::BatchQueue().paths.size(), 4u);
  }));
}

}  // namespace
