#include "viewer/explorer/treeops/tree_node_class.h"

#include <algorithm>
#include <cwctype>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/fs/mount_info.h"
#include "platform/text/text.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"

namespace explorer {
namespace {

bool StartsWithShell(const std::wstring& s) {
  if (s.size() <= 6) return false;
  std::wstring head = s.substr(0, 6);
  for (wchar_t& c : head) c = static_cast<wchar_t>(std::towlower(c));
  return head == L"shell:";
}

// "/" itself, or a mount point listed directly below a virtual item (the computer's drives).
bool IsDrive(const TreeNodeInfo& node, const std::vector<plat::MountEntry>* mounts) {
  const std::wstring path = NormalizePath(node.path);
  if (path == L"/") return true;
  if (!node.special || !mounts) return false;
  const std::string os = plat::PathToOs(path);
  return std::any_of(mounts->begin(), mounts->end(), [&](const plat::MountEntry& m) { return m.mountPoint == os; });
}

}  // namespace

TreeNodeClass ClassifyTreeNodeIn(const TreeNodeInfo& node, const TreeNodeSurroundings& around) {
  TreeNodeClass c;
  if (node.path.empty() && node.parsingName.empty() && node.depth > 0) {
    c.kind = "placeholder";
    return c;
  }
  const bool fs = !node.path.empty() && !node.isArchive && !node.insideArchive;
  const bool drive = fs && IsDrive(node, around.mounts);
  const bool specialFixed = fs && node.special && node.depth != 0;
  const bool busy = around.busy;
  c.fixed = node.depth == 0 || drive || specialFixed;
  if (node.path.empty()) {
    c.kind = "virtual";
  } else if (node.insideArchive) {
    c.kind = "archive-inner";
  } else if (node.isArchive) {
    c.kind = "archive";
  } else if (node.depth == 0) {
    c.kind = "root";
  } else if (drive) {
    c.kind = "drive";
  } else if (specialFixed) {
    c.kind = "special";
  } else {
    c.kind = "folder";
  }
  c.canNewFolder = fs && !busy;
  c.canFavourite = fs || node.isArchive;
  c.canCut = fs && !c.fixed && !busy;
  c.canCopy = (fs && node.depth != 0 && !drive) || node.isArchive;
  c.canPaste = fs && !busy && around.clipboardHasFiles;
  c.canDelete = fs && !c.fixed && !busy;
  c.canRename = fs && !c.fixed && !busy;
  c.canProperties = fs || node.isArchive;
  c.canRefresh = true;
  return c;
}

TreeNodeClass ClassifyTreeNode(const TreeNodeInfo& node) {
  const PaneState& pane = Pane();
  TreeNodeSurroundings around;
  around.busy = pane.fileOpBusy || pane.pendingDrop || pane.dragging || commands::BatchRunning();
  const bool fs = !node.path.empty() && !node.isArchive && !node.insideArchive;
  around.clipboardHasFiles = fs && IsClipboardFormatAvailable(CF_HDROP);
  // The mount table is read only for the items that can be a computer's drive.
  std::vector<plat::MountEntry> mounts;
  if (fs && node.special && node.depth != 0) {
    mounts = plat::ReadMountInfo();
    around.mounts = &mounts;
  }
  return ClassifyTreeNodeIn(node, around);
}

std::vector<TreeMenuEntry> TreeMenuCommandTable(const TreeNodeClass& c, const TreeNodeInfo& node) {
  const bool favouriteRoom =
      IsFavourite(node.path) || Pane().favDirs.size() < static_cast<std::size_t>(kMaxFavorites);
  return {
      {cmdid::kExplorerNewFolder, c.canNewFolder},
      {cmdid::kExplorerFavToggle, c.canFavourite && favouriteRoom},
      {cmdid::kExplorerCut, c.canCut},
      {cmdid::kCopyFile, c.canCopy},
      {cmdid::kExplorerPasteFiles, c.canPaste},
      {cmdid::kFileDelete, c.canDelete},
      {cmdid::kFileRename, c.canRename},
      {cmdid::kExplorerProperties, c.canProperties},
      {cmdid::kExplorerRefresh, c.canRefresh},
  };
}

bool IsFavourite(const std::wstring& path) {
  if (path.empty()) return false;
  const auto& favs = Pane().favDirs;
  return std::find(favs.begin(), favs.end(), path) != favs.end();
}

void ToggleFavourite(const std::wstring& folder) {
  if (folder.empty()) return;
  if (StartsWithShell(folder)) {
    PaneToastKey("Explorer.VirtualFolderDenied");
    perf::Log("uimode", "list fav add denied (virtual) %ls", folder.c_str());
    return;
  }
  auto& favs = Pane().favDirs;
  const auto it = std::find(favs.begin(), favs.end(), folder);
  if (it != favs.end()) {
    favs.erase(it);
    SaveFavorites();
    perf::Log("uimode", "list fav remove %ls", folder.c_str());
    return;
  }
  if (favs.size() >= static_cast<std::size_t>(kMaxFavorites)) {
    PaneToastKey("Explorer.FavFull");
    perf::Log("uimode", "list fav add full n=%zu", favs.size());
    return;
  }
  favs.push_back(folder);
  SaveFavorites();
  perf::Log("uimode", "list fav add %ls", folder.c_str());
}

}  // namespace explorer
