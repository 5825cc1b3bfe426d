// The tree view's ways of inserting: TVM_INSERTITEMSW gives the tree, the widget's rows, the
// handles and the notifications that as many TVM_INSERTITEMW give, wherever the items go and
// with redraw on or off; item handles stay refused once their items are gone, whatever the
// tree held; an item's text can be the owner's, asked for when it is needed.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTreeView>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/tree_view.h"
#include "platform/window/window_core.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

// Every notification of the trees, as "<tree id> <code> <lParam> <action>".
std::vector<std::string>* g_notes = nullptr;
// The texts the owner gives for items of LPSTR_TEXTCALLBACKW: into the tree's buffer for an
// odd lParam, as a pointer to its own text for an even one.
std::wstring g_givenText;
const std::wstring* g_ownText = nullptr;

LRESULT NotesOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && g_notes) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
    LPARAM item = 0;
    UINT action = 0;
    switch (hdr->code) {
      case TVN_DELETEITEMW: item = nm->itemOld.lParam; break;
      case TVN_ITEMEXPANDINGW:
      case TVN_SELCHANGEDW:
        item = nm->itemNew.lParam;
        action = nm->action;
        break;
      case TVN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(lParam);
        item = info->item.lParam;
        action = info->item.mask;
        if (!(info->item.mask & TVIF_TEXT)) break;
        if (item % 2 == 0 && g_ownText) {
          info->item.pszText = const_cast<wchar_t*>(g_ownText->c_str());
        } else if (info->item.pszText && info->item.cchTextMax > 0) {
          const std::wstring text = g_givenText + std::to_wstring(item);
          const std::size_t n = std::min(text.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
          std::copy_n(text.begin(), n, info->item.pszText);
          info->item.pszText[n] = L'\0';
        }
        break;
      }
      default: break;
    }
    g_notes->push_back(std::to_string(hdr->idFrom) + " " + std::to_string(static_cast<int>(hdr->code)) + " " +
                       std::to_string(item) + " " + std::to_string(action));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const wchar_t* NotesOwnerClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &NotesOwnerProc;
    wc.lpszClassName = L"TreeViewInsertTestOwner";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return L"TreeViewInsertTestOwner";
}

HTREEITEM Next(HWND tree, WPARAM what, HTREEITEM item = nullptr) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM InsertOne(HWND tree, HTREEITEM parent, HTREEITEM after, const TVITEMW& item) {
  TVINSERTSTRUCTW in{parent, after, item};
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
}

// The items and their fields, depth first, as the tree's own messages read them.
std::vector<std::wstring> DumpTree(HWND tree) {
  std::vector<std::wstring> out;
  std::vector<std::pair<HTREEITEM, int>> stack;
  for (HTREEITEM it = Next(tree, TVGN_ROOT); it; it = Next(tree, TVGN_NEXT, it)) stack.emplace_back(it, 0);
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    const auto [item, depth] = stack.back();
    stack.pop_back();
    wchar_t text[64] = {};
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = 64;
    it.stateMask = 0xFF;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    out.push_back(std::to_wstring(depth) + L" " + text + L" " + std::to_wstring(it.lParam) + L" " +
                  std::to_wstring(it.iImage) + L"/" + std::to_wstring(it.iSelectedImage) + L" c" +
                  std::to_wstring(it.cChildren) + L" s" + std::to_wstring(it.state));
    std::vector<std::pair<HTREEITEM, int>> kids;
    for (HTREEITEM c = Next(tree, TVGN_CHILD, item); c; c = Next(tree, TVGN_NEXT, c)) kids.emplace_back(c, depth + 1);
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

// The widget's rows, depth first.
void DumpModel(const QAbstractItemModel* model, const QModelIndex& parent, int depth, std::vector<std::string>& out) {
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex i = model->index(row, 0, parent);
    out.push_back(std::to_string(depth) + " " + i.data().toString().toStdString());
    DumpModel(model, i, depth + 1, out);
  }
}

enum class Where { Last, First, AfterOld };

struct InsertCase {
  const char* name;
  bool redraw;
  Where where;
  bool underRoot;
};
void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class TreeViewInsertBase : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    g_notes = &notes;
    owner = CreateWindowExW(0, NotesOwnerClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 700, 500,
                            nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    if (owner) DestroyWindow(owner);
    wintest::Pump();
    g_notes = nullptr;
  }
  HWND MakeTree(int id) {
    return CreateWindowExW(0, L"SysTreeView32", L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT,
                           id * 320 - 320, 0, 300, 400, owner, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           nullptr, nullptr);
  }
  QAbstractItemModel* Model(HWND tree) { return qobject_cast<QTreeView*>(plat::detail::WidgetOf(tree))->model(); }

  // The same scene on either tree: a folder with two children, then 300 items of varied
  // fields under the folder or the root, one message each or one message for all; the
  // returned handles are the new items'.
  std::vector<HTREEITEM> Build(HWND tree, bool batch, const InsertCase& c, int& modelInserts) {
    TVITEMW folderItem{};
    folderItem.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    folderItem.pszText = const_cast<wchar_t*>(L"folder");
    folderItem.lParam = 1;
    folderItem.cChildren = 1;
    HTREEITEM folder = InsertOne(tree, TVI_ROOT, TVI_LAST, folderItem);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
    const HTREEITEM parent = c.underRoot ? TVI_ROOT : folder;
    TVITEMW plain{};
    plain.mask = TVIF_TEXT | TVIF_PARAM;
    plain.pszText = const_cast<wchar_t*>(L"old");
    plain.lParam = 5;
    HTREEITEM old = InsertOne(tree, parent, TVI_LAST, plain);
    plain.pszText = const_cast<wchar_t*>(L"tail");
    plain.lParam = 6;
    InsertOne(tree, parent, TVI_LAST, plain);
    modelInserts = 0;
    QObject::connect(Model(tree), &QAbstractItemModel::rowsInserted, [&modelInserts](const QModelIndex&, int, int) {
      ++modelInserts;
    });
    if (!c.redraw) SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    texts.clear();
    for (int i = 0; i < 300; ++i) texts.push_back(L"n" + std::to_wstring(i));
    std::vector<TVITEMW> items(300);
    for (int i = 0; i < 300; ++i) {
      TVITEMW& it = items[static_cast<std::size_t>(i)];
      it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      it.pszText = texts[static_cast<std::size_t>(i)].data();
      it.lParam = 1000 + i;
      it.iImage = i % 5;
      it.iSelectedImage = i % 3 == 0 ? I_IMAGECALLBACK : i % 7;
      if (i % 4 == 0) {
        it.mask |= TVIF_CHILDREN;
        it.cChildren = 1;
      }
      if (i % 6 == 0) {
        it.mask |= TVIF_STATE;
        it.state = TVIS_EXPANDEDONCE | TVIS_SELECTED;
        it.stateMask = 0xFF;
      }
    }
    const HTREEITEM start = c.where == Where::Last ? TVI_LAST : c.where == Where::First ? TVI_FIRST : old;
    std::vector<HTREEITEM> made(300, nullptr);
    if (batch) {
      TVINSERTITEMSW many{parent, start, items.data(), 300, made.data()};
      EXPECT_EQ(SendMessageW(tree, TVM_INSERTITEMSW, 0, reinterpret_cast<LPARAM>(&many)), 300);
    } else {
      HTREEITEM after = start;
      for (std::size_t i = 0; i < items.size(); ++i) {
        made[i] = InsertOne(tree, parent, after, items[i]);
        if (after != TVI_LAST) after = made[i];
      }
    }
    if (!c.redraw) SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    return made;
  }

  std::vector<std::string> notes;
  std::vector<std::wstring> texts;
  int singleInserts = 0, batchInserts = 0;  // the widget's model insertions of either tree
  HWND owner = nullptr;
};

class TreeViewInsert : public TreeViewInsertBase, public ::testing::WithParamInterface<InsertCase> {};
using TreeViewHandles = TreeViewInsertBase;

TEST_P(TreeViewInsert, ManyInOneMessageAreTheTreeOfOneMessageEach) {
  const InsertCase& c = GetParam();
  HWND single = MakeTree(1), batch = MakeTree(2);
  ASSERT_TRUE(single && batch);
  const std::vector<HTREEITEM> one = Build(single, false, c, singleInserts);
  const std::vector<std::string> singleNotes = notes;
  notes.clear();
  const std::vector<HTREEITEM> many = Build(batch, true, c, batchInserts);
  const std::vector<std::string> batchNotes = notes;

  // Where the items went, as a list of the parent's children.
  const HTREEITEM parent = c.underRoot ? nullptr : Next(batch, TVGN_ROOT);
  std::vector<LPARAM> order;
  for (HTREEITEM it = Next(batch, TVGN_CHILD, parent); it; it = Next(batch, TVGN_NEXT, it)) {
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_PARAM;
    item.hItem = it;
    SendMessageW(batch, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    order.push_back(item.lParam);
  }
  std::vector<LPARAM> listing;
  for (int i = 0; i < 300; ++i) listing.push_back(1000 + i);
  std::vector<LPARAM> expected = c.underRoot ? std::vector<LPARAM>{1} : std::vector<LPARAM>{};
  const std::vector<LPARAM> around{5, 6};
  if (c.where == Where::First) {
    expected.insert(expected.begin(), listing.begin(), listing.end());
    expected.insert(expected.end(), around.begin(), around.end());
  } else if (c.where == Where::AfterOld) {
    expected.push_back(5);
    expected.insert(expected.end(), listing.begin(), listing.end());
    expected.push_back(6);
  } else {
    expected.insert(expected.end(), around.begin(), around.end());
    expected.insert(expected.end(), listing.begin(), listing.end());
  }
  EXPECT_EQ(order, expected);

  EXPECT_EQ(DumpTree(batch), DumpTree(single));
  std::vector<std::string> singleRows, batchRows;
  DumpModel(Model(single), QModelIndex(), 0, singleRows);
  DumpModel(Model(batch), QModelIndex(), 0, batchRows);
  EXPECT_EQ(batchRows, singleRows);
  EXPECT_EQ(batchRows.size(), 303u);
  EXPECT_EQ(batchInserts, singleInserts);
  EXPECT_EQ(SendMessageW(batch, TVM_GETCOUNT, 0, 0), 303);
  // Every handle answered names its item; the two trees' notifications match message for message.
  for (std::size_t i = 0; i < many.size(); ++i) {
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_PARAM;
    item.hItem = many[i];
    ASSERT_TRUE(SendMessageW(batch, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) << i;
    EXPECT_EQ(item.lParam, static_cast<LPARAM>(1000 + i));
  }
  auto strip = [](std::vector<std::string> v) {
    for (std::string& s : v) s = s.substr(s.find(' '));
    return v;
  };
  EXPECT_EQ(strip(batchNotes), strip(singleNotes));

  // What follows hears the same too: a selection inside, then the items deleted.
  notes.clear();
  SendMessageW(single, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(one[7]));
  SendMessageW(single, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  const std::vector<std::string> singleAfter = strip(notes);
  notes.clear();
  SendMessageW(batch, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(many[7]));
  SendMessageW(batch, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  EXPECT_EQ(strip(notes), singleAfter);
  EXPECT_GE(singleAfter.size(), 304u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeViewInsert,
    ::testing::Values(InsertCase{"LastRedrawOn", true, Where::Last, false},
                      InsertCase{"LastRedrawOff", false, Where::Last, false},
                      InsertCase{"FirstRedrawOn", true, Where::First, false},
                      InsertCase{"FirstRedrawOff", false, Where::First, false},
                      InsertCase{"AfterAnItemRedrawOn", true, Where::AfterOld, false},
                      InsertCase{"AfterAnItemRedrawOff", false, Where::AfterOld, false},
                      InsertCase{"RootLastRedrawOff", false, Where::Last, true},
                      InsertCase{"RootFirstRedrawOn", true, Where::First, true}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

// A parent that is gone, or no items, inserts nothing; handles of deleted items, of another
// tree, or pointing inside an item are refused, also after the tree was emptied and filled
// again.
TEST_F(TreeViewHandles, StaleParentsAndHandlesAreRefused) {
  HWND a = MakeTree(1), b = MakeTree(2);
  ASSERT_TRUE(a && b);
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_PARAM;
  item.pszText = const_cast<wchar_t*>(L"x");
  std::vector<TVITEMW> items(500, item);
  for (int i = 0; i < 500; ++i) items[static_cast<std::size_t>(i)].lParam = i;
  std::vector<HTREEITEM> first(500, nullptr);
  TVINSERTITEMSW many{TVI_ROOT, TVI_LAST, items.data(), 500, first.data()};
  ASSERT_EQ(SendMessageW(a, TVM_INSERTITEMSW, 0, reinterpret_cast<LPARAM>(&many)), 500);
  HTREEITEM other = InsertOne(b, TVI_ROOT, TVI_LAST, item);
  ASSERT_NE(other, nullptr);

  auto param = [](HWND tree, HTREEITEM h) {
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = h;
    return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? it.lParam : -1;
  };
  EXPECT_EQ(param(a, first[499]), 499);
  EXPECT_EQ(param(a, other), -1);  // another tree's item
  EXPECT_EQ(param(a, reinterpret_cast<HTREEITEM>(reinterpret_cast<char*>(first[3]) + 8)), -1);
  ASSERT_TRUE(SendMessageW(a, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(first[10])));
  EXPECT_EQ(param(a, first[10]), -1);
  EXPECT_EQ(SendMessageW(a, TVM_GETCOUNT, 0, 0), 499);

  // Under a deleted parent nothing goes in, one message or many.
  many.hParent = first[10];
  many.inserted = nullptr;
  EXPECT_EQ(SendMessageW(a, TVM_INSERTITEMSW, 0, reinterpret_cast<LPARAM>(&many)), 0);
  EXPECT_EQ(InsertOne(a, first[10], TVI_LAST, item), nullptr);
  many.hParent = TVI_ROOT;
  many.count = 0;
  EXPECT_EQ(SendMessageW(a, TVM_INSERTITEMSW, 0, reinterpret_cast<LPARAM>(&many)), 0);
  EXPECT_EQ(SendMessageW(a, TVM_INSERTITEMSW, 0, 0), 0);
  EXPECT_EQ(SendMessageW(a, TVM_GETCOUNT, 0, 0), 499);

  // Emptied: no old handle answers; filled again, the old ones that are not new items still
  // do not, and the new ones do.
  ASSERT_TRUE(SendMessageW(a, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(SendMessageW(a, TVM_GETCOUNT, 0, 0), 0);
  for (HTREEITEM h : first) ASSERT_EQ(param(a, h), -1);
  std::vector<HTREEITEM> second(3, nullptr);
  TVINSERTITEMSW three{TVI_ROOT, TVI_LAST, items.data() + 100, 3, second.data()};
  ASSERT_EQ(SendMessageW(a, TVM_INSERTITEMSW, 0, reinterpret_cast<LPARAM>(&three)), 3);
  EXPECT_EQ(param(a, second[0]), 100);
  EXPECT_EQ(param(a, second[2]), 102);
  int answering = 0;
  for (HTREEITEM h : first) answering += param(a, h) != -1 ? 1 : 0;
  EXPECT_LE(answering, 3);
  EXPECT_EQ(SendMessageW(a, TVM_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(param(b, other), 0);
}

// An item of LPSTR_TEXTCALLBACKW keeps no text: the owner is asked for it (TVN_GETDISPINFOW,
// TVIF_TEXT) whenever the text is read or shown, into the tree's buffer or as a pointer to
// the owner's own text, cut to the reader's buffer; a text set later is kept and asked no more.
TEST_F(TreeViewHandles, ACallbackTextIsAskedOfTheOwnerWhenNeeded) {
  HWND tree = MakeTree(1);
  ASSERT_NE(tree, nullptr);
  g_givenText = L"given";
  const std::wstring own = L"the owner's own, longer than the reader's buffer";
  g_ownText = &own;
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_PARAM;
  item.pszText = LPSTR_TEXTCALLBACKW;
  item.lParam = 7;
  HTREEITEM odd = InsertOne(tree, TVI_ROOT, TVI_LAST, item);
  item.lParam = 8;
  HTREEITEM even = InsertOne(tree, TVI_ROOT, TVI_LAST, item);
  ASSERT_TRUE(odd && even);
  auto read = [&](HTREEITEM h, int size) {
    std::vector<wchar_t> buffer(static_cast<std::size_t>(size), L'#');
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT;
    it.hItem = h;
    it.pszText = buffer.data();
    it.cchTextMax = size;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return std::wstring(buffer.data());
  };
  notes.clear();
  EXPECT_EQ(read(odd, 64), L"given7");
  EXPECT_EQ(read(even, 10), L"the owner");
  EXPECT_EQ(read(odd, 4), L"giv");
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], "1 " + std::to_string(static_cast<int>(TVN_GETDISPINFOW)) + " 7 " + std::to_string(TVIF_TEXT));
  // The widget's rows show the owner's answers.
  QAbstractItemModel* model = Model(tree);
  EXPECT_EQ(model->index(0, 0).data().toString(), QString("given7"));
  EXPECT_EQ(model->index(1, 0).data().toString(), QString::fromStdWString(own));
  g_givenText = L"now";
  EXPECT_EQ(model->index(0, 0).data().toString(), QString("now7"));

  // A text set by message is the item's own again.
  TVITEMW set{};
  set.mask = TVIF_HANDLE | TVIF_TEXT;
  set.hItem = odd;
  set.pszText = const_cast<wchar_t*>(L"kept");
  ASSERT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
  notes.clear();
  EXPECT_EQ(read(odd, 64), L"kept");
  EXPECT_EQ(model->index(0, 0).data().toString(), QString("kept"));
  EXPECT_TRUE(notes.empty());
  g_ownText = nullptr;
}

}  // namespace
