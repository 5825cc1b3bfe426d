// The owner-data report list view: a hundred thousand rows counted, not inserted, whose cells
// the parent gives only for the rows the widget shows; selection and focus by message and by
// the person's keys, one notification per row for small changes and runs of rows for large
// ones; removal, the whole list emptied, grid lines and double clicks; the selected count, hit
// tests and row rectangles in both forms, and drags over the rows given to a drop target.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QDropEvent>
#include <QFontMetrics>
#include <QUrl>
#include <QScrollBar>
#include <QTableView>

#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/drag_drop.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

struct OwnerHeard {
  std::set<int> askedRows;
  std::vector<NMLISTVIEW> changes;
  std::vector<NMLVODSTATECHANGE> runs;
  int doubleClicks = 0;
  int doubleClickRow = -2;
  std::vector<int> columnClicks;
  std::vector<std::wstring> findTexts;
  int findAnswer = -1;  // -1: the parent does not answer LVN_ODFINDITEMW
  std::vector<LPARAM> contextMenus;  // WM_CONTEXTMENU points from the list
  int rightClicks = 0;
  std::map<int, std::wstring> names;  // first-column texts other than "r<row>c0"
};
OwnerHeard* g_owner = nullptr;

INT_PTR OwnerProc(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_CONTEXTMENU && g_owner) {
    g_owner->contextMenus.push_back(lParam);
    return TRUE;
  }
  if (msg != WM_NOTIFY || !g_owner) return FALSE;
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->code == LVN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
    g_owner->askedRows.insert(info->item.iItem);
    if (info->item.mask & LVIF_TEXT) {
      const auto named = g_owner->names.find(info->item.iItem);
      const std::wstring t = info->item.iSubItem == 0 && named != g_owner->names.end()
                                 ? named->second
                                 : L"r" + std::to_wstring(info->item.iItem) + L"c" + std::to_wstring(info->item.iSubItem);
      wcsncpy(info->item.pszText, t.c_str(), static_cast<size_t>(info->item.cchTextMax));
    }
    return TRUE;
  }
  if (hdr->code == LVN_COLUMNCLICK) g_owner->columnClicks.push_back(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
  if (hdr->code == LVN_ODFINDITEMW) {
    g_owner->findTexts.push_back(reinterpret_cast<const NMLVFINDITEMW*>(lParam)->lvfi.psz);
    if (g_owner->findAnswer < 0) return FALSE;
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, g_owner->findAnswer);
    return TRUE;
  }
  if (hdr->code == LVN_ITEMCHANGED) g_owner->changes.push_back(*reinterpret_cast<const NMLISTVIEW*>(lParam));
  if (hdr->code == LVN_ODSTATECHANGED) g_owner->runs.push_back(*reinterpret_cast<const NMLVODSTATECHANGE*>(lParam));
  if (hdr->code == NM_RCLICK) ++g_owner->rightClicks;
  if (hdr->code == NM_DBLCLK) {
    ++g_owner->doubleClicks;
    g_owner->doubleClickRow = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
  }
  return FALSE;
}

constexpr int kRows = 100000;

class OwnerDataList : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    g_owner = &heard;
    plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 160, L"owner", 9, L"DejaVu Sans");
    t.AddNamed(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 4, 4, 200, 120, 310, L"SysListView32", L"");
    dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &OwnerProc, 0);
    ASSERT_NE(dialog, nullptr);
    list = GetDlgItem(dialog, 310);
    for (int c = 0; c < 2; ++c) {
      LVCOLUMNW col{};
      col.mask = LVCF_WIDTH | LVCF_TEXT;
      col.cx = 90;
      col.pszText = const_cast<wchar_t*>(c ? L"Size" : L"Name");
      SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    SendMessageW(list, LVM_SETITEMCOUNT, kRows, 0);
    table = FindTable();
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override {
    DestroyWindow(dialog);
    g_owner = nullptr;
  }
  QTableView* FindTable() {
    const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(list));
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QTableView* w : top->findChildren<QTableView*>(QStringLiteral("310")))
        if (w->property("platHwnd").toULongLong() == want) return w;
    return nullptr;
  }
  std::wstring Cell(int row, int column) {
    wchar_t text[32] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 32;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  void Select(int row, UINT state) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = state;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) {
    table->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(table, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(table, &release);
  }
  int Next(int from, UINT flags) {
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(from), flags));
  }
  OwnerHeard heard;
  HWND dialog = nullptr;
  HWND list = nullptr;
  QTableView* table = nullptr;
};

TEST_F(OwnerDataList, AHundredThousandRowsAskTheParentOnlyForTheRowsShown) {
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), kRows);
  EXPECT_EQ(table->model()->rowCount(), kRows);
  EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Size"));
  // Painting the widget shows the first rows at once, asking for those alone.
  heard.askedRows.clear();
  table->resize(300, 200);
  (void)table->grab();
  ASSERT_FALSE(heard.askedRows.empty());
  EXPECT_EQ(*heard.askedRows.begin(), 0);
  EXPECT_LT(heard.askedRows.size(), 100u);
  EXPECT_EQ(table->model()->data(table->model()->index(0, 1)).toString(), QStringLiteral("r0c1"));
  // Any row answers by message, through the parent.
  EXPECT_EQ(Cell(kRows - 1, 1), L"r99999c1");
  EXPECT_EQ(Cell(kRows, 0), L"");
  LVITEMW item{};
  EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), -1);
  // Scrolling to the last row asks for the rows there.
  heard.askedRows.clear();
  SendMessageW(list, LVM_ENSUREVISIBLE, kRows - 1, FALSE);
  (void)table->grab();
  EXPECT_TRUE(heard.askedRows.count(kRows - 1));
  EXPECT_FALSE(heard.askedRows.count(kRows / 2));
}

TEST_F(OwnerDataList, SelectionByMessageAndByKeysTellsTheParent) {
  Select(5, LVIS_SELECTED | LVIS_FOCUSED);
  ASSERT_EQ(heard.changes.size(), 1u);
  EXPECT_EQ(heard.changes[0].iItem, 5);
  EXPECT_TRUE(heard.changes[0].uNewState & LVIS_SELECTED);
  EXPECT_TRUE(table->selectionModel()->isRowSelected(5, {}));
  EXPECT_EQ(table->selectionModel()->currentIndex().row(), 5);
  EXPECT_EQ(Next(-1, LVNI_SELECTED), 5);
  EXPECT_EQ(Next(-1, LVNI_FOCUSED), 5);
  // The person's Down key moves the selection: the old row and the new one are told.
  heard.changes.clear();
  Key(Qt::Key_Down);
  EXPECT_EQ(Next(-1, LVNI_SELECTED), 6);
  EXPECT_EQ(Next(6, LVNI_SELECTED), -1);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 6, LVIS_FOCUSED), static_cast<LRESULT>(LVIS_FOCUSED));
  // Only the two rows are told: row 5 loses its selection, row 6 gains it.
  bool lost = false, gained = false;
  for (const NMLISTVIEW& c : heard.changes) {
    EXPECT_TRUE(c.iItem == 5 || c.iItem == 6) << c.iItem;
    lost = lost || (c.iItem == 5 && (c.uOldState & LVIS_SELECTED) && !(c.uNewState & LVIS_SELECTED));
    gained = gained || (c.iItem == 6 && !(c.uOldState & LVIS_SELECTED) && (c.uNewState & LVIS_SELECTED));
  }
  EXPECT_TRUE(lost);
  EXPECT_TRUE(gained);
  // A range taken in the widget (as a shift-click on the last row does): a run of rows, not a
  // notification per row.
  heard.changes.clear();
  QAbstractItemModel* m = table->model();
  table->selectionModel()->select(QItemSelection(m->index(6, 0), m->index(kRows - 1, 1)),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(Next(kRows - 2, LVNI_SELECTED), kRows - 1);
  EXPECT_EQ(Next(5, LVNI_SELECTED), 6);
  EXPECT_LE(heard.changes.size(), 2u);
  ASSERT_FALSE(heard.runs.empty());
  EXPECT_EQ(heard.runs.back().iTo, kRows - 1);
  // Every row by index -1: one notification for the list.
  heard.changes.clear();
  Select(-1, 0);
  ASSERT_EQ(heard.changes.size(), 1u);
  EXPECT_EQ(heard.changes[0].iItem, -1);
  EXPECT_EQ(Next(-1, LVNI_SELECTED), -1);
  EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
}

TEST_F(OwnerDataList, RowsSelectedWhileRedrawIsOffReachTheWidgetWhenItIsOnAgain) {
  Select(2, LVIS_SELECTED | LVIS_FOCUSED);
  heard.changes.clear();
  // A row selected without the focus leaves every other row as it was.
  Select(4, LVIS_SELECTED);
  EXPECT_EQ(Next(-1, LVNI_FOCUSED), 2);
  EXPECT_EQ(Next(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(Next(2, LVNI_SELECTED), 4);
  ASSERT_EQ(heard.changes.size(), 1u);
  EXPECT_EQ(heard.changes[0].iItem, 4);
  EXPECT_TRUE(table->selectionModel()->isRowSelected(4, {}));
  // With redraw off the states change and are read back at once; the widget keeps its
  // selection until redraw is on again.
  heard.changes.clear();
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  const std::vector<int> rows = {10, 11, 12, 500, kRows - 1};
  for (int row : rows) Select(row, LVIS_SELECTED);
  LVITEMW off{};
  off.stateMask = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, 4, reinterpret_cast<LPARAM>(&off));
  EXPECT_EQ(heard.changes.size(), rows.size() + 1);  // the parent hears of each row as it changes
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), static_cast<LRESULT>(rows.size() + 1));
  EXPECT_EQ(Next(2, LVNI_SELECTED), 10);
  EXPECT_FALSE(table->selectionModel()->isRowSelected(500, {}));
  EXPECT_TRUE(table->selectionModel()->isRowSelected(4, {}));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  for (int row : rows) EXPECT_TRUE(table->selectionModel()->isRowSelected(row, {})) << row;
  EXPECT_TRUE(table->selectionModel()->isRowSelected(2, {}));
  EXPECT_FALSE(table->selectionModel()->isRowSelected(4, {}));
  EXPECT_FALSE(table->selectionModel()->isRowSelected(13, {}));
  EXPECT_EQ(table->selectionModel()->currentIndex().row(), 2);
  EXPECT_EQ(Next(-1, LVNI_FOCUSED), 2);
  // The focus given to another row leaves the one that had it, redraw off or on.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  Select(12, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(Next(-1, LVNI_FOCUSED), 12);
  EXPECT_EQ(Next(12, LVNI_FOCUSED), -1);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(table->selectionModel()->currentIndex().row(), 12);
}

TEST_F(OwnerDataList, RemovalEmptyingGridLinesAndDoubleClick) {
  Select(3, LVIS_SELECTED);
  EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 1, 0));
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), kRows - 1);
  EXPECT_EQ(Next(-1, LVNI_SELECTED), 2);  // the selected row moved up with its neighbours
  EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, kRows, 0));
  // A shorter count keeps the states of the rows that remain.
  SendMessageW(list, LVM_SETITEMCOUNT, 10, 0);
  EXPECT_EQ(table->model()->rowCount(), 10);
  EXPECT_EQ(Next(-1, LVNI_SELECTED), 2);
  EXPECT_FALSE(table->showGrid());
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  EXPECT_TRUE(table->showGrid());
  // A double click reaches the parent with the selected row.
  const QModelIndex at = table->model()->index(2, 0);
  emit table->doubleClicked(at);
  EXPECT_EQ(heard.doubleClicks, 1);
  EXPECT_EQ(heard.doubleClickRow, 2);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(table->model()->rowCount(), 0);
  EXPECT_EQ(Next(-1, LVNI_ALL), -1);
}

TEST_F(OwnerDataList, AListMadeHiddenLaysItsHeaderOutWhenShownAsOneMadeShown) {
  // A second list like the fixture's, made without WS_VISIBLE: its header is measured only
  // when it shows, and then the rows start below a header of the same height.
  HWND hidden = CreateWindowExW(0, L"SysListView32", L"", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 4, 4, 200, 120, dialog,
                                reinterpret_cast<HMENU>(311), nullptr, nullptr);
  ASSERT_NE(hidden, nullptr);
  RECT place{};
  GetWindowRect(list, &place);
  POINT corner{place.left, place.top};
  ScreenToClient(dialog, &corner);
  place = RECT{corner.x, corner.y, corner.x + (place.right - place.left), corner.y + (place.bottom - place.top)};
  MoveWindow(hidden, place.left, place.top, place.right - place.left, place.bottom - place.top, FALSE);
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = 90;
    col.pszText = const_cast<wchar_t*>(c ? L"Size" : L"Name");
    SendMessageW(hidden, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  SendMessageW(hidden, LVM_SETITEMCOUNT, kRows, 0);
  const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(hidden));
  QTableView* other = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QTableView* w : top->findChildren<QTableView*>(QStringLiteral("311")))
      if (w->property("platHwnd").toULongLong() == want) other = w;
  ASSERT_NE(other, nullptr);
  ShowWindow(list, SW_HIDE);
  ShowWindow(hidden, SW_SHOW);
  wintest::Pump();
  ShowWindow(hidden, SW_HIDE);
  ShowWindow(list, SW_SHOW);
  wintest::Pump();
  ASSERT_GT(table->horizontalHeader()->height(), 0);
  EXPECT_EQ(other->horizontalHeader()->height(), table->horizontalHeader()->height());
  EXPECT_EQ(other->viewport()->geometry().top(), table->viewport()->geometry().top());
  RECT shown{}, madeHidden{};
  shown.left = madeHidden.left = LVIR_BOUNDS;
  ShowWindow(hidden, SW_SHOW);
  wintest::Pump();
  ASSERT_TRUE(SendMessageW(hidden, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&madeHidden)));
  ShowWindow(hidden, SW_HIDE);
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&shown)));
  EXPECT_EQ(madeHidden.top, shown.top);
  DestroyWindow(hidden);
}

TEST_F(OwnerDataList, HeaderWindowColumnClicksAndTypeAheadAskTheParent) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), header);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
  wchar_t text[16] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT | HDI_WIDTH;
  item.pszText = text;
  item.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(std::wstring(text), L"Size");
  EXPECT_EQ(item.cxy, 90);
  EXPECT_FALSE(SendMessageW(header, HDM_GETITEMW, 2, reinterpret_cast<LPARAM>(&item)));
  EXPECT_NE(SendMessageW(list, LVM_GETTOOLTIPS, 0, 0), 0);
  // A click on a column's title.
  emit table->horizontalHeader()->sectionClicked(1);
  EXPECT_EQ(heard.columnClicks, std::vector<int>{1});
  // Type-ahead: an unanswered text moves nothing and no row's text is read to find one.
  Select(4, LVIS_SELECTED | LVIS_FOCUSED);
  heard.askedRows.clear();
  Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  ASSERT_EQ(heard.findTexts.size(), 1u);
  EXPECT_EQ(heard.findTexts[0], L"x");
  EXPECT_EQ(Next(-1, LVNI_FOCUSED), 4);
  EXPECT_LE(heard.askedRows.size(), 1u);
  // After the typing pause a new text starts; an answer whose text starts with it takes the focus
  // and the selection, and a letter typed at once extends the text.
  const int interval = QApplication::keyboardInputInterval();
  QApplication::setKeyboardInputInterval(0);
  usleep(2000);
  heard.findAnswer = 70;
  Key(Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
  QApplication::setKeyboardInputInterval(interval);
  Key(Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
  ASSERT_EQ(heard.findTexts.size(), 3u);
  EXPECT_EQ(heard.findTexts[1], L"r");
  EXPECT_EQ(heard.findTexts[2], L"r7");
  EXPECT_EQ(Next(-1, LVNI_FOCUSED), 70);
  EXPECT_EQ(Next(-1, LVNI_SELECTED), 70);
  EXPECT_EQ(Next(70, LVNI_SELECTED), -1);
}

TEST_F(OwnerDataList, TheListStyleShowsTheFirstColumnFlowingWithTheSameSelection) {
  auto* plain = table->findChild<QListView*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->isVisible());
  QApplication::processEvents();
  EXPECT_TRUE(table->verticalScrollBar()->isVisible());
  const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  SetWindowLongPtrW(list, GWL_STYLE, (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | LVS_LIST);
  EXPECT_TRUE(plain->isVisible());
  // The list form scrolls with its own bars; the table's would lie over it.
  QApplication::processEvents();
  EXPECT_FALSE(table->verticalScrollBar()->isVisible());
  EXPECT_EQ(plain->flow(), QListView::TopToBottom);
  EXPECT_TRUE(plain->isWrapping());
  EXPECT_EQ(plain->model()->rowCount(), kRows);
  EXPECT_EQ(plain->modelColumn(), 0);
  EXPECT_EQ(plain->geometry(), table->rect());
  // One selection for both forms.
  Select(12, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_TRUE(plain->selectionModel()->isRowSelected(12, {}));
  plain->selectionModel()->setCurrentIndex(plain->model()->index(30, 0), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(Next(-1, LVNI_SELECTED), 30);
  EXPECT_EQ(Next(-1, LVNI_FOCUSED), 30);
  SetWindowLongPtrW(list, GWL_STYLE, style);
  EXPECT_FALSE(plain->isVisible());
  QApplication::processEvents();
  EXPECT_TRUE(table->verticalScrollBar()->isVisible());
  EXPECT_EQ(Next(-1, LVNI_SELECTED), 30);
}

// The list form lays its items out as a list view does: every column as wide as the widest
// label, so the longest name shows whole wherever it lies in the list; a name that grew without
// a notice widens the columns once it is drawn; a name wider than the view is cut at the view's
// width.
TEST_F(OwnerDataList, TheListFormsColumnsAreAsWideAsTheWidestLabel) {
  heard.names[7] = L"a picture whose name is longer than the others.jpg";
  const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  SetWindowLongPtrW(list, GWL_STYLE, (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | LVS_LIST);
  SetWindowPos(list, nullptr, 0, 0, 1200, 300, SWP_NOMOVE | SWP_NOZORDER);
  auto* plain = table->findChild<QListView*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(plain, nullptr);
  const auto settle = [&] {
    for (int i = 0; i < 30; ++i) {
      plain->viewport()->repaint();
      QApplication::processEvents();
      wintest::Pump();
    }
  };
  const auto widthOf = [&](int row) {
    RECT r{};
    r.left = LVIR_LABEL;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
    return static_cast<int>(r.right - r.left);
  };
  const auto textWidth = [&](const std::wstring& text) {
    return QFontMetrics(plain->font()).horizontalAdvance(QString::fromStdWString(text));
  };
  settle();
  const int named = widthOf(7);
  EXPECT_GT(named, textWidth(heard.names[7]));
  for (int row : {0, 6, 8, 20}) EXPECT_EQ(widthOf(row), named) << row;
  // Two rows further down the first column: the second column starts one item's width over.
  RECT first{}, next{};
  first.left = next.left = LVIR_BOUNDS;
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  const int perColumn = plain->viewport()->height() / (first.bottom - first.top);
  ASSERT_GT(perColumn, 0);
  SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(perColumn), reinterpret_cast<LPARAM>(&next));
  EXPECT_GE(next.left, first.left + named);
  EXPECT_EQ(next.top, first.top);

  // Row 3's name grows while the count stays: once drawn, every column takes its width.
  heard.names[3] = heard.names[7] + L" and then some more words.jpg";
  SendMessageW(list, LVM_REDRAWITEMS, 3, 3);
  settle();
  const int grown = widthOf(3);
  EXPECT_GT(grown, textWidth(heard.names[3]));
  EXPECT_EQ(widthOf(20), grown);

  // A longer name far down a long list is found on later turns of the loop, not only the names
  // drawn first.
  heard.names[kRows - 10] = heard.names[3] + L" and longer still.jpg";
  SendMessageW(list, LVM_SETITEMCOUNT, kRows, 0);
  settle();
  const int far = widthOf(0);
  EXPECT_GT(far, textWidth(heard.names[kRows - 10]));
  EXPECT_GT(far, grown);

  // A name wider than the view: the items are as wide as the view, not wider.
  heard.names[5] = std::wstring(400, L'w');
  SendMessageW(list, LVM_SETITEMCOUNT, kRows, 0);
  settle();
  EXPECT_GT(textWidth(heard.names[5]), plain->viewport()->width());
  EXPECT_LE(widthOf(5), plain->viewport()->width());
  EXPECT_GT(widthOf(5), far);
  EXPECT_EQ(widthOf(0), widthOf(5));
}

// A drop target that keeps what it heard and takes a copy.
struct HeardTarget : IDropTarget {
  std::vector<POINTL> points;
  std::vector<std::wstring> dropped;
  int enters = 0, drops = 0;
  HRESULT DragEnter(IDataObject*, DWORD, POINTL pt, DWORD* effect) override {
    ++enters;
    points.push_back(pt);
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL pt, DWORD* effect) override {
    points.push_back(pt);
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    ++drops;
    points.push_back(pt);
    if (HDROP files = data->GetFiles()) {
      wchar_t path[512] = {};
      for (UINT i = 0, n = DragQueryFileW(files, 0xFFFFFFFFu, nullptr, 0); i < n; ++i) {
        DragQueryFileW(files, i, path, 512);
        dropped.push_back(path);
      }
      DragFinish(files);
    }
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
};

TEST_F(OwnerDataList, TheSelectedCountHitTestsAndRowRectanglesInBothForms) {
  for (int row : {3, 5, 9}) Select(row, LVIS_SELECTED);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 3);
  Select(5, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);

  auto rectOf = [&](int row, int code) {
    RECT r{};
    r.left = code;
    const bool ok = SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) != 0;
    return ok ? r : RECT{-1, -1, -1, -1};
  };
  auto hit = [&](POINT at, bool sub, LVHITTESTINFO* out) {
    LVHITTESTINFO info{};
    info.pt = at;
    const int item = static_cast<int>(
        SendMessageW(list, sub ? LVM_SUBITEMHITTEST : LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (out) *out = info;
    return item;
  };
  for (const bool plainForm : {false, true}) {
    SCOPED_TRACE(plainForm ? "list form" : "report form");
    if (plainForm) {
      const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
      SetWindowLongPtrW(list, GWL_STYLE, (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | LVS_LIST);
    }
    const RECT r1 = rectOf(1, LVIR_BOUNDS), r2 = rectOf(2, LVIR_BOUNDS), label = rectOf(2, LVIR_LABEL);
    ASSERT_GT(r2.bottom, r2.top);
    EXPECT_GE(r2.top, r1.bottom);  // the rows follow one another down the first column
    EXPECT_EQ(r2.left, label.left);
    if (!plainForm) EXPECT_GT(r2.right, label.right);  // the whole row against its first cell
    const POINT middle{(r2.left + r2.right) / 2, (r2.top + r2.bottom) / 2};
    LVHITTESTINFO info{};
    EXPECT_EQ(hit(middle, false, &info), 2);
    EXPECT_EQ(info.iItem, 2);
    EXPECT_EQ(info.flags, LVHT_ONITEMLABEL);
    EXPECT_EQ(hit(POINT{label.left + 3, middle.y}, true, &info), 2);
    EXPECT_EQ(info.iSubItem, 0);
    if (!plainForm) {
      EXPECT_EQ(hit(POINT{label.right + 3, middle.y}, true, &info), 2);
      EXPECT_EQ(info.iSubItem, 1);
      EXPECT_EQ(hit(POINT{middle.x, r1.top - 2 - (r2.top - r1.top)}, false, &info), -1);  // the header
    }
    EXPECT_EQ(hit(POINT{middle.x, 100000}, false, &info), -1);
    EXPECT_EQ(info.flags, LVHT_NOWHERE);
    EXPECT_EQ(rectOf(kRows, LVIR_BOUNDS).left, -1);
  }
}

TEST_F(OwnerDataList, FilesDraggedOverTheRowsReachTheRegisteredTarget) {
  HeardTarget target;
  QWidget* viewport = table->viewport();
  auto* plain = table->findChild<QListView*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(plain, nullptr);
  // Without a target the rows leave drags to the windows around the list.
  EXPECT_FALSE(viewport->acceptDrops());
  EXPECT_FALSE(plain->viewport()->acceptDrops());
  ASSERT_EQ(RegisterDragDrop(list, &target), S_OK);
  EXPECT_TRUE(viewport->acceptDrops());
  EXPECT_TRUE(plain->viewport()->acceptDrops());
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.jpg"))});
  const QPointF at(20, 10);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  EXPECT_EQ(target.enters, 1);
  EXPECT_EQ(target.drops, 1);
  EXPECT_EQ(target.dropped, std::vector<std::wstring>{L"/tmp/a b.jpg"});
  EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
  // The point is the screen's: back in the list's client area it lies over the row there.
  ASSERT_FALSE(target.points.empty());
  POINT client{target.points.back().x, target.points.back().y};
  ScreenToClient(list, &client);
  LVHITTESTINFO info{};
  info.pt = client;
  const QModelIndex under = table->indexAt(at.toPoint());
  EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), under.isValid() ? under.row() : -1);
  EXPECT_EQ(RevokeDragDrop(list), S_OK);
}

}  // namespace

TEST_F(OwnerDataList, TheMenuKeyAsksForTheContextMenuWithoutAPointAndAClickReportsTheRow) {
  auto* plain = table->findChild<QListView*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(plain, nullptr);
  // The keyboard's request reaches the view with the focus, a click its viewport.
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(table), static_cast<QAbstractItemView*>(plain)}) {
    heard.contextMenus.clear();
    heard.rightClicks = 0;
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view, &key);
    ASSERT_EQ(heard.contextMenus.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(heard.contextMenus[0]), -1);
    EXPECT_EQ(GET_Y_LPARAM(heard.contextMenus[0]), -1);
    EXPECT_EQ(heard.rightClicks, 0);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view->viewport(), &click);
    EXPECT_EQ(heard.contextMenus.size(), 1u);
    EXPECT_EQ(heard.rightClicks, 1);
  }
}
