#pragma once
// The folder tree's nine operations on an item (new folder, favourite, cut, copy, paste, delete,
// rename, properties, refresh), from its menu, its keys and the test controls: the item is
// classified, the gates applied, and the outcome kept in the pane's `treeOp`.
#include <string>

#include "platform/window/tree_view.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/tree/tree_run.h"
#include "viewer/explorer/treeops/tree_node_class.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

void RunTreeOp(app::AppContext& ctx, void* item, unsigned id, const char* from);
void DenyTreeOp(const char* opName, const char* reason, const TreeNodeInfo& node, const TreeNodeClass& cls);
void TreeNewFolder(app::AppContext& ctx, HTREEITEM item, const TreeNodeInfo& node, const TreeNodeClass& cls);
void TreeDelete(app::AppContext& ctx, const TreeNodeInfo& node, const TreeNodeClass& cls);
void TreeRefresh(app::AppContext& ctx, HTREEITEM item, const TreeNodeInfo& node);
void TreeBeginRename(app::AppContext& ctx, HTREEITEM item, const TreeNodeInfo& node, const TreeNodeClass& cls);
void TreeNodeToClipboard(const TreeNodeInfo& node, bool cut);
// A label edit on another item than `target` is ended keeping its text and its rename carried
// out at once (the reload's token in *out); false when there was none.
bool SettleTreeLabelEdit(app::AppContext& ctx, HTREEITEM target, TreeRefreshToken* out);

}  // namespace explorer
