// The explorer's folder tree as a real tree control under a host window, headless: nodes and
// their buttons, expansions as jobs of the real tree worker over generated folders, chunks held
// until the last one, stale answers, look-ups by path, selections that navigate or not, an
// archive's hierarchy, answers parked during a label edit, the children reset, the DPI sizes and
// the state dump's rows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "platform/window/image_list.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/explorer/tree/tree_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/text_count.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/foundation/lang.h"

using shellitems::kTreeWorkerResultsMessage;
using shellitems::ShellTreeItem;
using shellitems::TreeWorkerResult;
using foundation::Lang;

namespace {

constexpr wchar_t kHostClass[] = L"PellavoFolderTreeTestHost";
// SetUp points this at the fixture's tree once the host window exists, and TearDown clears it
// after the tree is destroyed. While it is null, HostProc hands every message to DefWindowProcW,
// so messages sent while the host itself is being created or destroyed never touch the tree.
explorer::ExpFolderTree* g_tree = nullptr;
// Looks at the tree as each item's deletion is told, before the tree hears of it.
std::function<void()> g_onDelete;

// Plays the part of the program's window. OnNotify's return tells whether the tree answered: if
// so, result goes back to the control, otherwise the notification falls through to DefWindowProcW.
// The two results messages carry no data that is used here; they only prompt the tree to collect
// its answers.
LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_tree) {
    if (msg == WM_NOTIFY) {
      LRESULT result = 0;
      if (g_onDelete && reinterpret_cast<const NMHDR*>(lParam)->code == TVN_DELETEITEMW) g_onDelete();
      if (g_tree->OnNotify(reinterpret_cast<const NMHDR*>(lParam), &result)) return result;
    }
    // Answers reach the tree only when this message is dispatched. A test can therefore inspect
    // the state between a posted job and its answer without a race, as long as it does not pump in
    // between.
    if (msg == kTreeWorkerResultsMessage) {
      g_tree->OnTreeResults();
      return 0;
    }
    if (msg == explorer::kArchiveTreeResultsMessage) {
      g_tree->OnArchiveResults();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

// Makes one level only, so callers list parents before their children. The ASSERT leaves just this
// helper: after a failure the calling test is marked as failed but keeps running.
void MakeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

}  // namespace

namespace {

class FolderTreeTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since a window class needs registering only once. The Qt
  // application is set up before any window work, and each test then makes its own host from this
  // class.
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
    // Set before Create so that notifications the control sends while it is being built already
    // reach the tree through HostProc.
    g_tree = &tree;
    ASSERT_TRUE(tree.Create(host, 96));
    MoveWindow(tree.window, 0, 0, 250, 480, TRUE);
    dir = testenv::MakeTempDir("folder-tree");
  }
  void TearDown() override {
    // The hook goes first because it may hold references to locals of a test body that has already
    // returned, and destroying the tree deletes items. g_tree stays set during Destroy so that the
    // tree still receives the notifications of its own teardown.
    g_onDelete = nullptr;
    tree.Destroy();
    g_tree = nullptr;
    if (host) DestroyWindow(host);
  }

  // Builds the kind of item a listing would deliver, without touching the disk unless an ID list
  // is wanted. With withPidl the list is parsed from the path, or from the parsing name when the
  // path is empty. The item has no ID list otherwise, which lets tests use paths such as /big that
  // need not exist.
  static ShellTreeItem Item(const std::wstring& path, bool subfolders, bool withPidl,
                            const std::wstring& parsingName = std::wstring()) {
    ShellTreeItem item;
    item.path = path;
    item.parsingName = parsingName;
    const std::size_t cut = path.find_last_of(L'/');
    // The label is the part after the last slash: /a/b gives b. The root / keeps its whole path,
    // an empty path falls back to the parsing name, and a path with a trailing slash such as /a/
    // gives an empty label.
    item.name = cut == std::wstring::npos || path.size() == 1 ? (path.empty() ? parsingName : path) : path.substr(cut + 1);
    item.hasChildren = subfolders;
    item.iconIndex = 3;
    if (withPidl) {
      const std::wstring parse = path.empty() ? parsingName : path;
      SHParseDisplayName(parse.c_str(), nullptr, &item.pidl, 0, nullptr);
    }
    return item;
  }
  // The item is taken by value because InsertNode takes the ID list out of the one it is given.
  // The depth is not worked out from the parent, so a caller adding below another item must pass
  // the right one. TVI_LAST keeps siblings in the order of the calls.
  HTREEITEM Add(HTREEITEM parent, ShellTreeItem item, int depth = 0) {
    return tree.InsertNode(parent, item, depth, TVI_LAST);
  }
  // TVGN_CARET and TVGN_FIRSTVISIBLE concern the whole control and not one item, so callers pass a
  // null item with them.
  HTREEITEM Next(HTREEITEM item, WPARAM what) const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
  }
  // Returns a snapshot in display order. The handles stop being valid once their items are
  // deleted, so tests fetch the children again after a refresh or a merge.
  std::vector<HTREEITEM> ChildrenOf(HTREEITEM item) const {
    std::vector<HTREEITEM> out;
    for (HTREEITEM c = Next(item, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) out.push_back(c);
    return out;
  }
  std::wstring Text(HTREEITEM item) const {
    wchar_t text[260] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = 260;
    SendMessageW(tree.window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return text;
  }
  std::vector<std::wstring> ChildTexts(HTREEITEM item) const {
    std::vector<std::wstring> out;
    for (HTREEITEM c : ChildrenOf(item)) out.push_back(Text(c));
    return out;
  }
  // Despite the name this is the button flag and not the number of child items. An unexpanded
  // folder can report 1 while ChildrenOf gives nothing, and many tests depend on that difference.
  int ChildrenCount(HTREEITEM item) const {
    TVITEMW it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.hItem = item;
    SendMessageW(tree.window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return it.cChildren;
  }
  // The mask keeps the low eight state bits, among them TVIS_EXPANDED and TVIS_EXPANDEDONCE, and
  // leaves out the overlay and state image indexes stored above them.
  UINT State(HTREEITEM item) const {
    TVITEMW it{};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.hItem = item;
    it.stateMask = 0xFF;
    SendMessageW(tree.window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return it.state;
  }
  // What drawing the rows does: each item asks for its icon, which posts a wanted probe.
  void Draw(HTREEITEM parent = nullptr) {
    // Visits the whole tree depth first, including rows scrolled out of view or under collapsed
    // parents, which a real paint would not ask about. A test that calls this therefore asks for
    // the icon of every item there is.
    for (HTREEITEM c = Next(parent, parent ? TVGN_CHILD : TVGN_ROOT); c; c = Next(c, TVGN_NEXT)) {
      NMTVDISPINFOW info{};
      info.hdr.hwndFrom = tree.window;
      info.hdr.code = TVN_GETDISPINFOW;
      info.item.mask = TVIF_IMAGE;
      info.item.hItem = c;
      info.item.lParam = reinterpret_cast<LPARAM>(tree.NodeOf(c));
      SendMessageW(host, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
      Draw(c);
    }
  }
  // Opens an item as the program's own walks do (a reveal, a re-expansion): a local folder's
  // button waits for its probe, so its load is asked for first.
  void Expand(HTREEITEM item) {
    explorer::TreeNode* node = tree.NodeOf(item);
    // The guard keeps a second call from asking again for a node that is loaded or already waiting
    // for its answer. For a fresh folder the load comes first, so the placeholder is there for the
    // control to open.
    if (node && !node->loaded && !node->loading) tree.ExpandNode(item, node);
    SendMessageW(tree.window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  }
  // Makes a successful answer without any worker. The names are numbered from first and padded to
  // four digits, so Chunk(t, 400, 400, false) covers f0400 to f0799 and text order equals number
  // order. The paths lie under /big whatever item the token belongs to.
  static TreeWorkerResult Chunk(std::uint64_t token, int first, int count, bool done) {
    TreeWorkerResult r;
    r.token = token;
    r.kind = shellitems::TreeJobKind::Children;
    r.done = done;
    r.ok = true;
    for (int i = first; i < first + count; ++i) {
      wchar_t name[16];
      swprintf(name, 16, L"f%04d", i);
      ShellTreeItem item;
      item.path = L"/big/" + std::wstring(name);
      item.name = name;
      item.iconIndex = 3;
      r.items.push_back(std::move(item));
    }
    return r;
  }

  explorer::ExpFolderTree tree;
  HWND host = nullptr;
  std::string dir;
};

// Depth is only an argument of InsertNode, so rows at the root can stand for levels 22 and 23
// without building a deep tree. probeState is 1 when a probe is wanted and 0 when none is; level
// 22 still wants one, while level 23 gets neither probe nor button.
TEST_F(FolderTreeTest, InsertNodeGivesButtonsProbesAndLoadedStatesByKind) {
  const std::wstring d = W(dir);
  struct Case {
    const char* what;
    std::wstring path;
    bool subfolders, archive, pidl;
    int depth;
    int cChildren, probe;
    bool loaded;
  };
  const Case cases[] = {
      {"folder with subfolders", d, true, false, true, 0, 1, 0, false},
      // Below the root a local folder's report says nothing: its probe decides the button.
      {"local folder below the root", d, true, false, true, 1, 0, 1, false},
      {"folder reporting none", d, false, false, true, 0, 0, 1, false},
      {"one level above the limit", d, false, false, true, 22, 0, 1, false},
      {"at the limit, reporting none", d, false, false, true, 23, 0, 0, false},
      {"at the limit, with subfolders", d, true, false, true, 23, 0, 0, false},
      {"archive file", d + L"/a.zip", true, true, true, 1, 1, 0, false},
      {"nested archive", d + L"/a.zip::x.zip", false, true, false, 2, 0, 0, true},
      {"folder inside an archive", d + L"/a.zip::sub", false, false, false, 2, 0, 0, true},
      {"placeholder", L"", false, false, false, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    ShellTreeItem item = Item(c.path, c.subfolders, false);
    item.isArchive = c.archive;
    // The ID list comes from the temporary folder whatever path the row has, so the archive file
    // and the made-up depths get a real one too.
    if (c.pidl) SHParseDisplayName(d.c_str(), nullptr, &item.pidl, 0, nullptr);
    HTREEITEM made = tree.InsertNode(TVI_ROOT, item, c.depth, TVI_LAST);
    ASSERT_NE(made, nullptr) << c.what;
    EXPECT_EQ(item.pidl, nullptr) << c.what;  // the node took it
    const explorer::TreeNode* node = tree.NodeOf(made);
    ASSERT_NE(node, nullptr) << c.what;
    EXPECT_EQ(ChildrenCount(made), c.cChildren) << c.what;
    EXPECT_EQ(node->probeState, c.probe) << c.what;
    EXPECT_EQ(node->loaded, c.loaded) << c.what;
    EXPECT_EQ(node->depth, c.depth) << c.what;
  }
  // At the depth limit an expansion posts nothing and takes the button away.
  ShellTreeItem deep = Item(d, true, true);
  // The table has just shown that an item at depth 23 starts without a button. One is therefore
  // forced on by hand, because otherwise the check that the expansion removes it would pass
  // without proving anything.
  HTREEITEM item = tree.InsertNode(TVI_ROOT, deep, 23, TVI_LAST);
  ASSERT_NE(item, nullptr);
  TVITEMW button{};
  button.mask = TVIF_CHILDREN | TVIF_HANDLE;
  button.hItem = item;
  button.cChildren = 1;
  SendMessageW(tree.window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&button));
  const std::uint64_t before = tree.lastToken;
  // A return of 0 means that no job was posted. The unchanged lastToken shows that no token was
  // used up either, and loaded becomes true so the node is not asked about again.
  EXPECT_EQ(tree.ExpandNode(item, tree.NodeOf(item)), 0u);
  EXPECT_EQ(tree.lastToken, before);
  EXPECT_TRUE(tree.NodeOf(item)->loaded);
  EXPECT_EQ(ChildrenCount(item), 0);
  EXPECT_TRUE(tree.pendingLoads.empty());
}

TEST_F(FolderTreeTest, ExpandingTwicePostsOneJobWithOnePlaceholderAndTheWorkerFillsIt) {
  // The folders are created out of order so that the aa, bb, cc expected below shows sorting and
  // not the order of creation.
  for (const char* name : {"cc", "aa", "bb"}) MakeDir(dir + "/" + name);
  HTREEITEM item = Add(TVI_ROOT, Item(W(dir), true, true));
  ASSERT_NE(item, nullptr);
  Expand(item);
  // The node is loading at this point, so the second request returns 0 and adds neither a job nor
  // a second placeholder.
  EXPECT_EQ(tree.ExpandNode(item, tree.NodeOf(item)), 0u);
  EXPECT_EQ(tree.pendingLoads.size(), 1u);
  EXPECT_EQ(tree.placeholders.size(), 1u);
  EXPECT_TRUE(tree.NodeOf(item)->loading);
  EXPECT_EQ(ChildTexts(item), std::vector<std::wstring>{Lang("Browser.TreeLoading")});
  // The answer replaces the placeholder in one merge: once loaded is true the loading row is gone,
  // and the token has left both pendingLoads and placeholders.
  ASSERT_TRUE(testwin::Pump([&] { return tree.NodeOf(item)->loaded; }));
  EXPECT_EQ(ChildTexts(item), (std::vector<std::wstring>{L"aa", L"bb", L"cc"}));
  EXPECT_FALSE(tree.NodeOf(item)->loading);
  EXPECT_TRUE(tree.pendingLoads.empty());
  EXPECT_TRUE(tree.placeholders.empty());
  EXPECT_EQ(tree.NodeOf(ChildrenOf(item)[0])->depth, 1);
  EXPECT_EQ(tree.NodeOf(ChildrenOf(item)[0])->path, W(dir + "/aa"));
  // An empty folder keeps no button; one the worker cannot list says so.
  MakeDir(dir + "/empty");
  HTREEITEM empty = Add(TVI_ROOT, Item(W(dir + "/empty"), true, true));
  Expand(empty);
  ASSERT_TRUE(testwin::Pump([&] { return tree.NodeOf(empty)->loaded; }));
  EXPECT_EQ(ChildrenCount(empty), 0);
  MakeDir(dir + "/locked");
  HTREEITEM locked = Add(TVI_ROOT, Item(W(dir + "/locked"), true, true));
  ASSERT_EQ(chmod((dir + "/locked").c_str(), 0), 0);
  LogCapture log;
  Expand(locked);
  const bool loaded = testwin::Pump([&] { return tree.NodeOf(locked)->loaded; });
  // The permissions come back before the result is asserted, because an ASSERT leaves the test at
  // once and would leave behind a folder that cannot be listed.
  chmod((dir + "/locked").c_str(), 0755);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(ChildrenCount(locked), 0);
  // Root is not stopped by the permission bits, so the denial is logged only for other users. The
  // button disappears in both cases, either because the listing failed or because the folder is
  // empty.
  if (geteuid() != 0) EXPECT_TRUE(log.Has("tree enum denied depth=1"));
}

// A folder of 1000 in three chunks: held until the last, then one batch in the worker's order.
TEST_F(FolderTreeTest, ChunksAreHeldUntilTheLastAndInsertedInOneBatch) {
  for (const bool separate : {true, false}) {
    SCOPED_TRACE(separate ? "one message a chunk" : "one message");
    HTREEITEM parent = Add(TVI_ROOT, Item(L"/big", true, false));
    const std::uint64_t token = 500 + (separate ? 1 : 2);
    // The token is planted by hand in place of a real job, which makes the merge accept the
    // made-up chunks for this parent. Each round uses its own token, 501 or 502.
    tree.pendingLoads[token] = parent;
    LogCapture log;
    if (separate) {
      for (auto [first, count, done] : {std::tuple{0, 400, false}, std::tuple{400, 400, false}, std::tuple{800, 200, true}}) {
        std::vector<TreeWorkerResult> batch;
        batch.push_back(Chunk(token, first, count, done));
        tree.MergeTreeResults(batch);
        // Rows must not trickle in: 400 and then 800 items have arrived by now and the parent
        // still shows none of them.
        if (!done) EXPECT_TRUE(ChildrenOf(parent).empty());
      }
    } else {
      std::vector<TreeWorkerResult> batch;
      batch.push_back(Chunk(token, 0, 400, false));
      batch.push_back(Chunk(token, 400, 400, false));
      batch.push_back(Chunk(token, 800, 200, true));
      tree.MergeTreeResults(batch);
    }
    const std::vector<HTREEITEM> children = ChildrenOf(parent);
    ASSERT_EQ(children.size(), 1000u);
    // Steps of 111 sample ten rows from 0 to 999, enough to catch a chunk that was swapped,
    // repeated or lost without comparing all thousand labels.
    for (int i = 0; i < 1000; i += 111) {
      wchar_t name[16];
      swprintf(name, 16, L"f%04d", i);
      EXPECT_EQ(Text(children[static_cast<std::size_t>(i)]), name);
    }
    EXPECT_EQ(Text(children.back()), L"f0999");
    EXPECT_TRUE(tree.heldChunks.empty());
    EXPECT_TRUE(tree.pendingLoads.empty());
    EXPECT_TRUE(tree.NodeOf(parent)->loaded);
    // Holding happens only across messages. Sent separately, the first two chunks are logged as
    // held with 400 and then 800 pending, and the last merge counts 1 chunk. Sent together,
    // nothing is held and that merge counts 3. Both ways insert 1000 items in a single batch.
    EXPECT_EQ(log.Has("tree insert-hold added=400 chunks=1 pending=400 path=/big"), separate);
    EXPECT_EQ(log.Has("tree insert-hold added=400 chunks=1 pending=800 path=/big"), separate);
    EXPECT_EQ(log.Count("tree insert-batch mode=first"), 1u);
    EXPECT_TRUE(log.Has("n=1000 chunks=" + std::string(separate ? "1" : "3") + " tvilast=0"));
    SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(parent));
  }
}

TEST_F(FolderTreeTest, StaleAnswersAndLostParentsChangeNothing) {
  HTREEITEM parent = Add(TVI_ROOT, Item(L"/p", true, false));
  // Token 9 has a held chunk but no entry in pendingLoads, so nobody is waiting for it. Its final
  // answer must insert nothing and must also drop the held chunk, which would otherwise stay
  // forever.
  tree.heldChunks[9].push_back(Item(L"/p/x", false, false));
  std::vector<TreeWorkerResult> stale;
  stale.push_back(Chunk(9, 0, 3, true));
  tree.MergeTreeResults(stale);
  EXPECT_TRUE(ChildrenOf(parent).empty());
  EXPECT_TRUE(tree.heldChunks.empty());
  // The asking item was deleted while its children loaded.
  HTREEITEM gone = Add(TVI_ROOT, Item(L"/gone", true, false));
  tree.pendingLoads[10] = gone;
  tree.heldChunks[10].push_back(Item(L"/gone/x", false, false));
  // The handle stored for token 10 is dead after this. The late answer must not use it, so the
  // item count stays the same, and neither the pending entry nor the held chunk may survive.
  SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(gone));
  const LRESULT count = SendMessageW(tree.window, TVM_GETCOUNT, 0, 0);
  std::vector<TreeWorkerResult> late;
  late.push_back(Chunk(10, 0, 5, true));
  tree.MergeTreeResults(late);
  EXPECT_EQ(SendMessageW(tree.window, TVM_GETCOUNT, 0, 0), count);
  EXPECT_TRUE(tree.pendingLoads.empty());
  EXPECT_TRUE(tree.heldChunks.empty());
}

// The expected lists are in tree order, parents before children and siblings as added, so a comes
// before a2. The item a2 is stored with a trailing slash to show that separators are trimmed from
// the stored path as well as from the query.
TEST_F(FolderTreeTest, FindItemsByPathTrimsSeparatorsAndComparesExactly) {
  const std::wstring guid = L"{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}";
  HTREEITEM slash = Add(TVI_ROOT, Item(L"/", true, false));
  HTREEITEM a = Add(slash, Item(L"/a", true, false), 1);
  HTREEITEM b = Add(a, Item(L"/a/b", false, false), 2);
  HTREEITEM a2 = Add(TVI_ROOT, Item(L"/a/", false, false));
  HTREEITEM shell = Add(TVI_ROOT, Item(L"", false, false, L"::" + guid));
  struct Case {
    std::wstring query;
    std::vector<HTREEITEM> found;
  };
  // The root / must not be trimmed to nothing, and an empty query finds nothing even though the
  // shell item has an empty path. That item is found through its parsing name, written with shell:
  // in place of the leading colons. /a/bc shows that sharing a prefix is not a match.
  const Case cases[] = {
      {L"/a", {a, a2}},   {L"/a/", {a, a2}},          {L"/a//", {a, a2}}, {L"/A", {}},
      {L"/", {slash}},    {L"/a/b\\", {b}},           {L"", {}},          {L"shell:" + guid, {shell}},
      {L"/a/bc", {}},
  };
  for (const Case& c : cases) {
    std::vector<HTREEITEM> found;
    tree.FindItemsByPath(c.query, found);
    EXPECT_EQ(found, c.found) << plat::WideToUtf8(c.query);
  }
  EXPECT_EQ(tree.FindItemByPath(L"/a", b), a);
  // The second argument decides between several matches: starting from a2 the answer is a2,
  // although a has the same trimmed path and comes earlier in the tree.
  EXPECT_EQ(tree.FindItemByPath(L"/a", a2), a2);
  EXPECT_EQ(tree.FindItemByPath(L"/none", nullptr), nullptr);
  EXPECT_TRUE(tree.ContainsItem(b));
  EXPECT_FALSE(tree.ContainsItem(nullptr));
}

TEST_F(FolderTreeTest, TheProgramsSelectionsNeverNavigateThePersonsDo) {
  std::vector<std::pair<std::wstring, std::wstring>> navigations;
  tree.onNavigate = [&](const std::wstring& path, const std::wstring& label) { navigations.emplace_back(path, label); };
  HTREEITEM p = Add(TVI_ROOT, Item(L"/p", false, false));
  HTREEITEM q = Add(TVI_ROOT, Item(L"/q", false, false));
  ShellTreeItem computer = Item(L"", false, false, kComputerParsingName);
  // Item would use the parsing name as the label, so a readable one is set here. It comes back as
  // the second part of the navigation checked at the end.
  computer.name = L"Computer";
  HTREEITEM c = Add(TVI_ROOT, std::move(computer));
  Add(TVI_ROOT, Item(L"", false, false, L"::{00000000-0000-0000-0000-000000000001}"));
  EXPECT_TRUE(tree.SelectPath(L"/q"));
  EXPECT_TRUE(tree.SelectPath(L"/q/"));
  // A path that is not in the tree returns false and leaves the selection alone, so q is still the
  // caret afterwards.
  EXPECT_FALSE(tree.SelectPath(L"/r"));
  EXPECT_EQ(Next(nullptr, TVGN_CARET), q);
  EXPECT_TRUE(navigations.empty());
  // The keys stand for the user. From q they go up to p, down to q, down to the computer item and
  // down to the last shell item. That is four moves but three navigations, because the last item
  // is not one that may be opened.
  SendMessageW(tree.window, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Next(nullptr, TVGN_CARET), p);
  SendMessageW(tree.window, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(tree.window, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(Next(nullptr, TVGN_CARET), c);
  SendMessageW(tree.window, WM_KEYDOWN, VK_DOWN, 0);  // a shell folder outside the allowed ones
  ASSERT_EQ(navigations.size(), 3u);
  EXPECT_EQ(navigations[0], (std::pair<std::wstring, std::wstring>{L"/p", L""}));
  EXPECT_EQ(navigations[1], (std::pair<std::wstring, std::wstring>{L"/q", L""}));
  // A file system folder navigates by its path with an empty label. A shell folder has no path, so
  // it goes out in the shell: form together with its label.
  EXPECT_EQ(navigations[2].first.rfind(L"shell:", 0), 0u);
  EXPECT_EQ(navigations[2].second, L"Computer");
}

TEST_F(FolderTreeTest, AnArchiveAnswerBecomesItsFolderHierarchy) {
  const std::wstring zip = W(dir + "/a.zip"), badZip = W(dir + "/bad.zip");
  // The archive has no entries for folders, so a, b and c have to be derived from the file paths.
  // Two files share a/b, which must still give a single b. Images get no row, while the inner
  // x.zip does.
  treetest::WriteStoredZip(dir + "/a.zip", {"a/b/c/f.jpg", "a/x.zip", "a/b/g.jpg"});
  // The content begins like a zip and then breaks off, so the failure comes from opening the
  // archive and not from a file that is absent.
  treetest::WriteBytes(dir + "/bad.zip", "PK\x03\x04 not an archive");
  ShellTreeItem archive = Item(zip, true, false);
  archive.isArchive = true;
  HTREEITEM item = Add(TVI_ROOT, std::move(archive));
  ShellTreeItem bad = Item(badZip, true, false);
  bad.isArchive = true;
  HTREEITEM badItem = Add(TVI_ROOT, std::move(bad));
  LogCapture log;
  Expand(item);
  Expand(badItem);
  EXPECT_EQ(ChildTexts(item), std::vector<std::wstring>{Lang("Browser.TreeLoading")});
  ASSERT_TRUE(testwin::Pump([&] { return tree.pendingLoads.empty(); }));
  ASSERT_EQ(ChildTexts(item), std::vector<std::wstring>{L"a"});
  HTREEITEM a = ChildrenOf(item)[0];
  ASSERT_EQ(ChildTexts(a), (std::vector<std::wstring>{L"b", L"x.zip"}));
  HTREEITEM b = ChildrenOf(a)[0];
  HTREEITEM x = ChildrenOf(a)[1];
  ASSERT_EQ(ChildTexts(b), std::vector<std::wstring>{L"c"});
  HTREEITEM c = ChildrenOf(b)[0];
  // Inside an archive the path is the archive's own path, two colons and the inner path with
  // backslashes, although the entries were written with forward slashes. The depth counts from the
  // archive at 0: a is 1, b is 2 and c is 3.
  EXPECT_EQ(tree.NodeOf(c)->path, zip + L"::a\\b\\c");
  EXPECT_EQ(tree.NodeOf(c)->depth, 3);
  EXPECT_TRUE(tree.NodeOf(x)->archive);
  EXPECT_EQ(tree.NodeOf(x)->sysIcon, tree.IconForExtension(L"zip"));
  EXPECT_EQ(tree.NodeOf(b)->sysIcon, tree.IconForExtension(L""));
  // One answer builds the whole hierarchy, so the inner nodes are loaded from the start and
  // expanding them posts no job.
  for (HTREEITEM inner : {a, b, c, x}) {
    EXPECT_TRUE(tree.NodeOf(inner)->loaded);
    EXPECT_EQ(tree.ExpandNode(inner, tree.NodeOf(inner)), 0u);
  }
  // An archive that cannot be opened ends like an empty folder: the placeholder is removed and the
  // button goes too.
  EXPECT_TRUE(ChildrenOf(badItem).empty());
  EXPECT_EQ(ChildrenCount(badItem), 0);
  EXPECT_NE(log.Text().find("arctree open failed res="), std::string::npos);
  explorer::TreeNodeInfo info;
  ASSERT_TRUE(tree.GetNodeInfo(b, info));
  EXPECT_TRUE(info.insideArchive);
  EXPECT_FALSE(info.isArchive);
  // The same info object is used again, so the call has to overwrite the values left from b. Being
  // an archive and being inside one are separate flags.
  ASSERT_TRUE(tree.GetNodeInfo(item, info));
  EXPECT_TRUE(info.isArchive);
  EXPECT_EQ(info.displayName, L"a.zip");
}

// Two tree answers and one archive answer during an edit: parked whole, then one resume
// message merges the archive's first and the tree's after.
TEST_F(FolderTreeTest, AnswersDuringALabelEditAreParkedAndResumedArchiveFirst) {
  MakeDir(dir + "/one");
  MakeDir(dir + "/one/x");
  MakeDir(dir + "/two");
  MakeDir(dir + "/two/y");
  HTREEITEM one = Add(TVI_ROOT, Item(W(dir + "/one"), true, true));
  HTREEITEM two = Add(TVI_ROOT, Item(W(dir + "/two"), true, true));
  treetest::WriteStoredZip(dir + "/a.zip", {"inner/f.jpg"});
  ShellTreeItem archive = Item(W(dir + "/a.zip"), true, false);
  archive.isArchive = true;
  HTREEITEM arc = Add(TVI_ROOT, std::move(archive));
  LogCapture log;
  // Setting the item is enough for the tree to count as being edited; no edit box is needed.
  tree.editItem = one;
  Expand(one);
  // Each expansion waits until its answer is parked before the next one starts. Otherwise two
  // answers could arrive with one message, and the logged n=1 parked=1 followed by n=1 parked=2
  // would not be certain.
  ASSERT_TRUE(testwin::Pump([&] { return tree.parkedTreeResults.size() == 1; }));
  Expand(two);
  ASSERT_TRUE(testwin::Pump([&] { return tree.parkedTreeResults.size() == 2; }));
  Expand(arc);
  ASSERT_TRUE(testwin::Pump([&] { return tree.parkedArchiveResults.size() == 1; }));
  // Parking leaves the rows as they were, so all three items still show their placeholder although
  // their answers are already in.
  for (HTREEITEM item : {one, two, arc}) EXPECT_EQ(ChildTexts(item), std::vector<std::wstring>{Lang("Browser.TreeLoading")});
  tree.PostResume();
  EXPECT_FALSE(tree.resumePosted);  // still editing: nothing is posted
  tree.editItem = nullptr;
  tree.PostResume();
  EXPECT_TRUE(tree.resumePosted);
  ASSERT_TRUE(testwin::Pump([&] { return tree.pendingLoads.empty(); }));
  EXPECT_FALSE(tree.resumePosted);
  EXPECT_EQ(ChildTexts(one), std::vector<std::wstring>{L"x"});
  EXPECT_EQ(ChildTexts(two), std::vector<std::wstring>{L"y"});
  EXPECT_EQ(ChildTexts(arc), std::vector<std::wstring>{L"inner"});
  const std::string& text = log.Text();
  EXPECT_NE(text.find("tree results defer kind=tree n=1 parked=1 why=edit"), std::string::npos);
  EXPECT_NE(text.find("tree results defer kind=tree n=1 parked=2 why=edit"), std::string::npos);
  EXPECT_NE(text.find("tree results defer kind=arc n=1 parked=1 why=edit"), std::string::npos);
  // The archive's answer arrived last and is still merged first. Comparing the positions of the
  // two log lines is what proves the order, since the final rows would look the same either way.
  const std::size_t arcResume = text.find("tree results resume kind=arc n=1");
  const std::size_t treeResume = text.find("tree results resume kind=tree n=2");
  ASSERT_NE(arcResume, std::string::npos);
  ASSERT_NE(treeResume, std::string::npos);
  EXPECT_LT(arcResume, treeResume);
}

TEST_F(FolderTreeTest, ResetChildrenMakesTheNextExpansionAskAgain) {
  // This item starts without a button, because it reports no subfolders and was never expanded.
  // The reset gives it one, so it can be asked again.
  HTREEITEM never = Add(TVI_ROOT, Item(L"/never", false, false));
  EXPECT_FALSE(tree.ResetChildren(never));
  EXPECT_EQ(ChildrenCount(never), 1);
  HTREEITEM once = Add(TVI_ROOT, Item(L"/once", true, false));
  // Without an ID list the expansion leaves no placeholder, so the item is marked as expanded once
  // while having no child. The control sends no expand notification for such an item in answer to
  // TVM_EXPAND, so the reset has to clear that mark. Of the three items here, this is the one that
  // returns true.
  Expand(once);
  ASSERT_TRUE(State(once) & TVIS_EXPANDEDONCE);
  ASSERT_TRUE(ChildrenOf(once).empty());
  EXPECT_TRUE(tree.ResetChildren(once));
  EXPECT_TRUE(ChildrenOf(once).empty());
  EXPECT_EQ(ChildrenCount(once), 1);
  EXPECT_FALSE(State(once) & TVIS_EXPANDED);
  HTREEITEM full = Add(TVI_ROOT, Item(L"/full", true, false));
  Add(full, Item(L"/full/a", false, false), 1);
  Expand(full);
  // The item full has one real child. The reset deletes it, which is the one item fewer counted
  // below, returns false and keeps the button.
  const LRESULT before = SendMessageW(tree.window, TVM_GETCOUNT, 0, 0);
  EXPECT_FALSE(tree.ResetChildren(full));
  EXPECT_TRUE(ChildrenOf(full).empty());
  EXPECT_EQ(SendMessageW(tree.window, TVM_GETCOUNT, 0, 0), before - 1);
  EXPECT_EQ(ChildrenCount(full), 1);
}

TEST_F(FolderTreeTest, SetDpiSizesTheIconsAndTheRows) {
  const struct {
    unsigned dpi;
    int icon, row;
  } cases[] = {{96, 16, 24}, {120, 20, 30}, {144, 24, 36}, {48, 8, 12}};
  // Both sizes scale from 96 DPI, where icons are 16 and rows 24 pixels. At 120 that is 16 * 120 /
  // 96 = 20 and 24 * 120 / 96 = 30, and at 48 both are halved. The map from system icons to image
  // indexes is emptied, since its indexes belonged to the previous image list.
  for (const auto& c : cases) {
    tree.SetDpi(c.dpi);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(tree.imageList, &cx, &cy)) << c.dpi;
    EXPECT_EQ(cx, c.icon) << c.dpi;
    EXPECT_EQ(cy, c.icon) << c.dpi;
    EXPECT_EQ(SendMessageW(tree.window, TVM_GETITEMHEIGHT, 0, 0), c.row) << c.dpi;
    EXPECT_NE(tree.font, nullptr);
    EXPECT_TRUE(tree.imageIndexBySysIcon.empty());
  }
  // Without a window only the number is remembered and no image list is made, so SetDpi may be
  // called before Create.
  explorer::ExpFolderTree windowless;
  windowless.SetDpi(144);
  EXPECT_EQ(windowless.dpi, 144u);
  EXPECT_EQ(windowless.imageList, nullptr);
}

TEST_F(FolderTreeTest, VisibleRowsAndExpandedPathsForTheStateDump) {
  HTREEITEM p = Add(TVI_ROOT, Item(L"/p", true, false));
  ShellTreeItem music = Item(L"/m", false, false);
  SHParseDisplayName(W(dir).c_str(), nullptr, &music.pidl, 0, nullptr);
  HTREEITEM m = Add(TVI_ROOT, std::move(music));
  ASSERT_EQ(tree.NodeOf(m)->probeState, 1);
  // Set by hand so that the dump shows a probe in flight without starting one. In a row, c is the
  // button flag and p the probe state, so /m>c0p2 has no button and a probe that is out. Rows are
  // joined by a vertical bar.
  tree.NodeOf(m)->probeState = 2;
  EXPECT_EQ(tree.VisibleRowsText(), L"/p>c1p0|/m>c0p2");
  Expand(p);
  EXPECT_EQ(tree.ExpandedPathsText(), L"/p");
  explorer::ExpFolderTree windowless;
  EXPECT_EQ(windowless.VisibleRowsText(), L"");
  EXPECT_EQ(windowless.ExpandedPathsText(), L"");
}

}  // namespace

namespace {

// A click on the label of the selected item opens it; one beside the label does not.
TEST_F(FolderTreeTest, AClickOnTheSelectedItemsLabelOpensIt) {
  HTREEITEM item = Add(TVI_ROOT, Item(L"/click", true, false));
  // The child is already in place, so the control has something to open and the test does not
  // depend on a worker's answer.
  Add(item, Item(L"/click/inner", false, false), 1);
  ASSERT_TRUE(tree.SelectPath(L"/click"));
  auto clickAt = [&](POINT client) {
    POINT screen = client;
    ClientToScreen(tree.window, &screen);
    SetCursorPos(screen.x, screen.y);
    // The click's point is the one of the last message taken, as for a real click.
    PostMessageW(host, WM_NULL, 0, 0);
    testwin::Pump([] { return true; });
    NMHDR hdr{};
    hdr.hwndFrom = tree.window;
    hdr.code = NM_CLICK;
    SendMessageW(host, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
  };
  RECT label{};
  // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle it is about to
  // fill. Copying the bytes avoids writing through a pointer of the wrong type.
  std::memcpy(&label, &item, sizeof item);
  ASSERT_TRUE(SendMessageW(tree.window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
  // The message was sent with TRUE, so the rectangle covers the label text and not the full row. A
  // point 60 pixels past its right edge is on the same row but off the label, which must not open
  // the item.
  clickAt(POINT{label.right + 60, (label.top + label.bottom) / 2});
  EXPECT_FALSE(State(item) & TVIS_EXPANDED);
  clickAt(POINT{(label.left + label.right) / 2, (label.top + label.bottom) / 2});
  EXPECT_TRUE(State(item) & TVIS_EXPANDED);
}

TEST_F(FolderTreeTest, DeletingAnItemForgetsItsProbeAndAnItemBelowAShellFolderIsSpecial) {
  HTREEITEM computer = Add(TVI_ROOT, Item(L"", true, false, kComputerParsingName));
  HTREEITEM drive = Add(computer, Item(L"/", true, false), 1);
  explorer::TreeNodeInfo info;
  // An item is special because of what it lies below: the drive is, and the shell folder that
  // holds it is not. A null item has no information and gives false.
  ASSERT_TRUE(tree.GetNodeInfo(drive, info));
  EXPECT_TRUE(info.special);
  ASSERT_TRUE(tree.GetNodeInfo(computer, info));
  EXPECT_FALSE(info.special);
  EXPECT_FALSE(tree.GetNodeInfo(nullptr, info));
  // The token is planted on the node and in pendingProbes, as a posted probe would leave it. Only
  // the parent is deleted below, so the entry can go only if the deletion of each child is handled
  // as well.
  tree.NodeOf(drive)->probeToken = 77;
  tree.pendingProbes[77] = drive;
  SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(computer));
  EXPECT_TRUE(tree.pendingProbes.empty());
  EXPECT_EQ(SendMessageW(tree.window, TVM_GETCOUNT, 0, 0), 0);
}

}  // namespace

namespace {

using testtext::Occurrences;

}  // namespace

// Drawn items of local folders without reported subfolders are probed: an archive file gives a
// button, images alone give none, a folder expanded empty that gained an archive reopens after
// a re-probe, and an answer for an item deleted meanwhile is dropped.
TEST_F(FolderTreeTest, ProbesGiveButtonsToFoldersWithArchivesOnly) {
  for (const char* d : {"/arc", "/img", "/later", "/gone"}) MakeDir(dir + d);
  // One byte of content is enough, because a probe decides by the file's name and does not open
  // the archive.
  treetest::WriteBytes(dir + "/arc/book.cbz", "x");
  treetest::WriteBytes(dir + "/img/a.jpg", "x");
  treetest::WriteBytes(dir + "/gone/a.zip", "x");
  LogCapture log;
  HTREEITEM arc = Add(TVI_ROOT, Item(W(dir + "/arc"), false, true));
  HTREEITEM img = Add(TVI_ROOT, Item(W(dir + "/img"), false, true));
  HTREEITEM later = Add(TVI_ROOT, Item(W(dir + "/later"), false, true));
  HTREEITEM gone = Add(TVI_ROOT, Item(W(dir + "/gone"), false, true));
  ASSERT_EQ(tree.NodeOf(gone)->probeState, 1);
  // Posted directly instead of through a draw, so the probe is certainly out before the item is
  // deleted. The token is read first because the node goes with its item.
  tree.PostProbe(gone, tree.NodeOf(gone));
  const std::uint64_t goneToken = tree.NodeOf(gone)->probeToken;
  ASSERT_NE(goneToken, 0u);
  SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(gone));
  Draw();
  // No probes in flight is not enough as a condition. Drawn rows go out only when a timer fires,
  // so the count can touch zero before they have been sent; the node states tell whether each
  // folder has really been answered.
  ASSERT_TRUE(testwin::Pump([&] {
    return tree.probesInFlight == 0 && tree.NodeOf(arc)->probeState == 0 && tree.NodeOf(img)->probeState == 0 &&
           tree.NodeOf(later)->probeState == 0;
  }));
  EXPECT_EQ(ChildrenCount(arc), 1);
  EXPECT_EQ(ChildrenCount(img), 0);
  EXPECT_EQ(tree.NodeOf(arc)->probeState, 0);
  EXPECT_TRUE(tree.pendingProbes.empty());
  // Expanded once with nothing inside, then an archive arrives: the re-probe reopens it.
  ASSERT_NE(tree.ExpandNode(later, tree.NodeOf(later)), 0u);
  ASSERT_TRUE(testwin::Pump([&] { return tree.pendingLoads.empty(); }));
  ASSERT_TRUE(tree.NodeOf(later)->loaded);
  treetest::WriteBytes(dir + "/later/new.7z", "x");
  // Reprobe only marks the folder as wanting a probe again, which is state 1. The next draw is
  // what sends it.
  tree.Reprobe(W(dir + "/later"));
  EXPECT_EQ(tree.NodeOf(later)->probeState, 1);
  Draw();
  // A hit on a folder that was loaded and found empty turns loaded off again. Without that, the
  // expansion below would post nothing and the new archive would not appear.
  ASSERT_TRUE(testwin::Pump([&] { return !tree.NodeOf(later)->loaded && tree.probesInFlight == 0; }));
  Expand(later);
  ASSERT_TRUE(testwin::Pump([&] { return tree.NodeOf(later)->loaded; }));
  EXPECT_EQ(ChildTexts(later), std::vector<std::wstring>{L"new.7z"});
  // An item with a child is never re-probed.
  tree.Reprobe(W(dir + "/later"));
  const std::string text = log.Text();
  EXPECT_NE(text.find("path=" + dir + "/arc hit=1 chevron=1 reason=hit"), std::string::npos);
  EXPECT_NE(text.find("path=" + dir + "/img hit=0 chevron=0 reason=none"), std::string::npos);
  EXPECT_NE(text.find("tree arc-probe drop token=" + std::to_string(goneToken)), std::string::npos);
  EXPECT_NE(text.find("tree arc-probe reprobe path=" + dir + "/later n=1"), std::string::npos);
  EXPECT_NE(text.find("path=" + dir + "/later hit=1 chevron=1 reason=reopen"), std::string::npos);
  EXPECT_NE(text.find("reprobe path=" + dir + "/later n=0"), std::string::npos);
}

// A hundred probe-wanting folders drawn at once: none go out during the paint, then 32 go out
// together, the rest wait under the "cap" hold, and each batch of answers lets more through
// until all are answered, never more than 32 out.
TEST_F(FolderTreeTest, AHundredVisibleFoldersAreProbedAtMost32AtATime) {
  LogCapture log;
  // With redrawing off, no row is painted while it is being added, so the queue is filled by the
  // test's own Draw and the counts below are exact.
  SendMessageW(tree.window, WM_SETREDRAW, FALSE, 0);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 100; ++i) {
    const std::string sub = dir + "/f" + std::to_string(i);
    MakeDir(sub);
    items.push_back(Add(TVI_ROOT, Item(W(sub), false, true)));
  }
  SendMessageW(tree.window, WM_SETREDRAW, TRUE, 0);
  // The paint itself posts nothing: its rows go out together once its timer fires.
  Draw();
  EXPECT_EQ(tree.probesInFlight, 0u);
  EXPECT_EQ(tree.probeQueue.size(), 100u);
  EXPECT_TRUE(tree.drawnProbesArmed);
  // Calls what the timer would call. Nothing is pumped in between, so no answer can come in and
  // the numbers are fixed: 32 of the 100 are out and 68 remain queued.
  tree.PostDrawnProbes();
  EXPECT_FALSE(tree.drawnProbesArmed);
  EXPECT_EQ(tree.probesInFlight, 32u);
  EXPECT_EQ(tree.pendingProbes.size(), 32u);
  EXPECT_TRUE(tree.probeHold);
  // Drawing again on each pass must not queue or post a folder twice; the count of exactly 100
  // posts below depends on it.
  ASSERT_TRUE(testwin::Pump([&] {
    Draw();
    for (HTREEITEM item : items)
      if (tree.NodeOf(item)->probeState != 0) return false;
    return tree.probesInFlight == 0;
  })) << [&] {
    // This text is built only when the wait fails. It counts the folders by probe state, so
    // 60/8/32 would mean 60 answered, 8 still waiting and 32 out. The array relies on the state
    // being 0, 1 or 2.
    int states[3] = {};
    for (HTREEITEM item : items) ++states[tree.NodeOf(item)->probeState];
    return std::to_string(states[0]) + "/" + std::to_string(states[1]) + "/" + std::to_string(states[2]) +
           " inflight=" + std::to_string(tree.probesInFlight) + " hold=" + std::to_string(tree.probeHold);
  }();
  const std::string text = log.Text();
  EXPECT_EQ(Occurrences(text, "tree arc-probe post"), 100u);
  EXPECT_EQ(Occurrences(text, "tree arc-probe apply"), 100u);
  EXPECT_NE(text.find("tree arc-probe hold reason=cap inflight=32"), std::string::npos);
  EXPECT_EQ(text.find("inflight=33"), std::string::npos);
  EXPECT_EQ(tree.probesInFlight, 0u);
  EXPECT_FALSE(tree.probeHold);
}

// Rows drawn once while the cap holds them are probed as answers free places, in the order
// drawn, without another draw and never more than 32 at once; a queued row deleted before its
// turn is not probed, and the hold ends with the queue.
TEST_F(FolderTreeTest, RowsHeldByTheCapAreProbedAsAnswersComeInTheOrderDrawn) {
  SendMessageW(tree.window, WM_SETREDRAW, FALSE, 0);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 100; ++i) {
    const std::string sub = dir + "/q" + std::to_string(i);
    MakeDir(sub);
    items.push_back(Add(TVI_ROOT, Item(W(sub), false, true)));
  }
  SendMessageW(tree.window, WM_SETREDRAW, TRUE, 0);
  LogCapture log;
  Draw();
  tree.PostDrawnProbes();
  EXPECT_EQ(tree.probesInFlight, 32u);
  EXPECT_EQ(tree.probeQueue.size(), 68u);
  // Index 70 is well past the first 32, so this row is still queued and has not been sent. Its
  // handle is also removed from the list, because the wait below looks up the node of every entry.
  SendMessageW(tree.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items[70]));
  items.erase(items.begin() + 70);
  std::size_t peak = 0;
  ASSERT_TRUE(testwin::Pump([&] {
    // The count is sampled on every pass, since a check at the end would miss a moment with too
    // many probes out. The log search for inflight=33 covers what happens between samples.
    peak = std::max(peak, tree.probesInFlight);
    for (HTREEITEM item : items)
      if (tree.NodeOf(item)->probeState != 0) return false;
    return tree.probesInFlight == 0;
  }));
  EXPECT_LE(peak, 32u);
  EXPECT_FALSE(tree.probeHold);
  EXPECT_TRUE(tree.probeQueue.empty());
  EXPECT_TRUE(tree.probeQueued.empty());
  const std::string text = log.Text();
  // The deleted row is the only one missing: 32 posts at first and 67 more as answers free places
  // make 99. The cap is logged once for the whole wait and not for each answer.
  EXPECT_EQ(Occurrences(text, "tree arc-probe post"), 99u);
  EXPECT_EQ(Occurrences(text, "tree arc-probe apply"), 99u);
  EXPECT_EQ(Occurrences(text, "tree arc-probe hold reason=cap"), 1u);
  EXPECT_EQ(text.find("inflight=33"), std::string::npos);
  // The space after the path matters here and in the loop below, because without it q7 would also
  // match q70 to q79.
  EXPECT_EQ(text.find("path=" + dir + "/q70 "), std::string::npos);
  std::size_t at = 0;
  // Each search starts where the previous line ended, so the posts have to appear in the order q0,
  // q1, q2 and so on. Finding every path somewhere in the log would not prove the order.
  for (int i = 0; i < 100; ++i) {
    if (i == 70) continue;
    const std::size_t found = text.find("tree arc-probe post token=", at);
    ASSERT_NE(found, std::string::npos) << i;
    const std::size_t line = text.find('\n', found);
    EXPECT_NE(text.substr(found, line - found).find("path=" + dir + "/q" + std::to_string(i) + " "), std::string::npos)
        << i;
    at = line;
  }
}

// During a label edit nothing is posted and a hit is not applied; the edit's end and a redraw
// probe again.
TEST_F(FolderTreeTest, ProbesWaitForALabelEdit) {
  MakeDir(dir + "/a");
  MakeDir(dir + "/b");
  treetest::WriteBytes(dir + "/a/x.zip", "x");
  treetest::WriteBytes(dir + "/b/y.zip", "x");
  LogCapture log;
  HTREEITEM a = Add(TVI_ROOT, Item(W(dir + "/a"), false, true));
  // The first probe goes out before the edit begins and its answer comes back during it. The
  // second is asked for during the edit and must not go out at all, so its state stays at 1.
  tree.PostProbe(a, tree.NodeOf(a));
  ASSERT_EQ(tree.NodeOf(a)->probeState, 2);
  HTREEITEM b = Add(TVI_ROOT, Item(W(dir + "/b"), false, true));
  tree.editItem = b;
  tree.PostProbe(b, tree.NodeOf(b));
  EXPECT_EQ(tree.NodeOf(b)->probeState, 1);
  ASSERT_TRUE(testwin::Pump([&] { return tree.probesInFlight == 0; }));
  // The answer was a hit, yet the button is not given while a label is being edited. The state
  // goes from 2 back to 1, so the folder is asked about again later instead of losing its answer.
  EXPECT_EQ(ChildrenCount(a), 0);
  EXPECT_EQ(tree.NodeOf(a)->probeState, 1);
  EXPECT_TRUE(tree.probeHold);
  tree.editItem = nullptr;
  // The test plays the end of the edit by clearing the item and the hold itself. A state of 1
  // posts nothing on its own, which is why the wait below keeps drawing.
  tree.probeHold = false;
  ASSERT_TRUE(testwin::Pump([&] {
    Draw();
    return ChildrenCount(a) == 1 && ChildrenCount(b) == 1;
  }));
  // Outside the tree's local mounts nothing is posted.
  ShellTreeItem far = Item(L"relative/far", false, false);
  HTREEITEM farItem = Add(TVI_ROOT, std::move(far));
  tree.PostProbe(farItem, tree.NodeOf(farItem));
  // A refused probe ends in state 0 and not 1, so the row is not tried again at each draw, and no
  // token is handed out.
  EXPECT_EQ(tree.NodeOf(farItem)->probeState, 0);
  EXPECT_EQ(tree.NodeOf(farItem)->probeToken, 0u);
  const std::string text = log.Text();
  EXPECT_NE(text.find("tree arc-probe hold reason=edit inflight=1"), std::string::npos);
  EXPECT_NE(text.find("path=" + dir + "/a hit=1 chevron=0 reason=edit"), std::string::npos);
  // Two things were held back by the edit, the post for b and the hit for a, but the hold is
  // logged once, when it begins.
  EXPECT_EQ(Occurrences(text, "tree arc-probe hold reason=edit"), 1u);
}

namespace {

std::wstring Caret(const explorer::ExpFolderTree& tree) {
  // The control is asked directly instead of relying on a member of the tree. When there is no
  // node to report, the text (none) makes a failed comparison easy to read.
  auto* item = reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
  const explorer::TreeNode* node = tree.NodeOf(item);
  return node ? node->path : std::wstring(L"(none)");
}

}  // namespace

// A reveal walks down from the root one unloaded level at a time, selects without navigating,
// goes into an archive for an inner folder, and ends with its reason when the way breaks.
TEST_F(FolderTreeTest, RevealWalksDownSelectsWithoutNavigatingAndGivesUpWithAReason) {
  MakeDir(dir + "/r");
  MakeDir(dir + "/r/photos");
  MakeDir(dir + "/r/photos/2024");
  MakeDir(dir + "/r/photos/2023");
  treetest::WriteStoredZip(dir + "/r/box.zip", {"inner/x.jpg", "inner/deep/y.jpg"});
  int navigations = 0;
  tree.onNavigate = [&](const std::wstring&, const std::wstring&) { ++navigations; };
  // The control selects its first item by itself; a shell item without an ID list takes that.
  Add(TVI_ROOT, Item(L"/first", true, false));
  HTREEITEM root = Add(TVI_ROOT, Item(W(dir + "/r"), true, true));
  // Lets the control's own first selection happen before the counter is cleared, so that
  // navigation is not blamed on the reveals.
  testwin::Pump([] { return true; });
  ASSERT_FALSE(tree.NodeOf(root)->loaded);
  navigations = 0;
  LogCapture log;
  // The trailing slash is deliberate. The path is trimmed when the reveal starts, so the call
  // without the slash counts as the same reveal and keeps its token.
  const std::wstring target = W(dir + "/r/photos/2024/");
  tree.RevealPath(target);
  const std::uint64_t token = tree.revealToken;
  ASSERT_NE(token, 0u);
  tree.RevealPath(W(dir + "/r/photos/2024"));  // the same reveal goes on: no second resolve
  EXPECT_EQ(tree.revealToken, token);
  // revealPath is emptied when a reveal ends, whether it succeeded or gave up. Waiting for it
  // shows only that the reveal is over, so the caret or the log has to show how it ended.
  ASSERT_TRUE(testwin::Pump([&] { return tree.revealPath.empty(); }));
  EXPECT_EQ(Caret(tree), W(dir + "/r/photos/2024"));
  EXPECT_TRUE(tree.NodeOf(root)->loaded);
  // Already in the tree: selected at once.
  tree.RevealPath(W(dir + "/r/photos"));
  EXPECT_EQ(Caret(tree), W(dir + "/r/photos"));
  EXPECT_TRUE(tree.revealPath.empty());
  // Into an archive, by '/' or '\' inside it.
  tree.RevealPath(W(dir + "/r/box.zip::inner/deep"));
  // The folder that holds the archive was loaded by the first reveal, so only the archive is
  // expanded and the log shows one hop. The first reveal had two, the root and photos; its target
  // is selected but not expanded.
  ASSERT_TRUE(testwin::Pump([&] { return tree.revealPath.empty(); }));
  EXPECT_EQ(Caret(tree), W(dir + "/r/box.zip::inner\\deep"));
  tree.RevealPath(W(dir + "/r/box.zip::nothing"));
  EXPECT_FALSE(tree.revealPath.empty());
  ASSERT_TRUE(testwin::Pump([&] { return tree.revealPath.empty(); }));
  MakeDir(dir + "/r/photos/late");  // after its folder was loaded
  // The listing of photos is already in the tree and a reveal does not load it again, so the new
  // folder is reported as missing with no hops.
  tree.RevealPath(W(dir + "/r/photos/late"));
  ASSERT_TRUE(testwin::Pump([&] { return tree.revealPath.empty(); }));
  tree.RevealPath(W(dir + "/r/photos/2023/x.zip::a"));  // the folder part does not exist
  ASSERT_TRUE(testwin::Pump([&] { return tree.revealPath.empty(); }));
  // During a label edit only the latest path waits.
  tree.editItem = root;
  tree.RevealPath(W(dir + "/r/photos/2023"));
  tree.RevealPath(W(dir + "/r/photos/2024"));
  EXPECT_EQ(tree.deferredReveal, W(dir + "/r/photos/2024"));
  EXPECT_TRUE(tree.revealPath.empty());
  tree.editItem = nullptr;
  tree.ClearReveal();
  EXPECT_TRUE(tree.deferredReveal.empty());
  EXPECT_EQ(navigations, 0);
  // The caret is still on the last reveal that succeeded. Those that gave up, and the one that was
  // put off and then cleared, leave the selection alone.
  EXPECT_EQ(Caret(tree), W(dir + "/r/box.zip::inner\\deep"));
  const std::string text = log.Text();
  const std::string r = dir + "/r";
  EXPECT_NE(text.find("tree reveal start path=" + r + "/photos/2024\n"), std::string::npos);
  EXPECT_NE(text.find("tree reveal expand depth=0 label=r"), std::string::npos);
  EXPECT_NE(text.find("tree reveal expand depth=1 label=photos"), std::string::npos);
  EXPECT_NE(text.find("tree reveal done path=" + r + "/photos/2024 hops=2 ms="), std::string::npos);
  EXPECT_NE(text.find("tree reveal done path=" + r + "/photos hops=0 ms=0.0 hit=loaded"), std::string::npos);
  EXPECT_NE(text.find("tree reveal expand depth=1 label=archive"), std::string::npos);
  EXPECT_NE(text.find("tree reveal done path=" + r + "/box.zip::inner\\deep hops=1 ms="), std::string::npos);
  EXPECT_NE(text.find("tree reveal giveup reason=arc path=" + r + "/box.zip::nothing hops=0"), std::string::npos);
  EXPECT_NE(text.find("tree reveal giveup reason=missing path=" + r + "/photos/late hops=0"), std::string::npos);
  EXPECT_NE(text.find("tree reveal giveup reason=resolve path=" + r + "/photos/2023/x.zip::a"), std::string::npos);
  EXPECT_NE(text.find("tree reveal defer path=" + r + "/photos/2024 why=edit"), std::string::npos);
  // The path was asked for three times: once for real, once while that reveal was running and once
  // during the edit. Only the first logs a start. The line break in the search keeps longer paths
  // from matching.
  EXPECT_EQ(Occurrences(text, "tree reveal start path=" + r + "/photos/2024\n"), 1u);
}

// The refresh cases: a folder never expanded posts nothing, a collapsed one that was expanded is
// reset, an expanded one reloads and expands its expanded folders again, and a top row three
// levels down comes back level by level; a scroll meanwhile ends the restore.
TEST_F(FolderTreeTest, RefreshResetsReloadsReexpandsAndRestoresTheTop) {
  const std::string r = dir + "/r";
  for (const char* d : {"", "/never", "/once", "/once/x", "/a", "/a/b", "/a/b/c", "/empty"}) MakeDir(r + d);
  // With rows of 24 pixels the window of 480 shows about 20, so 40 folders below c leave enough to
  // scroll for c to become the top row.
  for (int i = 0; i < 40; ++i) MakeDir(r + "/a/b/c/d" + std::to_string(i));
  HTREEITEM root = Add(TVI_ROOT, Item(W(r), true, true));
  const auto expandAndWait = [&](HTREEITEM item) {
    Expand(item);
    return testwin::Pump([&] { return tree.NodeOf(item)->loaded && tree.pendingLoads.empty(); });
  };
  const auto child = [&](HTREEITEM parent, const std::string& name) -> HTREEITEM {
    for (HTREEITEM c : ChildrenOf(parent))
      if (Text(c) == W(name)) return c;
    return nullptr;
  };
  ASSERT_TRUE(expandAndWait(root));
  HTREEITEM never = child(root, "never"), once = child(root, "once"), empty = child(root, "empty");
  HTREEITEM a = child(root, "a");
  ASSERT_TRUE(never && once && empty && a);
  // From here the folders are put into the four states a refresh tells apart: never expanded,
  // expanded and collapsed with a child, expanded and found empty, and expanded down to c.
  ASSERT_TRUE(expandAndWait(once));
  SendMessageW(tree.window, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(once));
  ASSERT_TRUE(expandAndWait(empty));
  SendMessageW(tree.window, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(empty));
  ASSERT_TRUE(expandAndWait(a));
  HTREEITEM b = child(a, "b");
  ASSERT_TRUE(expandAndWait(b));
  HTREEITEM c = child(b, "c");
  ASSERT_TRUE(expandAndWait(c));
  LogCapture log;
  EXPECT_EQ(tree.RefreshItem(never, false), 0u);
  // A collapsed folder is not reloaded at once. Its children are deleted and loaded is turned off,
  // so the cost is paid when somebody opens it again; the returned 0 says that no job was posted.
  EXPECT_EQ(tree.RefreshItem(once, false), 0u);
  EXPECT_TRUE(ChildrenOf(once).empty());
  EXPECT_FALSE(tree.NodeOf(once)->loaded);
  EXPECT_EQ(tree.RefreshItem(empty, false), 0u);
  EXPECT_TRUE(tree.pendingLoads.empty());
  // The top row three levels below the refreshed folder.
  SendMessageW(tree.window, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(c));
  ASSERT_TRUE(testwin::Pump([&] { return Next(nullptr, TVGN_FIRSTVISIBLE) == c; }));
  // A label the listing never gives: the refresh makes the item anew with its listed name (an
  // item's address can come back for its new item, so it tells nothing).
  wchar_t stale[] = L"stale";
  TVITEMW relabel{};
  relabel.mask = TVIF_TEXT | TVIF_HANDLE;
  relabel.hItem = c;
  relabel.pszText = stale;
  SendMessageW(tree.window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&relabel));
  ASSERT_EQ(Text(c), L"stale");
  // The refresh deletes everything below the root, so a, b and c must not be used from here on.
  // The new items are looked up by path instead.
  const explorer::TreeRefreshToken token = tree.RefreshItem(root, false);
  EXPECT_NE(token, 0u);
  EXPECT_TRUE(tree.topRestore.active);
  // Each answer brings back one more level, r/a, then r/a/b, then r/a/b/c, and the restore stays
  // active until the third has been reached.
  ASSERT_TRUE(testwin::Pump([&] { return !tree.topRestore.active && tree.pendingLoads.empty(); }));
  EXPECT_TRUE(tree.reexpandList.empty());
  HTREEITEM newC = tree.FindItemByPath(W(r + "/a/b/c"), nullptr);
  ASSERT_NE(newC, nullptr);
  EXPECT_EQ(Text(newC), L"c");
  EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), newC);
  EXPECT_TRUE(State(tree.FindItemByPath(W(r + "/a/b"), nullptr)) & TVIS_EXPANDED);
  EXPECT_TRUE(State(newC) & TVIS_EXPANDED);
  // A scroll before the answers ends the next restore.
  MoveWindow(tree.window, 0, 0, 250, 60, TRUE);
  tree.RefreshItem(tree.FindItemByPath(W(r + "/a"), nullptr), false);
  ASSERT_TRUE(tree.topRestore.active);
  const HTREEITEM last = tree.FindItemByPath(W(r + "/once"), nullptr);
  SendMessageW(tree.window, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(last));
  // The restore ends as moved when the top row is no longer the one it last noted. If the scroll
  // had no effect, the wait below would prove nothing, so this is checked first.
  ASSERT_NE(Next(nullptr, TVGN_FIRSTVISIBLE), tree.topRestore.lastTop);
  ASSERT_TRUE(testwin::Pump([&] { return !tree.topRestore.active && tree.pendingLoads.empty(); }));
  const std::string text = log.Text();
  EXPECT_NE(text.find("tree refresh path=" + r + "/never expanded=0 token=0"), std::string::npos);
  EXPECT_NE(text.find("mode=none left=0"), std::string::npos);
  EXPECT_NE(text.find("tree refresh collapse-reset once=0->0 dummy=0 path=" + r + "/never"), std::string::npos);
  EXPECT_NE(text.find("mode=collapsereset left="), std::string::npos);
  EXPECT_NE(text.find("tree refresh collapse-reset once=1->0 dummy=0 path=" + r + "/once"), std::string::npos);
  // The logged dummy is 1 for the folder that was expanded once and has no children, and 0 for
  // once, which had a real child to delete.
  EXPECT_NE(text.find("tree refresh collapse-reset once=1->0 dummy=1 path=" + r + "/empty"), std::string::npos);
  // Only folders that are open now are saved: a, a/b and a/b/c. The collapsed once and empty are
  // left out.
  EXPECT_NE(text.find("tree reexpand save n=3 pending=3 under=" + r + "\n"), std::string::npos);
  EXPECT_NE(text.find("tree top-save mode=in levels=3 path=" + r + " top=" + r + "/a/b/c\n"), std::string::npos);
  EXPECT_NE(text.find("tree top-restore level=1/3"), std::string::npos);
  EXPECT_NE(text.find("tree top-restore level=3/3 got="), std::string::npos);
  EXPECT_NE(text.find("tree top-end reason=ok level=3/3"), std::string::npos);
  EXPECT_NE(text.find("tree top-end reason=moved"), std::string::npos);
  EXPECT_NE(text.find("tree reexpand n=1 left="), std::string::npos);
}

// A refresh of an expanded folder has its listing asked for before the old rows go: right after
// the call the folder holds only its placeholder and waits for that one job. Its answer brings
// the folders now there in order (a removed one gone, a new one in its place), and the saved
// folders are expanded again at their own depth: an item of the same path earlier in the tree
// (a root of its own here) is not taken for one and stays as it was.
TEST_F(FolderTreeTest, ARefreshAsksFirstAndReexpandsTheSavedFoldersAtTheirDepth) {
  const std::string r = dir + "/r";
  for (const char* d : {"", "/a", "/a/b", "/a/b/c", "/m", "/z"}) MakeDir(r + d);
  // Added before the real root, so a search by path alone would find this item first. It shows
  // whether the folders to expand again are matched by depth as well.
  HTREEITEM twin = Add(TVI_ROOT, Item(W(r + "/a"), true, true));
  HTREEITEM root = Add(TVI_ROOT, Item(W(r), true, true));
  const auto expandAndWait = [&](HTREEITEM item) {
    Expand(item);
    return testwin::Pump([&] { return tree.NodeOf(item)->loaded && tree.pendingLoads.empty(); });
  };
  ASSERT_TRUE(expandAndWait(root));
  ASSERT_EQ(ChildTexts(root), (std::vector<std::wstring>{L"a", L"m", L"z"}));
  HTREEITEM a = ChildrenOf(root)[0];
  ASSERT_TRUE(expandAndWait(a));
  ASSERT_TRUE(expandAndWait(ChildrenOf(a)[0]));
  const UINT twinState = State(twin);
  const std::vector<HTREEITEM> twinChildren = ChildrenOf(twin);
  ASSERT_EQ(rmdir((r + "/z").c_str()), 0);
  MakeDir(r + "/k");
  LogCapture log;
  std::size_t deletions = 0, askedBefore = 0;
  // Runs for each deleted item before the tree handles the notification, and counts how often the
  // new job was already pending at that moment. It refers to locals of this test, so it is cleared
  // right after the refresh.
  g_onDelete = [&] {
    ++deletions;
    if (tree.pendingLoads.size() == 1 && tree.NodeOf(root)->loading) ++askedBefore;
  };
  const explorer::TreeRefreshToken token = tree.RefreshItem(root, false);
  g_onDelete = nullptr;
  ASSERT_NE(token, 0u);
  EXPECT_EQ(deletions, 5u);  // a, b, c, m and z
  // Equal counts mean the listing had been asked for before the very first row went, and not just
  // before some of them.
  EXPECT_EQ(askedBefore, deletions);
  ASSERT_EQ(tree.pendingLoads.size(), 1u);
  EXPECT_EQ(tree.pendingLoads.count(token), 1u);
  const std::vector<HTREEITEM> during = ChildrenOf(root);
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(tree.placeholders.count(token), 1u);
  EXPECT_EQ(tree.placeholders[token], during[0]);
  EXPECT_TRUE(tree.NodeOf(root)->loading);
  // The two entries are a and a/b, which were expanded. The folder c was never opened, so it is
  // not saved and is only listed again.
  EXPECT_EQ(tree.reexpandList.size(), 2u);
  ASSERT_TRUE(testwin::Pump([&] { return tree.pendingLoads.empty() && tree.reexpandList.empty(); }));
  EXPECT_EQ(ChildTexts(root), (std::vector<std::wstring>{L"a", L"k", L"m"}));
  HTREEITEM newA = ChildrenOf(root)[0];
  EXPECT_TRUE(State(newA) & TVIS_EXPANDED);
  ASSERT_EQ(ChildTexts(newA), (std::vector<std::wstring>{L"b"}));
  HTREEITEM newB = ChildrenOf(newA)[0];
  EXPECT_TRUE(State(newB) & TVIS_EXPANDED);
  EXPECT_EQ(ChildTexts(newB), (std::vector<std::wstring>{L"c"}));
  // The item with the same path at depth 0 keeps its state and has the same child handles as
  // before, so it was neither opened nor reloaded.
  EXPECT_EQ(State(twin), twinState);
  EXPECT_EQ(ChildrenOf(twin), twinChildren);
  EXPECT_EQ(tree.NodeOf(twin)->depth, 0);
  const std::string text = log.Text();
  EXPECT_NE(text.find("tree reexpand save n=2 pending=2 under=" + r + "\n"), std::string::npos);
  EXPECT_NE(text.find("tree refresh path=" + r + " expanded=1 token=" + std::to_string(token)), std::string::npos);
  EXPECT_EQ(text.find("tree reexpand drop"), std::string::npos);
}

// Two refreshes of one folder during an edit elsewhere leave one entry with expand set; after
// the edit the folder reloads once, expanded.
TEST_F(FolderTreeTest, TwoRefreshesDuringAnEditAreOneDeferredEntry) {
  MakeDir(dir + "/x");
  MakeDir(dir + "/x/in");
  MakeDir(dir + "/y");
  HTREEITEM x = Add(TVI_ROOT, Item(W(dir + "/x"), true, true));
  HTREEITEM y = Add(TVI_ROOT, Item(W(dir + "/y"), true, true));
  Expand(x);
  ASSERT_TRUE(testwin::Pump([&] { return tree.NodeOf(x)->loaded; }));
  // x is loaded but collapsed, so a plain refresh would merely reset it. The reload expected at
  // the end can come only from the second request, which asks for it to be expanded.
  SendMessageW(tree.window, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(x));
  LogCapture log;
  tree.editItem = y;
  EXPECT_EQ(tree.RefreshItem(x, false), 0u);
  EXPECT_EQ(tree.RefreshItem(x, true), 0u);
  ASSERT_EQ(tree.deferredRefreshes.size(), 1u);
  // The two requests are merged by path, and the later one turns expand on in the existing entry
  // instead of adding another.
  EXPECT_TRUE(tree.deferredRefreshes[0].expand);
  EXPECT_TRUE(tree.pendingLoads.empty());
  // While the edit lasts this does nothing and returns false, and the entry stays for the next
  // try. After the edit it returns true once, and then false again because nothing is left to
  // resume.
  EXPECT_FALSE(tree.ResumeDeferred());
  tree.editItem = nullptr;
  EXPECT_TRUE(tree.ResumeDeferred());
  EXPECT_TRUE(tree.deferredRefreshes.empty());
  ASSERT_TRUE(testwin::Pump([&] { return tree.NodeOf(x)->loaded && tree.pendingLoads.empty(); }));
  EXPECT_EQ(ChildTexts(x), std::vector<std::wstring>{L"in"});
  EXPECT_TRUE(State(x) & TVIS_EXPANDED);
  EXPECT_FALSE(tree.ResumeDeferred());
  const std::string text = log.Text();
  EXPECT_NE(text.find("tree refresh defer path=" + dir + "/x why=edit expand=0 dup=0 pending=1"), std::string::npos);
  EXPECT_NE(text.find("tree refresh defer path=" + dir + "/x why=edit expand=1 dup=1 pending=1"), std::string::npos);
  EXPECT_NE(text.find("tree refresh resume n=1 nodes=1 gone=0 reveal=0"), std::string::npos);
  EXPECT_EQ(Occurrences(text, "tree refresh path=" + dir + "/x expanded=1"), 1u);
}
