// The open command's picker (its filters, the remembered filter), a picker whose owner goes,
// and recent files through the real main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/regsettings.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/message_box.h"
#include "tests/commands/fileops/fileops_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/file_dialogs.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace {

using namespace fileopstest;

// Drives the open command, PickFiles and the recent-file command, with environment variables
// giving the picker's answer and chosen filter in place of a user. What the picker was asked is
// read back from plat::LastOpenDialog, and what came of it from the window's state, the settings
// and the log. The tests with a vanishing owner or a quit use timers, which fire while PickFiles
// is still waiting on the same thread. Environment variables belong to the whole process, so
// TearDown removes the picker's two before the base class cleans up.
class Open : public testwin::HookedViewerWindowTest {
 protected:
  void TearDown() override {
    unsetenv("PELLAVO_TEST_FILEDLG_ANSWER");
    unsetenv("PELLAVO_TEST_FILEDLG_TYPE");
    testwin::HookedViewerWindowTest::TearDown();
  }
};

TEST(OpenFilter, NamesAreShownWithSpacesAndTheFallbackIsAllFiles) {
  // The semicolon at the end of the list adds no empty pattern.
  EXPECT_EQ(plat::QtNameFilter(L"Images", L"*.jpg; *.png;"), L"Images (*.jpg *.png)");
  std::vector<std::size_t> counts;
  // Filters are numbered from one: 2 is the *.* entry, found in spite of the spaces around its
  // pattern. The counts are patterns per filter, two for *.a;*.b and one for *.*.
  EXPECT_EQ(commands::GalleryFallbackType({{L"a", L"*.a;*.b"}, {L"all", L" *.* "}}, &counts), 2u);
  EXPECT_EQ(counts, (std::vector<std::size_t>{2, 1}));
  std::wstring many;
  for (int i = 0; i < 120; ++i) many += L"*.x" + std::to_wstring(i) + L";";
  // Without a *.* entry the result is 0, however long the lists are, and the counts may be left
  // out.
  EXPECT_EQ(commands::GalleryFallbackType({{L"big", many}, {L"big2", many}}, nullptr), 0u);
  EXPECT_FALSE(commands::IsGalleryItem(L"/home"));
}

TEST_F(Open, TheChosenFilterIsRememberedAndAnOutOfRangeOneStartsOnTheFirst) {
  const std::string dir = testwin::MakeJpegFolder("open", 2);
  // There are four filters, so a remembered 7 is out of range and the picker has to start on 1.
  regsettings::WriteDword(L"LastImageFilter", 7);
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", (dir + "/img02.jpg").c_str(), 1);
  setenv("PELLAVO_TEST_FILEDLG_TYPE", "3", 1);
  commands::ExecuteCommand(*ctx, cmdid::kFileOpen);
  const plat::OpenDialogRequest r = plat::LastOpenDialog();
  ASSERT_EQ(r.filters.size(), 4u);
  // typeIndex counts from one but the vector from zero, so type 1 is filters[0] and the *.* filter
  // in filters[3] is type 4.
  EXPECT_EQ(r.typeIndex, 1u);
  EXPECT_EQ(r.filters[3].second, L"*.*");
  EXPECT_NE(r.filters[2].second.find(L"*.cbz"), std::wstring::npos);
  EXPECT_NE(r.filters[1].second.find(L"*.jpg"), std::wstring::npos);
  // The first filter is the pictures and the archives joined, so a pattern added to either has to
  // appear here too.
  EXPECT_EQ(r.filters[0].second, r.filters[1].second + L";" + r.filters[2].second);
  DWORD stored = 0;
  EXPECT_TRUE(regsettings::ReadDword(L"LastImageFilter", stored));
  EXPECT_EQ(stored, 3u);
  EXPECT_TRUE(Shows(W(dir + "/img02.jpg"), 1));
  unsetenv("PELLAVO_TEST_FILEDLG_TYPE");
  // A cancelled picker is enough here: the start filter is read from the request, which now
  // carries the 3 stored by the first run.
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", "cancel", 1);
  commands::ExecuteCommand(*ctx, cmdid::kFileOpen);
  EXPECT_EQ(plat::LastOpenDialog().typeIndex, 3u);
}

// The picker starts beside the shown picture (an archive entry: beside its archive), and where
// the toolkit chooses while nothing is shown.
TEST_F(Open, ThePickerStartsInTheShownPicturesFolder) {
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", "cancel", 1);
  // This has to run before any picture is opened, as it checks the start folder of an empty
  // viewer.
  commands::ExecuteCommand(*ctx, cmdid::kFileOpen);
  EXPECT_EQ(plat::LastOpenDialog().initialFolder, L"");
  const std::string dir = testwin::MakeJpegFolder("open-folder", 2);
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", (dir + "/img02.jpg").c_str(), 1);
  commands::ExecuteCommand(*ctx, cmdid::kFileOpen);
  ASSERT_TRUE(Shows(W(dir + "/img02.jpg"), 1));
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", "cancel", 1);
  commands::ExecuteCommand(*ctx, cmdid::kFileOpen);
  EXPECT_EQ(plat::LastOpenDialog().initialFolder, W(dir));
  const std::string books = testwin::MakeJpegFolder("open-folder-zip", 1);
  Write(books + "/book.zip", "PK");
  // The entry is not really opened, so two bytes do for the archive. The index is taken off
  // img02.jpg and the path set by hand, which leaves the archive's path as the source of the
  // folder.
  ctx->nav.currentIndex = -1;
  ctx->nav.docPath = W(books + "/book.zip::ch1/p001.jpg");
  commands::ExecuteCommand(*ctx, cmdid::kFileOpen);
  EXPECT_EQ(plat::LastOpenDialog().initialFolder, W(books));
}

LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
// Runs as a timer callback on the owner's thread, the only one allowed to destroy the window. The
// timer is stopped first because it would otherwise repeat.
void DestroyOwner(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  DestroyWindow(hwnd);
}

TEST_F(Open, APickerWhoseOwnerGoesClosesAndIsDiscarded) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = L"FileOpsOwner";
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, L"FileOpsOwner", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", "hold", 1);
  SetTimer(owner, 7, 60, DestroyOwner);
  LogCapture log;
  // Starts at 2 so the check at the end can show that a discarded pick leaves the caller's filter
  // alone.
  std::uint32_t type = 2;
  std::vector<std::wstring> out;
  // The length is given because the filter text has NULs inside; built from the bare literal, the
  // string would end after "A".
  EXPECT_FALSE(commands::PickFiles(owner, nullptr, std::wstring(L"A\0*.a\0", 6), 0, &type, out));
  EXPECT_TRUE(log.Has("sta-worker owner lost (quit=0)"));
  EXPECT_TRUE(log.Has("pick-files discarded (owner destroyed, picked=0)"));
  EXPECT_EQ(type, 2u);
}

// -1 until QuitSoon has run, then 0 for a refused second picker and 1 for one that picked.
int g_secondPicker = -1;
// Fires while the first picker is held open, so its own PickFiles call is the second one at the
// same time. The quit is posted only after that result is stored, and its code 5 lets the test
// recognise it.
void QuitSoon(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  std::uint32_t type = 1;
  std::vector<std::wstring> out;
  g_secondPicker = commands::PickFiles(hwnd, nullptr, std::wstring(L"A\0*.a\0", 6), 0, &type, out) ? 1 : 0;
  PostQuitMessage(5);
}

// The real picker (Qt's dialog on this thread, its worker waiting) closes when its owner goes.
TEST_F(Open, TheShownPickerClosesWhenItsOwnerGoes) {
  unsetenv("PELLAVO_TEST_FILEDLG_ANSWER");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = L"FileOpsOwner2";
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, L"FileOpsOwner2", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  SetTimer(owner, 9, 150, DestroyOwner);
  LogCapture log;
  std::uint32_t type = 1;
  std::vector<std::wstring> out;
  EXPECT_FALSE(commands::PickFiles(owner, L"t", std::wstring(L"Images\0*.jpg;*.png\0", 20), 0, &type, out));
  // The window is gone by the time PickFiles returns, so a caller must not use its owner
  // afterwards without asking.
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_TRUE(log.Has("pick-files discarded (owner destroyed, picked=0)"));
  const plat::OpenDialogRequest r = plat::LastOpenDialog();
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].second, L"*.jpg;*.png");
}

// A quit taken from the queue ends this thread's loop for the layer (later sends to it fail),
// so the quit runs in a child process of its own.
TEST_F(Open, ASecondPickerIsRefusedAndAQuitClosesThePickerAndIsPostedAgain) {
  // In this style the child starts the test program afresh instead of going on from a fork, which
  // matters in a process that already has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only the exit code comes back from the child, so all three conditions are folded into it: the
  // first pick failed, the second was refused, and a WM_QUIT with code 5 is in the queue again.
  EXPECT_EXIT(
      {
        setenv("PELLAVO_TEST_FILEDLG_ANSWER", "hold", 1);
        SetTimer(hwnd, 8, 60, QuitSoon);
        std::uint32_t type = 1;
        std::vector<std::wstring> out;
        const bool picked = commands::PickFiles(hwnd, nullptr, std::wstring(L"A\0*.a\0", 6), 0, &type, out);
        MSG msg{};
        const bool reposted = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.wParam == 5;
        std::_Exit(!picked && g_secondPicker == 0 && reposted ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Open, ARecentFileThatIsGoneWarnsAndLeavesTheList) {
  const std::string dir = testwin::MakeJpegFolder("recent", 2);
  window::OpenFile(*ctx, W(dir + "/img01.jpg"));
  ASSERT_TRUE(Shows(W(dir + "/img01.jpg"), 0));
  // Set before the call, so the warning box is answered without a user.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  commands::OpenRecent(*ctx, W(dir + "/gone.jpg"));
  const plat::TestMessageBox box = plat::LastTestMessageBox();
  EXPECT_EQ(box.text, std::wstring(Lang("Cmd.FileNotFound")));
  EXPECT_EQ(box.caption, std::wstring(Lang("Cmd.RecentTitle")));
  // The open folder is untouched by the failed open: both pictures are still listed and the first
  // is still current.
  EXPECT_EQ(ctx->fileList.Count(), 2u);
  EXPECT_EQ(ctx->nav.currentIndex, 0);
}

}  // namespace
