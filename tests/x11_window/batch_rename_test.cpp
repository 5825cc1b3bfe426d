// The batch dialog's rename tab as a person uses it, with clicks and keys from the X server:
// the dialog opens on the convert tab's controls alone, Enter in the template field shows
// the new names and renames nothing, the button renames, and the viewer's list follows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/window/dialog.h"
#include "platform/window/tab_control.h"
#include "tests/x11_window/x11_window_fixture.h"
#include "viewer/output/batch_rename.h"
#include "viewer/output/convert_dialog.h"
#include "viewer/output/convert_options.h"
#include "viewer/output/convert_queue.h"

namespace {

namespace cd = output::convertdialog;

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

class BatchRenameByHand : public x11win::X11ViewerWindowTest {
 protected:
  void SetUp() override {
    X11ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    cd::BatchQueue() = cd::ConvertQueue{};
    output::BatchConvertOptions() = output::ConvertOptions{};
    cd::BatchRenameOptions() = cd::RenameOptions{};
  }
  void TearDown() override {
    plat::SetDialogShownHook(nullptr);
    X11ViewerWindowTest::TearDown();
  }
};

TEST_F(BatchRenameByHand, EnterShowsTheNewNamesAndTheButtonRenamesWithTheListFollowing) {
  const std::string dir = testwin::MakeJpegFolder("x11ren", 3);
  OpenAndSettle(dir, 2);
  bool ran = false;
  plat::SetDialogShownHook([&](HWND dialog) {
    if (ran || !GetDlgItem(dialog, cd::kTabs)) return;
    ran = true;
    Settle(std::chrono::milliseconds(500));
    HWND list = GetDlgItem(dialog, cd::kFileList);
    HWND templateEdit = GetDlgItem(dialog, cd::kRenTemplateEdit);
    // The convert tab's controls alone: the rename tab's wait behind its header, so a click
    // on the name-prefix field reaches that field, not a rename control drawn over it.
    HWND prefix = GetDlgItem(dialog, cd::kPrefixEdit);
    Click(prefix);
    EXPECT_EQ(GetFocus(), prefix);
    Click(GetDlgItem(dialog, cd::kAllBtn));
    ASSERT_EQ(cd::BatchQueue().paths.size(), 3u);
    RECT tab{};
    ASSERT_TRUE(SendDlgItemMessageW(dialog, cd::kTabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab)));
    Click(GetDlgItem(dialog, cd::kTabs), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    ASSERT_TRUE(cd::RenameTabShown());
    ASSERT_TRUE(IsWindowVisible(templateEdit));
    Click(templateEdit);
    Keys("ctrl+a BackSpace");
    Type("IMG_###");
    Keys("Return");
    // Enter showed the names and moved nothing; the dialog is still open.
    EXPECT_EQ(cd::DialogHandle(), dialog);
    EXPECT_EQ(x11win::Cell(list, 0, 3), L"IMG_001.jpg");
    EXPECT_EQ(x11win::Cell(list, 2, 3), L"IMG_003.jpg");
    EXPECT_TRUE(Exists(dir + "/img01.jpg"));
    EXPECT_FALSE(Exists(dir + "/IMG_001.jpg"));
    // The button renames.
    Click(GetDlgItem(dialog, cd::kStartBtn));
    EXPECT_TRUE(Exists(dir + "/IMG_001.jpg"));
    EXPECT_TRUE(Exists(dir + "/IMG_003.jpg"));
    EXPECT_FALSE(Exists(dir + "/img02.jpg"));
    Keys("Escape");
  });
  cd::Show(*ctx, L"");
  plat::SetDialogShownHook(nullptr);
  ASSERT_TRUE(ran);
  // The open list and the shown picture follow the files to their new names.
  ASSERT_EQ(ctx->fileList.Count(), 3u);
  EXPECT_EQ(ctx->fileList.PathAt(0), enginetest::Wide(dir + "/IMG_001.jpg"));
  EXPECT_EQ(ctx->fileList.PathAt(1), enginetest::Wide(dir + "/IMG_002.jpg"));
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  EXPECT_TRUE(testwin::Pump([&] { return ctx->shownPath == enginetest::Wide(dir + "/IMG_002.jpg"); }));
}

}  // namespace
