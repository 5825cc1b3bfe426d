// The browser's state dump (frame message WM_APP+22 with wParam 1): its bytes (a byte-order
// mark, 62 key=value lines in order, CR LF each), its values from the live state of the
// playlist and folder views, its private file (0600, a link at the name refused, replaced by
// the next dump), line breaks of names written as blanks, and the cut at 16383 characters.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/window/tree_view.h"
#include "tests/browser/frame/browser_playlist_fixture.h"

using browser::BrowserWindow;
using browser::TileLayout;
using browser::TreeItemNode;
using browser::TreeNode;

namespace {

using pltest::Pump;
using pltest::Wide;

// Order matters here: the playlist test compares this list with the parsed keys element by
// element, so a key that is added, dropped or moved in the dump has to change at the same place
// here.
const char* const kKeys[] = {
    "dpi",          "thumbDip",     "thumbStep",   "thumbStepMax", "cellPix",      "rowH",         "cellsPerRow",
    "totalCells",   "totalRows",    "scrollY",     "topPos",       "topName",      "selectedIdx",  "filterFocus",
    "filterLen",    "filter",       "treeVisible", "treeDip",      "treeWidthPx",  "viewLeftPx",   "frameW",
    "treeJobs",     "treePending",  "treeSelected", "treeItems",   "treeSelLabel", "treeSelIsFs",  "pathBarH",
    "pathBar",      "treeFiltered", "treeRootKids", "treeSelKids", "tiles",        "tileVis",      "selTile",
    "tileNames",    "imageVis",     "fileCount",   "isArchive",    "archiveDir",   "loc",          "histPos",
    "histCount",    "histCur",      "canBack",     "canFwd",       "canUp",        "upLoc",        "navPending",
    "addrBarVisible", "bgCanvas",   "bgPanel",     "bgAddr",       "bgSeam",       "treeBk",       "thumbDefault",
    "plView",       "plName",       "plCount",     "plDragging",   "plDropIns",    "plMissing"};

std::string DumpPath() { return plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/xq-browser-state.txt"; }

// Opens in binary so that the CR LF pairs reach Parse unchanged. A file that can't be opened
// yields an empty string, which Parse turns into a Dump without keys.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The keys stay in a vector beside the map because the map sorts its entries and folds duplicates;
// only the vector can show the order and number of the lines.
struct Dump {
  std::string bytes;
  std::vector<std::string> keys;
  std::map<std::string, std::string> values;
  bool allCrLf = true;
};

// Splits the dump into lines without rejecting anything, so that a malformed dump is still there
// for the tests to judge. For "dpi=96\r\n" it records the key "dpi" with the value "96".
Dump Parse(const std::string& bytes) {
  Dump d;
  d.bytes = bytes;
  // A prefix test: rfind from position 0 can match only at the start. The mark's three bytes are
  // skipped, or they would become part of the first key.
  std::size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // A line that ends in a bare LF, or a last line cut off before its CR, clears the flag for the
    // whole dump.
    if (line.empty() || line.back() != '\r') d.allCrLf = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splits at the first '=', so a value may contain further ones. Without any '=', substr takes
    // the whole line as the key, and no value is stored.
    const std::size_t eq = line.find('=');
    d.keys.push_back(line.substr(0, eq));
    if (eq != std::string::npos) d.values[line.substr(0, eq)] = line.substr(eq + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return d;
}

void ExpectValues(const Dump& d, const std::map<std::string, std::string>& want) {
  // A key absent from the dump makes at() throw, which ends the test at that key; a wrong value
  // only records a failure and the loop goes on.
  for (const auto& [key, value] : want) EXPECT_EQ(d.values.at(key), value) << key;
}

// The item is the starting point for TVGN_CHILD and TVGN_NEXT. TVGN_ROOT and TVGN_CARET need none,
// hence the null default.
HTREEITEM Next(HWND tree, WPARAM what, HTREEITEM item = nullptr) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
}

// The node names of an item's children (of the top level for null) joined by '|', as the tree
// holds them.
std::string ChildNames(HWND tree, HTREEITEM item) {
  std::string out;
  for (HTREEITEM c = Next(tree, item ? TVGN_CHILD : TVGN_ROOT, item); c; c = Next(tree, TVGN_NEXT, c)) {
    // An item without a node shows as "?" instead of being skipped, so it still counts in the
    // compared text. Two children alpha and beta give "alpha|beta".
    const TreeNode* n = TreeItemNode(tree, c);
    out += (out.empty() ? "" : "|") + (n ? plat::WideToUtf8(n->name) : std::string("?"));
  }
  return out;
}

class BrowserStateDump : public pltest::PlaylistBrowser {
 protected:
  Dump DumpNow() {
    // The old file goes first, so a dump that fails to write reads as empty instead of passing off
    // earlier values. SendMessageW returns only after the frame has handled the message, so the
    // file can be read at once.
    std::remove(DumpPath().c_str());
    SendMessageW(ctx->browser.frameWnd, WM_APP + 22, 1, 0);
    return Parse(ReadAll(DumpPath()));
  }
  // The folder view with the tree pane walked to the shown folder, its children listed; shell
  // change notices off, since other programs change /tmp, above the test folder, at any time.
  void ShowFolderWithTree() {
    // Both folders exist before the tree lists anything, since change notices are turned off
    // below. They are made in reverse order, so the expected "alpha|beta" can't come from the
    // order of creation.
    plat::CreateFolders(Wide(dir + "/beta"));
    plat::CreateFolders(Wide(dir + "/alpha"));
    // Set before Open, as the assertions below need the tree window to exist once the browser is
    // open.
    ctx->settings.values.BrowserTreeVisible = true;
    window::OpenFile(*ctx, Path(1), window::OpenIntent::User);
    ASSERT_TRUE(Shows(Path(1), 1));
    BrowserWindow::Open(*ctx);
    BrowserWindow& b = ctx->browser;
    ASSERT_NE(b.frameWnd, nullptr);
    ASSERT_NE(b.treeWnd, nullptr);
    ASSERT_TRUE(Pump([&] { return b.treeSelectedPath == Wide(dir) && b.syncPath.empty(); }));
    BrowserWindow::UnregisterShellChanges(*ctx);
    KillTimer(b.frameWnd, 143);
    // The list holds raw PIDLs that clear() would not release, so each one is freed first;
    // clearing afterwards leaves no freed pointer behind in the browser.
    for (PIDLIST_ABSOLUTE p : b.changedFolders) ILFree(p);
    b.changedFolders.clear();
    HTREEITEM caret = Next(b.treeWnd, TVGN_CARET);
    SendMessageW(b.treeWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(caret));
    ASSERT_TRUE(Pump([&] {
      // The caret's node is looked up again on every pass. Both conditions are needed: the node's
      // children have been loaded and no other child listing is still pending.
      const TreeNode* n = TreeItemNode(b.treeWnd, Next(b.treeWnd, TVGN_CARET));
      return n && n->loaded && b.pendingChildren.empty();
    }));
  }
};

TEST_F(BrowserStateDump, ThePlaylistViewsDumpHasTheSixtyTwoLinesInOrder) {
  PlayTripAndBrowse();
  // Waits for the probes to finish, because plMissing is 1 only after the one missing file of the
  // playlist has been found.
  ASSERT_TRUE(Pump([&] { return ctx->browser.missingItems.size() == 1 && ctx->browser.probesInFlight.empty(); }));
  LogCapture log;
  const Dump d = DumpNow();
  ASSERT_EQ(d.bytes.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_TRUE(d.allCrLf);
  ASSERT_EQ(d.keys, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));
  // imageVis counts all five playlist items, the missing one included, while tileVis is 0 and
  // tileNames empty because folder tiles belong to the folder view.
  const std::map<std::string, std::string> want = {
      {"plView", "1"},       {"plName", "trip"},      {"plCount", "5"},      {"plMissing", "1"},
      {"imageVis", "5"},     {"bgCanvas", "2E2E2E"},  {"bgPanel", "383838"}, {"bgAddr", "434343"},
      {"bgSeam", "232323"},  {"thumbDefault", "128"}, {"thumbStepMax", "5"}, {"topPos", "0"},
      {"topName", "q0.jpg"}, {"thumbDip", "128"},     {"thumbStep", "1"},    {"tileVis", "0"},
      {"tileNames", ""},     {"selectedIdx", "0"},    {"plDragging", "0"},   {"plDropIns", "-1"},
      {"dpi", "96"},         {"cellPix", "128.0"},    {"scrollY", "0.0"},    {"pathBarH", "30"},
      {"totalCells", "5"},   {"filterFocus", "0"},    {"filterLen", "0"},    {"treeBk", "383838"}};
  ExpectValues(d, want);
  // The column count depends on the width of the window, so it is taken from the live layout
  // instead of a fixed number.
  const TileLayout l = Layout();
  EXPECT_EQ(d.values.at("cellsPerRow"), std::to_string(l.columns));
  EXPECT_TRUE(log.Has("state-dump dip=128 cols=" + std::to_string(l.columns) + " topPos=0 focus=0")) << log.Text();
  struct stat st {};
  ASSERT_EQ(stat(DumpPath().c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(BrowserStateDump, TheFolderViewsDumpReadsTheTilesAndTheHistory) {
  plat::CreateFolders(Wide(dir + "/sub"));
  ShowFolderAndBrowse(2);
  // Two tiles are awaited, the "^" entry that leads tileNames and the new sub folder, so the dump
  // isn't taken before the folder has been listed.
  ASSERT_TRUE(Pump([&] { return ctx->browser.folderTiles.size() >= 2; }));
  const Dump d = DumpNow();
  EXPECT_EQ(d.values.at("plView"), "0");
  EXPECT_EQ(d.values.at("plName"), "");
  EXPECT_EQ(d.values.at("imageVis"), "5");
  EXPECT_EQ(d.values.at("fileCount"), "5");
  EXPECT_EQ(d.values.at("selectedIdx"), "2");
  EXPECT_EQ(d.values.at("isArchive"), "0");
  EXPECT_EQ(d.values.at("tiles"), std::to_string(ctx->browser.folderTiles.size()));
  EXPECT_EQ(d.values.at("tileVis"), std::to_string(ctx->browser.folderTiles.size()));
  EXPECT_NE(d.values.at("tileNames").find("/sub"), std::string::npos) << d.values.at("tileNames");
  EXPECT_EQ(d.values.at("tileNames").rfind("^", 0), 0u) << d.values.at("tileNames");
  EXPECT_EQ(d.values.at("loc"), dir);
  EXPECT_EQ(d.values.at("histCount"), "1");
  EXPECT_EQ(d.values.at("histCur"), dir);
  EXPECT_EQ(d.values.at("canBack"), "0");
  EXPECT_EQ(d.values.at("canUp"), "1");
}

TEST_F(BrowserStateDump, TheTreeAndAddressBarLinesAreReadFromThePaneAndTheBar) {
  ShowFolderWithTree();
  BrowserWindow& b = ctx->browser;
  const Dump d = DumpNow();
  // Checked before any value is read, so a short or empty dump fails here with its line count and
  // not through a missing key.
  ASSERT_EQ(d.keys.size(), 62u);
  // The first top-level item is the desktop; its children are the tree's second level.
  const std::string rootKids = ChildNames(b.treeWnd, Next(b.treeWnd, TVGN_ROOT));
  EXPECT_FALSE(rootKids.empty());
  ExpectValues(d, {{"treeVisible", "1"},
                   {"treeJobs", "0"},
                   {"treePending", ""},
                   {"treeSelected", dir},
                   {"treeSelLabel", dir.substr(dir.rfind('/') + 1)},
                   {"treeSelIsFs", "1"},
                   {"treeSelKids", "alpha|beta"},
                   {"treeItems", std::to_string(SendMessageW(b.treeWnd, TVM_GETCOUNT, 0, 0))},
                   {"treeRootKids", rootKids},
                   {"treeFiltered", std::to_string(b.treeFilteredCount)},
                   {"treeBk", "383838"},
                   {"pathBar", dir},
                   {"addrBarVisible", "1"},
                   {"treeWidthPx", std::to_string(b.TreePaneWidth())}});
  // The desktop, the shown folder, alpha and beta already make four items; the folders on the way
  // down to the shown one bring the count above that.
  EXPECT_GT(std::stoi(d.values.at("treeItems")), 4);

  // The selection moved to a child by the tree's own key: the selected lines follow it, and a
  // node not yet listed has no children to name.
  SendMessageW(b.treeWnd, WM_KEYDOWN, VK_RIGHT, 0);
  // Right on an item that is already expanded moves to its first child, here alpha, which is why
  // the helper expanded the folder beforehand.
  ASSERT_TRUE(Pump([&] { return b.treeSelectedPath == Wide(dir + "/alpha"); }));
  ExpectValues(DumpNow(), {{"treeSelected", dir + "/alpha"},
                           {"treeSelLabel", "alpha"},
                           {"treeSelKids", ""},
                           {"pathBar", dir + "/alpha"}});
}

TEST_F(BrowserStateDump, ThePlaylistViewsBarLineNamesThePlaylist) {
  PlayTripAndBrowse();
  const Dump d = DumpNow();
  EXPECT_NE(d.values.at("pathBar").find("\\trip"), std::string::npos) << d.values.at("pathBar");
  // With the pane hidden the tree holds nothing; the control keeps its colour.
  ExpectValues(d, {{"pathBar", plat::WideToUtf8(BrowserWindow::PlaylistAddressText(*ctx))},
                   {"addrBarVisible", "1"},
                   {"treeVisible", "0"},
                   {"treeBk", "383838"},
                   {"treeItems", "0"},
                   {"treeRootKids", ""},
                   {"treeSelLabel", ""}});
}

TEST_F(BrowserStateDump, ASecondDumpReplacesTheFirstAndALinkAtTheNameIsNotFollowed) {
  PlayTripAndBrowse();
  ctx->browser.filterText = std::wstring(300, L'x');
  Dump d = DumpNow();
  EXPECT_EQ(d.values.at("filterLen"), "300");
  EXPECT_EQ(d.values.at("filter"), std::string(300, 'x'));
  ctx->browser.filterText.clear();
  // Sent directly because DumpNow would delete the first file. Here the second dump has to meet
  // it: appended text would give more than 62 keys, and an untouched file would still say
  // filterLen=300.
  SendMessageW(ctx->browser.frameWnd, WM_APP + 22, 1, 0);
  d = Parse(ReadAll(DumpPath()));
  EXPECT_EQ(d.values.at("filterLen"), "0");
  EXPECT_EQ(d.keys.size(), 62u);
  // A link planted at the name: the dump refuses it and the link's target stays as it was.
  const std::string target = dir + "/target.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // dump runs.
  std::ofstream(target) << "kept";
  // symlink fails if the name already exists, so the previous dump has to go first.
  std::remove(DumpPath().c_str());
  ASSERT_EQ(symlink(target.c_str(), DumpPath().c_str()), 0);
  LogCapture log;
  SendMessageW(ctx->browser.frameWnd, WM_APP + 22, 1, 0);
  EXPECT_EQ(ReadAll(target), "kept");
  EXPECT_FALSE(log.Has("state-dump")) << log.Text();
  // Removes the link itself, not its target, so it doesn't stay behind at the dump's name.
  std::remove(DumpPath().c_str());
}

TEST_F(BrowserStateDump, LineBreaksOfANameAreBlanksAndTheTextIsCutAt16383Characters) {
  ASSERT_EQ(foundation::playlistdb::Create(L"two\r\nlines"), L"two\r\nlines");
  ASSERT_EQ(foundation::playlistdb::AddItems(L"two\r\nlines", {Path(0)}), 1);
  PlayTripAndBrowse();
  BrowserWindow::EnterPlaylistView(*ctx, L"two\r\nlines");
  Dump d = DumpNow();
  // CR and LF each become one blank, hence two between the words. Left as they were, they would
  // split the line and "lines" would count as a 63rd key.
  EXPECT_EQ(d.values.at("plName"), "two  lines");
  EXPECT_EQ(d.keys.size(), 62u);
  // Longer than the whole limit, so the cut must fall inside the filter line. filterLen comes just
  // before filter, so it survives and reports the full 20000.
  ctx->browser.filterText = std::wstring(20000, L'y');
  d = DumpNow();
  ASSERT_GE(d.bytes.size(), 3u);
  // The limit covers the text without the byte-order mark, whose three bytes are subtracted.
  EXPECT_EQ(d.bytes.size() - 3, 16383u);  // ASCII text: one byte a character
  EXPECT_EQ(d.values.at("filterLen"), "20000");
  // The filter is the 16th key, so the lines after it are lost.
  EXPECT_LT(d.keys.size(), 62u);
}

TEST_F(BrowserStateDump, WithNoFolderOpenTheTopIsNone) {
  OpenBrowser();
  const Dump d = DumpNow();
  // The dump keeps all its lines with nothing open; absent positions are written as -1 and an
  // absent name as an empty value.
  ASSERT_EQ(d.keys.size(), 62u);
  EXPECT_EQ(d.values.at("topPos"), "-1");
  EXPECT_EQ(d.values.at("topName"), "");
  EXPECT_EQ(d.values.at("fileCount"), "0");
  EXPECT_EQ(d.values.at("selectedIdx"), "-1");
}

}  // namespace
