// The options dialog's file-manager page as a person uses it, with clicks from the X server:
// unticking .avif while .avifs keeps its thumbnails says on the .avif row that its MIME type
// stays claimed through .avifs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/regsettings.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/list_view.h"
#include "tests/support/test_env.h"
#include "tests/x11_window/x11_window_fixture.h"
#include "viewer/commands/options_apply.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/assoc_types.h"
#include "viewer/integration/thumb_registration.h"
#include "viewer/options/options_templates.h"

namespace {

constexpr int kShellList = 2312, kSelectAll = 2313, kDeselectAll = 2314;

// A list view keeps a row's checkbox as a state image index in bits 12 to 15 of its state: 1 is
// unticked, 2 is ticked, so a ticked row compares equal to 0x2000.
bool Ticked(HWND list, int row) {
  return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK)) ==
         INDEXTOSTATEIMAGEMASK(2);
}

class ShellPageByHand : public x11win::X11ViewerWindowTest {
 protected:
  void SetUp() override {
    X11ViewerWindowTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    program = testenv::MakeTempDir("x11shell");
    // The real thumbnailer host beside a stand-in viewer.
    std::filesystem::copy_file(std::filesystem::path(testenv::BinDir()) / "pellavo-thumbnailer",
                               std::filesystem::path(program) / "pellavo-thumbnailer",
                               std::filesystem::copy_options::overwrite_existing);
    integration::SetModulePathForTesting(plat::Utf8ToWide(program + "/Pellavo"));
  }
  void TearDown() override {
    plat::SetDialogShownHook(nullptr);
    integration::SetModulePathForTesting(L"");
    X11ViewerWindowTest::TearDown();
  }
  std::string program;
};

TEST_F(ShellPageByHand, UntickingAvifWhileAvifsStaysTickedSaysTheTypeStaysClaimed) {
  const std::string dir = testwin::MakeJpegFolder("x11shellpics", 1);
  OpenAndSettle(dir, 1);
  // The body runs while the dialog is open. A failed ASSERT leaves only the lambda; OnOptionsPage
  // then ends the dialog and still returns true.
  ASSERT_TRUE(OnOptionsPage(L"shell", [&](HWND dialog, HWND page) {
    HWND list = GetDlgItem(page, kShellList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(x11win::Cell(list, 0, 0), L".avif");
    // Starting with both rows ticked makes the later untick of row 0 a real change.
    Click(GetDlgItem(page, kSelectAll));
    ASSERT_TRUE(Ticked(list, 0));
    ASSERT_TRUE(Ticked(list, 1));
    // A click on the first row's box unticks .avif alone.
    RECT row{};
    // The message reads from `left` which part of the row is wanted, then overwrites the whole
    // rectangle.
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
    // The offset grows with the DPI: 12 pixels at 96, 18 at 144.
    POINT box{row.left + static_cast<LONG>(12 * GetDpiForWindow(list) / 96), (row.top + row.bottom) / 2};
    ClientToScreen(list, &box);
    Xdotool("mousemove " + std::to_string(box.x) + " " + std::to_string(box.y) + " sleep 0.1 click 1");
    EXPECT_FALSE(Ticked(list, 0));
    EXPECT_TRUE(Ticked(list, 1));
    // Checked with the dialog still open: the click itself must change the registration.
    EXPECT_FALSE(integration::IsThumbnailHandlerFor(L"avif"));
    EXPECT_EQ(x11win::Cell(list, 0, 1), std::wstring(foundation::Lang("Assoc.TypeAvif")) + L" \u2014 image/avif " +
                                    foundation::Lang("Options.Shell.TypeKeptBy") + L" .avifs");
    // With .avifs unticked too, the note must go, leaving the bare type name.
    Click(GetDlgItem(page, kDeselectAll));
    EXPECT_EQ(x11win::Cell(list, 0, 1), foundation::Lang("Assoc.TypeAvif"));
    Click(GetDlgItem(dialog, IDCANCEL));
  }));
}

}  // namespace
