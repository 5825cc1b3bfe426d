// The frame's test commands and the pane's test controls through the viewer's WM_APP+44, over
// the real frame and a real folder: the controls run the pane's own selection, view, filter,
// key and navigation steps; bad control files and arguments change nothing; the frame's and the
// pane's dumps read the live state and replace a dump only when the new one is complete.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "platform/window/vkeys.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/dump_value.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"

using views::UiState;

namespace {

constexpr UINT kTestMessage = 0x8000 + 44;

std::string TempPath(const wchar_t* name) { return plat::PathToOs(explorer::TempFilePath(name)); }

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& bytes) {
  std::remove(path.c_str());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using testtext::DumpValue;

class PaneTestControls : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    explorer::Pane() = explorer::PaneState{};
    dir_ = testenv::MakeTempDir("controls");
    for (int i = 1; i <= 5; ++i)
      enginetest::WriteFile(dir_, "p" + std::to_string(i) + ".jpg", enginetest::MakeJpeg(64, 48));
    mkdir((dir_ + "/sub").c_str(), 0755);
    explorer::WriteExplorerDword(L"StartMode", 1);
    explorer::WriteExplorerString(L"StartFolder", plat::Utf8ToWide(dir_));
    StartEngine();
  }
  void TearDown() override {
    for (const wchar_t* name : {L"xq-uimode-nav.txt", L"xq-uimode-filter.txt"}) std::remove(TempPath(name).c_str());
    if (ctx && ctx->attach.framed) explorer::Detach(*ctx, -1);
    HWND frame = explorer::Frame().frameWindow;
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    for (const wchar_t* v : {L"StartMode", L"StartFolder", L"LastFolder"}) panetest::ClearExplorerValue(v);
    explorer::Pane() = explorer::PaneState{};
    ViewerWindowTest::TearDown();
  }
  // The viewer's window procedure takes the test record as a sender's message does.
  void Send(unsigned code, long arg) { SendMessageW(ctx->hwnd, kTestMessage, code, static_cast<LPARAM>(arg)); }
  void OpenList() {
    explorer::PaneState& p = explorer::Pane();
    ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
    ASSERT_TRUE(testwin::Pump([&] { return p.created && !p.loading && p.model.RowCount() == 5 && p.tilesToken == 0; }));
  }
  std::string ChromeDump() {
    Send(5, 0);
    return Read(TempPath(L"xq-uimode-chrome.txt"));
  }
  std::string dir_;
};

}  // namespace

TEST_F(PaneTestControls, TheControlsRunThePanesOwnSelectionViewAndFilter) {
  OpenList();
  explorer::PaneState& p = explorer::Pane();
  // A range of two files, then ranges given backwards and past the list, clamped.
  struct Range {
    unsigned first, last;
    const char* line;
    int selected;
  } ranges[] = {{0, 1, "ctrl select-range 0..1 sel=2", 2},
                {3, 0, "ctrl select-range 0..3 sel=4", 4},
                {2, 900, "ctrl select-range 2..4 sel=3", 3}};
  for (const Range& r : ranges) {
    LogCapture log;
    Send(30, static_cast<long>(r.first | (r.last << 16)));
    EXPECT_TRUE(log.Has(r.line)) << log.Text();
    EXPECT_EQ(explorer::SelectedFileCount(), r.selected) << r.line;
  }
  EXPECT_EQ(DumpValue(ChromeDump(), "list.sel"), "3");
  // Indices that name no file leave the selection alone; an index selects that file alone.
  Send(9, 1000000000);
  Send(9, -7);
  EXPECT_EQ(explorer::SelectedFileCount(), 3);
  Send(9, 4);
  EXPECT_EQ(explorer::SingleSelectedFileIndex(), 4);
  Send(9, -1);
  EXPECT_EQ(explorer::SelectedFileCount(), 0);

  // The details view through the view command, and back to the grid.
  Send(11, 1);
  EXPECT_EQ(p.viewMode, 1);
  std::string dump = ChromeDump();
  EXPECT_EQ(DumpValue(dump, "list.viewMode"), "1");
  EXPECT_EQ(DumpValue(dump, "sizeSlider.visible"), "0");
  Send(11, 7);
  EXPECT_EQ(p.viewMode, 2);
  Send(11, 0);
  EXPECT_EQ(p.viewMode, 0);

  // The filter from its file through the search box's commit, then cleared the same way.
  Write(TempPath(L"xq-uimode-filter.txt"), "p2\n");
  Send(12, 0);
  EXPECT_EQ(p.model.RowCount(), 1);
  EXPECT_EQ(DumpValue(ChromeDump(), "list.filter"), "p2");
  // A filter file that cannot be read leaves the filter as it is.
  Write(TempPath(L"xq-uimode-filter.txt"), std::string(1 << 20, 'p'));
  {
    LogCapture log;
    Send(12, 0);
    EXPECT_TRUE(log.Has("ctrl filter read failed err=" + std::to_string(EFBIG))) << log.Text();
  }
  EXPECT_EQ(p.model.RowCount(), 1);
  Send(12, 1);
  EXPECT_EQ(p.model.RowCount(), 5);

  // A key routed as if it came from a probe.
  {
    LogCapture log;
    Send(13, VK_SPACE);
    EXPECT_TRUE(log.Has("list key vk=32 mods=0 from=probe route=")) << log.Text();
  }
  // The worker's delay is clamped and set back.
  {
    LogCapture log;
    Send(35, 1000000000);
    Send(35, 0);
    EXPECT_TRUE(log.Has("ctrl fileop test-delay ms=60000")) << log.Text();
    EXPECT_TRUE(log.Has("ctrl fileop test-delay ms=0")) << log.Text();
  }
}

TEST_F(PaneTestControls, BadControlFilesNavigateNowhere) {
  OpenList();
  explorer::PaneState& p = explorer::Pane();
  const std::string nav = TempPath(L"xq-uimode-nav.txt");
  const std::string target = testenv::MakeTempDir("controls-target");
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string err;
  } cases[] = {
      {"1 MB", [&] { Write(nav, std::string(1 << 20, 'a')); }, "err=" + std::to_string(EFBIG)},
      {"invalid UTF-8", [&] { Write(nav, target + "\xC3\x28"); }, "err=" + std::to_string(EILSEQ)},
      {"link", [&] {
         const std::string real = dir_ + "/nav-real.txt";
         Write(real, target);
         std::remove(nav.c_str());
         ASSERT_EQ(symlink(real.c_str(), nav.c_str()), 0);
       },
       "err=" + std::to_string(ELOOP)},
  };
  for (const Case& c : cases) {
    c.make();
    LogCapture log;
    Send(8, 0);
    EXPECT_TRUE(log.Has("ctrl nav  " + c.err)) << c.name << "\n" << log.Text();
    EXPECT_EQ(p.loc, plat::Utf8ToWide(dir_)) << c.name;
  }
  // A readable file goes there.
  Write(nav, target + "\n");
  Send(8, 0);
  EXPECT_TRUE(testwin::Pump([&] { return p.loc == plat::Utf8ToWide(target); }));
}

TEST_F(PaneTestControls, WithoutChildWindowsTheControlsOfTheViewsDoNothing) {
  explorer::PaneState& p = explorer::Pane();
  Write(TempPath(L"xq-uimode-nav.txt"), dir_ + "/sub");
  LogCapture log;
  for (unsigned code : {9u, 17u, 30u, 31u, 40u, 41u, 42u}) explorer::HandleTestControl(*ctx, code, 0);
  EXPECT_FALSE(p.created);
  const std::string text = log.Text();
  for (const char* never : {"ctrl select-range", "ctrl rename-inject", "ctrl tree-rename-inject", "tree menu-dump",
                            "tree op ", "list navigate"})
    EXPECT_EQ(text.find(never), std::string::npos) << never << "\n" << text;
}

TEST_F(PaneTestControls, TheDumpsReadTheLiveStateAndReplaceOnlyWhole) {
  // An uninitialised pane writes its first group alone.
  {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    explorer::DumpPaneState(*ctx, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer, size), "list.inited=0\nlist.created=0\nlist.visible=0\n");
    std::free(buffer);
  }
  OpenList();
  explorer::PaneState& p = explorer::Pane();
  std::string dump = ChromeDump();
  EXPECT_EQ(DumpValue(dump, "list.inited"), "1");
  EXPECT_EQ(DumpValue(dump, "list.loc"), dir_);
  EXPECT_EQ(DumpValue(dump, "list.fav"), std::to_string(p.favDirs.size()));
  EXPECT_EQ(DumpValue(dump, "list.cellDip"), "160");
  EXPECT_EQ(DumpValue(dump, "list.files"), "5");
  EXPECT_EQ(DumpValue(dump, "list.path.0"), dir_ + "/p1.jpg");
  EXPECT_NE(DumpValue(dump, "list.cell.0"), "<none>");
  EXPECT_EQ(DumpValue(dump, "list.cell.5"), "<none>");
  // The group follows the state, never a copy of it.
  p.favDirs.push_back(L"/nowhere");
  EXPECT_EQ(DumpValue(ChromeDump(), "list.fav"), std::to_string(p.favDirs.size()));

  // The frame's dump: the log line and the keys in their order.
  const std::string state = TempPath(L"xq-uimode-state.txt");
  {
    LogCapture log;
    Send(0, 0);
    EXPECT_TRUE(log.Has("dump framed=1 fs=0 chromeHidden=0 top=")) << log.Text();
  }
  const std::string text = Read(state);
  std::vector<std::string> keys;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    keys.push_back(text.substr(at, text.find('=', at) - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  const std::vector<std::string> order = {
      "framed", "fs", "chromeHidden", "top", "frame", "viewer", "parent", "frameRect", "viewerRect", "viewerClient",
      "monitor", "style", "exstyle", "frameStyle", "dpi", "frameDpi", "targetGen", "gfxGen", "frameVisible",
      "frameZoomed", "frameIconic", "viewerVisible", "savedValid", "savedShowCmd", "savedNormal", "savedStyle",
      "uiState", "frameFocus", "imageDblClick", "bands", "theme", "themeDark"};
  EXPECT_EQ(keys, order) << text;
  EXPECT_EQ(DumpValue("\n" + text, "uiState"), "0");
  EXPECT_EQ(DumpValue("\n" + text, "framed"), "1");

  // A link planted at the part file's name is not written through: the old dump stays.
  const std::string victim = dir_ + "/victim.txt";
  Write(victim, "victim");
  Write(state, "old");
  std::remove((state + ".part").c_str());
  ASSERT_EQ(symlink(victim.c_str(), (state + ".part").c_str()), 0);
  Send(0, 0);
  EXPECT_EQ(Read(victim), "victim");
  EXPECT_EQ(Read(state), "old");
  std::remove((state + ".part").c_str());
  Send(0, 0);
  EXPECT_EQ(DumpValue("\n" + Read(state), "framed"), "1");
  struct stat st {};
  ASSERT_EQ(stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PaneTestControls, TheFrameCommands) {
  OpenList();
  explorer::FrameState& f = explorer::Frame();
  // The DPI override, clamped, and nothing without a framed viewer.
  struct Dpi {
    long arg;
    int dpi;
  } dpis[] = {{1000, 480}, {50, 96}, {0, 96}, {144, 144}};
  for (const Dpi& d : dpis) {
    LogCapture log;
    Send(36, d.arg);
    EXPECT_EQ(f.frameDpi, d.dpi) << d.arg;
    EXPECT_TRUE(log.Has("frame dpi " + std::to_string(d.dpi))) << log.Text();
  }
  Send(0, 0);
  EXPECT_EQ(DumpValue("\n" + Read(TempPath(L"xq-uimode-state.txt")), "frameDpi"), "144");
  Send(36, 96);

  // A menu-bar popup emptied fills again as it would open; an index past the seven does nothing.
  HMENU view = explorer::Chrome().popups[2];
  ASSERT_NE(view, nullptr);
  while (GetMenuItemCount(view) > 0) DeleteMenu(view, 0, MF_BYPOSITION);
  Send(7, 9);
  EXPECT_EQ(GetMenuItemCount(view), 0);
  Send(7, 2);
  EXPECT_GT(GetMenuItemCount(view), 0);

  // A state change refused while a drag runs.
  {
    explorer::Pane().dragging = true;
    LogCapture log;
    Send(4, 1);
    explorer::Pane().dragging = false;
    EXPECT_TRUE(log.Has("ctrl state refused (drag in progress)")) << log.Text();
    EXPECT_EQ(f.uiState, UiState::List);
  }
  // The mode guide's dump while none is open.
  Send(51, 0);
  const std::string guide = "\n" + Read(TempPath(L"xq-uimode-modeguide.txt"));
  EXPECT_EQ(DumpValue(guide, "open"), "0");
  EXPECT_EQ(DumpValue(guide, "hwnd"), "0");
  EXPECT_EQ(DumpValue(guide, "framed"), "-1");
  EXPECT_EQ(DumpValue(guide, "checkbox"), "-1");
  // The mode menu's test pick answers the menu without showing it.
  {
    LogCapture log;
    Send(50, -5);
    Send(50, static_cast<long>(cmdid::kUiModeExplorer));
    explorer::ShowToolbarDropdown(explorer::Chrome().modeToolbar, 39029, ctx.get());
    EXPECT_TRUE(log.Has("mode menu test-pick armed id=0")) << log.Text();
    EXPECT_TRUE(log.Has("mode menu closed source=toolbar sel=" + std::to_string(cmdid::kUiModeExplorer))) << log.Text();
  }
  // Attach and detach cycles: the count, and 0 as one; the viewer ends up unframed.
  {
    LogCapture log;
    Send(3, 3);
    EXPECT_TRUE(log.Has("cycle 3/3 attach=")) << log.Text();
    EXPECT_FALSE(ctx->attach.framed);
  }
  {
    LogCapture log;
    Send(3, 0);
    EXPECT_TRUE(log.Has("cycle 1/1 attach=")) << log.Text();
  }
  // Unframed, the DPI override does nothing.
  const int before = f.frameDpi;
  Send(36, 300);
  EXPECT_EQ(f.frameDpi, before);
}

TEST_F(PaneTestControls, TheNavigationAndDragOutControls) {
  OpenList();
  explorer::PaneState& p = explorer::Pane();
  const std::wstring top = plat::Utf8ToWide(dir_), sub = plat::Utf8ToWide(dir_ + "/sub");
  int subTile = -1;
  for (std::size_t i = 0; i < p.tiles.size(); ++i)
    if (p.tiles[i].path == sub) subTile = static_cast<int>(i);
  ASSERT_GE(subTile, 0);
  // A tile index past the tiles goes nowhere; the tile's does, then back, forward and up.
  Send(16, 99);
  EXPECT_EQ(p.loc, top);
  struct Step {
    unsigned code;
    long arg;
    std::wstring loc;
  } steps[] = {{16, subTile, sub}, {10, 0, top}, {10, 1, sub}, {10, 2, top}};
  for (const Step& s : steps) {
    Send(s.code, s.arg);
    EXPECT_TRUE(testwin::Pump([&] { return p.loc == s.loc && !p.loading; })) << s.code << " " << s.arg;
  }
  // The folder tree's navigation with the path of the navigation file.
  Write(TempPath(L"xq-uimode-nav.txt"), dir_ + "/sub");
  {
    LogCapture log;
    Send(17, 0);
    EXPECT_TRUE(log.Has("ctrl tree-nav " + dir_ + "/sub err=0")) << log.Text();
  }
  EXPECT_TRUE(testwin::Pump([&] { return p.loc == sub && !p.loading; }));
  Send(10, 0);
  ASSERT_TRUE(testwin::Pump([&] { return p.loc == top && !p.loading && p.model.RowCount() == 5; }));

  // The drag-out probe of two selected files, and its cycles capped at a thousand.
  Send(30, 1 << 16);
  const std::string probe = TempPath(L"xq-uimode-dragout.txt");
  std::remove(probe.c_str());
  Send(32, 0);
  const std::string whole = Read(probe);
  ASSERT_EQ(whole.rfind("\xEF\xBB\xBF", 0), 0u) << whole;
  const std::string text = "\n" + whole.substr(3);
  EXPECT_EQ(DumpValue(text, "sel"), "2") << text;
  EXPECT_EQ(DumpValue(text, "denied"), "none") << text;
  EXPECT_EQ(DumpValue(text, "dropSourceProbe"), "1") << text;
  LogCapture log;
  Send(34, 5000);
  EXPECT_TRUE(log.Has("dragout probe cycles n=1000 ok=1000")) << log.Text();
}

TEST_F(PaneTestControls, TheRenameAndEnterControls) {
  OpenList();
  explorer::PaneState& p = explorer::Pane();
  explorer::ExpGridView& grid = explorer::Grid();
  // Without an open edit the inject only reports; with one it commits the file's name.
  Write(TempPath(L"xq-uimode-rename.txt"), "renamed.jpg\n");
  {
    LogCapture log;
    Send(31, 0);
    EXPECT_TRUE(log.Has("ctrl rename-inject active=0 cancel=0 text=renamed.jpg err=0 view=0")) << log.Text();
  }
  Send(9, 0);
  grid.BeginRename();
  ASSERT_NE(grid.renameEdit, nullptr);
  EXPECT_EQ(DumpValue(ChromeDump(), "list.renameEdit"), "1");
  {
    LogCapture log;
    Send(31, 0);
    EXPECT_TRUE(log.Has("ctrl rename-inject active=1 cancel=0 text=renamed.jpg err=0 view=0")) << log.Text();
  }
  EXPECT_EQ(grid.renameEdit, nullptr);
  EXPECT_TRUE(testwin::Pump([&] {
    struct stat st {};
    return stat((dir_ + "/renamed.jpg").c_str(), &st) == 0;
  }));
  std::remove(TempPath(L"xq-uimode-rename.txt").c_str());
  // A cancelled edit renames nothing.
  ASSERT_TRUE(testwin::Pump([&] { return p.model.RowCount() == 5 && !p.loading; }));
  Send(9, 1);
  grid.BeginRename();
  ASSERT_NE(grid.renameEdit, nullptr);
  Send(31, 1);
  EXPECT_EQ(grid.renameEdit, nullptr);
  EXPECT_EQ(p.renamePendingName, L"");

  // Enter on a selected file opens it in the image state.
  Send(9, 2);
  Send(15, 0);
  EXPECT_TRUE(testwin::Pump([&] { return explorer::Frame().uiState == UiState::Image; }));
}
