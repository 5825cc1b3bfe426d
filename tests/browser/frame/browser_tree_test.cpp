// The browser's folder tree pane and address bar over the real main window, tree worker and
// shell namespace, in generated folders: the pane walks to the shown folder and selects it,
// Right expands and enters, arrow keys navigate at once and then at most once per 200 ms
// ending on the last selection, a virtual folder only names itself in the bar, a folder made
// in an expanded folder shows with the selection kept (also when made while that folder was
// being listed), a refresh leaves a walk under way its target, a walk holds the tree's
// painting until it selects (100 ms at most), a volume change refreshes
// Computer, hiding the pane keeps the top tile row,
// the splitter keeps its limits, the bar's buttons and path.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string>
#include <thread>

#include "platform/folders/folders.h"
#include "platform/fs/file_api.h"
#include "platform/shell/shell_notify.h"
#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/menu.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"

using browser::BrowserWindow;
using shellitems::kResolveAheadMax;
using browser::TileLayout;
using browser::TreeItemNode;
using browser::TreeNode;

namespace {

using enginetest::Wide;
using testwin::Pump;

HTREEITEM Next(HWND tree, WPARAM what, HTREEITEM item = nullptr) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
}

// The item whose node has this path or (virtual folders) this name, among the shown items.
HTREEITEM FindShown(HWND tree, const std::wstring& path, const std::wstring& name = L"") {
  for (HTREEITEM it = Next(tree, TVGN_ROOT); it; it = Next(tree, TVGN_NEXTVISIBLE, it)) {
    const TreeNode* node = TreeItemNode(tree, it);
    if (!node) continue;
    if (!path.empty() && node->path == path) return it;
    if (path.empty() && node->path.empty() && node->name == name && node->pidl) return it;
  }
  return nullptr;
}

std::wstring CaretPath(HWND tree) {
  const TreeNode* node = TreeItemNode(tree, Next(tree, TVGN_CARET));
  return node ? node->path : L"<none>";
}

int ChildCount(HWND tree, HTREEITEM item) {
  int n = 0;
  for (HTREEITEM c = Next(tree, TVGN_CHILD, item); c; c = Next(tree, TVGN_NEXT, c)) ++n;
  return n;
}

RECT ChildRect(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(parent, &a);
  ScreenToClient(parent, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

class BrowserTree : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    root = testenv::MakeTempDir("tree");
    live = root + "/live";
    plat::CreateFolders(Wide(live));
    for (int i = 1; i <= 5; ++i) {
      const std::string sub = live + "/s" + std::to_string(i);
      plat::CreateFolders(Wide(sub));
      enginetest::WriteFile(sub, testwin::JpegName(1), enginetest::MakeJpeg(41, 30));
    }
    enginetest::Bytes zip(22, 0);
    zip[0] = 'P';
    zip[1] = 'K';
    zip[2] = 5;
    zip[3] = 6;
    enginetest::WriteFile(live, "pack.zip", zip);
    enginetest::WriteFile(live, testwin::JpegName(1), enginetest::MakeJpeg(41, 30));
    ctx->settings.values.BrowserTreeVisible = true;
    ctx->settings.values.BrowserTreeWidth = 240;
    ctx->settings.values.BrowserThumbSize = 128;
    StartEngine();
    OpenAndSettle(live, 1);
  }
  void TearDown() override {
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }
  // Opens the browser and waits until the tree selected the shown folder.
  void OpenSynced() {
    BrowserWindow::Open(*ctx);
    ASSERT_NE(ctx->browser.frameWnd, nullptr);
    ASSERT_NE(ctx->browser.treeWnd, nullptr);
    ASSERT_TRUE(Pump([&] { return CaretPath(ctx->browser.treeWnd) == Wide(live); })) << "caret "
                                                                                      << plat::WideToUtf8(CaretPath(ctx->browser.treeWnd));
  }
  // Opens and synced, without shell change notifications: the test folders lie below /tmp,
  // where other programs make and remove folders at any time, and each of those would list
  // /tmp anew (closing what a test opened below it).
  void OpenQuiet() {
    OpenSynced();
    if (HasFatalFailure()) return;
    BrowserWindow& b = ctx->browser;
    BrowserWindow::UnregisterShellChanges(*ctx);
    Pump([] { return false; }, std::chrono::milliseconds(50));
    KillTimer(b.frameWnd, 143);
    for (PIDLIST_ABSOLUTE p : b.changedFolders) ILFree(p);
    b.changedFolders.clear();
    ASSERT_TRUE(Pump([&] { return CaretPath(b.treeWnd) == Wide(live) && b.syncPath.empty(); }));
  }
  HTREEITEM Item(const std::string& path) { return FindShown(ctx->browser.treeWnd, Wide(path)); }
  TreeNode* Node(const std::string& path) { return TreeItemNode(ctx->browser.treeWnd, Item(path)); }
  // Expands live by its key and waits for its children.
  void ExpandLive() {
    SendMessageW(ctx->browser.treeWnd, WM_KEYDOWN, VK_RIGHT, 0);
    ASSERT_TRUE(Pump([&] {
      const TreeNode* n = Node(live);
      return n && n->loaded && ChildCount(ctx->browser.treeWnd, Item(live)) >= 5;
    }));
  }
  void Key(UINT vk) { SendMessageW(ctx->browser.treeWnd, WM_KEYDOWN, vk, 0); }

  std::string root, live;
};

TEST_F(BrowserTree, ThePaneWalksToTheShownFolderAndSitsBelowTheBar) {
  LogCapture log;
  OpenSynced();
  BrowserWindow& b = ctx->browser;
  EXPECT_EQ(b.treeSelectedPath, Wide(live));
  // Desktop, Computer and "/" were opened on the way.
  HTREEITEM top = Next(b.treeWnd, TVGN_ROOT);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(TreeItemNode(b.treeWnd, top)->depth, 0);
  EXPECT_NE(FindShown(b.treeWnd, L"", L"Computer"), nullptr);
  EXPECT_NE(Item("/"), nullptr);
  EXPECT_NE(Item(root), nullptr);
  const RECT tree = ChildRect(b.frameWnd, b.treeWnd), view = ChildRect(b.frameWnd, b.viewWnd);
  EXPECT_EQ(tree.left, 0);
  EXPECT_EQ(tree.top, 30);
  EXPECT_EQ(tree.right, 240);
  EXPECT_EQ(view.left, 246);
  EXPECT_EQ(view.top, 30);
  EXPECT_EQ(SendMessageW(b.treeWnd, TVM_GETBKCOLOR, 0, 0), static_cast<LRESULT>(RGB(0x38, 0x38, 0x38)));
  EXPECT_EQ(SendMessageW(b.treeWnd, TVM_GETITEMHEIGHT, 0, 0), 24);
  EXPECT_NE(b.shellNotifyId, 0u);
  EXPECT_TRUE(log.Has("tree create visible=1 dip=240 shcn=" + std::to_string(b.shellNotifyId))) << log.Text();
}

TEST_F(BrowserTree, RightExpandsThenEntersAndArrowKeysNavigateThrottled) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  {
    LogCapture log;
    ExpandLive();
    EXPECT_TRUE(log.Has("tree filtered=1 kept=5")) << log.Text();  // the ZIP
  }
  EXPECT_EQ(ChildCount(b.treeWnd, Item(live)), 5);
  // Each item's text, read from the control, is its node's name.
  int at = 0;
  for (HTREEITEM c = Next(b.treeWnd, TVGN_CHILD, Item(live)); c; c = Next(b.treeWnd, TVGN_NEXT, c)) {
    wchar_t text[32] = {};
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT;
    it.hItem = c;
    it.pszText = text;
    it.cchTextMax = 32;
    ASSERT_TRUE(SendMessageW(b.treeWnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(std::wstring(text), L"s" + std::to_wstring(++at));
    EXPECT_EQ(TreeItemNode(b.treeWnd, c)->name, std::wstring(text));
  }
  LogCapture log;
  Key(VK_RIGHT);
  EXPECT_EQ(CaretPath(b.treeWnd), Wide(live + "/s1"));
  EXPECT_EQ(b.pendingTarget, Wide(live + "/s1"));  // navigated at once
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Key(VK_DOWN);
  }
  EXPECT_EQ(CaretPath(b.treeWnd), Wide(live + "/s4"));
  ASSERT_TRUE(Pump([&] { return ctx->fileList.SourceFolder() == Wide(live + "/s4") && !b.treeNavThrottle; }));
  const std::string& text = log.Text();
  EXPECT_NE(text.find("tree select -> navigate"), std::string::npos) << text;
  EXPECT_NE(text.find("navigate " + live + "/s1 arc=0"), std::string::npos) << text;
  EXPECT_NE(text.find("navigate " + live + "/s4 arc=0"), std::string::npos) << text;
  EXPECT_EQ(text.find("navigate " + live + "/s2 arc=0"), std::string::npos) << text;
  EXPECT_EQ(text.find("navigate " + live + "/s3 arc=0"), std::string::npos) << text;
  // The viewer's new folder is the tree's own selection: nothing to walk to.
  EXPECT_TRUE(b.syncPath.empty());
  EXPECT_EQ(CaretPath(b.treeWnd), Wide(live + "/s4"));
}

// The control's selection notification of a person's click on Computer.
TEST_F(BrowserTree, AVirtualFolderShowsItsNameAndDoesNotNavigate) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  HTREEITEM computer = FindShown(b.treeWnd, L"", L"Computer");
  ASSERT_NE(computer, nullptr);
  NMTREEVIEWW nm{};
  nm.hdr.hwndFrom = b.treeWnd;
  nm.hdr.code = TVN_SELCHANGEDW;
  nm.action = TVC_BYMOUSE;
  nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
  nm.itemNew.hItem = computer;
  nm.itemNew.lParam = reinterpret_cast<LPARAM>(TreeItemNode(b.treeWnd, computer));
  LogCapture log;
  SendMessageW(b.frameWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  EXPECT_EQ(b.addressText, L"Computer");
  EXPECT_TRUE(b.treeSelectedPath.empty());
  EXPECT_TRUE(b.pendingTarget.empty());
  EXPECT_TRUE(log.Has("tree select non-fs name=Computer")) << log.Text();
  EXPECT_FALSE(log.Has("tree select -> navigate"));
}

TEST_F(BrowserTree, AFolderMadeInAnExpandedFolderShowsWithTheSelectionKept) {
  OpenSynced();
  BrowserWindow& b = ctx->browser;
  ExpandLive();
  Key(VK_RIGHT);  // s1 selected (and shown by the viewer)
  ASSERT_TRUE(Pump([&] { return ctx->fileList.SourceFolder() == Wide(live + "/s1") && !b.treeNavThrottle; }));
  LogCapture log;
  plat::CreateFolders(Wide(live + "/s6"));
  ASSERT_TRUE(Pump([&] {
    const TreeNode* n = Node(live);
    return n && n->loaded && Item(live + "/s6") && CaretPath(b.treeWnd) == Wide(live + "/s1");
  }, std::chrono::seconds(60)));  // changes elsewhere in /tmp hold the debounce back while they last
  EXPECT_EQ(ChildCount(b.treeWnd, Item(live)), 6);
  EXPECT_EQ(b.treeSelectedPath, Wide(live + "/s1"));
  // The new folder came with a listing of live (the refresh of live, or of an ancestor that
  // changed meanwhile, walking back to the selection).
  EXPECT_TRUE(log.Has("tree filtered=1 kept=6")) << log.Text();
}

// F5 lists the selected folder anew, without any change notice, and keeps it selected.
TEST_F(BrowserTree, F5ReloadsTheSelectedFolderAndKeepsTheSelection) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  ExpandLive();
  plat::CreateFolders(Wide(live + "/late"));
  ASSERT_EQ(Item(live + "/late"), nullptr);
  LogCapture log;
  Key(VK_F5);
  EXPECT_TRUE(log.Has("tree manual-refresh")) << log.Text();
  ASSERT_TRUE(Pump([&] { return Node(live) && Node(live)->loaded && Item(live + "/late"); })) << log.Text();
  EXPECT_EQ(CaretPath(b.treeWnd), Wide(live));
}

// A change that comes while the folder is being listed waits for the listing's end, then
// lists the folder again.
TEST_F(BrowserTree, AChangeDuringTheListingIsAppliedWhenTheListingEnds) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  ExpandLive();
  ASSERT_TRUE(BrowserWindow::RefreshTreeNode(*ctx, Item(live)));
  TreeNode* node = Node(live);
  ASSERT_TRUE(node && node->loading);
  LogCapture log;
  BrowserWindow::QueueChangedFolder(*ctx, ILClone(node->pidl), true);
  BrowserWindow::RefreshQueuedTreeFolders(*ctx);
  EXPECT_EQ(b.heldFolders.size(), 1u);
  ASSERT_TRUE(Pump([&] { return b.heldFolders.empty() && b.changedFolders.empty() && Node(live) && Node(live)->loaded; }));
  EXPECT_EQ(log.Count("tree shell-refresh nodes=1"), 1u) << log.Text();
}

// A refresh while the tree walks to a folder leaves the walk its target.
TEST_F(BrowserTree, ARefreshDuringAWalkKeepsItsTarget) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  BrowserWindow::SyncTreeToPath(*ctx, Wide(live + "/s2"));
  TreeNode* node = Node(live);
  ASSERT_NE(node, nullptr);
  LogCapture log;
  BrowserWindow::QueueChangedFolder(*ctx, ILClone(node->pidl), true);
  BrowserWindow::RefreshQueuedTreeFolders(*ctx);
  EXPECT_EQ(b.syncPath, Wide(live + "/s2"));
  ASSERT_TRUE(Pump([&] { return CaretPath(b.treeWnd) == Wide(live + "/s2"); }));
  EXPECT_TRUE(log.Has("tree shell-refresh nodes=1")) << log.Text();
}

// The walk to a folder five levels below the shown one has the folders on the way listed by
// the resolve job itself and takes each listing for its node when it is inserted; none is left
// over.
TEST_F(BrowserTree, AWalkListsTheFoldersOnTheWayAheadAndTakesEachForItsNode) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  std::string deep = live + "/s3";
  for (int i = 0; i < 5; ++i) {
    plat::CreateFolders(Wide(deep + "/side"));
    deep += "/w" + std::to_string(i);
  }
  plat::CreateFolders(Wide(deep));
  const std::uint64_t before = b.requestSerial;
  BrowserWindow::SyncTreeToPath(*ctx, Wide(deep));
  ASSERT_TRUE(Pump([&] { return CaretPath(b.treeWnd) == Wide(deep) && b.syncPath.empty(); }, std::chrono::seconds(30)));
  // One resolve with its tokens for the listings ahead (live, s3, w0 .. w3): the walk asked for
  // no listing of its own.
  EXPECT_EQ(b.requestSerial - before, 1u + kResolveAheadMax);
  EXPECT_TRUE(b.aheadListings.empty());
  EXPECT_TRUE(b.aheadResults.empty());
  EXPECT_TRUE(b.readyTreeResults.empty());
  EXPECT_TRUE(b.pendingChildren.empty());
  std::string at = live + "/s3";
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ChildCount(b.treeWnd, Item(at)), 2) << at;
    const TreeNode* n = Node(at);
    ASSERT_NE(n, nullptr) << at;
    EXPECT_TRUE(n->loaded) << at;
    at += "/w" + std::to_string(i);
  }
  EXPECT_EQ(b.treeSelectedPath, Wide(deep));
}

// A walk holds the tree's painting from its request to its selection, and gives it back then;
// held with no walk to end it (a listing that never comes), it is given back by itself.
TEST_F(BrowserTree, AWalkHoldsTheTreesPaintingUntilItSelects) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  ASSERT_FALSE(b.treePaintHeld);
  const std::string deep = live + "/s2/h1/h2";
  plat::CreateFolders(Wide(deep));
  BrowserWindow::SyncTreeToPath(*ctx, Wide(deep));
  EXPECT_TRUE(b.treePaintHeld);
  ASSERT_TRUE(Pump([&] { return CaretPath(b.treeWnd) == Wide(deep); }, std::chrono::seconds(30)));
  EXPECT_TRUE(b.syncPath.empty());
  EXPECT_FALSE(b.treePaintHeld);
  EXPECT_EQ(ChildCount(b.treeWnd, Item(live + "/s2")), 1);
  EXPECT_EQ(ChildCount(b.treeWnd, Item(live + "/s2/h1")), 1);

  // A walk that ends without selecting gives it back too.
  BrowserWindow::HoldTreePaint(*ctx);
  EXPECT_TRUE(b.treePaintHeld);
  BrowserWindow::ClearTreeSync(*ctx);
  EXPECT_FALSE(b.treePaintHeld);

  BrowserWindow::HoldTreePaint(*ctx);
  ASSERT_TRUE(b.treePaintHeld);
  EXPECT_TRUE(Pump([&] { return !b.treePaintHeld; }, std::chrono::seconds(10)));
  // The tree answers the person again: Left goes up from the selected folder.
  Key(VK_LEFT);
  EXPECT_TRUE(Pump([&] { return CaretPath(b.treeWnd) == Wide(live + "/s2/h1"); }));
}

// A folder that changes after the walk listed it ahead, before its node was inserted: that
// listing is dropped with the change and the folder listed anew, so the new folder shows.
TEST_F(BrowserTree, AFolderChangedWhileItsListingWaitedIsListedAnew) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  const std::string mid = live + "/s4/m1", deep = mid + "/m2/m3";
  plat::CreateFolders(Wide(deep));
  // The walk's listings ahead, held until their nodes exist: the walk itself waits (its list
  // aside) until they are all here.
  PIDLIST_ABSOLUTE target = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHParseDisplayName(Wide(deep).c_str(), nullptr, &target, 0, nullptr)));
  b.syncPath = Wide(deep);
  b.syncPidl = target;
  BrowserWindow::ListAheadOfSync(*ctx, Node(live)->pidl);
  b.syncPidl = nullptr;
  ASSERT_EQ(b.aheadListings.size(), 3u);  // s4, m1, m2
  const bool held = Pump([&] { return b.aheadResults.size() == 3; });
  b.syncPidl = target;
  ASSERT_TRUE(held);
  plat::CreateFolders(Wide(mid + "/made"));
  PIDLIST_ABSOLUTE changed = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHParseDisplayName(Wide(mid).c_str(), nullptr, &changed, 0, nullptr)));
  BrowserWindow::QueueChangedFolder(*ctx, changed, true);
  BrowserWindow::RefreshQueuedTreeFolders(*ctx);
  EXPECT_EQ(b.aheadListings.size(), 2u);
  EXPECT_EQ(b.aheadResults.size(), 2u);
  BrowserWindow::ContinueTreeSync(*ctx);
  ASSERT_TRUE(Pump([&] { return CaretPath(b.treeWnd) == Wide(deep) && b.syncPath.empty(); }));
  EXPECT_EQ(ChildCount(b.treeWnd, Item(mid)), 2);  // m2 and the folder made
  EXPECT_NE(Item(mid + "/made"), nullptr);
  EXPECT_TRUE(b.aheadListings.empty());
}

TEST_F(BrowserTree, AVolumeChangeRefreshesComputer) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  const DEV_BROADCAST_VOLUME volume{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 0, 0};
  LogCapture log;
  EXPECT_EQ(SendMessageW(b.frameWnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume)), 1);
  EXPECT_EQ(SendMessageW(b.frameWnd, WM_DEVICECHANGE, 0x0007, 0), 1);  // another device event: nothing
  EXPECT_EQ(b.changedFolders.size(), 2u);  // the desktop and Computer
  ASSERT_TRUE(Pump([&] { return b.changedFolders.empty() && CaretPath(b.treeWnd) == Wide(live); }));
  EXPECT_TRUE(log.Has("tree devicechange refresh")) << log.Text();
  // The desktop is listed anew first, and Computer with it (its old node went with the listing).
  EXPECT_TRUE(log.Has("tree shell-refresh nodes=1")) << log.Text();
}

// Changes that never pause for the 400 ms of the debounce (as a busy /tmp makes them) still
// refresh the queued folders while they go on.
TEST_F(BrowserTree, ChangesWithoutAPauseStillRefresh) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  const DEV_BROADCAST_VOLUME volume{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 0, 0};
  LogCapture log;
  bool refreshed = false;
  for (int i = 0; i < 300 && !refreshed; ++i) {
    SendMessageW(b.frameWnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
    refreshed = Pump([&] { return b.changedFolders.empty(); }, std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(refreshed);
  EXPECT_TRUE(log.Has("tree shell-refresh nodes=")) << log.Text();
}

int g_deviceChanges = 0;
LRESULT CountDeviceChanges(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (msg == WM_DEVICECHANGE) ++g_deviceChanges;
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// A real mount: the shell's watcher tells the frame, which lists the desktop and Computer anew.
TEST_F(BrowserTree, AMountedTmpfsRefreshesTheTree) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  OpenSynced();
  BrowserWindow& b = ctx->browser;
  g_deviceChanges = 0;
  ASSERT_TRUE(SetWindowSubclass(b.frameWnd, &CountDeviceChanges, 7, 0));
  const std::string point = root + "/mnt";
  plat::CreateFolders(Wide(point));
  LogCapture log;
  ASSERT_EQ(::mount("none", point.c_str(), "tmpfs", 0, "size=1m"), 0) << "mount: errno " << errno;
  const bool heard = Pump([&] { return g_deviceChanges >= 1 && b.changedFolders.empty(); }, std::chrono::seconds(60));
  ::umount(point.c_str());
  ASSERT_TRUE(heard);
  ASSERT_TRUE(Pump([&] { return g_deviceChanges >= 2 && b.changedFolders.empty() && CaretPath(b.treeWnd) == Wide(live); },
                   std::chrono::seconds(60)));
  RemoveWindowSubclass(b.frameWnd, &CountDeviceChanges, 7);
  EXPECT_GE(log.Count("tree devicechange refresh"), 2u) << log.Text();
}

TEST_F(BrowserTree, APathThatDoesNotResolveKeepsTheSelection) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  BrowserWindow::SyncTreeToPath(*ctx, Wide(root + "/gone/deeper"));
  EXPECT_EQ(b.syncPath, Wide(root + "/gone/deeper"));
  ASSERT_TRUE(Pump([&] { return b.syncPath.empty() && b.syncToken == 0; }));
  EXPECT_EQ(CaretPath(b.treeWnd), Wide(live));
  EXPECT_EQ(b.treeSelectedPath, Wide(live));
}

// Folders whose names differ only in case are two folders: a sync to one after the other
// walks to it.
TEST_F(BrowserTree, ASyncToAFolderThatDiffersOnlyInCaseSelectsIt) {
  plat::CreateFolders(Wide(live + "/Case"));
  plat::CreateFolders(Wide(live + "/case"));
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  BrowserWindow::SyncTreeToPath(*ctx, Wide(live + "/Case"));
  ASSERT_TRUE(Pump([&] { return CaretPath(b.treeWnd) == Wide(live + "/Case") && b.syncPath.empty(); }));
  BrowserWindow::SyncTreeToPath(*ctx, Wide(live + "/case"));
  EXPECT_TRUE(Pump([&] { return CaretPath(b.treeWnd) == Wide(live + "/case") && b.syncPath.empty(); }))
      << plat::WideToUtf8(CaretPath(b.treeWnd));
  EXPECT_EQ(b.treeSelectedPath, Wide(live + "/case"));
}

// 70 folders deep: the walk stops at 64 levels, a node at depth 63 has no button and is never
// listed.
TEST_F(BrowserTree, ADeepPathEndsTheWalkAtTheDepthLimit) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  std::string deep = live + "/s1";
  for (int i = 0; i < 70; ++i) deep += "/d";
  plat::CreateFolders(Wide(deep));
  BrowserWindow::SyncTreeToPath(*ctx, Wide(deep));
  ASSERT_TRUE(Pump([&] { return b.syncPath.empty(); }, std::chrono::seconds(60)));
  int deepest = 0;
  for (HTREEITEM it = Next(b.treeWnd, TVGN_ROOT); it; it = Next(b.treeWnd, TVGN_NEXTVISIBLE, it)) {
    const TreeNode* n = TreeItemNode(b.treeWnd, it);
    if (n) deepest = std::max(deepest, n->depth);
  }
  EXPECT_LE(deepest, 63);
  EXPECT_GE(deepest, 60);
}

TEST_F(BrowserTree, HidingThePaneKeepsTheTopTileRow) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  b.fileFilterActive = true;
  b.visibleFiles.resize(1000);
  std::iota(b.visibleFiles.begin(), b.visibleFiles.end(), 0);
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, *ctx);
  ASSERT_GT(l.columns, 0);
  b.scrollY = 10 * l.rowPitch + 5;
  const int anchor = 10 * l.columns;
  LogCapture log;
  SendMessageW(b.frameWnd, WM_APP + 22, 2, 0);
  EXPECT_FALSE(b.treeVisible);
  EXPECT_FALSE(ctx->settings.values.BrowserTreeVisible);
  EXPECT_FALSE(IsWindowVisible(b.treeWnd));
  EXPECT_EQ(ChildRect(b.frameWnd, b.viewWnd).left, 0);
  TileLayout after;
  BrowserWindow::ComputeTileLayout(after, *ctx);
  EXPECT_FLOAT_EQ(b.scrollY, static_cast<float>(anchor / after.columns) * after.rowPitch);
  EXPECT_TRUE(log.Has("tree toggle visible=0 dip=240 cols=" + std::to_string(l.columns) +
                      " anchor=" + std::to_string(anchor)))
      << log.Text();
  SendMessageW(b.frameWnd, WM_APP + 22, 2, 0);
  EXPECT_TRUE(b.treeVisible);
  EXPECT_EQ(ChildRect(b.frameWnd, b.viewWnd).left, 246);
}

TEST_F(BrowserTree, TheSplitterDragKeepsItsLimits) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  RECT client{};
  GetClientRect(b.frameWnd, &client);
  auto drag = [&](int from, int to) {
    SendMessageW(b.frameWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, 200));
    SendMessageW(b.frameWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, 200));
    SendMessageW(b.frameWnd, WM_LBUTTONUP, 0, MAKELPARAM(to, 200));
  };
  {
    LogCapture log;
    drag(242, 342);
    EXPECT_EQ(b.treeWidthDip, 340);
    EXPECT_EQ(ctx->settings.values.BrowserTreeWidth, 340);
    EXPECT_TRUE(log.Has("tree split dip=340 px=340")) << log.Text();
  }
  drag(342, 5);
  EXPECT_EQ(b.treeWidthDip, 120);
  EXPECT_EQ(b.TreePaneWidth(), 120);
  drag(122, 2000);
  EXPECT_EQ(b.treeWidthDip, 800);
  const int width = client.right;
  EXPECT_EQ(b.TreePaneWidth(), std::min(800, std::max(120, width - 200 - 6)));
  EXPECT_FALSE(b.splitterDragging);
}

TEST_F(BrowserTree, TheBarsButtonsAndPath) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  const HWND buttons[] = {b.backButton, b.forwardButton, b.upButton};
  for (int i = 0; i < 3; ++i) {
    const RECT r = ChildRect(b.frameWnd, buttons[i]);
    EXPECT_EQ(r.left, 6 + 26 * i);
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.right - r.left, 24);
    EXPECT_EQ(r.bottom - r.top, 24);
  }
  EXPECT_FALSE(IsWindowEnabled(b.backButton));
  EXPECT_FALSE(IsWindowEnabled(b.forwardButton));
  EXPECT_TRUE(IsWindowEnabled(b.upButton));
  EXPECT_EQ(b.addressText, Wide(live));
  wchar_t text[8192];
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = b.frameWnd;
  ti.uId = reinterpret_cast<UINT_PTR>(b.addressPath);
  ti.lpszText = text;
  SendMessageW(b.addressTooltip, TTM_GETTEXTW, 8192, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::wstring(text), Wide(live));
  ti.uId = reinterpret_cast<UINT_PTR>(b.backButton);
  SendMessageW(b.addressTooltip, TTM_GETTEXTW, 8192, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::wstring(text).find(L'\t'), std::wstring::npos);  // the shortcut after a blank

  BrowserWindow::Navigate(*ctx, Wide(live + "/s2"));
  ASSERT_TRUE(Pump([&] { return b.pendingTarget.empty() && ctx->fileList.SourceFolder() == Wide(live + "/s2"); }));
  EXPECT_TRUE(IsWindowEnabled(b.backButton));
  EXPECT_FALSE(IsWindowEnabled(b.forwardButton));
  EXPECT_EQ(b.addressText, Wide(live + "/s2"));

  // A 4,000-character location: shown shortened, whole in the tooltip.
  std::wstring longPath = L"/";
  while (longPath.size() < 4000) longPath += L"folder/";
  BrowserWindow::SetAddressText(*ctx, longPath);
  ti.uId = reinterpret_cast<UINT_PTR>(b.addressPath);
  SendMessageW(b.addressTooltip, TTM_GETTEXTW, 8192, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::wstring(text), longPath);
  wchar_t shown[8192];
  EXPECT_EQ(GetWindowTextW(b.addressPath, shown, 8192), static_cast<int>(longPath.size()));
}

// The buttons drawn into a bitmap: the bar colour for a disabled button under the pointer,
// the hover fill for an enabled one, the pressed fill while pressed.
TEST_F(BrowserTree, NavButtonsAreDrawnByTheirState) {
  OpenQuiet();
  BrowserWindow& b = ctx->browser;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 24;
  bi.bmiHeader.biHeight = -24;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  auto pixelAfter = [&](HWND button, UINT state) {
    b.hoverButton = button;
    DRAWITEMSTRUCT dis{ODT_BUTTON, 0, 0, ODA_DRAWENTIRE, state, button, mem, RECT{0, 0, 24, 24}, 0};
    EXPECT_TRUE(BrowserWindow::DrawNavButton(*ctx, &dis));
    GdiFlush();
    const auto* px = static_cast<const std::uint32_t*>(bits);
    return px[3 * 24 + 3] & 0xFFFFFFu;  // inside the rounded fill, away from the arrow
  };
  EXPECT_EQ(pixelAfter(b.backButton, ODS_DISABLED), 0x434343u);
  EXPECT_EQ(pixelAfter(b.upButton, 0), 0x555555u);
  EXPECT_EQ(pixelAfter(b.upButton, ODS_SELECTED), 0x626262u);
  DRAWITEMSTRUCT other{ODT_BUTTON, 0, 0, ODA_DRAWENTIRE, 0, b.addressPath, mem, RECT{0, 0, 24, 24}, 0};
  EXPECT_FALSE(BrowserWindow::DrawNavButton(*ctx, &other));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  b.hoverButton = nullptr;
}

}  // namespace
