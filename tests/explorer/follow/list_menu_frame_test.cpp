// The list's context menu in the real frame over real folders and a real archive, driven
// through the views' own messages and the menu's keys: a right click on a file of the grid,
// Down seven times and Enter copy it to the clipboard through the frame's command gate; inside
// an archive the same keys land on the greyed copy and Escape closes the menu; the keyboard's
// request opens the properties from the grid and from the details list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/text/text.h"
#include "platform/window/list_view.h"
#include "platform/window/menu.h"
#include "platform/window/vkeys.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/file_lists.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;
using views::UiState;

namespace {

// The bit-by-bit CRC-32 that ZIP uses, lowest bit first. Subtracting the low bit from 0 gives a
// mask of all ones or all zeros, so the polynomial is mixed in just when a 1 is shifted out. Empty
// input gives 0.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Appends the low bytes of v, least significant first, as ZIP stores its numbers: 0x04034b50 in 4
// bytes becomes 50 4B 03 04, which starts with "PK".
void Put(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFFu);
}

// A ZIP of one stored entry.
void WriteStoredZip(const std::string& path, const std::string& name, const std::string& data) {
  const std::uint32_t crc = Crc32(data), size = static_cast<std::uint32_t>(data.size());
  std::string local, central;
  // The local header: 30 fixed bytes, then the name and the data. Both size fields hold the same
  // number because nothing is compressed.
  Put(local, 0x04034b50u, 4);
  Put(local, 20, 2);
  Put(local, 0, 2);
  Put(local, 0, 2);  // stored
  Put(local, 0, 2);
  // A DOS date with day 1, month 1 (1 << 5) and year 0 counted from 1980, since zero for day or
  // month would be no valid date.
  Put(local, 0x21, 2);
  Put(local, crc, 4);
  Put(local, size, 4);
  Put(local, size, 4);
  Put(local, static_cast<std::uint32_t>(name.size()), 2);
  Put(local, 0, 2);
  local += name + data;
  // The central directory repeats the entry's checksum, sizes and name length in 46 fixed bytes
  // plus the name; they must agree with the local header.
  Put(central, 0x02014b50u, 4);
  Put(central, 20, 2);
  Put(central, 20, 2);
  Put(central, 0, 2);
  Put(central, 0, 2);
  Put(central, 0, 2);
  Put(central, 0x21, 2);
  Put(central, crc, 4);
  Put(central, size, 4);
  Put(central, size, 4);
  Put(central, static_cast<std::uint32_t>(name.size()), 2);
  for (int i = 0; i < 4; ++i) Put(central, 0, 2);
  Put(central, 0, 4);
  // The offset of the local header, 0 because the entry opens the file.
  Put(central, 0, 4);
  central += name;
  std::string zip = local + central;
  // The end record counts one entry and says where the central directory lies. For "inner/x.jpg"
  // (11 bytes) and N bytes of data, its size is 46 + 11 = 57 and its offset 30 + 11 + N.
  Put(zip, 0x06054b50u, 4);
  Put(zip, 0, 2);
  Put(zip, 0, 2);
  Put(zip, 1, 2);
  Put(zip, 1, 2);
  Put(zip, static_cast<std::uint32_t>(central.size()), 4);
  Put(zip, static_cast<std::uint32_t>(local.size()), 4);
  Put(zip, 0, 2);
  std::ofstream(path, std::ios::binary) << zip;
}

void ClearClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

std::vector<std::wstring> ClipboardFiles() {
  std::vector<std::wstring> paths;
  unsigned effect = 0;
  commands::ReadClipboardFiles(paths, effect);
  return paths;
}

// Builds folders and an archive with one known file each where the tests look, so row 0 is always
// the expected one. The pane state, the registry values and the clipboard outlive a single test
// and are therefore reset on both ends or cleared in TearDown.
class ListMenuFrame : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here.
    if (HasFatalFailure()) return;
    explorer::Pane() = explorer::PaneState{};
    dir_ = testenv::MakeTempDir("ctxmenu");
    mkdir((dir_ + "/photos").c_str(), 0755);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
      enginetest::WriteFile(dir_ + "/photos", n, enginetest::MakeJpeg(96, 64));
    mkdir((dir_ + "/other").c_str(), 0755);
    mkdir((dir_ + "/one").c_str(), 0755);
    enginetest::WriteFile(dir_ + "/one", "solo.jpg", enginetest::MakeJpeg(120, 80));
    const enginetest::Bytes jpeg = enginetest::MakeJpeg(64, 48);
    WriteStoredZip(dir_ + "/z.zip", "inner/x.jpg", std::string(jpeg.begin(), jpeg.end()));
    // The start settings must be written before a test attaches the frame, as the pane is expected
    // to open in one/.
    explorer::WriteExplorerDword(L"StartMode", 1);
    explorer::WriteExplorerString(L"StartFolder", W(dir_ + "/one"));
    ClearClipboard();
    StartEngine();
  }
  void TearDown() override {
    // A hook may hold references to a test's locals, which are gone by now, so it is removed
    // before any window is closed.
    plat::SetMenuShownHook(nullptr);
    ClearClipboard();
    // The properties sheet is a window of its own, found by its title; a test can end with it
    // still open.
    if (HWND sheet = FindWindowW(nullptr, Lang("Explorer.PropTitle"))) DestroyWindow(sheet);
    if (ctx && ctx->attach.framed) explorer::Detach(*ctx, -1);
    HWND frame = explorer::Frame().frameWindow;
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    for (const wchar_t* v : {L"StartMode", L"StartFolder", L"LastFolder", L"ViewMode"}) panetest::ClearExplorerValue(v);
    explorer::Pane() = explorer::PaneState{};
    ViewerWindowTest::TearDown();
  }
  // The frame in the list state over one/, solo.jpg shown and selected in the grid.
  void OpenOne() {
    explorer::PaneState& p = explorer::Pane();
    ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
    // The row arrives before the viewer's entry becomes the selection, so both are awaited; a
    // click sent earlier could meet an unselected file.
    ASSERT_TRUE(testwin::Pump([&] {
      return p.created && !p.loading && p.model.RowCount() == 1 && ctx->nav.currentIndex == 0 &&
             explorer::IsFileSelected(0);
    }));
  }
  // A right click on the grid's first file cell, the menu answered with `keys`.
  void RightClickFirstFile(const std::vector<UINT>& keys) {
    explorer::ExpGridView& grid = explorer::Grid();
    const std::vector<RECT> cells = grid.VisibleCellRects();
    ASSERT_FALSE(cells.empty());
    const int x = (cells[0].left + cells[0].right) / 2, y = (cells[0].top + cells[0].bottom) / 2;
    menuShown = false;
    // The hook has to be in place before the click, because SendMessageW returns only when the
    // click has been handled. It holds its own copy of the keys.
    plat::SetMenuShownHook([this, keys](HMENU, POINT) {
      menuShown = true;
      for (UINT k : keys) plat::PressTrackedMenuKey(k);
    });
    SendMessageW(grid.window, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
    plat::SetMenuShownHook(nullptr);
  }
  static std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
  std::string dir_;
  bool menuShown = false;
};

// The count of Downs depends on the order of the menu's items; a new item above the copy command
// changes it here and in the archive test's own key list.
const std::vector<UINT> kDownSevenEnter = {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN};

}  // namespace

TEST_F(ListMenuFrame, DownSevenTimesAndEnterCopiesTheClickedFile) {
  OpenOne();
  if (HasFatalFailure()) return;
  LogCapture log;
  RightClickFirstFile(kDownSevenEnter);
  EXPECT_TRUE(menuShown);
  EXPECT_TRUE(log.Has("list ctx-menu idx=0 sel=1 virt=0 print=")) << log.Text();
  EXPECT_TRUE(log.Has(" chosen=40183")) << log.Text();
  EXPECT_EQ(ClipboardFiles(), std::vector<std::wstring>{W(dir_ + "/one/solo.jpg")});
}

TEST_F(ListMenuFrame, InsideAnArchiveTheSameKeysCopyNothingAndEscapeChoosesNothing) {
  OpenOne();
  if (HasFatalFailure()) return;
  explorer::PaneState& p = explorer::Pane();
  // The part after "::" is the folder inside the archive.
  const std::wstring inner = W(dir_ + "/z.zip::inner");
  explorer::Navigate(*ctx, inner);
  ASSERT_TRUE(testwin::Pump([&] {
    return p.loc == inner && !p.arc.empty() && !p.loading && p.model.RowCount() == 1 && explorer::IsFileSelected(0) &&
           !explorer::Grid().VisibleCellRects().empty();
  })) << plat::WideToUtf8(p.loc)
      << " rows=" << p.model.RowCount();
  LogCapture log;
  // Enter on a greyed item leaves the menu open, so the added Escape is what ends it.
  RightClickFirstFile({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE});
  EXPECT_TRUE(menuShown);
  EXPECT_TRUE(log.Has("list ctx-menu idx=0 sel=1 virt=1 print=")) << log.Text();
  // The newline in the searched text pins the logged choice to exactly 0.
  EXPECT_TRUE(log.Has(" chosen=0\n")) << log.Text();
  EXPECT_EQ(log.Count("list multi"), 0u) << log.Text();
  EXPECT_TRUE(ClipboardFiles().empty());
}

TEST_F(ListMenuFrame, TheKeyboardsRequestOpensThePropertiesFromBothViews) {
  OpenOne();
  if (HasFatalFailure()) return;
  bool shown = false;
  // Neither keyboard request should bring up a menu. If one appears, the hook records it and
  // answers it at once.
  plat::SetMenuShownHook([&](HMENU, POINT) {
    shown = true;
    plat::ChooseTrackedMenuItem(0);
  });
  HWND grid = explorer::Grid().window;
  {
    LogCapture log;
    // The menu key as the grid receives it: the default procedure asks at (-1, -1).
    SendMessageW(grid, WM_KEYDOWN, VK_APPS, 0);
    SendMessageW(grid, WM_KEYUP, VK_APPS, 0);
    EXPECT_TRUE(log.Has("properties n=1")) << log.Text();
    EXPECT_EQ(log.Count("list ctx-menu"), 0u) << log.Text();
  }
  // Closes the grid's sheet, so that the details list's request starts without one.
  if (HWND sheet = FindWindowW(nullptr, Lang("Explorer.PropTitle"))) DestroyWindow(sheet);
  explorer::PaneState& p = explorer::Pane();
  explorer::SetViewMode(*ctx, 1);
  ASSERT_TRUE(testwin::Pump([&] { return IsWindowVisible(p.detailWindow) && explorer::SelectedFileCount() == 1; }));
  HWND list = explorer::Details().window;
  {
    LogCapture log;
    // The position (-1, -1) marks a request from the keyboard rather than from a mouse click.
    SendMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(-1, -1));
    EXPECT_TRUE(log.Has("properties n=1")) << log.Text();
    EXPECT_EQ(log.Count("list ctx-menu"), 0u) << log.Text();
  }
  EXPECT_FALSE(shown);
  // A right click on the list's file row reaches the same menu; one on the up item does not.
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = list;
  click.hdr.code = NM_RCLICK;
  // One leading item, the up item, shifts the rows: list item 1 is file 1 - 1 = 0, the idx=0
  // expected in the log below.
  ASSERT_EQ(explorer::Details().LeadingCount(), 1);
  {
    LogCapture log;
    click.iItem = 0;
    SendMessageW(p.frameWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click.hdr));
    EXPECT_FALSE(shown);
    EXPECT_EQ(log.Count("list ctx-menu"), 0u) << log.Text();
  }
  {
    LogCapture log;
    click.iItem = 1;
    SendMessageW(p.frameWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click.hdr));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(log.Has("list ctx-menu idx=0 sel=1 virt=0 print=")) << log.Text();
  }
}
