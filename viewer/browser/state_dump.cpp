// The browser's state dump for diagnostics and tests (frame message WM_APP+22 with wParam 1):
// 62 key=value lines read from the live state (layout, filter, tree, address bar, history,
// tiles, playlist view), written as UTF-8 with a byte-order mark and CR LF line ends to
// "xq-browser-state.txt" in the private per-user runtime folder, never through a link there.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/shell/shell_files.h"
#include "platform/sys/metrics.h"
#include "platform/text/text.h"
#include "platform/window/gdi.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;

namespace browser {

namespace {

constexpr std::size_t kDumpChars = 16383;  // the text of a 16384-character buffer
// Counts tile positions looked at, so a position without a tile uses up one of the 40.
constexpr int kTileNames = 40;
// Applies to one list of siblings, so the root's children and the selected item's children may
// each give 60 labels.
constexpr int kTreeLabels = 60;

// The tree pane's lines, read from the tree control (its caret is the selected item); all
// empty or zero without a tree.
struct TreeValues {
  int jobs = 0;
  std::wstring pending, selected;
  int items = 0;
  std::wstring selLabel;
  bool selIsFs = false;
  int filtered = 0;
  std::wstring rootKids, selKids;
  unsigned background = 0;
};

// Returns null when there is no such item, which is what ends the sibling walk in TreeChildLabels.
// The item is ignored for TVGN_ROOT and TVGN_CARET, so callers pass null there.
HTREEITEM NextItem(HWND tree, WPARAM what, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
}

// The buffer holds 511 characters and the terminator, so a longer label is cut. A failed query
// gives an empty string, the same as an item without text.
std::wstring ItemText(HWND tree, HTREEITEM item) {
  wchar_t text[512] = {};
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_TEXT;
  it.hItem = item;
  it.pszText = text;
  it.cchTextMax = 512;
  return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? std::wstring(text) : std::wstring();
}

// The control's COLORREF (0x00BBGGRR) as RRGGBB; 0 when it has no colour of its own.
unsigned RgbOf(COLORREF c) {
  // CLR_INVALID has all bits set, so without this test "no own colour" would be written as FFFFFF.
  // A real colour has its bytes swapped round: 0x00112233 becomes 332211.
  if (c == CLR_INVALID) return 0;
  return (static_cast<unsigned>(GetRValue(c)) << 16) | (static_cast<unsigned>(GetGValue(c)) << 8) | GetBValue(c);
}

TreeValues ReadTreeValues(AppContext& ctx) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  TreeValues v;
  v.jobs = static_cast<int>(b.pendingChildren.size());
  v.pending = b.syncPath;
  v.selected = b.treeSelectedPath;
  v.filtered = b.treeFilteredCount;
  HWND tree = b.treeWnd;
  // The four values above come from the browser's own fields and are filled even without a tree
  // control; the others keep their defaults.
  if (!tree) return v;
  v.items = static_cast<int>(SendMessageW(tree, TVM_GETCOUNT, 0, 0));
  if (HTREEITEM caret = NextItem(tree, TVGN_CARET, nullptr)) {
    v.selLabel = ItemText(tree, caret);
    const TreeNode* node = TreeItemNode(tree, caret);
    // 0 covers both an item with no node attached and a node whose path is empty.
    v.selIsFs = node && !node->path.empty();
    v.selKids = BrowserWindow::TreeChildLabels(ctx, caret);
  }
  // TVGN_ROOT gives the first top-level item, so rootKids lists that item's children, not the
  // top-level items themselves.
  if (HTREEITEM first = NextItem(tree, TVGN_ROOT, nullptr)) v.rootKids = BrowserWindow::TreeChildLabels(ctx, first);
  v.background = RgbOf(static_cast<COLORREF>(SendMessageW(tree, TVM_GETBKCOLOR, 0, 0)));
  return v;
}

// Builds the dump line by line in the order of the calls. The typed methods all end in Text, so
// its line-break rule and line ending hold for numbers too.
class Lines {
 public:
  void Text(const char* key, const std::wstring& value) {
    out_ += plat::Utf8ToWide(key);
    // An '=' inside a value is not escaped, so a reader has to split each line at the first one.
    out_ += L'=';
    // A name's line break is written as a blank, so every key stays one line.
    for (wchar_t c : value) out_ += (c == L'\r' || c == L'\n') ? L' ' : c;
    out_ += L"\r\n";
  }
  void Int(const char* key, long long value) { Text(key, std::to_wstring(value)); }
  void Bool(const char* key, bool value) { Int(key, value ? 1 : 0); }
  void Float(const char* key, float value) {
    // Room for any float: the largest takes 39 digits, plus a sign, the point and one decimal.
    char b[64];
    std::snprintf(b, sizeof b, "%.1f", static_cast<double>(value));
    Text(key, plat::Utf8ToWide(b));
  }
  void Hex(const char* key, unsigned value) {
    char b[16];
    // Six digits with leading zeros, so black, or a tree without its own colour, reads 000000.
    std::snprintf(b, sizeof b, "%06X", value & 0xFFFFFFu);
    Text(key, plat::Utf8ToWide(b));
  }
  // Gives out the buffer itself, so StateDumpText shortens it in place.
  std::wstring& Result() { return out_; }

 private:
  std::wstring out_;
};

// Index of the first tile in the topmost row, even if that row is partly scrolled away. With a row
// pitch of 200, 5 columns and 12 tiles, a scroll of 450 gives row 2 and tile 10. The result is -1
// without tiles or a usable layout.
int TopTile(const TileLayout& l, float scrollY) {
  if (l.tileCount <= 0 || l.columns <= 0 || !(l.rowPitch > 0)) return -1;
  const int row = std::clamp(static_cast<int>(scrollY / l.rowPitch), 0, std::max(0, l.rows - 1));
  return std::min(l.tileCount - 1, l.columns * row);
}

std::wstring TopName(AppContext& ctx, int top) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  // Tile positions and file indices differ, so the tile is mapped first. A tile that maps to no
  // file leaves the name empty.
  const int f = top >= 0 ? BrowserWindow::FileIndexOfTile(ctx, top) : -1;
  if (f < 0) return L"";
  // In the playlist view the index counts playlistItems; otherwise it counts the viewer's file
  // list.
  if (b.playlistView) return shellitems::ItemDisplayName(b.playlistItems[static_cast<std::size_t>(f)]);
  return shellitems::ItemDisplayName(browser::host::Files(ctx).PathAt(static_cast<std::uint64_t>(f)));
}

std::wstring TileNames(AppContext& ctx) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  std::wstring out;
  if (b.playlistView) return out;
  // With filter text set, positions run over the tiles the filter left, so the limit has to come
  // from that list.
  const int visible = static_cast<int>(b.filterText.empty() ? b.folderTiles.size() : b.visibleFolderTiles.size());
  for (int p = 0; p < visible && p < kTileNames; ++p) {
    const FolderTile* t = BrowserWindow::FolderTileAt(ctx, p);
    if (!t) continue;
    if (!out.empty()) out += L'|';
    // The mark in front tells the kind of tile, and Up is tested before archive: a folder "photos"
    // followed by an archive "old.zip" reads "/photos|#old.zip".
    out += t->isUp ? L"^" : t->isArchive ? L"#" : L"/";
    out += t->label;
  }
  return out;
}

}  // namespace

std::wstring BrowserWindow::TreeChildLabels(AppContext& ctx, HTREEITEM item) {
  HWND tree = browser::host::Browser(ctx).treeWnd;
  std::wstring out;
  if (!tree) return out;
  int n = 0;
  // A null item starts at the top level instead of at a child.
  for (HTREEITEM c = NextItem(tree, item ? TVGN_CHILD : TVGN_ROOT, item); c && n < kTreeLabels;
       c = NextItem(tree, TVGN_NEXT, c), ++n) {
    // The separator depends on the position, not on the text, so an unnamed item keeps its place:
    // "a||c".
    if (n > 0) out += L'|';
    out += ItemText(tree, c);
  }
  return out;
}

std::wstring BrowserWindow::StateDumpText(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  // Taken from the same layout as the cell and row values below, so the lines describe one state
  // of the grid.
  const int top = TopTile(l, b.scrollY);
  const TreeValues tree = ReadTreeValues(ctx);
  RECT frame{};
  if (b.frameWnd) GetClientRect(b.frameWnd, &frame);
  const int count = static_cast<int>(browser::host::Files(ctx).Count());
  const int pos = b.historyPos;
  // historyPos can lie outside the list, -1 for example, so it is checked before histCur reads the
  // entry.
  const bool inHistory = pos >= 0 && pos < static_cast<int>(b.history.size());
  // Folder tiles are not counted in the playlist view, which matches the empty tileNames there.
  const int tileVis = b.playlistView ? 0
                      : !b.filterText.empty() ? static_cast<int>(b.visibleFolderTiles.size())
                                              : static_cast<int>(b.folderTiles.size());
  // This follows fileFilterActive, whereas the folder count above follows the filter text. In the
  // playlist view the images are the playlist's items.
  const int imageVis = b.playlistView ? static_cast<int>(b.playlistItems.size())
                       : b.fileFilterActive ? static_cast<int>(b.visibleFiles.size())
                                            : count;
  Lines d;
  d.Int("dpi", b.dpi);
  d.Int("thumbDip", b.thumbSizeDip);
  d.Int("thumbStep", BrowserWindow::ThumbStep(ctx));
  d.Int("thumbStepMax", 5);
  d.Float("cellPix", l.cell);
  d.Float("rowH", l.rowPitch);
  d.Int("cellsPerRow", l.columns);
  d.Int("totalCells", l.tileCount);
  d.Int("totalRows", l.rows);
  d.Float("scrollY", b.scrollY);
  d.Int("topPos", top);
  d.Text("topName", TopName(ctx, top));
  d.Int("selectedIdx", b.selectedIndex);
  d.Bool("filterFocus", b.filterFocused);
  d.Int("filterLen", static_cast<long long>(b.filterText.size()));
  d.Text("filter", b.filterText);
  d.Bool("treeVisible", b.treeVisible);
  d.Int("treeDip", b.treeWidthDip);
  d.Int("treeWidthPx", b.TreePaneWidth());
  d.Int("viewLeftPx", b.ViewLeft());
  d.Int("frameW", frame.right - frame.left);
  d.Int("treeJobs", tree.jobs);
  d.Text("treePending", tree.pending);
  d.Text("treeSelected", tree.selected);
  d.Int("treeItems", tree.items);
  d.Text("treeSelLabel", tree.selLabel);
  d.Bool("treeSelIsFs", tree.selIsFs);
  // 30 units at 96 dpi, rounded to the nearest pixel: 45 at 144 dpi, 38 at 120.
  d.Int("pathBarH", std::max(1, MulDiv(30, b.dpi, 96)));
  d.Text("pathBar", b.addressText);
  d.Int("treeFiltered", tree.filtered);
  d.Text("treeRootKids", tree.rootKids);
  d.Text("treeSelKids", tree.selKids);
  d.Int("tiles", static_cast<long long>(b.folderTiles.size()));
  d.Int("tileVis", tileVis);
  d.Int("selTile", b.focusedFolderTile);
  d.Text("tileNames", TileNames(ctx));
  d.Int("imageVis", imageVis);
  d.Int("fileCount", count);
  d.Bool("isArchive", !browser::host::Files(ctx).ArchivePath().empty());
  d.Text("archiveDir", b.archiveDir);
  d.Text("loc", BrowserWindow::CurrentLocation(ctx));
  d.Int("histPos", pos);
  d.Int("histCount", static_cast<long long>(b.history.size()));
  d.Text("histCur", inHistory ? b.history[static_cast<std::size_t>(pos)] : std::wstring());
  d.Bool("canBack", pos > 0);
  // With three entries, position 1 allows both directions and position 2 only back. The test for
  // pos >= 0 keeps -1 from passing as a place before the first entry.
  d.Bool("canFwd", pos >= 0 && pos + 1 < static_cast<int>(b.history.size()));
  d.Bool("canUp", !b.upTarget.empty());
  d.Text("upLoc", b.upTarget);
  d.Text("navPending", b.pendingTarget);
  // IsWindowVisible also looks at the parents, so a hidden frame gives 0 even if the bar itself is
  // shown.
  d.Bool("addrBarVisible", b.addressPath && IsWindowVisible(b.addressPath));
  // These four colours, like thumbStepMax and thumbDefault, are fixed numbers rather than state;
  // treeBk is what the control answers.
  d.Hex("bgCanvas", 0x2E2E2E);
  d.Hex("bgPanel", 0x383838);
  d.Hex("bgAddr", 0x434343);
  d.Hex("bgSeam", 0x232323);
  d.Hex("treeBk", tree.background);
  d.Int("thumbDefault", 128);
  d.Bool("plView", b.playlistView);
  d.Text("plName", b.playlistName);
  d.Int("plCount", static_cast<long long>(b.playlistItems.size()));
  d.Bool("plDragging", b.playlistDragging);
  d.Int("plDropIns", b.dropSlot);
  d.Int("plMissing", static_cast<long long>(b.missingItems.size()));
  std::wstring& text = d.Result();
  // Counts wide characters before the conversion to UTF-8, so the file may hold more bytes than
  // this. The cut takes the end, so the playlist lines are the first to be lost.
  if (text.size() > kDumpChars) text.resize(kDumpChars);
  return text;
}

// Ends without a message if there is no frame, no runtime folder or the write fails. The log line
// comes only after a successful write, so it marks a finished file.
void BrowserWindow::WriteStateDump(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd) return;
  const std::wstring text = BrowserWindow::StateDumpText(ctx);
  const std::wstring folder = plat::PrivateRuntimeDir();
  if (folder.empty()) return;
  const std::wstring path = folder + L"/xq-browser-state.txt";
  const std::string utf8 = plat::WideToUtf8(text);
  if (!plat::shellfs::WritePrivateFile(plat::WideToUtf8(path), utf8.empty() ? utf8 : "\xEF\xBB\xBF" + utf8)) return;
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  perf::Log("browser", "state-dump dip=%d cols=%d topPos=%d focus=%d", b.thumbSizeDip, l.columns,
            TopTile(l, b.scrollY), b.filterFocused ? 1 : 0);
}

}  // namespace browser
