// The details list in the real frame over a real folder: its selection counted without the up
// item and the tiles, the person's selection shown in the viewer and opened with Enter, the way
// back and the came-from tile selected in it; drops onto its rows and a drag out of it; and the
// path edit opened by a click on the path box.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/sys/metrics.h"
#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/vkeys.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;
using views::UiState;

namespace {

// Sets the control's selection as the person's clicks would: every change is announced to the
// frame, which hands it to the pane. The last item gets the focus.
void SelectItems(HWND list, const std::vector<int>& items) {
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  for (size_t i = 0; i < items.size(); ++i) {
    LVITEMW st{};
    st.stateMask = LVIS_SELECTED | (i + 1 == items.size() ? LVIS_FOCUSED : 0u);
    st.state = st.stateMask;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(items[i]), reinterpret_cast<LPARAM>(&st));
  }
}

int FocusedItem(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

bool ItemSelected(HWND list, int item) {
  return (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class PaneDetailsFrame : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    explorer::Pane() = explorer::PaneState{};
    dir_ = testenv::MakeTempDir("live");
    for (int i = 1; i <= 5; ++i)
      enginetest::WriteFile(dir_, "p" + std::to_string(i) + ".jpg", enginetest::MakeJpeg(320 + 16 * i, 240));
    mkdir((dir_ + "/sub").c_str(), 0755);
    enginetest::WriteFile(dir_ + "/sub", "s1.jpg", enginetest::MakeJpeg(64, 48));
    std::ofstream(dir_ + "/c.zip", std::ios::binary) << std::string("PK\x05\x06", 4) + std::string(18, '\0');
    explorer::WriteExplorerDword(L"StartMode", 1);
    explorer::WriteExplorerString(L"StartFolder", W(dir_));
    StartEngine();
  }
  void TearDown() override {
    if (ctx && ctx->attach.framed) explorer::Detach(*ctx, -1);
    HWND frame = explorer::Frame().frameWindow;
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    for (const wchar_t* v : {L"StartMode", L"StartFolder", L"LastFolder", L"ViewMode"}) panetest::ClearExplorerValue(v);
    explorer::Pane() = explorer::PaneState{};
    ViewerWindowTest::TearDown();
  }
  // The frame in the list state over the folder, the details list shown with the viewer's
  // entry selected in it.
  void OpenInDetails() {
    explorer::PaneState& p = explorer::Pane();
    ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
    ASSERT_TRUE(testwin::Pump([&] {
      return p.created && !p.loading && p.model.RowCount() == 5 && p.tilesToken == 0 && p.tiles.size() == 2 &&
             ctx->nav.currentIndex == 0 && explorer::IsFileSelected(0);
    }));
    explorer::SetViewMode(*ctx, 1);
    ASSERT_TRUE(
        testwin::Pump([&] { return IsWindowVisible(p.detailWindow) && explorer::Details().LeadingCount() == 3; }));
  }
  static std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
  std::string dir_;
};

}  // namespace

TEST_F(PaneDetailsFrame, TheDetailsListSelectsShowsAndOpensLikeTheGrid) {
  OpenInDetails();
  if (HasFatalFailure()) return;
  explorer::PaneState& p = explorer::Pane();
  explorer::ExpDetailsView& d = explorer::Details();
  HWND list = d.window;
  constexpr int lead = 3;  // the up item, sub and c.zip
  // The viewer's entry went along into the details list.
  EXPECT_TRUE(ItemSelected(list, lead + 0));
  EXPECT_EQ(explorer::SelectedFileCount(), 1);
  EXPECT_EQ(explorer::SingleSelectedFileIndex(), 0);
  EXPECT_EQ(explorer::FocusedEntry(1), 0);

  // A click on p2 shows it in the viewer and the preview.
  {
    LogCapture log;
    SelectItems(list, {lead + 1});
    ASSERT_TRUE(testwin::Pump([&] { return ctx->nav.currentIndex == 1 && !p.throttle; }));
    EXPECT_TRUE(log.Has("list select idx=1 nav=0")) << log.Text();
  }
  EXPECT_EQ(p.previewIdx, 1);
  EXPECT_EQ(explorer::SelectedPaths(), std::vector<std::wstring>{W(dir_ + "/p2.jpg")});

  // The up item, both tiles and two files: two files are selected, none alone; the status sums
  // the two files' bytes only.
  SelectItems(list, {0, 1, 2, lead + 2, lead + 3});
  EXPECT_EQ(explorer::SelectedFileCount(), 2);
  EXPECT_EQ(explorer::SingleSelectedFileIndex(), -1);
  EXPECT_EQ(explorer::SelectedPaths(), (std::vector<std::wstring>{W(dir_ + "/p3.jpg"), W(dir_ + "/p4.jpg")}));
  EXPECT_TRUE(explorer::IsFileSelected(3));
  EXPECT_FALSE(explorer::IsFileSelected(1));
  {
    const std::uint64_t bytes = ctx->fileList.EntrySize(2) + ctx->fileList.EntrySize(3);
    explorer::ListStatus s;
    explorer::ComposeListStatus(*ctx, s);
    EXPECT_EQ(s.selectionText,
              std::wstring(Lang("Explorer.StatusSelected")) + L" 2 (" + explorer::FormatByteSize(bytes) + L")");
  }
  // The leading items alone are no file.
  SelectItems(list, {0, 2});
  EXPECT_EQ(explorer::SelectedFileCount(), 0);
  EXPECT_TRUE(explorer::SelectedPaths().empty());

  // The pane selects several files at once: the lowest one gets the focus.
  explorer::SelectFileIndices({4, 2});
  EXPECT_TRUE(ItemSelected(list, lead + 2));
  EXPECT_TRUE(ItemSelected(list, lead + 4));
  EXPECT_FALSE(ItemSelected(list, lead + 3));
  EXPECT_EQ(FocusedItem(list), lead + 2);
  EXPECT_EQ(explorer::SelectedFileCount(), 2);

  // p4 alone, then Enter on the control: the viewer opens it in the image state.
  SelectItems(list, {lead + 3});
  ASSERT_TRUE(testwin::Pump([&] { return ctx->nav.currentIndex == 3 && !p.throttle; }));
  {
    LogCapture log;
    SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(explorer::CurrentState(*ctx), UiState::Image);
    EXPECT_TRUE(log.Has("list activate idx=3 recent=0 why=enter")) << log.Text();
  }
  // The viewer moves on; the way back selects its entry in the details list.
  explorer::host::NavigateTo(*ctx, 4);
  ASSERT_TRUE(Shows(W(dir_ + "/p5.jpg"), 4));
  {
    LogCapture log;
    explorer::SetState(*ctx, UiState::List, "esc");
    EXPECT_TRUE(log.Has("list sync-from-viewer idx=4")) << log.Text();
  }
  ASSERT_TRUE(testwin::Pump([&] { return explorer::SingleSelectedFileIndex() == 4; }));
  EXPECT_EQ(FocusedItem(list), lead + 4);
  EXPECT_FALSE(ItemSelected(list, lead + 3));

  // Into the subfolder and up again: the subfolder's item after the up item is the focused one.
  ASSERT_TRUE(explorer::NavigatePath(*ctx, W(dir_ + "/sub"), false));
  ASSERT_TRUE(testwin::Pump([&] { return !p.loading && p.model.RowCount() == 1; }));
  {
    LogCapture log;
    explorer::GoUp(*ctx);
    ASSERT_TRUE(testwin::Pump([&] { return !p.loading && p.model.RowCount() == 5 && p.upFrom.empty(); }));
    EXPECT_TRUE(log.Has("list up came-from tile=0 of 2 " + dir_ + "/sub")) << log.Text();
  }
  EXPECT_EQ(FocusedItem(list), 1);
  EXPECT_TRUE(ItemSelected(list, 1));
  EXPECT_EQ(explorer::SelectedFileCount(), 0);
}

TEST_F(PaneDetailsFrame, DropsLandByTheRowUnderThemAndADragStartsFromTheSelection) {
  OpenInDetails();
  if (HasFatalFailure()) return;
  explorer::PaneState& p = explorer::Pane();
  explorer::ExpDetailsView& d = explorer::Details();
  HWND list = d.window;
  ASSERT_EQ(p.dropMode, 1);
  // Where a drop lands: each row by its kind, and the space below the last row.
  RECT bounds[8]{};
  for (int item = 0; item < 8; ++item) ASSERT_TRUE(d.ItemBounds(item, &bounds[item])) << item;
  struct Case {
    POINT at;
    int want;
    std::string folder;
  };
  const Case cases[] = {
      {Centre(bounds[0]), -1, ""},                  // the up item
      {Centre(bounds[1]), 1, dir_ + "/sub"},        // a folder tile
      {Centre(bounds[2]), -1, ""},                  // an archive tile
      {Centre(bounds[3]), 0, ""},                   // a file
      {POINT{bounds[7].left + 4, bounds[7].bottom + 40}, 0, ""},  // below the rows
  };
  for (const Case& c : cases) {
    std::wstring folder;
    EXPECT_EQ(explorer::DropTargetAt(list, c.at, &folder), c.want) << c.at.x << "," << c.at.y;
    EXPECT_EQ(folder, W(c.folder)) << c.at.x << "," << c.at.y;
  }

  // A file from elsewhere dropped onto the folder tile through the armed target lands there.
  const std::string other = testenv::MakeTempDir("elsewhere");
  enginetest::WriteFile(other, "e.jpg", enginetest::MakeJpeg(32, 32));
  {
    const std::wstring file = explorer::TempFilePath(L"xq-uimode-drop.txt");
    ASSERT_FALSE(file.empty());
    std::ofstream(plat::PathToOs(file), std::ios::binary) << other << "/e.jpg\n";
  }
  {
    LogCapture log;
    explorer::TestDrop(0x10);
    EXPECT_TRUE(log.Has("ctrl drop mode=0 n=1 err=0 dropMode=1 target=1 ")) << log.Text();
    EXPECT_TRUE(log.Has(" path=" + dir_ + "/sub")) << log.Text();
    EXPECT_TRUE(log.Has("n=1 move=0 ctrl=0 same_folder=0 accepted=1 accepted_same=0 sub=1 -> " + dir_ + "/sub"))
        << log.Text();
  }
  struct stat st{};
  ASSERT_TRUE(testwin::Pump([&] { return !p.fileOpBusy && stat((dir_ + "/sub/e.jpg").c_str(), &st) == 0; }));

  // The control's drag start takes the details list's selection (the button is up here, so the
  // drag itself does not run).
  SelectItems(list, {1, 3 + 1, 3 + 2});
  {
    LogCapture log;
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = list;
    nm.hdr.code = LVN_BEGINDRAG;
    nm.iItem = 3 + 2;
    SendMessageW(p.frameWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    EXPECT_TRUE(log.Has("dragout skipped button-up n=2 ")) << log.Text();
  }
  EXPECT_FALSE(p.dragging);
}

TEST_F(PaneDetailsFrame, AClickOnThePathBoxOpensTheEditOverIt) {
  OpenInDetails();
  if (HasFatalFailure()) return;
  explorer::PaneState& p = explorer::Pane();
  HWND frame = p.frameWindow;
  const RECT box = explorer::ChromePathBoxRect();
  ASSERT_GT(box.right - box.left, 40);
  const POINT at = Centre(box);
  const LPARAM where = MAKELPARAM(at.x, at.y);
  struct Case {
    std::wstring pending;
    std::wstring want;
  };
  const Case cases[] = {{L"", W(dir_)}, {W(dir_ + "/sub"), W(dir_ + "/sub")}};
  for (const Case& c : cases) {
    ShowWindow(p.pathEdit, SW_HIDE);
    p.pending.text = c.pending;  // a path being probed is what the box shows
    SendMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, where);
    SendMessageW(frame, WM_LBUTTONUP, 0, where);
    EXPECT_TRUE(IsWindowVisible(p.pathEdit));
    wchar_t text[1024] = {};
    GetWindowTextW(p.pathEdit, text, 1024);
    EXPECT_EQ(std::wstring(text), c.want);
    DWORD from = 1, to = 0;
    SendMessageW(p.pathEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, static_cast<DWORD>(c.want.size()));
    EXPECT_EQ(GetFocus(), p.pathEdit);
    // Inside the box: 6 DIP in from its left, 12 DIP narrower, centred in its height.
    RECT r{};
    GetWindowRect(p.pathEdit, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(frame, &tl);
    const int inset = MulDiv(6, p.dpi, 96), height = MulDiv(18, p.dpi, 96);
    EXPECT_EQ(tl.x, box.left + inset);
    EXPECT_EQ(tl.y, box.top + ((box.bottom - box.top) - height) / 2);
    EXPECT_EQ(r.right - r.left, (box.right - box.left) - 2 * inset);
    EXPECT_EQ(r.bottom - r.top, height);
  }
  p.pending = {};
  // Outside the box a click opens nothing.
  ShowWindow(p.pathEdit, SW_HIDE);
  const LPARAM below = MAKELPARAM(at.x, box.bottom + 200);
  SendMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, below);
  SendMessageW(frame, WM_LBUTTONUP, 0, below);
  EXPECT_FALSE(IsWindowVisible(p.pathEdit));
}

TEST_F(PaneDetailsFrame, ADragStartedDuringALabelEditCommitsTheNewNameFirst) {
  OpenInDetails();
  if (HasFatalFailure()) return;
  explorer::PaneState& p = explorer::Pane();
  explorer::ExpDetailsView& d = explorer::Details();
  HWND list = d.window;
  // The list's own label edit, taking every file row; the names it hands on are recorded.
  std::vector<std::wstring> names;
  d.canRename = [](int) { return true; };
  d.onRename = [&](int index, const std::wstring&, const std::wstring& name) {
    names.push_back(std::to_wstring(index) + L":" + name);
  };
  SelectItems(list, {3 + 1});
  HWND edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 3 + 1, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, L"renamed.jpg");
  {
    LogCapture log;
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = list;
    nm.hdr.code = LVN_BEGINDRAG;
    nm.iItem = 3 + 1;
    SendMessageW(p.frameWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    // The box is gone with its name handed on before the drag looked at the selection.
    EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{L"1:renamed.jpg"});
    EXPECT_TRUE(log.Has("dragout skipped button-up n=1 ")) << log.Text();
  }
  EXPECT_FALSE(p.dragging);
  d.onRename = nullptr;
  d.canRename = nullptr;
}
