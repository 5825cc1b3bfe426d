// The dialog map of the test hook: an open dialog with its controls and list rows appears in
// the file, a page as a dialog of its own, a change shows up within a few ticks, and the file
// is empty once no dialog is open; an open popup menu lists its items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/tab_control.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

INT_PTR Proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// A file that can't be opened reads as an empty string, so a wait for an empty map accepts a
// missing file too.
std::string Read(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Reads the file afresh at each check while messages are pumped, for at most five seconds, so ok
// must judge the whole text each time.
bool WaitFor(const std::string& path, const std::function<bool(const std::string&)>& ok) {
  return testwin::Pump([&] { return ok(Read(path)); }, std::chrono::seconds(5));
}

TEST(DialogMap, TheFileFollowsTheOpenDialogs) {
  testenv::EnsureQtApp();
  const std::string path = testenv::MakeTempDir("dialog-map") + "/map.txt";
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_DIALOG_MAP", path.c_str(), 1);
  // The tab in the caption would look like a field separator in the map, so it has to come out
  // escaped.
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 120, L"Map\tme", 9, L"DejaVu Sans");
  t.Add(WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 4, 4, 80, 10, 101, kDialogClassButton, L"Box");
  t.Add(WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_HASSTRINGS, 4, 20, 80, 60, 102, kDialogClassListBox, L"");
  t.AddNamed(WS_CHILD | WS_VISIBLE, 4, 84, 90, 30, 103, L"SysTabControl32", L"");
  plat::RegisterDialogResource(4801, t.Bytes().data(), t.Bytes().size());
  // The page is a WS_CHILD template, so it is created below with the first dialog as its parent.
  plat::DialogTemplateWriter page(WS_CHILD | WS_VISIBLE | DS_CONTROL, 100, 4, 90, 60, L"", 9, L"DejaVu Sans");
  page.Add(WS_CHILD | WS_VISIBLE, 2, 2, 60, 10, 201, kDialogClassStatic, L"a\\b");
  plat::RegisterDialogResource(4802, page.Bytes().data(), page.Bytes().size());

  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(4801), nullptr, &Proc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND child = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(4802), dialog, &Proc, 0);
  ASSERT_NE(child, nullptr);
  SendDlgItemMessageW(dialog, 102, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"first"));
  SendDlgItemMessageW(dialog, 102, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"second"));
  SendDlgItemMessageW(dialog, 102, LB_SETCURSEL, 1, 0);
  for (const wchar_t* name : {L"One", L"Two"}) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(name);
    // Index 9 lies past the last tab both times, so each tab is appended: One gets index 0 and Two
    // index 1.
    SendDlgItemMessageW(dialog, 103, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
  }
  SendDlgItemMessageW(dialog, 103, TCM_SETCURSEL, 1, 0);
  // The map follows the dialog with a delay, so the test waits for the list's second row, index 1,
  // before it takes the copy that the checks below share.
  ASSERT_TRUE(WaitFor(path, [](const std::string& m) { return m.find("row\t4801\t102\t1\t") != std::string::npos; }))
      << Read(path);
  const std::string map = Read(path);
  // rfind with position 0 matches at the very start only, so the dialog's own line must come
  // first.
  EXPECT_EQ(map.rfind("dialog\t4801\t", 0), 0u) << map;
  // The file holds a backslash and the letter t here, not a tab character.
  EXPECT_NE(map.find("\t1\tMap\\tme\n"), std::string::npos) << map;
  EXPECT_NE(map.find("ctl\t4801\t101\tBUTTON\t"), std::string::npos);
  // The last flag before the text is the check state: 0 now, and 1 once CheckDlgButton has run
  // below.
  EXPECT_NE(map.find("\t1\t1\t0\tBox\n"), std::string::npos) << map;
  EXPECT_NE(map.find("\t1\t1\t0\tsecond\n"), std::string::npos) << map;  // visible, selected
  EXPECT_NE(map.find("dialog\t4802\t"), std::string::npos);
  EXPECT_NE(map.find("row\t4801\t103\t0\t"), std::string::npos) << map;  // the tabs, the second one selected
  EXPECT_NE(map.find("\t1\t0\t0\tOne\n"), std::string::npos) << map;
  EXPECT_NE(map.find("\t1\t1\t0\tTwo\n"), std::string::npos) << map;
  EXPECT_NE(map.find("ctl\t4802\t201\tSTATIC\t"), std::string::npos);
  // The label's single backslash is doubled in the file, which keeps it distinct from the start of
  // an escaped tab.
  EXPECT_NE(map.find("a\\\\b\n"), std::string::npos) << map;

  CheckDlgButton(dialog, 101, BST_CHECKED);
  EXPECT_TRUE(WaitFor(path, [](const std::string& m) { return m.find("\t1\t1\t1\tBox\n") != std::string::npos; }));
  // The page is a child window and goes with its parent, so this one call leaves no dialog open
  // and the map must become empty.
  DestroyWindow(dialog);
  EXPECT_TRUE(WaitFor(path, [](const std::string& m) { return m.empty(); }));
  unsetenv("PELLAVO_TEST_DIALOG_MAP");
}

TEST(DialogMap, AnOpenPopupMenuListsItsItems) {
  testenv::EnsureQtApp();
  const std::string path = testenv::MakeTempDir("menu-map") + "/map.txt";
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_DIALOG_MAP", path.c_str(), 1);
  HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 10, L"One");
  AppendMenuW(m, MF_STRING | MF_GRAYED, 11, L"Two");
  std::string seen;
  // TrackPopupMenu returns only after the menu has closed, so the map is read from inside this
  // hook. The hook must also end the tracking, or the call below would go on waiting.
  plat::SetMenuShownHook([&](HMENU, POINT) {
    // Item 11 was added last. If the wait runs out, the checks after the menu fail and print what
    // was read.
    WaitFor(path, [](const std::string& map) { return map.find("item\t11\t") != std::string::npos; });
    seen = Read(path);
    plat::ChooseTrackedMenuItem(0);
  });
  TrackPopupMenu(m, TPM_RETURNCMD, 40, 50, 0, owner, nullptr);
  // The hook refers to local variables of this test, so it is removed before they go out of scope.
  plat::SetMenuShownHook(nullptr);
  EXPECT_EQ(seen.rfind("menu\t", 0), 0u) << seen;
  EXPECT_NE(seen.find("item\t10\t"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\t1\tOne\n"), std::string::npos) << seen;
  // The flag before the text is 0 for the grayed item and 1 for the other.
  EXPECT_NE(seen.find("\t0\tTwo\n"), std::string::npos) << seen;
  // The owner window is still open here, so an ordinary window doesn't keep the map filled.
  EXPECT_TRUE(WaitFor(path, [](const std::string& map) { return map.empty(); }));
  DestroyMenu(m);
  DestroyWindow(owner);
  unsetenv("PELLAVO_TEST_DIALOG_MAP");
}

}  // namespace
