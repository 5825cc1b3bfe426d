// The list's context menu over the pane's grid selection, answered from the menu hook: its items
// in order, their states per selection, location, clipboard and busy state (read anew at every
// opening), its log line, the choice sent to the frame as WM_COMMAND, and the keyboard's point
// opening the properties while any other point, negative ones included, opens the menu there.
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/text/text.h"
#include "platform/window/common_controls.h"
#include "platform/window/menu.h"
#include "tests/explorer/commands/commands_fixture.h"
#include "viewer/commands/file_lists.h"
#include "viewer/explorer/pane/list_menu.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace {

using namespace cmdid;

// One menu item, copied out while the menu was showing, so the tests can check it after the menu
// is gone. A separator comes through with id 0.
struct ShownItem {
  UINT id = 0;
  std::wstring text;
  bool grayed = false, checked = false, popup = false;
};

// Ids of the WM_COMMAND messages that reached the frame, oldest first. It sits at file scope
// because RecordCommands is a plain function with no access to the fixture; SetUp empties it so
// that no test sees another's commands.
std::vector<UINT> g_commands;

// Notes the command and then passes the message on, so the frame still handles it as usual. The id
// is in the low word of wParam; the mask drops the notification code in the high word.
LRESULT RecordCommands(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (msg == WM_COMMAND) g_commands.push_back(static_cast<UINT>(wParam & 0xFFFFu));
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// The clipboard outlives a single test and decides the paste item's state, so it is emptied before
// and after each test and before each case of the state table.
void ClearClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

class ListMenu : public cmdtest::PaneCommands {
 protected:
  void SetUp() override {
    // The base goes first: the subclass below needs the frame to exist.
    PaneCommands::SetUp();
    g_commands.clear();
    SetWindowSubclass(frame, RecordCommands, 1, 0);
    ClearClipboard();
  }
  void TearDown() override {
    // The hook captures the fixture, so it must not stay installed once the fixture is gone.
    plat::SetMenuShownHook(nullptr);
    ClearClipboard();
    PaneCommands::TearDown();
  }
  // Opens the menu at `at`, records it as it shows and answers `choose` (0 dismisses).
  void Open(POINT at, UINT choose = 0) {
    // Dropping the last opening's results keeps them from passing for this one's. shownAt is not
    // reset, so it means something only when opened is true.
    shown.clear();
    opened = false;
    // The hook reads the menu while it is showing and then answers it, so no real click is needed.
    // When no menu comes up the hook does not run, and opened stays false.
    plat::SetMenuShownHook([this, choose](HMENU menu, POINT where) {
      opened = true;
      shownAt = where;
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        ShownItem s;
        s.id = GetMenuItemID(menu, i);
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        s.text = text;
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        s.grayed = (state & MF_GRAYED) != 0;
        s.checked = (state & MF_CHECKED) != 0;
        s.popup = GetSubMenu(menu, i) != nullptr;
        // GetMenuItemID gives -1 for an item that opens a submenu, so its real id has to be read
        // through GetMenuItemInfoW.
        if (s.popup) {
          MENUITEMINFOW info{};
          // The call checks the structure's size, so cbSize has to be set first.
          info.cbSize = sizeof info;
          info.fMask = MIIM_ID;
          GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
          s.id = info.wID;
        }
        shown.push_back(s);
      }
      plat::ChooseTrackedMenuItem(choose);
    });
    explorer::ShowListContextMenu(*ctx, explorer::PackScreenPoint(at));
    plat::SetMenuShownHook(nullptr);
  }
  // The grid's selection as clicks leave it: the last file clicked has the focus.
  void Pick(const std::vector<std::wstring>& paths) {
    Select(paths);
    // The focus becomes the index of the last path picked: a.jpg and c.jpg out of a, b, c, d give
    // 2. With no paths, or a last path that is not in the list, it stays -1.
    explorer::Grid().focus = -1;
    const std::vector<std::wstring> files = Files();
    for (size_t i = 0; i < files.size(); ++i)
      if (!paths.empty() && files[i] == paths.back()) explorer::Grid().focus = static_cast<int>(i);
  }
  // The enabled commands among the given ones, as "id:1" or "id:0" joined by spaces.
  std::string States(const std::vector<UINT>& ids) const {
    // An id the menu lacks is written as ":missing", so a dropped item is told apart from a grayed
    // one. With paste grayed and new folder enabled, asking for those two gives "40241:0 40234:1".
    std::string out;
    for (UINT id : ids) {
      const ShownItem* s = nullptr;
      for (const ShownItem& item : shown)
        if (item.id == id) s = &item;
      out += (out.empty() ? "" : " ") + std::to_string(id) + (s ? (s->grayed ? ":0" : ":1") : ":missing");
    }
    return out;
  }

  std::vector<ShownItem> shown;
  bool opened = false;
  POINT shownAt{0, 0};
};

// The commands in menu order without the separators, which all share id 0. The expected strings of
// the state table follow this order, so moving an id here means moving it in each of them.
const std::vector<UINT> kAll = {kExplorerViewImage, kFullscreen, kSlideshow, kEditImage, kOpenExternal,
                                kExplorerCut, kCopyFile, kExplorerPasteFiles, kFileDelete, kFileRename,
                                39016, kBookmarkAdd, 39023, kPrint, kConvertImage, kSetWallpaper,
                                kOpenLocation, kExplorerNewFolder, kExplorerProperties};

TEST_F(ListMenu, ItemsComeInOrderWithLabelsAndFixedKeyTexts) {
  Pick({L"/photos/d/b.jpg"});
  Open(POINT{40, 50});
  ASSERT_TRUE(opened);
  EXPECT_EQ(shownAt.x, 40);
  EXPECT_EQ(shownAt.y, 50);
  const std::vector<UINT> order = {kExplorerViewImage, kFullscreen, kSlideshow, 0, kEditImage, kOpenExternal, 0,
                                   kExplorerCut, kCopyFile, kExplorerPasteFiles, 0, kFileDelete, kFileRename, 0,
                                   39016, kBookmarkAdd, 39023, 0, kPrint, kConvertImage, kSetWallpaper,
                                   kOpenLocation, 0, kExplorerNewFolder, kExplorerProperties};
  // The checks below index up to 24, so a wrong count has to stop the test here. The 25 entries
  // are 19 commands and 6 separators.
  ASSERT_EQ(shown.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(shown[i].id, order[i]) << i;
  EXPECT_EQ(shown[0].text, std::wstring(Lang("Explorer.ToolView")) + L"\tEnter");
  EXPECT_EQ(shown[7].text, std::wstring(Lang("Explorer.CtxCut")) + L"\tCtrl+X");
  EXPECT_EQ(shown[8].text, std::wstring(Lang("Common.Copy")) + L"\tCtrl+C");
  EXPECT_EQ(shown[9].text, std::wstring(Lang("Explorer.CtxPaste")) + L"\tCtrl+V");
  // Only the label before the tab is compared for these three, so their key texts are not pinned.
  // Without a tab, find returns npos and substr keeps the whole text.
  EXPECT_EQ(shown[1].text.substr(0, shown[1].text.find(L'\t')), Lang("Explorer.CtxFullscreen"));
  EXPECT_EQ(shown[2].text.substr(0, shown[2].text.find(L'\t')), Lang("Explorer.CtxSlideshowHere"));
  EXPECT_EQ(shown[24].text.substr(0, shown[24].text.find(L'\t')), Lang("Explorer.CtxProperties"));
}

TEST_F(ListMenu, StatesFollowSelectionLocationClipboardAndBusyAtEveryOpening) {
  struct Case {
    const char* name;
    std::vector<std::wstring> files;  // the list; empty keeps the fixture's folder
    std::vector<std::wstring> selected;
    // arc is the archive's own path and is empty for an ordinary folder; loc goes on into the
    // archive after "::".
    std::wstring loc, arc;
    bool clipboardFiles = false, fileOp = false, drop = false;
    // The expected States(kAll). Compare rows to see one condition at work: "operation running"
    // differs from "two files" in cut, copy, paste, delete, rename and print, all turned off. With
    // nothing selected, only paste and new folder stay enabled.
    std::string expected;
    // The end of the log line: the focused index, the number selected, whether the place is
    // virtual, whether print is enabled, and the command chosen.
    std::string log;
  } cases[] = {
      {"one file", {}, {L"/photos/d/b.jpg"}, L"/photos/d", L"", false, false, false,
       "40221:1 40010:1 40108:1 40214:1 40120:1 40240:1 40183:1 40241:0 40102:1 40104:1 39016:1 40148:1 39023:1 "
       "40132:0 40133:1 40121:1 40105:1 40234:1 40264:1",
       "idx=1 sel=1 virt=0 print=0 chosen=0"},
      {"two files", {}, {L"/photos/d/a.jpg", L"/photos/d/c.jpg"}, L"/photos/d", L"", true, false, false,
       "40221:1 40010:1 40108:1 40214:0 40120:0 40240:1 40183:1 40241:1 40102:1 40104:0 39016:0 40148:0 39023:0 "
       "40132:1 40133:1 40121:0 40105:0 40234:1 40264:1",
       "idx=2 sel=2 virt=0 print=1 chosen=0"},
      {"operation running", {}, {L"/photos/d/a.jpg", L"/photos/d/c.jpg"}, L"/photos/d", L"", true, true, false,
       "40221:1 40010:1 40108:1 40214:0 40120:0 40240:0 40183:0 40241:0 40102:0 40104:0 39016:0 40148:0 39023:0 "
       "40132:0 40133:1 40121:0 40105:0 40234:1 40264:1",
       "idx=2 sel=2 virt=0 print=0 chosen=0"},
      {"drop waiting", {}, {L"/photos/d/b.jpg"}, L"/photos/d", L"", true, false, true,
       "40221:1 40010:1 40108:1 40214:1 40120:1 40240:0 40183:0 40241:0 40102:0 40104:0 39016:1 40148:1 39023:1 "
       "40132:0 40133:1 40121:1 40105:1 40234:1 40264:1",
       "idx=1 sel=1 virt=0 print=0 chosen=0"},
      {"archive folder", {L"/p/z.zip::inner\\x.jpg", L"/p/z.zip::inner\\y.jpg"}, {L"/p/z.zip::inner\\x.jpg"},
       L"/p/z.zip::inner", L"/p/z.zip", true, false, false,
       "40221:1 40010:1 40108:1 40214:1 40120:1 40240:0 40183:0 40241:0 40102:0 40104:0 39016:0 40148:1 39023:1 "
       "40132:0 40133:1 40121:1 40105:1 40234:0 40264:0",
       "idx=0 sel=1 virt=1 print=0 chosen=0"},
      {"shell location", {}, {L"/photos/d/b.jpg"}, L"shell:Pictures", L"", true,
       false, false,
       "40221:1 40010:1 40108:1 40214:1 40120:1 40240:1 40183:1 40241:0 40102:1 40104:1 39016:1 40148:1 39023:1 "
       "40132:0 40133:1 40121:1 40105:1 40234:0 40264:1",
       "idx=1 sel=1 virt=0 print=0 chosen=0"},
      {"nothing selected", {}, {}, L"/photos/d", L"", true, false, false,
       "40221:0 40010:0 40108:0 40214:0 40120:0 40240:0 40183:0 40241:1 40102:0 40104:0 39016:0 40148:0 39023:0 "
       "40132:0 40133:0 40121:0 40105:0 40234:1 40264:0",
       "idx=-1 sel=0 virt=0 print=0 chosen=0"},
  };
  // One pane through every case: the menu must be built from the state of each opening.
  for (const Case& c : cases) {
    explorer::PaneState& pane = explorer::Pane();
    // The list is set before Pick, which looks up the focus index in it.
    SetFiles(c.files.empty() ? std::vector<std::wstring>{L"/photos/d/a.jpg", L"/photos/d/b.jpg",
                                                        L"/photos/d/c.jpg", L"/photos/d/d.jpg"}
                             : c.files);
    Pick(c.selected);
    // Every case writes all of these fields, flags included, because the pane carries over from
    // the case before.
    pane.loc = c.loc;
    pane.arc = c.arc;
    pane.fileOpBusy = c.fileOp;
    pane.pendingDrop = c.drop;
    ClearClipboard();
    if (c.clipboardFiles) ASSERT_TRUE(commands::SetClipboardFiles({L"/elsewhere/e.jpg"}, false));
    LogCapture log;
    Open(POINT{10, 10});
    ASSERT_TRUE(opened) << c.name;
    EXPECT_EQ(States(kAll), c.expected) << c.name;
    EXPECT_TRUE(log.Has(std::string("list ctx-menu ")) && log.Has(c.log)) << c.name << "\n" << log.Text();
    // Open dismisses the menu here, so no command may have reached the frame.
    EXPECT_TRUE(g_commands.empty()) << c.name;
  }
}

TEST_F(ListMenu, AChoiceIsSentToTheFrameAndADismissalSendsNothing) {
  Pick({L"/photos/d/c.jpg"});
  {
    LogCapture log;
    Open(POINT{5, 5}, kConvertImage);
    EXPECT_TRUE(log.Has("list ctx-menu idx=2 sel=1 virt=0 print=0 chosen=40133")) << log.Text();
    // Exactly one command: a choice sent twice would fail here, and the read of the first element
    // below needs it to exist.
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0], kConvertImage);
  }
  // Forgets the convert command, so the check at the end speaks for the dismissal alone.
  g_commands.clear();
  LogCapture log;
  Open(POINT{5, 5}, 0);
  EXPECT_TRUE(log.Has("list ctx-menu idx=2 sel=1 virt=0 print=0 chosen=0")) << log.Text();
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(ListMenu, OnlyTheKeyboardsPointOpensThePropertiesOthersOpenTheMenuThere) {
  Pick({L"/photos/d/a.jpg"});
  // A click on a monitor left of and above the primary one: both coordinates negative.
  for (POINT at : {POINT{-300, -200}, POINT{-1, -2}, POINT{-2, -1}, POINT{-1, 40}}) {
    // Three of these points have -1 in one coordinate, so a test of x or y alone would take them
    // for the keyboard's point.
    LogCapture log;
    Open(at);
    EXPECT_TRUE(opened) << at.x << "," << at.y;
    EXPECT_EQ(shownAt.x, at.x);
    EXPECT_EQ(shownAt.y, at.y);
    EXPECT_EQ(log.Count("properties n="), 0u) << log.Text();
  }
  // The files are outside the archive: their properties open without a menu.
  LogCapture log;
  Open(POINT{-1, -1});
  EXPECT_FALSE(opened);
  EXPECT_TRUE(log.Has("properties n=1")) << log.Text();
  EXPECT_EQ(log.Count("list ctx-menu"), 0u) << log.Text();
  // The properties window is still there after Open returns, so it is found by its title and
  // closed.
  if (HWND sheet = FindWindowW(nullptr, Lang("Explorer.PropTitle"))) DestroyWindow(sheet);
}

TEST_F(ListMenu, PackedPointsKeepTheirSigns) {
  // 70000 does not fit in 16 bits, so packing the point into two 16-bit halves would fail here.
  // The last point holds the largest and smallest int; the smallest is written as a subtraction
  // because 2147483648 is no int literal.
  for (POINT at : {POINT{0, 0}, POINT{-1, -1}, POINT{-32768, 70000}, POINT{2147483647, -2147483647 - 1}}) {
    const POINT back = explorer::UnpackScreenPoint(explorer::PackScreenPoint(at));
    EXPECT_EQ(back.x, at.x);
    EXPECT_EQ(back.y, at.y);
  }
  EXPECT_TRUE(explorer::IsKeyboardMenuPoint(POINT{-1, -1}));
  // Being negative is not enough to count as the keyboard's point.
  EXPECT_FALSE(explorer::IsKeyboardMenuPoint(POINT{-5, -7}));
}

TEST_F(ListMenu, NothingBeforeThePanesWindowsExist) {
  // With a file selected, an empty selection cannot be the reason that nothing opens.
  Pick({L"/photos/d/a.jpg"});
  explorer::Pane().created = false;
  LogCapture log;
  Open(POINT{10, 10});
  Open(POINT{-1, -1});
  // Open resets the flag, so this speaks only for the second call; the log counts below cover
  // both.
  EXPECT_FALSE(opened);
  EXPECT_EQ(log.Count("list ctx-menu"), 0u);
  EXPECT_EQ(log.Count("properties"), 0u);
}

}  // namespace
