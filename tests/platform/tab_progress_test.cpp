// The tab strip and the progress bar of template dialogs, and the list view's column removal:
// tabs inserted, read back and picked by the person (the parent hears TCN_SELCHANGING and
// TCN_SELCHANGE and may refuse), a selection by message without a notification; the bar's
// position kept inside its range through every message; a removed column takes its texts along,
// a list without LVS_SINGLESEL takes the person's selection of several rows, and a read-only
// multi-line edit (a log pane) takes lines appended at its end by message but no typing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/progress_bar.h"
#include "platform/window/tab_control.h"
#include "tests/support/qt_app.h"

namespace {

// Builds a dialog with a tab control, a progress bar, a list view and a read-only edit, sends them
// window messages and checks both the message results and the Qt widgets that show them. Changes
// made on a widget stand for the person's actions and are checked the other way, through messages.
// Proc logs the tab control's notifications in g_heard and answers TCN_SELCHANGING from g_refuse;
// SetUp resets both before it creates the dialog. The tab control and the list start empty, so
// each test adds the tabs, columns and rows it needs.
constexpr int kTabs = 310, kBar = 311, kList = 312, kLog = 313;

std::vector<UINT> g_heard;
bool g_refuse = false;

// Notifications of the other controls are left unhandled and stay out of g_heard. For the tab
// control only TCN_SELCHANGING returns TRUE, because it is the one whose DWLP_MSGRESULT matters:
// TRUE there refuses the change.
INT_PTR Proc(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr->idFrom != kTabs) return FALSE;
    g_heard.push_back(hdr->code);
    if (hdr->code == TCN_SELCHANGING) {
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, g_refuse ? TRUE : FALSE);
      return TRUE;
    }
  }
  return FALSE;
}

class TabProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    g_heard.clear();
    g_refuse = false;
    plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 120, L"controls", 9, L"DejaVu Sans");
    t.AddNamed(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 200, 16, kTabs, L"SysTabControl32", L"");
    t.AddNamed(WS_CHILD | WS_VISIBLE, 4, 24, 200, 10, kBar, L"msctls_progress32", L"");
    // LVS_SINGLESEL is left out on purpose: the test that selects several rows depends on it.
    t.AddNamed(WS_CHILD | WS_VISIBLE | LVS_REPORT, 4, 40, 200, 70, kList, L"SysListView32", L"");
    t.Add(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 4, 112, 200, 6, kLog,
          kDialogClassEdit, L"");
    dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &Proc, 0);
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override { DestroyWindow(dialog); }
  // Finds the widget whose object name is the control id and whose platHwnd property is the
  // control's handle, so an equal id in another window does not match. The widget carrying these
  // marks must itself be a W, otherwise the result is null.
  template <class W>
  W* FindWidget(int id) {
    const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(GetDlgItem(dialog, id)));
    for (QWidget* top : QApplication::topLevelWidgets())
      for (W* w : top->findChildren<W*>(QString::number(id)))
        if (w->property("platHwnd").toULongLong() == want) return w;
    return nullptr;
  }
  // Expects the new tab to land exactly at the index asked for, so tests add tabs from 0 upwards
  // without gaps. The lParam is 100 plus the index.
  void AddTab(int at, const wchar_t* text) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<wchar_t*>(text);
    item.lParam = 100 + at;
    EXPECT_EQ(SendDlgItemMessageW(dialog, kTabs, TCM_INSERTITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item)), at);
  }
  // Returns "?" when the control has no such tab, which keeps a missing tab apart from one with an
  // empty text.
  std::wstring TabText(int at) {
    wchar_t text[32] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 32;
    if (!SendDlgItemMessageW(dialog, kTabs, TCM_GETITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item))) return L"?";
    return text;
  }
  LRESULT Bar(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessageW(dialog, kBar, msg, w, l); }
  HWND dialog = nullptr;
};

TEST_F(TabProgress, TabsAreKeptInTheWindowAndShownByTheWidget) {
  // With no tabs there is no selection, reported as -1; the first insertion below moves it to 0
  // without a TCM_SETCURSEL.
  EXPECT_EQ(SendDlgItemMessageW(dialog, kTabs, TCM_GETCURSEL, 0, 0), -1);
  AddTab(0, L"Convert");
  AddTab(1, L"Rename");
  EXPECT_EQ(SendDlgItemMessageW(dialog, kTabs, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendDlgItemMessageW(dialog, kTabs, TCM_GETCURSEL, 0, 0), 0);  // the first tab is selected
  EXPECT_EQ(TabText(0), L"Convert");
  EXPECT_EQ(TabText(1), L"Rename");
  EXPECT_EQ(TabText(2), L"?");
  auto* bar = FindWidget<QTabBar>(kTabs);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->count(), 2);
  EXPECT_EQ(bar->tabText(1), QStringLiteral("Rename"));
  // By message: no notification.
  EXPECT_EQ(SendDlgItemMessageW(dialog, kTabs, TCM_SETCURSEL, 1, 0), 0);
  EXPECT_EQ(bar->currentIndex(), 1);
  EXPECT_TRUE(g_heard.empty());
  // With two tabs, index 5 is out of range: the message gives -1 and the selection stays at 1.
  EXPECT_EQ(SendDlgItemMessageW(dialog, kTabs, TCM_SETCURSEL, 5, 0), -1);
  EXPECT_EQ(SendDlgItemMessageW(dialog, kTabs, TCM_GETCURSEL, 0, 0), 1);
}

TEST_F(TabProgress, APickByThePersonIsAskedThenToldAndMayBeRefused) {
  AddTab(0, L"A");
  AddTab(1, L"B");
  auto* bar = FindWidget<QTabBar>(kTabs);
  ASSERT_NE(bar, nullptr);
  bar->setCurrentIndex(1);
  EXPECT_EQ(g_heard, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  EXPECT_EQ(SendDlgItemMessageW(dialog, kTabs, TCM_GETCURSEL, 0, 0), 1);
  g_heard.clear();
  g_refuse = true;
  bar->setCurrentIndex(0);
  EXPECT_EQ(g_heard, (std::vector<UINT>{TCN_SELCHANGING}));
  EXPECT_EQ(SendDlgItemMessageW(dialog, kTabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(bar->currentIndex(), 1);  // the refused pick is undone on the screen too
}

TEST_F(TabProgress, TheBarPositionStaysInsideItsRange) {
  // The steps all run on one bar, so each starts from the position the step before it left; pos is
  // what PBM_GETPOS must then report.
  struct Step {
    UINT msg;
    WPARAM w;
    LPARAM l;
    int pos;
  };
  // In the range 0..10 the position is set to 4 and moved by 3 to 7; 50 is cut to 10 and -5 to 0.
  // PBM_SETSTEP alone moves nothing. Steps of 4 then give 4, 8 and, as 12 is 2 past the top, 2.
  // PBM_SETRANGE packs the low limit into the low word and the high limit into the high word, so
  // 0..1 cuts that 2 to 1.
  const Step steps[] = {
      {PBM_SETRANGE32, 0, 10, 0},  {PBM_SETPOS, 4, 0, 4},        {PBM_DELTAPOS, 3, 0, 7},
      {PBM_SETPOS, 50, 0, 10},     {PBM_SETPOS, static_cast<WPARAM>(-5), 0, 0},
      {PBM_SETSTEP, 4, 0, 0},      {PBM_STEPIT, 0, 0, 4},        {PBM_STEPIT, 0, 0, 8},
      {PBM_STEPIT, 0, 0, 2},       // past the top it starts again at the bottom
      {PBM_SETRANGE, 0, static_cast<LPARAM>((1u << 16) | 0u), 1},  // range 0..1 clamps the position
  };
  for (const Step& s : steps) {
    Bar(s.msg, s.w, s.l);
    EXPECT_EQ(Bar(PBM_GETPOS), s.pos) << "after message " << std::hex << s.msg;
  }
  // The wParam picks the limit returned: TRUE the low one, FALSE the high one.
  EXPECT_EQ(Bar(PBM_GETRANGE, TRUE), 0);
  EXPECT_EQ(Bar(PBM_GETRANGE, FALSE), 1);
  auto* bar = FindWidget<QProgressBar>(kBar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 1);
  EXPECT_EQ(bar->value(), 1);
}

TEST_F(TabProgress, ARemovedColumnTakesItsTextsAlong) {
  for (int c = 0; c < 3; ++c) {
    std::wstring title = L"c" + std::to_wstring(c);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 50;
    col.pszText = title.data();
    SendDlgItemMessageW(dialog, kList, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  std::wstring a = L"a", b = L"b", c = L"c";
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = a.data();
  SendDlgItemMessageW(dialog, kList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // The insertion fills column 0 only; the texts of the other columns need messages of their own,
  // with the row in wParam and the column in iSubItem.
  item.iSubItem = 1;
  item.pszText = b.data();
  SendDlgItemMessageW(dialog, kList, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
  item.iSubItem = 2;
  item.pszText = c.data();
  SendDlgItemMessageW(dialog, kList, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
  // Removing column 1 turns the row a, b, c into a, c, and the old column 2 becomes column 1.
  // Index 2 is then past the end, so the second removal and the LVM_GETCOLUMNW below must fail.
  EXPECT_TRUE(SendDlgItemMessageW(dialog, kList, LVM_DELETECOLUMN, 1, 0));
  EXPECT_FALSE(SendDlgItemMessageW(dialog, kList, LVM_DELETECOLUMN, 2, 0));
  LVCOLUMNW probe{};
  EXPECT_FALSE(SendDlgItemMessageW(dialog, kList, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&probe)));
  wchar_t text[8] = {};
  item.iSubItem = 1;
  item.pszText = text;
  item.cchTextMax = 8;
  SendDlgItemMessageW(dialog, kList, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(std::wstring(text), L"c");
  auto* tree = FindWidget<QTreeWidget>(kList);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->columnCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(1), QStringLiteral("c"));
}

TEST_F(TabProgress, AListWithoutSingleSelectionTakesSeveralRows) {
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH;
  col.cx = 80;
  SendDlgItemMessageW(dialog, kList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  for (int i = 0; i < 4; ++i) {
    std::wstring text = L"r" + std::to_wstring(i);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text.data();
    SendDlgItemMessageW(dialog, kList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  auto* tree = FindWidget<QTreeWidget>(kList);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
  // Rows are selected on the widget, as a person would, and read back by message, so the control
  // has to follow the widget's selection.
  tree->topLevelItem(0)->setSelected(true);
  tree->topLevelItem(2)->setSelected(true);
  std::vector<int> rows;
  // i is both the starting point and the result: each call looks for a selected row after i, -1
  // starts before the first row, and a result of -1 ends the loop. With rows 0 and 2 selected, i
  // runs 0, 2, -1.
  for (int i = -1; (i = static_cast<int>(SendDlgItemMessageW(dialog, kList, LVM_GETNEXTITEM, static_cast<WPARAM>(i),
                                                             LVNI_SELECTED))) >= 0;)
    rows.push_back(i);
  EXPECT_EQ(rows, (std::vector<int>{0, 2}));
  tree->topLevelItem(0)->setSelected(false);
  EXPECT_EQ(SendDlgItemMessageW(dialog, kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
}

TEST_F(TabProgress, AReadOnlyLogPaneTakesLinesAtItsEndButNoTyping) {
  HWND log = GetDlgItem(dialog, kLog);
  for (const wchar_t* line : {L"first\r\n", L"second\r\n"}) {
    // An empty selection at the end of the text makes EM_REPLACESEL insert there instead of
    // replacing anything. The length has to be read afresh for each line: it is 0 for the first
    // and 7 for the second, since "first\r\n" counts both line-end characters. ES_READONLY stops
    // typing, not these messages.
    const int end = GetWindowTextLengthW(log);
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line));
  }
  wchar_t text[64] = {};
  GetWindowTextW(log, text, 64);
  EXPECT_STREQ(text, L"first\r\nsecond\r\n");
  auto* edit = FindWidget<QPlainTextEdit>(kLog);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isReadOnly());
  // The window's text keeps \r\n while the widget holds a bare \n, so the same content is 15
  // characters long by message and 13 in the widget. Offsets of one do not fit the other.
  EXPECT_EQ(edit->toPlainText(), QStringLiteral("first\nsecond\n"));
  SetWindowTextW(log, L"");
  EXPECT_EQ(GetWindowTextLengthW(log), 0);
}

}  // namespace
