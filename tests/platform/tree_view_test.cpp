// The tree view control and its neighbours of the common controls: items through messages,
// the notifications of deleting, expanding, display info and selection with their actions,
// the keys as Windows' control takes them, the person's keys and clicks through the widget, a
// large folder inserted with redraw off, told to the widget as one insertion, a walk down
// levels with redraw off told when its item is selected; window subclasses, tooltips on a tool window, and a
// static that elides a long path in its middle.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QTreeView>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/image_list.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window_core.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

struct Heard {
  std::vector<LPARAM> deleted;  // lParam of every deleted item
  std::vector<std::pair<UINT, LPARAM>> expanding;  // action, item lParam
  std::vector<std::pair<UINT, LPARAM>> selected;   // action, new item lParam
  int dispInfo = 0;
  int answerImage = -1;
  HWND tree = nullptr;
  bool insertOnExpand = false;  // the expanding item gets two children then
  std::vector<POINT> clicks;    // GetMessagePos of every NM_CLICK, in the tree's client pixels
  std::vector<POINT> rclicks;   // GetMessagePos of every NM_RCLICK, in the tree's client pixels
  LRESULT rclickAnswer = 0;
  std::vector<std::pair<WPARAM, POINT>> contextMenus;  // WM_CONTEXTMENU: its window, its screen point
};
Heard* g_heard = nullptr;

HTREEITEM Insert(HWND tree, HTREEITEM parent, const wchar_t* text, LPARAM param, int children = -2) {
  TVINSERTSTRUCTW in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  in.item.pszText = const_cast<wchar_t*>(text);
  in.item.lParam = param;
  in.item.iImage = in.item.iSelectedImage = I_IMAGECALLBACK;
  if (children != -2) {
    in.item.mask |= TVIF_CHILDREN;
    in.item.cChildren = children;
  }
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
}

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && g_heard) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
    switch (hdr->code) {
      case TVN_DELETEITEMW: g_heard->deleted.push_back(nm->itemOld.lParam); return 0;
      case TVN_ITEMEXPANDINGW:
        g_heard->expanding.emplace_back(nm->action, nm->itemNew.lParam);
        if (g_heard->insertOnExpand && nm->action == TVE_EXPAND) {
          Insert(hdr->hwndFrom, nm->itemNew.hItem, L"a", nm->itemNew.lParam * 10 + 1, 0);
          Insert(hdr->hwndFrom, nm->itemNew.hItem, L"b", nm->itemNew.lParam * 10 + 2, 1);
        }
        return 0;
      case TVN_SELCHANGEDW: g_heard->selected.emplace_back(nm->action, nm->itemNew.lParam); return 0;
      case NM_CLICK: {
        const DWORD pos = GetMessagePos();
        POINT p{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
        ScreenToClient(hdr->hwndFrom, &p);
        g_heard->clicks.push_back(p);
        return 0;
      }
      case NM_RCLICK: {
        const DWORD pos = GetMessagePos();
        POINT p{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
        ScreenToClient(hdr->hwndFrom, &p);
        g_heard->rclicks.push_back(p);
        return g_heard->rclickAnswer;
      }
      case TVN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(lParam);
        ++g_heard->dispInfo;
        info->item.iImage = info->item.iSelectedImage = g_heard->answerImage;
        return 0;
      }
    }
  }
  if (msg == WM_CONTEXTMENU && g_heard) {
    g_heard->contextMenus.emplace_back(wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const wchar_t* OwnerClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = L"TreeViewTestOwner";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return L"TreeViewTestOwner";
}

class TreeView : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    g_heard = &heard;
    owner = CreateWindowExW(0, OwnerClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 400, 500, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    tree = CreateWindowExW(0, L"SysTreeView32", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS |
                                                         TVS_HASLINES | TVS_LINESATROOT,
                           0, 0, 300, 400, owner, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(9)), nullptr, nullptr);
    ASSERT_NE(tree, nullptr);
    heard.tree = tree;
  }
  void TearDown() override {
    if (owner) DestroyWindow(owner);
    wintest::Pump();
    g_heard = nullptr;
  }
  HTREEITEM Next(WPARAM what, HTREEITEM item = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
  }
  UINT State(HTREEITEM item) {
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_STATE;
    it.hItem = item;
    it.stateMask = 0xFF;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return it.state;
  }
  LPARAM Param(HTREEITEM item) {
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = item;
    return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? it.lParam : -1;
  }
  void Key(UINT vk) { SendMessageW(tree, WM_KEYDOWN, vk, 0); }
  QTreeView* View() { return qobject_cast<QTreeView*>(plat::detail::WidgetOf(tree)); }

  Heard heard;
  HWND owner = nullptr;
  HWND tree = nullptr;
};

TEST_F(TreeView, ItemsThroughMessagesAndTheirDeleteNotifications) {
  HTREEITEM a = Insert(tree, TVI_ROOT, L"alpha", 1);
  HTREEITEM b = Insert(tree, TVI_ROOT, L"beta", 2);
  HTREEITEM a1 = Insert(tree, a, L"alpha one", 11);
  Insert(tree, a1, L"deep", 111);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(Next(TVGN_ROOT), a);
  EXPECT_EQ(Next(TVGN_NEXT, a), b);
  EXPECT_EQ(Next(TVGN_PREVIOUS, b), a);
  EXPECT_EQ(Next(TVGN_NEXT, b), nullptr);
  EXPECT_EQ(Next(TVGN_CHILD, a), a1);
  EXPECT_EQ(Next(TVGN_PARENT, a1), a);
  EXPECT_EQ(Next(TVGN_PARENT, a), nullptr);

  wchar_t text[6];
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  it.hItem = a1;
  it.pszText = text;
  it.cchTextMax = 6;
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(std::wstring(text), L"alpha");  // cut to the buffer
  EXPECT_EQ(it.lParam, 11);
  EXPECT_EQ(it.cChildren, 1);  // it has a child, and no count was given

  it.mask = TVIF_HANDLE | TVIF_CHILDREN;
  it.hItem = b;
  it.cChildren = 1;
  ASSERT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  it.cChildren = 7;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.cChildren, 1);

  ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a1)));
  EXPECT_EQ(heard.deleted, (std::vector<LPARAM>{111, 11}));  // children first
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 2);
  // A deleted handle is refused, not followed.
  EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a1)));
  EXPECT_EQ(Param(a1), -1);
  heard.deleted.clear();
  ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(heard.deleted.size(), 2u);
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Next(TVGN_ROOT), nullptr);
}

TEST_F(TreeView, ExpandingAsksTheParentWhichMayInsertTheChildren) {
  heard.insertOnExpand = true;
  HTREEITEM folder = Insert(tree, TVI_ROOT, L"folder", 5, 1);
  HTREEITEM empty = Insert(tree, TVI_ROOT, L"empty", 6, 0);
  ASSERT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder)));
  EXPECT_EQ(heard.expanding, (std::vector<std::pair<UINT, LPARAM>>{{TVE_EXPAND, 5}}));
  EXPECT_TRUE(State(folder) & TVIS_EXPANDED);
  EXPECT_EQ(Param(Next(TVGN_CHILD, folder)), 51);
  // Opening an open item again asks nothing; an item without children cannot open.
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(empty)));
  EXPECT_EQ(heard.expanding.size(), 1u);
  // Closing an item that holds the caret moves the caret to it.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Next(TVGN_CHILD, folder)));
  SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(folder));
  EXPECT_FALSE(State(folder) & TVIS_EXPANDED);
  EXPECT_EQ(Next(TVGN_CARET), folder);
  EXPECT_EQ(heard.selected.back(), (std::pair<UINT, LPARAM>{TVC_UNKNOWN, 5}));
}

// Right opens, then enters; Left closes, then goes up; Up and Down walk the shown items.
TEST_F(TreeView, KeysMoveTheCaretAsTheSystemControlDoes) {
  heard.insertOnExpand = true;
  HTREEITEM top = Insert(tree, TVI_ROOT, L"top", 1, 1);
  HTREEITEM second = Insert(tree, TVI_ROOT, L"second", 2, 0);
  Key(VK_DOWN);
  EXPECT_EQ(Next(TVGN_CARET), top);
  Key(VK_RIGHT);
  EXPECT_TRUE(State(top) & TVIS_EXPANDED);
  EXPECT_EQ(Next(TVGN_CARET), top);
  Key(VK_RIGHT);
  EXPECT_EQ(Param(Next(TVGN_CARET)), 11);
  Key(VK_DOWN);
  EXPECT_EQ(Param(Next(TVGN_CARET)), 12);
  Key(VK_DOWN);
  EXPECT_EQ(Next(TVGN_CARET), second);
  Key(VK_UP);
  EXPECT_EQ(Param(Next(TVGN_CARET)), 12);
  Key(VK_LEFT);  // a closed item: to its parent
  EXPECT_EQ(Next(TVGN_CARET), top);
  Key(VK_LEFT);  // an open one: closed
  EXPECT_FALSE(State(top) & TVIS_EXPANDED);
  Key(VK_END);
  EXPECT_EQ(Next(TVGN_CARET), second);
  const std::vector<std::pair<UINT, LPARAM>> want{{TVC_BYKEYBOARD, 1},  {TVC_BYKEYBOARD, 11}, {TVC_BYKEYBOARD, 12},
                                                  {TVC_BYKEYBOARD, 2},  {TVC_BYKEYBOARD, 12}, {TVC_BYKEYBOARD, 1},
                                                  {TVC_BYKEYBOARD, 2}};
  EXPECT_EQ(heard.selected, want);
}

TEST_F(TreeView, SelectingByMessageOpensTheAncestorsAndDeletingTheCaretMovesIt) {
  heard.insertOnExpand = true;
  HTREEITEM top = Insert(tree, TVI_ROOT, L"top", 1, 1);
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
  SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(top));
  HTREEITEM child = Next(TVGN_CHILD, top);
  heard.expanding.clear();
  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child)));
  EXPECT_TRUE(State(top) & TVIS_EXPANDED);
  EXPECT_TRUE(State(child) & TVIS_SELECTED);
  EXPECT_EQ(heard.selected.back(), (std::pair<UINT, LPARAM>{TVC_UNKNOWN, 11}));
  ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child)));
  EXPECT_EQ(Next(TVGN_CARET), top);
  EXPECT_EQ(heard.selected.back(), (std::pair<UINT, LPARAM>{TVC_UNKNOWN, 1}));
  EXPECT_TRUE(State(top) & TVIS_SELECTED);
}

// The widget shows only what was inserted, asks the parent for a callback image when it shows
// an item, and the person's key presses and clicks come back as the control's own.
TEST_F(TreeView, TheWidgetShowsTheItemsAndTellsThePersonsActions) {
  QTreeView* view = View();
  ASSERT_NE(view, nullptr);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 32);
  SendMessageW(tree, TVM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  heard.insertOnExpand = true;
  HTREEITEM top = Insert(tree, TVI_ROOT, L"top", 1, 1);
  Insert(tree, TVI_ROOT, L"second", 2, 0);
  QAbstractItemModel* model = view->model();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_TRUE(model->hasChildren(model->index(0, 0)));
  EXPECT_FALSE(model->hasChildren(model->index(1, 0)));
  EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);  // nothing listed before it opens
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("top"));
  model->data(model->index(0, 0), Qt::DecorationRole);
  EXPECT_EQ(heard.dispInfo, 1);

  view->setFocus();
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(view, &down);
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(view, &right);
  wintest::Pump();
  EXPECT_EQ(Next(TVGN_CARET), top);
  EXPECT_TRUE(State(top) & TVIS_EXPANDED);
  EXPECT_TRUE(view->isExpanded(model->index(0, 0)));
  EXPECT_EQ(model->rowCount(model->index(0, 0)), 2);

  view->selectionModel()->setCurrentIndex(model->index(1, 0, model->index(0, 0)), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(heard.selected.back(), (std::pair<UINT, LPARAM>{TVC_BYMOUSE, 12}));
  // The person closing an item by its button is told as an expansion change.
  view->collapse(model->index(0, 0));
  EXPECT_FALSE(State(top) & TVIS_EXPANDED);
  EXPECT_EQ(heard.expanding.back(), (std::pair<UINT, LPARAM>{TVE_COLLAPSE, 1}));
  DestroyWindow(tree);
  ImageList_Destroy(images);
}

// 100,000 children in chunks of 400 with redraw off: every one is there, in order.
TEST_F(TreeView, AHundredThousandChildrenWithRedrawOff) {
  HTREEITEM folder = Insert(tree, TVI_ROOT, L"big", 1, 1);
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  for (int chunk = 0; chunk < 250; ++chunk) {
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < 400; ++i) Insert(tree, folder, L"sub", chunk * 400 + i, 0);
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  }
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 100001);
  EXPECT_EQ(View()->model()->rowCount(View()->model()->index(0, 0)), 100000);
  HTREEITEM last = Next(TVGN_LASTVISIBLE);
  EXPECT_EQ(Param(last), 99999);
  EXPECT_EQ(Param(Next(TVGN_PREVIOUS, last)), 99998);
}

// Children appended with redraw off reach the widget's model as one insertion a parent, before
// anything else reaches the widget: redraw back on, a selection, a deletion. The items
// themselves are there at once for the messages that read the tree.
TEST_F(TreeView, ChildrenAppendedWithRedrawOffReachTheWidgetBeforeAnythingElse) {
  QAbstractItemModel* model = View()->model();
  HTREEITEM folder = Insert(tree, TVI_ROOT, L"folder", 1, 1);
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  int inserts = 0;
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int, int) { ++inserts; });
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  HTREEITEM first = Insert(tree, folder, L"a", 10, 1);
  for (int i = 1; i < 5; ++i) Insert(tree, folder, L"x", 10 + i, 0);
  Insert(tree, first, L"inner", 100, 0);  // below a child the model has not heard of yet
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(Param(Next(TVGN_CHILD, first)), 100);
  EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
  EXPECT_EQ(inserts, 0);
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(inserts, 2);  // the folder's five, then the inner one
  const QModelIndex folderIndex = model->index(0, 0);
  ASSERT_EQ(model->rowCount(folderIndex), 5);
  EXPECT_EQ(model->rowCount(model->index(0, 0, folderIndex)), 1);
  EXPECT_EQ(model->index(4, 0, folderIndex).data().toString(), QString("x"));

  // Redraw off again: a deletion tells the model of the new children first, then removes.
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  Insert(tree, folder, L"late", 20, 0);
  HTREEITEM second = Next(TVGN_NEXT, first);
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(second)));
  EXPECT_EQ(model->rowCount(folderIndex), 5);
  EXPECT_EQ(model->index(4, 0, folderIndex).data().toString(), QString("late"));
  // And a selection of a child the model has not heard of selects it in the widget too.
  Insert(tree, folder, L"newest", 21, 0);
  HTREEITEM newest = Next(TVGN_LASTVISIBLE);
  EXPECT_EQ(Param(newest), 21);
  EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(newest)));
  EXPECT_EQ(View()->currentIndex(), model->index(5, 0, folderIndex));
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(model->rowCount(folderIndex), 6);
}

// A walk down five levels with redraw off, each level as the folder tree makes it (a loading
// placeholder, the expansion, the placeholder deleted, the children appended): nothing reaches
// the widget until the deepest item is selected; then one insertion a level, every level open
// in the widget and the caret on the deepest item.
TEST_F(TreeView, AWalkDownLevelsWithRedrawOffReachesTheWidgetWhenSelected) {
  QTreeView* view = View();
  QAbstractItemModel* model = view->model();
  HTREEITEM top = Insert(tree, TVI_ROOT, L"top", 1, 1);
  int inserts = 0, removes = 0;
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int, int) { ++inserts; });
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int, int) { ++removes; });
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  std::vector<HTREEITEM> levels{top};
  for (int level = 0; level < 5; ++level) {
    HTREEITEM at = levels.back();
    HTREEITEM placeholder = Insert(tree, at, L"loading", 900 + level, 0);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(at)));
    EXPECT_TRUE(State(at) & TVIS_EXPANDED);
    ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(placeholder)));
    HTREEITEM next = nullptr;
    for (int i = 0; i < 3; ++i) {
      HTREEITEM child = Insert(tree, at, L"c", 10 * (level + 1) + i, 1);
      if (i == 1) next = child;
    }
    levels.push_back(next);
  }
  EXPECT_EQ(heard.deleted, (std::vector<LPARAM>{900, 901, 902, 903, 904}));
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(inserts, 0);
  EXPECT_EQ(removes, 0);
  EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
  EXPECT_FALSE(view->isExpanded(model->index(0, 0)));
  // The items read from the tree itself in their order meanwhile.
  EXPECT_EQ(Param(Next(TVGN_CHILD, levels[2])), 30);
  EXPECT_EQ(Param(Next(TVGN_NEXT, Next(TVGN_CHILD, levels[2]))), 31);

  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(levels.back())));
  EXPECT_EQ(inserts, 5);
  EXPECT_EQ(removes, 0);
  QModelIndex index = model->index(0, 0);
  for (int level = 0; level < 5; ++level) {
    EXPECT_TRUE(view->isExpanded(index)) << level;
    ASSERT_EQ(model->rowCount(index), 3) << level;
    EXPECT_EQ(model->index(0, 0, index).data().toString(), QString("c"));
    index = model->index(1, 0, index);
  }
  EXPECT_EQ(view->currentIndex(), index);
  EXPECT_EQ(heard.selected.back(), (std::pair<UINT, LPARAM>{TVC_UNKNOWN, 51}));
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(inserts, 5);

  // A collapse with redraw off still reaches the widget at once, after what it was not told.
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  Insert(tree, levels[1], L"late", 99, 0);
  ASSERT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(levels[1])));
  const QModelIndex second = model->index(1, 0, model->index(0, 0));
  EXPECT_EQ(model->rowCount(second), 4);
  EXPECT_FALSE(view->isExpanded(second));
  EXPECT_EQ(Next(TVGN_CARET), levels[1]);
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
}

// A listing inserted in reverse, each after one fixed item (or first into an empty parent),
// with redraw off: the worker's order in the end, told to the model as one insertion a parent.
TEST_F(TreeView, ReverseInsertionsAfterOneItemWithRedrawOffAreOneModelInsertion) {
  QAbstractItemModel* model = View()->model();
  HTREEITEM folder = Insert(tree, TVI_ROOT, L"folder", 1, 1);
  HTREEITEM empty = Insert(tree, TVI_ROOT, L"empty", 2, 1);
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(empty));
  HTREEITEM old = Insert(tree, folder, L"old", 5, 0);
  int inserts = 0;
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int, int) { ++inserts; });
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  auto insertAfter = [&](HTREEITEM parent, HTREEITEM after, LPARAM param) {
    TVINSERTSTRUCTW in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_PARAM;
    in.item.pszText = const_cast<wchar_t*>(L"n");
    in.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  };
  for (int i = 999; i >= 0; --i) ASSERT_NE(insertAfter(folder, old, 1000 + i), nullptr);
  for (int i = 9; i >= 0; --i) ASSERT_NE(insertAfter(empty, TVI_FIRST, 50 + i), nullptr);
  EXPECT_EQ(inserts, 0);
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(inserts, 2);
  const QModelIndex folderIndex = model->index(0, 0);
  ASSERT_EQ(model->rowCount(folderIndex), 1001);
  HTREEITEM item = Next(TVGN_CHILD, folder);
  EXPECT_EQ(Param(item), 5);
  for (int i = 0; i < 1000; ++i) {
    item = Next(TVGN_NEXT, item);
    ASSERT_EQ(Param(item), 1000 + i) << i;
  }
  EXPECT_EQ(Param(Next(TVGN_CHILD, empty)), 50);
  EXPECT_EQ(Param(Next(TVGN_NEXT, Next(TVGN_CHILD, empty))), 51);
  EXPECT_EQ(model->index(1000, 0, folderIndex).data().toString(), QString("n"));
}

// Collapse-reset removes the children (each told as deleted) and forgets the first expansion.
TEST_F(TreeView, CollapseResetDeletesTheChildrenAndTheExpandedOnceState) {
  HTREEITEM folder = Insert(tree, TVI_ROOT, L"folder", 1, 1);
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  Insert(tree, folder, L"a", 11, 0);
  Insert(tree, folder, L"b", 12, 0);
  EXPECT_TRUE(State(folder) & TVIS_EXPANDEDONCE);
  EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(folder)));
  EXPECT_EQ(Next(TVGN_CHILD, folder), nullptr);
  EXPECT_EQ(heard.deleted.size(), 2u);
  EXPECT_FALSE(State(folder) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE));
  EXPECT_EQ(heard.expanding.back(), (std::pair<UINT, LPARAM>{TVE_COLLAPSE, 1}));
}

// A collapse-reset of a large folder is one removal from the model; the deletions are heard in
// the order of one deletion after another (the last child first, an item after its children),
// a caret below moves to the folder, and nothing deleted is live while its parent hears of it.
TEST_F(TreeView, CollapseResetOfManyChildrenIsOneModelRemovalInTheOrderOfSingleDeletions) {
  QAbstractItemModel* model = View()->model();
  HTREEITEM folder = Insert(tree, TVI_ROOT, L"folder", 1, 1);
  HTREEITEM other = Insert(tree, TVI_ROOT, L"other", 2, 1);
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  std::vector<HTREEITEM> kids;
  for (int i = 0; i < 300; ++i) kids.push_back(Insert(tree, folder, L"sub", 100 + i, 1));
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(kids[7]));
  HTREEITEM deep = Insert(tree, kids[7], L"deep", 7001, 0);
  Insert(tree, other, L"kept", 21, 0);
  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(deep)));
  const LRESULT before = SendMessageW(tree, TVM_GETCOUNT, 0, 0);
  int removals = 0;
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int, int) { ++removals; });
  heard.deleted.clear();
  heard.selected.clear();
  EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(folder)));
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
  EXPECT_EQ(Next(TVGN_CHILD, folder), nullptr);
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), before - 301);
  std::vector<LPARAM> expected;
  for (int i = 299; i >= 0; --i) {
    if (i == 7) expected.push_back(7001);
    expected.push_back(100 + i);
  }
  EXPECT_EQ(heard.deleted, expected);
  ASSERT_FALSE(heard.selected.empty());
  EXPECT_EQ(heard.selected.front(), (std::pair<UINT, LPARAM>{TVC_UNKNOWN, 1}));
  EXPECT_EQ(Next(TVGN_CARET), folder);
  EXPECT_FALSE(State(folder) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE));
  EXPECT_EQ(Param(Next(TVGN_CHILD, other)), 21);
  // Deleted handles are no longer items.
  EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(kids[3])));
  // The folder fills again as before.
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  Insert(tree, folder, L"again", 9, 0);
  EXPECT_EQ(model->rowCount(model->index(0, 0)), 1);
  EXPECT_EQ(Param(Next(TVGN_CHILD, folder)), 9);
}

// Rows, rectangles and hit tests follow the widget's scroll; a click is told as NM_CLICK with
// GetMessagePos at the clicked point.
TEST_F(TreeView, RowsRectanglesHitTestsAndClicksFollowTheWidget) {
  QTreeView* view = View();
  ASSERT_NE(view, nullptr);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 32);
  SendMessageW(tree, TVM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  SendMessageW(tree, TVM_SETITEMHEIGHT, 24, 0);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 60; ++i) items.push_back(Insert(tree, TVI_ROOT, L"folder name", 100 + i, 0));
  wintest::Pump();
  const LRESULT count = SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0);
  EXPECT_GT(count, 5);
  EXPECT_LT(count, 20);  // about 400 pixels of rows of 24
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items[0]);
  RECT text{};
  std::memcpy(&text, &items[2], sizeof(HTREEITEM));
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)));
  RECT row{};
  std::memcpy(&row, &items[2], sizeof(HTREEITEM));
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)));
  EXPECT_EQ(row.bottom - row.top, 24);
  EXPECT_EQ(row.left, 0);
  EXPECT_GT(text.left, row.left);
  EXPECT_GT(text.right, text.left);
  TVHITTESTINFO hit{};
  hit.pt = POINT{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), items[2]);
  EXPECT_EQ(hit.flags, TVHT_ONITEMLABEL);
  hit.pt = POINT{text.right + 40, (text.top + text.bottom) / 2};
  SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  EXPECT_EQ(hit.flags, TVHT_ONITEMRIGHT);
  hit.pt = POINT{5, -3};
  EXPECT_EQ(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
  EXPECT_EQ(hit.flags, TVHT_ABOVE);

  // The person clicks the label: the caret moves by mouse, then NM_CLICK at that point.
  const double r = plat::detail::PixelRatio(view);
  const QPoint at = view->viewport()->mapFrom(view, QPoint(static_cast<int>(((text.left + text.right) / 2) / r),
                                                           static_cast<int>(((text.top + text.bottom) / 2) / r)));
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &release);
  EXPECT_EQ(Next(TVGN_CARET), items[2]);
  EXPECT_EQ(heard.selected.back(), (std::pair<UINT, LPARAM>{TVC_BYMOUSE, 102}));
  ASSERT_EQ(heard.clicks.size(), 1u);
  EXPECT_NEAR(heard.clicks[0].x, (text.left + text.right) / 2, 2);
  EXPECT_NEAR(heard.clicks[0].y, (text.top + text.bottom) / 2, 2);

  // Scrolled to the end, the first visible row is no longer the first item.
  SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items.back()));
  wintest::Pump();
  HTREEITEM top = Next(TVGN_FIRSTVISIBLE);
  EXPECT_NE(top, items[0]);
  RECT topRow{};
  std::memcpy(&topRow, &top, sizeof(HTREEITEM));
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&topRow)));
  EXPECT_LE(topRow.top, 1);

  // An item scrolled to the top row becomes the first visible one; the caret stays.
  const HTREEITEM caret = Next(TVGN_CARET);
  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(items[10])));
  wintest::Pump();
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items[10]);
  EXPECT_EQ(Next(TVGN_CARET), caret);
  EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, 0));
  DestroyWindow(tree);
  ImageList_Destroy(images);
}

// A right click leaves the caret, tells NM_RCLICK and, unanswered, asks the parent for the
// context menu at the click; the menu key asks for it without a point. The drop-target mark is
// one item apart from the caret, cleared by null and by the item's deletion.
TEST_F(TreeView, RightClicksAskForTheContextMenuAndTheDropTargetIsMarkedApart) {
  QTreeView* view = View();
  ASSERT_NE(view, nullptr);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 4; ++i) items.push_back(Insert(tree, TVI_ROOT, L"folder", 200 + i, 0));
  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items[0])));
  wintest::Pump();
  RECT text{};
  std::memcpy(&text, &items[2], sizeof(HTREEITEM));
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)));
  const POINT mid{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
  const double r = plat::detail::PixelRatio(view);
  const QPoint at = view->viewport()->mapFrom(view, QPoint(static_cast<int>(mid.x / r), static_cast<int>(mid.y / r)));
  auto rightClick = [&] {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
  };
  rightClick();
  EXPECT_EQ(Next(TVGN_CARET), items[0]);
  ASSERT_EQ(heard.rclicks.size(), 1u);
  EXPECT_NEAR(heard.rclicks[0].x, mid.x, 2);
  EXPECT_NEAR(heard.rclicks[0].y, mid.y, 2);
  ASSERT_EQ(heard.contextMenus.size(), 1u);
  EXPECT_EQ(heard.contextMenus[0].first, reinterpret_cast<WPARAM>(tree));
  POINT client = heard.contextMenus[0].second;
  ScreenToClient(tree, &client);
  EXPECT_NEAR(client.x, mid.x, 2);
  EXPECT_NEAR(client.y, mid.y, 2);
  // A parent that answers NM_RCLICK itself gets no context-menu request.
  heard.rclickAnswer = 1;
  rightClick();
  EXPECT_EQ(heard.rclicks.size(), 2u);
  EXPECT_EQ(heard.contextMenus.size(), 1u);
  // The menu key and the person's Shift+F10: the request without a point.
  SendMessageW(tree, WM_KEYUP, VK_APPS, 0);
  ASSERT_EQ(heard.contextMenus.size(), 2u);
  EXPECT_EQ(heard.contextMenus[1].second.x, -1);
  EXPECT_EQ(heard.contextMenus[1].second.y, -1);
  view->setFocus();
  QKeyEvent shiftF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
  QApplication::sendEvent(view, &shiftF10);
  wintest::Pump();
  ASSERT_EQ(heard.contextMenus.size(), 3u);
  EXPECT_EQ(heard.contextMenus[2].first, reinterpret_cast<WPARAM>(tree));
  EXPECT_EQ(heard.contextMenus[2].second.x, -1);
  EXPECT_EQ(heard.contextMenus[2].second.y, -1);
  EXPECT_EQ(Next(TVGN_CARET), items[0]);

  EXPECT_EQ(Next(TVGN_DROPHILITE), nullptr);
  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(items[2])));
  EXPECT_EQ(Next(TVGN_DROPHILITE), items[2]);
  EXPECT_EQ(Next(TVGN_CARET), items[0]);
  EXPECT_NE(State(items[2]) & TVIS_DROPHILITED, 0u);
  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(items[3])));
  EXPECT_EQ(State(items[2]) & TVIS_DROPHILITED, 0u);
  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, 0));
  EXPECT_EQ(Next(TVGN_DROPHILITE), nullptr);
  EXPECT_EQ(State(items[3]) & TVIS_DROPHILITED, 0u);
  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(items[1])));
  ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items[1])));
  EXPECT_EQ(Next(TVGN_DROPHILITE), nullptr);
  EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(items[1])));
}

LRESULT Outer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (msg == WM_APP + 5) reinterpret_cast<std::vector<int>*>(data)->push_back(2);
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}
LRESULT Inner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (msg == WM_APP + 5) {
    reinterpret_cast<std::vector<int>*>(data)->push_back(1);
    return 40 + DefSubclassProc(hwnd, msg, wParam, lParam);
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

TEST(WindowSubclass, NewestFirstThenTheWindowsOwnProcedure) {
  testenv::EnsureQtApp();
  wintest::Recorder::Get().Reset();
  wintest::Recorder::Get().On(WM_APP + 5, [](HWND, WPARAM, LPARAM, LRESULT& r) {
    r = 2;
    return true;
  });
  HWND w = CreateWindowExW(0, wintest::RecordingClass(), L"sub", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  std::vector<int> order;
  ASSERT_TRUE(SetWindowSubclass(w, &Inner, 1, reinterpret_cast<DWORD_PTR>(&order)));
  ASSERT_TRUE(SetWindowSubclass(w, &Outer, 2, reinterpret_cast<DWORD_PTR>(&order)));
  DWORD_PTR data = 0;
  EXPECT_TRUE(GetWindowSubclass(w, &Outer, 2, &data));
  EXPECT_EQ(data, reinterpret_cast<DWORD_PTR>(&order));
  EXPECT_EQ(SendMessageW(w, WM_APP + 5, 0, 0), 42);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(wintest::Recorder::Get().Count(WM_APP + 5, w), 1);
  ASSERT_TRUE(RemoveWindowSubclass(w, &Outer, 2));
  ASSERT_TRUE(RemoveWindowSubclass(w, &Inner, 1));
  EXPECT_FALSE(RemoveWindowSubclass(w, &Inner, 1));
  order.clear();
  EXPECT_EQ(SendMessageW(w, WM_APP + 5, 0, 0), 2);
  EXPECT_TRUE(order.empty());
  DestroyWindow(w);
}

TEST(Tooltips, AToolWindowShowsItsTextAndAPathStaticElidesItsMiddle) {
  testenv::EnsureQtApp();
  HWND owner = CreateWindowExW(0, wintest::RecordingClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                               200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  HWND path = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS | SS_LEFTNOWORDWRAP, 0, 0,
                              120, 30, owner, nullptr, nullptr, nullptr);
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                             0, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(path, nullptr);
  ASSERT_NE(tip, nullptr);
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = owner;
  ti.uId = reinterpret_cast<UINT_PTR>(path);
  ti.lpszText = const_cast<wchar_t*>(L"");
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 600);
  EXPECT_EQ(SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0), 600);

  std::wstring longPath = L"/home/someone/pictures";
  for (int i = 0; i < 40; ++i) longPath += L"/level" + std::to_wstring(i);
  longPath += L"/last-folder";
  SetWindowTextW(path, longPath.c_str());
  ti.lpszText = longPath.data();
  ASSERT_TRUE(SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti)));

  auto* label = qobject_cast<QLabel*>(plat::detail::WidgetOf(path));
  ASSERT_NE(label, nullptr);
  const QString shown = label->text();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("folder"))) << shown.toStdString();
  EXPECT_EQ(label->toolTip().toStdWString(), longPath);
  wchar_t whole[1024];
  EXPECT_EQ(GetWindowTextW(path, whole, 1024), static_cast<int>(longPath.size()));

  wchar_t text[2048];
  ti.lpszText = text;
  EXPECT_EQ(SendMessageW(tip, TTM_GETTEXTW, 2048, reinterpret_cast<LPARAM>(&ti)), static_cast<LRESULT>(longPath.size()));
  EXPECT_EQ(std::wstring(text), longPath);
  // A short text is shown whole.
  SetWindowTextW(path, L"/tmp");
  EXPECT_EQ(label->text(), QStringLiteral("/tmp"));
  DestroyWindow(owner);
  wintest::Pump();
}

}  // namespace
