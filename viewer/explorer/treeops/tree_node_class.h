#pragma once
// What an item of the folder tree is and which of the tree's nine commands it permits now: the
// snapshot of the item, its class, the menu's enabled table, the favourite toggle the tree and
// the pane's favourites menu share, and the check of a new folder name.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/tree_view.h"
#include "viewer/explorer/tree/folder_tree.h"  // TreeNodeInfo

namespace plat {
struct MountEntry;
}

namespace explorer {

struct TreeNodeClass {
  bool canNewFolder = false, canFavourite = false, canCut = false, canCopy = false, canPaste = false,
       canDelete = false, canRename = false, canProperties = false, canRefresh = false;
  bool fixed = false;  // the item cannot be cut, deleted or renamed whatever else holds
  std::string kind = "none";
};

struct TreeMenuEntry {
  std::uint32_t commandId = 0;
  bool enabled = false;
};

// What the class reads besides the item: a file operation, drop, drag or restore runs; the
// clipboard offers files; the mounts (a mount point below a virtual item is a drive).
struct TreeNodeSurroundings {
  bool busy = false;
  bool clipboardHasFiles = false;
  const std::vector<plat::MountEntry>* mounts = nullptr;
};

TreeNodeClass ClassifyTreeNode(const TreeNodeInfo& node);
TreeNodeClass ClassifyTreeNodeIn(const TreeNodeInfo& node, const TreeNodeSurroundings& around);
// Nine entries in menu order: new folder, favourite, cut, copy, paste, delete, rename,
// properties, refresh.
std::vector<TreeMenuEntry> TreeMenuCommandTable(const TreeNodeClass& cls, const TreeNodeInfo& node);

// The path is one of the favourites (exactly).
bool IsFavourite(const std::wstring& path);
// Adds the folder to the favourites, or removes it when it is one; written through at once.
void ToggleFavourite(const std::wstring& folder);

// Trailing spaces and dots removed in place; false for a name that cannot be a folder's: empty,
// over 255 UTF-8 bytes, a separator or one of \ / : * ? " < > |, or a reserved device name as
// its stem (CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, any case, with any extensions).
bool ValidateTreeName(std::wstring& name);

}  // namespace explorer
