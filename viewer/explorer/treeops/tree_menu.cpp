// The folder tree's context menu: the nine commands, enabled from the item's class, shortcut
// texts only while the frame shows the list, the item marked as drop target while the menu is
// open, and the chosen command run on the item found again by its path, since the tree may
// reload during the modal menu.
#include "viewer/explorer/tree/tree_menu.h"

#include <cstdio>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/dump_file.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/treeops/tree_node_class.h"
#include "viewer/explorer/treeops/tree_ops.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/shellitems/shell_paths.h"
#include "viewer/views/popup_menu.h"

using app::AppContext;
using shellitems::ShellPathFromParsingName;
using foundation::Lang;
using views::UiState;

namespace explorer {
namespace {

struct MenuRow {
  std::uint32_t id;          // 0: a separator
  const char* key;           // the label's text key; null for the favourite item
  const wchar_t* shortcut;   // the tree's own key for the command, or null
};

constexpr MenuRow kRows[] = {
    {cmdid::kExplorerNewFolder, "Explorer.CtxNewFolder", L"Ctrl+Shift+N"},
    {cmdid::kExplorerFavToggle, nullptr, nullptr},
    {0, nullptr, nullptr},
    {cmdid::kExplorerCut, "Explorer.CtxCut", L"Ctrl+X"},
    {cmdid::kCopyFile, "Common.Copy", L"Ctrl+C"},
    {cmdid::kExplorerPasteFiles, "Explorer.CtxPaste", L"Ctrl+V"},
    {0, nullptr, nullptr},
    {cmdid::kFileDelete, "Common.Delete", L"Del"},
    {cmdid::kFileRename, "Common.Rename", L"F2"},
    {0, nullptr, nullptr},
    {cmdid::kExplorerProperties, "Explorer.CtxProperties", nullptr},
    {0, nullptr, nullptr},
    {cmdid::kExplorerRefresh, "Explorer.MenuRefresh", nullptr},
};

bool Enabled(const std::vector<TreeMenuEntry>& table, std::uint32_t id) {
  for (const TreeMenuEntry& e : table)
    if (e.commandId == id) return e.enabled;
  return false;
}

std::wstring ItemPath(const TreeNodeInfo& node) {
  if (!node.path.empty()) return node.path;
  if (!node.parsingName.empty()) return ShellPathFromParsingName(node.parsingName);
  return std::wstring();
}

HWND TreeWindow() { return Pane().tree ? Pane().tree->window : nullptr; }

}  // namespace

void ShowTreeContextMenu(AppContext& ctx, HTREEITEM item, POINT screen, bool fromKeyboard) {
  PaneState& pane = Pane();
  TreeNodeInfo node;
  if (!item || !pane.tree || !pane.tree->GetNodeInfo(item, node)) return;
  const TreeNodeClass cls = ClassifyTreeNode(node);
  if (cls.kind == "placeholder") return;
  // The label says what the toggle will do, and the toggle matches the folder exactly.
  const bool favourite = IsFavourite(node.path);
  const std::vector<TreeMenuEntry> table = TreeMenuCommandTable(cls, node);
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const bool withShortcuts = explorer::Frame().uiState == UiState::List;
  for (const MenuRow& row : kRows) {
    if (row.id == 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const char* key = row.key ? row.key : favourite ? "Explorer.TreeFavRemove" : "Explorer.TreeFavAdd";
    const wchar_t* shortcut = withShortcuts && row.shortcut ? row.shortcut : L"";
    views::AppendItem(menu, row.id, Lang(key), {.enabled = Enabled(table, row.id)}, shortcut);
  }
  const std::wstring path = ItemPath(node);
  HWND tree = TreeWindow();
  if (tree) SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
  perf::Log("uimode", "tree ctx-menu open kind=%s kbd=%d path=%ls", cls.kind.c_str(), fromKeyboard ? 1 : 0,
            path.c_str());
  HWND owner = pane.frameWindow;
  unsigned chosen = 0;
  if (explorer::Chrome().palette.dark) {
    chosen = views::Track(owner, menu, screen.x, screen.y);
  } else {
    chosen = static_cast<unsigned>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr));
    DestroyMenu(menu);
  }
  // The modal menu may have torn the pane's children down.
  const bool listAlive = Pane().created;
  tree = TreeWindow();
  if (listAlive && tree) SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
  perf::Log("uimode", "tree ctx-menu chosen=%u kind=%s", chosen, cls.kind.c_str());
  if (chosen != 0 && listAlive) RunTreeOpByPath(ctx, path, chosen, "menu", item);
}

bool DumpTreeMenu(const std::wstring& path) {
  PaneState& pane = Pane();
  std::string text;
  TreeNodeInfo node;
  std::vector<HTREEITEM> items;
  if (pane.tree) pane.tree->FindItemsByPath(path, items);
  if (!items.empty() && pane.tree->GetNodeInfo(items.front(), node)) {
    const TreeNodeClass cls = ClassifyTreeNode(node);
    text = "kind=" + cls.kind + "\nfixed=" + (cls.fixed ? "1" : "0") + "\n";
    for (const TreeMenuEntry& e : TreeMenuCommandTable(cls, node))
      text += "item=" + std::to_string(e.commandId) + "\t" + (e.enabled ? "1" : "0") + "\n";
    perf::Log("uimode", "tree menu-dump kind=%s path=%ls", cls.kind.c_str(), path.c_str());
  } else {
    text = "kind=none\n";
    perf::Log("uimode", "tree menu-dump kind=none path=%ls", path.c_str());
  }
  DumpFile dump(L"xq-uimode-treemenu.txt");
  if (dump.Ok()) {
    std::fwrite("\xEF\xBB\xBF", 1, 3, dump.File());
    std::fwrite(text.data(), 1, text.size(), dump.File());
    dump.Commit();
  }
  return true;
}

}  // namespace explorer
