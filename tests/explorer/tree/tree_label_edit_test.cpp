// The folder tree's in-place rename on a real tree control, headless: only the program opens a
// label edit, the end hands the old path, the typed name and whether a rename is wanted to the
// callback, the label and the window style stay as they were, and items that cannot be renamed
// open no edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_app.h"
#include "viewer/explorer/tree/folder_tree.h"

using shellitems::ShellTreeItem;

namespace {

constexpr wchar_t kHostClass[] = L"PellavoTreeLabelEditTestHost";
explorer::ExpFolderTree* g_tree = nullptr;

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_tree && msg == WM_NOTIFY) {
    LRESULT result = 0;
    if (g_tree->OnNotify(reinterpret_cast<const NMHDR*>(lParam), &result)) return result;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct RenameCall {
  std::wstring path, name;
  bool committed = false;
};

class TreeLabelEditTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testenv::EnsureQtApp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = kHostClass;
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    host = CreateWindowExW(0, kHostClass, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 600, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    g_tree = &tree;
    ASSERT_TRUE(tree.Create(host, 96));
    MoveWindow(tree.window, 0, 0, 250, 480, TRUE);
    tree.onRename = [this](const std::wstring& path, const std::wstring& name, bool committed) {
      calls.push_back({path, name, committed});
    };
    photos = Add(L"/r/photos", L"photos");
  }
  void TearDown() override {
    tree.Destroy();
    g_tree = nullptr;
    if (host) DestroyWindow(host);
  }
  HTREEITEM Add(const std::wstring& path, const std::wstring& name, const std::wstring& parsing = std::wstring()) {
    ShellTreeItem item;
    item.path = path;
    item.name = name;
    item.parsingName = parsing;
    item.iconIndex = 3;
    return tree.InsertNode(TVI_ROOT, item, 0, TVI_LAST);
  }
  bool StyleHasEditLabels() const {
    return (static_cast<DWORD>(GetWindowLongPtrW(tree.window, GWL_STYLE)) & TVS_EDITLABELS) != 0;
  }
  HWND EditControl() const { return reinterpret_cast<HWND>(SendMessageW(tree.window, TVM_GETEDITCONTROL, 0, 0)); }
  std::wstring Label(HTREEITEM item) const {
    wchar_t text[260] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = 260;
    SendMessageW(tree.window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return text;
  }

  explorer::ExpFolderTree tree;
  HWND host = nullptr;
  HTREEITEM photos = nullptr;
  std::vector<RenameCall> calls;
};

TEST_F(TreeLabelEditTest, OnlyTheProgramOpensAnEditAndTheStyleIsAddedForItsDuration) {
  EXPECT_FALSE(StyleHasEditLabels());
  // The control's own edit (no edit begun by the tree): refused with or without the style.
  EXPECT_EQ(SendMessageW(tree.window, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(photos)), 0);
  SetWindowLongPtrW(tree.window, GWL_STYLE, GetWindowLongPtrW(tree.window, GWL_STYLE) | TVS_EDITLABELS);
  EXPECT_EQ(SendMessageW(tree.window, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(photos)), 0);
  EXPECT_EQ(EditControl(), nullptr);
  SetWindowLongPtrW(tree.window, GWL_STYLE, GetWindowLongPtrW(tree.window, GWL_STYLE) & ~TVS_EDITLABELS);

  LogCapture log;
  ASSERT_TRUE(tree.BeginLabelEdit(photos));
  EXPECT_TRUE(StyleHasEditLabels());
  EXPECT_TRUE(tree.editStyleAdded);
  HWND edit = EditControl();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 255);
  std::wstring key;
  EXPECT_TRUE(tree.LabelEditActive(&key));
  EXPECT_EQ(key, L"/r/photos");
  EXPECT_FALSE(tree.BeginLabelEdit(photos));  // one edit at a time
  tree.EndLabelEditNow(true);
  EXPECT_FALSE(StyleHasEditLabels());
  EXPECT_FALSE(tree.LabelEditActive(nullptr));
  EXPECT_NE(log.Text().find("tree label-edit begin path=/r/photos"), std::string::npos);
}

TEST_F(TreeLabelEditTest, TheEndHandsPathNameAndCommitToTheCallbackAndKeepsTheLabel) {
  struct Case {
    const char* what;
    const wchar_t* typed;  // null: Escape
    const wchar_t* name;
    bool committed;
  };
  const Case cases[] = {
      {"new name", L"pics", L"pics", true},
      {"unchanged name", L"photos", L"", false},
      {"emptied", L"", L"", false},
      {"escape", nullptr, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    tree.renamePending = false;
    LogCapture log;
    ASSERT_TRUE(tree.BeginLabelEdit(photos));
    HWND edit = EditControl();
    ASSERT_NE(edit, nullptr);
    if (c.typed) {
      SetWindowTextW(edit, c.typed);
      SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    } else {
      SetWindowTextW(edit, L"ignored");
      SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, L"/r/photos");
    EXPECT_EQ(calls[0].name, c.name);
    EXPECT_EQ(calls[0].committed, c.committed);
    EXPECT_TRUE(tree.renamePending);  // the rename command clears it
    EXPECT_EQ(tree.editItem, nullptr);
    EXPECT_EQ(EditControl(), nullptr);
    EXPECT_FALSE(StyleHasEditLabels());
    EXPECT_EQ(Label(photos), L"photos");
    const std::string want = std::string("tree label-edit end committed=") + (c.committed ? "1" : "0") +
                             " path=/r/photos";
    EXPECT_NE(log.Text().find(want), std::string::npos) << log.Text();
  }
}

TEST_F(TreeLabelEditTest, ItemsThatCannotBeRenamedOpenNoEdit) {
  HTREEITEM inner = Add(L"/r/box/arc.zip::inner", L"inner");
  HTREEITEM shell = Add(L"", L"Computer", L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
  for (HTREEITEM item : {inner, shell, static_cast<HTREEITEM>(nullptr)}) {
    EXPECT_FALSE(tree.BeginLabelEdit(item));
    EXPECT_EQ(tree.editItem, nullptr);
    EXPECT_EQ(EditControl(), nullptr);
    EXPECT_FALSE(StyleHasEditLabels());
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(TreeLabelEditTest, DeletingTheEditedItemCancelsTheEdit) {
  ASSERT_TRUE(tree.BeginLabelEdit(photos));
  SetWindowTextW(EditControl(), L"typed");
  SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(photos));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, L"");
  EXPECT_FALSE(calls[0].committed);
  EXPECT_EQ(tree.editItem, nullptr);
  EXPECT_EQ(EditControl(), nullptr);
  EXPECT_FALSE(StyleHasEditLabels());
}

}  // namespace
