// The list box and the drop-down list of template dialogs, and the keys a control can ask
// for: rows and selections through messages, the owner-drawn list's measure and draw, the
// row under a point, a press that selects and tells the parent, a pick in the drop-down
// that tells CBN_SELCHANGE where CB_SETCURSEL tells nothing, and an edit that wants every
// key hearing Escape and Enter itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/vkeys.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

// Builds dialogs from templates in memory, drives their controls with window messages and compares
// the answers with the Qt widgets behind them. Proc and ViewProc write what the parent hears into
// a record reached through a global pointer. A fixture points it at its own member before the
// dialog is created and clears it after the dialog is destroyed. The checks run both ways: a
// message must show in the widget, and a widget's signal must reach the window and its parent.
// Widgets are matched by window handle as well as by id, since an id may occur in more than one
// dialog.
constexpr int kList = 200, kCombo = 201, kEdit = 202, kNumber = 203;

// Keeps what the parent and the subclassed edit heard during one test. editProc holds the edit's
// former procedure, which EditSubclass needs to pass messages on.
struct Heard {
  std::vector<std::pair<int, int>> commands;  // id, code
  std::vector<UINT> drawnRows;
  std::vector<UINT> drawnStates;
  int measured = 0;
  std::vector<WPARAM> editKeys;
  WNDPROC editProc = nullptr;
};
// Window procedures are plain functions with no fixture to hand, so they reach the running test's
// record here. It must be set for as long as a dialog with Proc lives.
Heard* g_heard = nullptr;

INT_PTR Proc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (mis->CtlType == ODT_LISTBOX && mis->CtlID == kList) {
        ++g_heard->measured;
        // This height is the base of the row geometry in the owner-drawn test: row n covers y from
        // 30n up to 30n + 30.
        mis->itemHeight = 30;
      }
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (dis->CtlType == ODT_LISTBOX) {
        g_heard->drawnRows.push_back(dis->itemID);
        g_heard->drawnStates.push_back(dis->itemState);
      }
      return TRUE;
    }
    case WM_COMMAND:
      // The low word is the control's id and the high word its notification code, so a pick in the
      // list is recorded as (200, LBN_SELCHANGE).
      g_heard->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    default: return FALSE;
  }
}

LRESULT EditSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without this answer the dialog would take Escape and Enter for itself, as cancel and default
  // button.
  if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  if (msg == WM_KEYDOWN) {
    g_heard->editKeys.push_back(wParam);
    // The key stops here: it is recorded, and the edit's own procedure does not see it.
    return 0;
  }
  // The saved procedure is called directly. Sending the message to hwnd again would come back into
  // this function without end.
  return CallWindowProcW(g_heard->editProc, hwnd, msg, wParam, lParam);
}

class ListControls : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // Set before the dialog exists, because WM_MEASUREITEM arrives during creation and Proc writes
    // through this pointer.
    g_heard = &heard;
    owner = CreateWindowExW(0, wintest::RecordingClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 640,
                            480, nullptr, nullptr, nullptr, nullptr);
    plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 160, L"lists", 9, L"DejaVu Sans");
    // LBS_HASSTRINGS makes the owner-drawn list keep its texts, so LB_GETTEXT can answer them.
    // LBS_NOTIFY is what lets a selection change reach the parent.
    t.Add(WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
          4, 4, 80, 100, kList, kDialogClassListBox, L"");
    t.Add(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 100, 4, 100, 80, kCombo, kDialogClassComboBox, L"");
    t.Add(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY, 100, 30, 100, 14, kEdit, kDialogClassEdit, L"");
    t.Add(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER, 100, 50, 100, 14, kNumber, kDialogClassEdit, L"");
    // Its id is the one that the Escape test looks for among the recorded commands.
    t.Add(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 180, 140, 50, 14, IDCANCEL, kDialogClassButton, L"Cancel");
    dialog = CreateDialogIndirectParamW(nullptr, t.Template(), owner, &Proc, 0);
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override {
    // The owned dialog goes before its owner, since destroying the owner would take the dialog
    // with it. The pointer is cleared last, as Proc may still be called during destruction.
    DestroyWindow(dialog);
    DestroyWindow(owner);
    g_heard = nullptr;
  }
  // The widget of this dialog's control `id` (found by its object name and its window).
  template <class W>
  W* FindWidget(int id) {
    // The widget carries its window handle as a number in the property platHwnd, so the handle is
    // turned into the same number type for the comparison.
    const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(GetDlgItem(dialog, id)));
    for (QWidget* top : QApplication::topLevelWidgets())
      for (W* w : top->findChildren<W*>(QString::number(id)))
        if (w->property("platHwnd").toULongLong() == want) return w;
    // Null means that no widget belongs to the control. Callers assert on it before use.
    return nullptr;
  }
  Heard heard;
  HWND owner = nullptr;
  HWND dialog = nullptr;
};

TEST_F(ListControls, OwnerDrawnListMeasuresDrawsAndSelectsUnderThePress) {
  HWND list = GetDlgItem(dialog, kList);
  ASSERT_NE(list, nullptr);
  // Rows of a fixed-height list share one height, so the parent is asked once, at creation, before
  // there is any row.
  EXPECT_EQ(heard.measured, 1);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 30);
  for (const wchar_t* s : {L"one", L"two", L"three"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // The insertion at 1 pushes the later rows down: one, half, two, three. The row numbers and
  // heights below rest on this order, four rows of 30 making 120.
  EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(L"half")), 1);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
  wchar_t text[16];
  // The answer is the length without the closing zero, 4 for "half".
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 4);
  EXPECT_STREQ(text, L"half");
  // Adding rows selects none of them.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);

  // The row under a point; below the last row the high word says "outside".
  struct Case {
    int y;
    int row;
    // 1 when the point lies above or below the rows; row then names the nearest one.
    int outside;
  } cases[] = {{0, 0, 0}, {35, 1, 0}, {119, 3, 0}, {125, 3, 1}, {-4, 0, 1}};
  // y 35 falls in row 35 / 30 = 1, and 119 is still in row 3, which ends at 120. y 125 is past the
  // end and gives row 3 with the flag, while -4 gives row 0 with the flag.
  for (const Case& c : cases) {
    const LRESULT r = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, c.y));
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(r)), c.row) << c.y;
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(r)), c.outside) << c.y;
  }
  RECT rc{};
  ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rc)), 1);
  // Row 2 starts at 2 * 30 = 60 and ends where row 3 starts.
  EXPECT_EQ(rc.top, 60);
  EXPECT_EQ(rc.bottom, 90);

  // y 65 lies between 60 and 90, so the press must pick row 2.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 65));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  ASSERT_FALSE(heard.commands.empty());
  EXPECT_EQ(heard.commands.back(), std::make_pair(kList, static_cast<int>(LBN_SELCHANGE)));
  heard.commands.clear();
  // y 200 is beyond 120. The record was emptied just before, so any notification from this press
  // would show.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 200));  // below the rows
  EXPECT_TRUE(heard.commands.empty());
  // The answer is the new index. This also moves the selection from row 2 to row 0, which the
  // drawing check counts on.
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 0, 0), 0);
  EXPECT_TRUE(heard.commands.empty());  // a selection by message tells nothing

  // Drawing asks the parent for every row, the selected one marked.
  QWidget* w = FindWidget<QWidget>(kList);
  ASSERT_NE(w, nullptr);
  heard.drawnRows.clear();
  (void)w->grab();
  // grab() paints the widget at once, without waiting for the event loop, so the parent's draw
  // requests have already been heard.
  ASSERT_EQ(heard.drawnRows.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(heard.drawnRows[i], i);
    EXPECT_EQ(heard.drawnStates[i] & ODS_SELECTED, i == 0 ? ODS_SELECTED : 0u);
  }
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  // With no rows left, even a point near the top counts as outside.
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 5)))), 1);
}

TEST_F(ListControls, DropDownListTellsOnlyThePersonsPick) {
  HWND combo = GetDlgItem(dialog, kCombo);
  for (const wchar_t* s : {L"a", L"b", L"c"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(combo, CB_SETITEMDATA, 2, 77);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), 77);
  // The message answers the index it selected, and the parent hears nothing, since the program
  // made this choice itself.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
  EXPECT_TRUE(heard.commands.empty());
  auto* box = FindWidget<QComboBox>(kCombo);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 3);
  EXPECT_EQ(box->currentIndex(), 1);
  // Qt emits activated for a person's choice, not for an index set by code. Emitting it by hand
  // does not move the box's own index, which is still 1, so the 2 read next can only come from the
  // signal's argument.
  emit box->activated(2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  ASSERT_EQ(heard.commands.size(), 1u);
  EXPECT_EQ(heard.commands[0], std::make_pair(kCombo, static_cast<int>(CBN_SELCHANGE)));
  // Out of range clears the selection and fails.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  wchar_t text[8];
  // Reading a row's text needs no selection. Row 0 answers its length, 1, and row 5 of three rows
  // answers CB_ERR.
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 1);
  EXPECT_STREQ(text, L"a");
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(text)), CB_ERR);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(box->count(), 0);
}

TEST_F(ListControls, AnEditThatWantsAllKeysHearsEscapeAndEnter) {
  HWND edit = GetDlgItem(dialog, kEdit);
  // Must be read before the next line replaces it, or EditSubclass would have nothing to hand its
  // other messages to.
  heard.editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclass));
  auto* line = FindWidget<QLineEdit>(kEdit);
  ASSERT_NE(line, nullptr);
  // The keys enter as Qt events on the widget, so the test covers the whole way from the toolkit's
  // key code to the WM_KEYDOWN that the subclass hears.
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_K}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(line, &press);
  }
  ASSERT_EQ(heard.editKeys.size(), 3u);
  EXPECT_EQ(heard.editKeys[0], static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(heard.editKeys[1], static_cast<WPARAM>(VK_RETURN));
  // The virtual key of a letter is its upper-case character code.
  EXPECT_EQ(heard.editKeys[2], static_cast<WPARAM>('K'));
  for (const auto& c : heard.commands) EXPECT_NE(c.first, IDCANCEL);  // Escape did not cancel
  EXPECT_TRUE(IsWindow(dialog));

  // A digits-only field takes digits only.
  auto* number = FindWidget<QLineEdit>(kNumber);
  ASSERT_NE(number, nullptr);
  for (int key : {Qt::Key_1, Qt::Key_A, Qt::Key_2, Qt::Key_Minus}) {
    // A Qt line edit inserts the event's text, not its key code, so the text must be given. For
    // these four keys the Qt code equals the character code, so QChar(key) yields "1", "A", "2"
    // and "-".
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key)));
    QApplication::sendEvent(number, &press);
  }
  wchar_t text[16];
  GetDlgItemTextW(dialog, kNumber, text, 16);
  // Of the four characters, the letter and the minus are turned away, and the digits stay in the
  // order typed.
  EXPECT_STREQ(text, L"12");
}

// The report list view: columns, rows with sub-items and item data, states that tell the
// parent, a double click, and the row colours the parent gives through custom draw.
struct ViewHeard {
  std::vector<NMLISTVIEW> changes;
  int doubleClicks = 0;
  std::vector<std::pair<int, int>> clicks;  // row, column
  std::vector<LPARAM> askedRows;
};
ViewHeard* g_view = nullptr;

// Reads only the common header until the code is known, then casts to the larger struct which that
// code stands for. This works because each of those structs begins with NMHDR. FALSE leaves the
// notification to the default handling.
INT_PTR ViewProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return TRUE;
  // With no record set, notifications are ignored.
  if (msg != WM_NOTIFY || !g_view) return FALSE;
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // The struct is copied because the sender's one need not outlive the call.
  if (hdr->code == LVN_ITEMCHANGED) g_view->changes.push_back(*reinterpret_cast<const NMLISTVIEW*>(lParam));
  if (hdr->code == NM_DBLCLK) ++g_view->doubleClicks;
  if (hdr->code == NM_CLICK) {
    const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
    g_view->clicks.emplace_back(nm->iItem, nm->iSubItem);
  }
  return FALSE;
}

class ListViews : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    g_view = &heard;
    plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 160, L"view", 9, L"DejaVu Sans");
    // LVS_SINGLESEL makes a new selection replace the old one, which the test of states relies on.
    t.AddNamed(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 4, 4, 200, 120, 300, L"SysListView32", L"");
    dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &ViewProc, 0);
    ASSERT_NE(dialog, nullptr);
    list = GetDlgItem(dialog, 300);
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override {
    DestroyWindow(dialog);
    g_view = nullptr;
  }
  // Inserts a row with its text and item data. The message answers the index at which the row
  // landed, and the assert holds it to the one asked for.
  void Insert(int row, const wchar_t* text, LPARAM data) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(text);
    item.lParam = data;
    ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), row);
  }
  // The row travels in wParam and the column in iSubItem. The buffer starts zeroed, so a cell
  // without text reads as an empty string.
  std::wstring Cell(int row, int column) {
    wchar_t text[32] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 32;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  // Finds the widget by object name and then by this list's handle; null when none matches.
  QTreeWidget* FindTree() {
    const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(list));
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QTreeWidget* w : top->findChildren<QTreeWidget*>(QStringLiteral("300")))
        if (w->property("platHwnd").toULongLong() == want) return w;
    return nullptr;
  }
  ViewHeard heard;
  HWND dialog = nullptr;
  HWND list = nullptr;
};

TEST_F(ListViews, RowsWithSubItemsDataAndStatesThatTellTheParent) {
  for (int c = 0; c < 3; ++c) {
    std::wstring title = L"col" + std::to_wstring(c);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    // The widths 50, 51 and 52 differ, so reading back 52 shows that column 2 itself was asked.
    col.cx = 50 + c;
    col.pszText = title.data();
    EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col)), c);
  }
  LVCOLUMNW probe{};
  probe.mask = LVCF_WIDTH;
  EXPECT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&probe)));
  EXPECT_EQ(probe.cx, 52);
  // Only columns 0 to 2 exist, so asking for 3 must fail.
  EXPECT_FALSE(SendMessageW(list, LVM_GETCOLUMNW, 3, reinterpret_cast<LPARAM>(&probe)));
  Insert(0, L"a", 10);
  // Item data above 0xFFFF reveals a cut to 16 bits on the way, which would leave 1.
  Insert(1, L"b", 0x10001);
  LVITEMW sub{};
  sub.iSubItem = 2;
  sub.pszText = const_cast<wchar_t*>(L"b2");
  EXPECT_TRUE(SendMessageW(list, LVM_SETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(Cell(1, 0), L"b");
  EXPECT_EQ(Cell(1, 2), L"b2");
  // Column 1 was skipped when column 2 got its text, and it reads as empty.
  EXPECT_EQ(Cell(1, 1), L"");
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);

  LVITEMW state{};
  // The mask names the bits to change and state gives their new values, so both must hold the same
  // flags to switch them on.
  state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);  // one selected at most
  // Row 0 gains the states, loses them again when row 1 is chosen, and row 1 gains them: at least
  // three changes. The last one heard must be the gain of row 1.
  ASSERT_GE(heard.changes.size(), 3u);
  EXPECT_EQ(heard.changes.back().iItem, 1);
  EXPECT_EQ(heard.changes.back().uNewState & LVIS_SELECTED, LVIS_SELECTED);
  LVITEMW data{};
  data.mask = LVIF_PARAM;
  data.iItem = 1;
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)));
  EXPECT_EQ(data.lParam, 0x10001);

  // The person's choice in the widget reaches the window as the same notification.
  auto* tree = FindTree();
  ASSERT_NE(tree, nullptr);
  // Emptied so that the check below sees only what the widget causes.
  heard.changes.clear();
  // Making an item current in the tree also selects it, as a person's click would, so the window's
  // own selection must follow from row 1 to row 0.
  tree->setCurrentItem(tree->topLevelItem(0));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  EXPECT_FALSE(heard.changes.empty());
  emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
  EXPECT_EQ(heard.doubleClicks, 1);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// Check boxes: a row starts unticked, a tick by message or by the person (a click on the box in
// the widget, or Space on the focused row) is one state-image change the parent hears; groups
// put the rows under their headers, and a click names its row and column.
TEST_F(ListViews, CheckBoxesGroupsAndClicksByColumn) {
  // A mask of 0 in wParam sets the whole extended style to lParam.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = 60;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  for (int g = 0; g < 2; ++g) {
    std::wstring header = L"group" + std::to_wstring(g);
    LVGROUP group{};
    group.cbSize = sizeof group;
    group.mask = LVGF_HEADER | LVGF_GROUPID;
    group.iGroupId = g;
    group.pszHeader = header.data();
    // -1 appends the group, and the answer is its index.
    EXPECT_EQ(SendMessageW(list, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&group)), g);
  }
  EXPECT_TRUE(SendMessageW(list, LVM_HASGROUP, 1, 0));
  // The lookup goes by group id, and no group was given id 7.
  EXPECT_FALSE(SendMessageW(list, LVM_HASGROUP, 7, 0));
  SendMessageW(list, LVM_ENABLEGROUPVIEW, TRUE, 0);
  for (int i = 0; i < 3; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_GROUPID;
    item.iItem = i;
    // Row 1 goes to group 0, rows 0 and 2 to group 1. A row's place in the tree therefore differs
    // from its number in the list, which the checks below must allow for.
    item.iGroupId = i == 1 ? 0 : 1;
    item.pszText = const_cast<wchar_t*>(L"row");
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  // Reads only the state-image bits of a row. Image 1 is the empty box and image 2 the ticked one.
  const auto image = [&](int row) {
    return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
  };
  EXPECT_EQ(image(0), INDEXTOSTATEIMAGEMASK(1));
  auto* tree = FindTree();
  ASSERT_NE(tree, nullptr);
  // In group view the top-level items are the two headers, and the rows are their children.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("group0"));
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 2);
  heard.changes.clear();
  // The person ticks row 1 (the one child of group 0) in the widget.
  tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(image(1), INDEXTOSTATEIMAGEMASK(2));
  // Exactly one change: the window's handling of the tick must not come back through the widget as
  // a second one.
  ASSERT_EQ(heard.changes.size(), 1u);
  EXPECT_EQ(heard.changes[0].iItem, 1);
  EXPECT_EQ(heard.changes[0].uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
  // A tick by message shows in the widget; Space on the focused row takes it back.
  LVITEMW tick{};
  // Only the state-image bits are named, so the tick leaves the row's selection and focus alone.
  tick.stateMask = LVIS_STATEIMAGEMASK;
  tick.state = INDEXTOSTATEIMAGEMASK(2);
  SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&tick));
  // The second child of group 1 is row 2, after row 0.
  EXPECT_EQ(tree->topLevelItem(1)->child(1)->checkState(0), Qt::Checked);
  LVITEMW focus{};
  focus.state = focus.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  // Space acts on the focused row, so row 2 needs the focus before the key is sent.
  SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&focus));
  // 0x20 is the space key. It takes row 2 from image 2 back to image 1, in the window and in the
  // widget.
  SendMessageW(list, WM_KEYDOWN, 0x20, 0);
  EXPECT_EQ(image(2), INDEXTOSTATEIMAGEMASK(1));
  EXPECT_EQ(tree->topLevelItem(1)->child(1)->checkState(0), Qt::Unchecked);
  LVITEMW probe{};
  probe.mask = LVIF_GROUPID;
  probe.iItem = 1;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&probe));
  EXPECT_EQ(probe.iGroupId, 0);
  // The first child of group 1 is row 0, so a click in its column 1 must be told as {0, 1}.
  emit tree->itemClicked(tree->topLevelItem(1)->child(0), 1);
  emit tree->itemClicked(tree->topLevelItem(0), 0);  // a group header is no row
  EXPECT_EQ(heard.clicks, (std::vector<std::pair<int, int>>{{0, 1}}));
}

// What ColourProc answers when a paint begins. The test sets it to both values to show that
// row-by-row calls come only if they are asked for.
LRESULT g_prepaintAnswer = CDRF_NOTIFYITEMDRAW;
// Gives grey text to rows whose item data is above 0xFFFF: data 1 keeps its colour, 0x10002 turns
// grey.
INT_PTR ColourProc(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_NOTIFY) return FALSE;
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
  // Only the header may be read before this check, since other notifications can carry a smaller
  // struct.
  if (cd->nmcd.hdr.code != NM_CUSTOMDRAW) return FALSE;
  LRESULT r = CDRF_DODEFAULT;
  if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) r = g_prepaintAnswer;
  if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.lItemlParam > 0xFFFF) cd->clrText = RGB(150, 150, 150);
  // The return value of a dialog procedure only says that the message was handled. The real answer
  // to the notification goes through DWLP_MSGRESULT, and TRUE makes it count.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, r);
  return TRUE;
}

// Goes one stage deeper than ColourProc. The answer at the start of the paint asks for calls per
// row, and the answer for a row asks for calls per cell; leave out either and the cell stage is
// not reached.
INT_PTR CellColourProc(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_NOTIFY) return FALSE;
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
  if (cd->nmcd.hdr.code != NM_CUSTOMDRAW) return FALSE;
  LRESULT r = CDRF_DODEFAULT;
  if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) r = CDRF_NOTIFYITEMDRAW;
  if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) r = CDRF_NOTIFYSUBITEMDRAW;
  // The cell stage is two flags together, so the whole value is compared; the plain row stage does
  // not match.
  if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == 1) {
    cd->clrText = RGB(0, 0x66, 0xCC);
    r = CDRF_NEWFONT;
  }
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, r);
  return TRUE;
}

TEST_F(ListViews, GridLinesComeAndGoWithTheExtendedStyle) {
  QTreeWidget* tree = FindTree();
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->styleSheet().isEmpty());
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  // The grid is drawn by the widget's style sheet, so its text shows whether the lines are on.
  EXPECT_TRUE(tree->styleSheet().contains(QStringLiteral("border-bottom")));
  EXPECT_EQ(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LRESULT{LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES});
  // The mask limits the change to the grid bit, and the value 0 switches it off.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, 0);
  EXPECT_TRUE(tree->styleSheet().isEmpty());
}

TEST_F(ListViews, SubItemCustomDrawColoursOneCell) {
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 160, L"cells", 9, L"DejaVu Sans");
  t.AddNamed(WS_CHILD | WS_VISIBLE | LVS_REPORT, 4, 4, 200, 120, 302, L"SysListView32", L"");
  // The test needs a dialog of its own, because the fixture's ViewProc does not answer custom
  // draw.
  HWND d = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &CellColourProc, 0);
  HWND view = GetDlgItem(d, 302);
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = 80;
    SendMessageW(view, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<wchar_t*>(L"a");
  SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  QTreeWidget* tree = nullptr;
  const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(view));
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QTreeWidget* w : top->findChildren<QTreeWidget*>(QStringLiteral("302")))
      if (w->property("platHwnd").toULongLong() == want) tree = w;
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->foreground(1).color(), QColor(0, 0x66, 0xCC));
  // Cell 0 must have no colour set at all, not just a different one.
  EXPECT_EQ(tree->topLevelItem(0)->data(0, Qt::ForegroundRole), QVariant());
  // TearDown destroys only the fixture's dialog, so this one is ended here.
  DestroyWindow(d);
}

TEST_F(ListViews, CustomDrawGivesRowsTheirTextColour) {
  // With the default answer no row stage follows and row 1 keeps its colour. With
  // CDRF_NOTIFYITEMDRAW the same row turns grey.
  for (LRESULT answer : {CDRF_DODEFAULT, CDRF_NOTIFYITEMDRAW}) {
    g_prepaintAnswer = answer;
    plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 160, L"colours", 9, L"DejaVu Sans");
    t.AddNamed(WS_CHILD | WS_VISIBLE | LVS_REPORT, 4, 4, 200, 120, 301, L"SysListView32", L"");
    HWND d = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &ColourProc, 0);
    HWND view = GetDlgItem(d, 301);
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = 80;
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    for (LPARAM data : {LPARAM{1}, LPARAM{0x10002}}) {
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      // An index past the end appends, so the two rows land at 0 and 1 in the order of their data.
      item.iItem = 9;
      item.pszText = const_cast<wchar_t*>(L"row");
      item.lParam = data;
      SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    QTreeWidget* tree = nullptr;
    const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(view));
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QTreeWidget* w : top->findChildren<QTreeWidget*>())
        if (w->property("platHwnd").toULongLong() == want) tree = w;
    ASSERT_NE(tree, nullptr);
    const QColor grey(150, 150, 150);
    EXPECT_NE(tree->topLevelItem(0)->foreground(0).color(), grey);
    // Compares two truths, so one line expects grey in the second run and its absence in the
    // first.
    EXPECT_EQ(tree->topLevelItem(1)->foreground(0).color() == grey, answer == CDRF_NOTIFYITEMDRAW);
    DestroyWindow(d);
  }
}

}  // namespace

namespace {

// A list box of several selected rows and an owner-drawn strip that reports clicks.
class SeveralSelected : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    g_heard = &heard;
    plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 160, L"multi", 9, L"DejaVu Sans");
    // LBS_EXTENDEDSEL gives the list Ctrl and Shift picking; the selection count and item messages
    // in Picked need a list of this kind.
    t.Add(WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 4, 4, 80, 100,
          kList, kDialogClassListBox, L"");
    // SS_NOTIFY is what makes a static control tell its clicks. The id kEdit is used again here
    // for the strip.
    t.Add(WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 100, 4, 100, 14, kEdit, kDialogClassStatic, L"");
    dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &Proc, 0);
    ASSERT_NE(dialog, nullptr);
    list = GetDlgItem(dialog, kList);
    for (const wchar_t* s : {L"a", L"b", L"c", L"d", L"e"})
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  void TearDown() override {
    DestroyWindow(dialog);
    g_heard = nullptr;
  }
  // Asks for the count first to size the buffer, then cuts the result to the number of rows
  // written. A negative count, the error answer, is taken as no rows.
  std::vector<int> Picked() {
    const LRESULT n = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    std::vector<int> rows(static_cast<size_t>(n > 0 ? n : 0));
    const LRESULT got = SendMessageW(list, LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data()));
    rows.resize(static_cast<size_t>(got));
    return rows;
  }
  // Aims at the middle of the row by the list's own height: with a height of 20, row 3 is pressed
  // at 3 * 20 + 10 = 70. This holds while the list is not scrolled.
  void Press(int row, WPARAM keys) {
    const int h = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(5, row * h + h / 2));
  }
  Heard heard;
  HWND dialog = nullptr;
  HWND list = nullptr;
};

TEST_F(SeveralSelected, ClicksCtrlAndShiftPickRowsAndMessagesSetThem) {
  EXPECT_TRUE(Picked().empty());
  Press(1, 0);
  EXPECT_EQ(Picked(), (std::vector<int>{1}));
  Press(3, 0x0008);  // MK_CONTROL
  EXPECT_EQ(Picked(), (std::vector<int>{1, 3}));
  // Ctrl on a picked row takes it out and leaves the other picks.
  Press(1, 0x0008);
  EXPECT_EQ(Picked(), (std::vector<int>{3}));
  // The Ctrl press that took row 1 out still made it the starting point, so the range 0 to 1
  // replaces the pick of row 3.
  Press(0, 0x0004);  // MK_SHIFT: from the last clicked row
  EXPECT_EQ(Picked(), (std::vector<int>{0, 1}));
  Press(4, 0);
  EXPECT_EQ(Picked(), (std::vector<int>{4}));
  ASSERT_FALSE(heard.commands.empty());
  EXPECT_EQ(heard.commands.back(), std::make_pair(kList, static_cast<int>(LBN_SELCHANGE)));
  // Row -1 stands for all rows.
  EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, -1), 0);
  EXPECT_EQ(Picked().size(), 5u);
  SendMessageW(list, LB_SETSEL, FALSE, 2);
  EXPECT_EQ(SendMessageW(list, LB_GETSEL, 2, 0), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETSEL, 3, 0), 1);
  // Rows 0, 1, 3 and 4 are picked at this point. Row 0 goes with its pick, and the others move up
  // by one to 0, 2 and 3.
  SendMessageW(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(Picked(), (std::vector<int>{0, 2, 3})) << "picks stay with their rows";
  SendMessageW(list, LB_SETHORIZONTALEXTENT, 480, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), 480);
}

TEST_F(SeveralSelected, ANotifyingOwnerDrawnStaticTellsItsClick) {
  QWidget* strip = nullptr;
  const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(GetDlgItem(dialog, kEdit)));
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QWidget* w : top->findChildren<QWidget*>(QString::number(kEdit)))
      if (w->property("platHwnd").toULongLong() == want) strip = w;
  ASSERT_NE(strip, nullptr);
  heard.commands.clear();
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, strip->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, strip->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(strip, &press);
  QApplication::sendEvent(strip, &release);
  // Press and release together make one click, so one command is expected.
  ASSERT_EQ(heard.commands.size(), 1u);
  // Code 0 is STN_CLICKED.
  EXPECT_EQ(heard.commands[0], std::make_pair(kEdit, 0));
}

}  // namespace
