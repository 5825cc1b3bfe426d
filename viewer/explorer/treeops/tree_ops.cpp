// The folder tree's operations: each item is snapshotted and classified, a refusal is logged,
// recorded and toasted with its reason, and what is allowed runs through the pane's file
// operations, clipboard, properties and the tree's own reloads and label edit.
#include "viewer/explorer/treeops/tree_ops.h"

#include "core/base/perf_log.h"
#include "platform/sys/message_box.h"
#include "platform/window/window.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/file_lists.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_shell.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;
using shellitems::ShellPathFromParsingName;
using foundation::Lang;

namespace explorer {
namespace {

using namespace cmdid;

std::wstring Shown(const TreeNodeInfo& node) { return node.path.empty() ? node.parsingName : node.path; }

const char* GeneralReason(const TreeNodeInfo& node, const TreeNodeClass& cls) {
  if (PaneBusy()) return "busy";
  if (node.path.empty()) return "virtual";
  if (node.isArchive || node.insideArchive) return "readonly";
  if (cls.fixed) return "fixed";
  return "denied";
}

// The item of `path`: `keep` when it is one of them, else the first; null when none.
HTREEITEM Refind(const std::wstring& path, HTREEITEM keep) {
  std::vector<HTREEITEM> items;
  FolderTree().FindItemsByPath(path, items);
  for (HTREEITEM i : items)
    if (i == keep) return i;
  return items.empty() ? nullptr : items.front();
}

bool WebtoonShowsUnder(AppContext& ctx, const std::wstring& path) {
  return host::WebtoonActive(ctx) && IsSameOrUnder(ArchivePartOf(Pane().loc), path);
}

HWND DialogOwner(AppContext& ctx) {
  const explorer::host::Attachment link = explorer::host::Link(ctx);
  if (link.framed && *link.framed && Pane().frameWindow) return Pane().frameWindow;
  return explorer::host::ViewerWindow(ctx);
}

}  // namespace

void DenyTreeOp(const char* opName, const char* reason, const TreeNodeInfo& node, const TreeNodeClass& cls) {
  perf::Log("uimode", "tree op %s denied:%s kind=%s path=%ls", opName, reason, cls.kind.c_str(), Shown(node).c_str());
  Pane().treeOp = std::string(opName) + " denied:" + reason;
  const std::string r = reason;
  if (r == "busy") {
    PaneToastKey("Explorer.FileOpBusy");
    RaiseShellOperationWindow();
  } else if (r == "virtual") {
    PaneToastKey("Explorer.VirtualFolderDenied");
  } else if (r == "readonly") {
    PaneToastKey("Explorer.ArchiveEntryReadOnly");
  } else if (r == "fixed") {
    PaneToastKey("Explorer.TreeFixedDenied");
  } else if (r == "noclip") {
    PaneToastKey("Explorer.PasteNoFiles");
  } else if (r == "pending") {
    PaneToastKey("Explorer.TreeRenamePending");
  } else if (r == "webtoon") {
    PaneToastKey("Cmd.WebtoonListLocked");
  }
}

bool SettleTreeLabelEdit(AppContext& ctx, HTREEITEM target, TreeRefreshToken* out) {
  if (out) *out = 0;
  ExpFolderTree& tree = FolderTree();
  if (!tree.editItem || tree.editItem == target) return false;
  perf::Log("uimode", "tree label-edit settle path=%ls", ExpFolderTree::KeyPath(tree.NodeOf(tree.editItem)).c_str());
  tree.EndLabelEditNow(false);
  const TreeRefreshToken token = CommitTreeRename(ctx);
  if (out) *out = token;
  return true;
}

void TreeNewFolder(AppContext& ctx, HTREEITEM item, const TreeNodeInfo& node, const TreeNodeClass& cls) {
  PaneState& pane = Pane();
  const bool settled = SettleTreeLabelEdit(ctx, item, nullptr);
  if (!pane.treeRenamePath.empty()) {
    DenyTreeOp("new-folder", "pending", node, cls);
    return;
  }
  if (settled) item = Refind(node.path, item);
  std::wstring created;
  const bool ok = commands::CreateNewFolder(node.path, created);
  perf::Log("uimode", "tree new-folder ok=%d in=%ls path=%ls", ok ? 1 : 0, node.path.c_str(), created.c_str());
  if (!ok) {
    PaneToastKey("Explorer.TreeNewFolderFailed");
    pane.treeOp = "new-folder failed";
    return;
  }
  pane.treeOp = "new-folder";
  if (pane.arc.empty() && NormalizePath(pane.loc) == NormalizePath(node.path)) RequestFolderTiles(pane.loc);
  ExpFolderTree& tree = FolderTree();
  const TreeRefreshToken token = item ? tree.RefreshItem(item, true) : 0;
  pane.newFolderPath = created;
  pane.newFolderLocation = pane.loc;
  if (token) {
    tree.editAfterLoadToken = token;
    tree.editAfterLoadPath = created;
    tree.ClearReveal();
  } else {
    pane.newFolderPath.clear();
    pane.newFolderLocation.clear();
    NavigatePath(ctx, created, false);
  }
}

void TreeDelete(AppContext& ctx, const TreeNodeInfo& node, const TreeNodeClass& cls) {
  PaneState& pane = Pane();
  if (WebtoonShowsUnder(ctx, node.path)) {
    DenyTreeOp("delete", "webtoon", node, cls);
    return;
  }
  const bool binUnavail = commands::RecycleBinAvailability(node.path) != 0;
  std::wstring text = L"'" + commands::FileNameOf(node.path) + L"'\n\n" +
                      Lang(binUnavail ? "Explorer.TreeDeletePermConfirm" : "Explorer.TreeDeleteConfirm");
  if (binUnavail) text = std::wstring(Lang("Cmd.RecycleUnavail")) + L"\n\n" + text;
  CancelTreeLabelEdit(ctx, "confirm");
  const int answer = MessageBoxW(DialogOwner(ctx), text.c_str(), Lang("Cmd.DeleteTitle"),
                                 MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  perf::Log("file", "tree-delete confirm path=%ls binUnavail=%d answer=%s", node.path.c_str(), binUnavail ? 1 : 0,
            answer == IDYES ? "yes" : "no");
  if (answer != IDYES) {
    pane.treeOp = "delete cancelled";
    return;
  }
  if (pane.fileOpBusy || pane.pendingDrop || commands::BatchRunning()) {
    DenyTreeOp("delete", "busy", node, cls);
    return;
  }
  LeaveLocationBeforeOp(ctx, node.path, "delete");
  commands::Request request;
  request.kind = 0;
  request.sources = {node.path};
  if (!SubmitFileOperation(ctx, std::move(request), 1, false, binUnavail, std::wstring())) {
    pane.treeOp = "delete busy";
    return;
  }
  pane.treeRefreshPending = true;
  pane.treeRefreshPaths.clear();
  const std::wstring parent = ParentFolder(node.path);
  AddTreeRefreshPath(parent);
  pane.treeOp = "delete";
  perf::Log("uimode", "tree op delete start path=%ls parent=%ls binUnavail=%d", node.path.c_str(), parent.c_str(),
            binUnavail ? 1 : 0);
}

void TreeRefresh(AppContext& ctx, HTREEITEM item, const TreeNodeInfo& node) {
  PaneState& pane = Pane();
  ExpFolderTree& tree = FolderTree();
  std::wstring path = node.path;
  if (node.insideArchive) {
    path = ArchivePartOf(node.path);
    item = Refind(path, nullptr);
    if (!item) {
      pane.treeOp = "refresh none";
      return;
    }
  }
  const TreeNode* current = tree.NodeOf(item);
  if (!current) path.clear();
  else if (!current->path.empty()) path = current->path;
  else if (!current->parsingName.empty()) path = ShellPathFromParsingName(current->parsingName);
  tree.RefreshItem(item, false);
  pane.treeOp = "refresh";
  bool list = false;
  if (!path.empty() && !pane.loc.empty()) {
    list = NormalizePath(pane.loc) == NormalizePath(path);
    if (!list && pane.loc.find(L"::") != std::wstring::npos) list = path == pane.arc;
  }
  if (list && pane.frameWindow) SendMessageW(pane.frameWindow, WM_COMMAND, kExplorerRefresh, 0);
  perf::Log("uimode", "tree op refresh path=%ls list=%d", path.c_str(), list ? 1 : 0);
}

void TreeBeginRename(AppContext& ctx, HTREEITEM item, const TreeNodeInfo& node, const TreeNodeClass& cls) {
  PaneState& pane = Pane();
  ExpFolderTree& tree = FolderTree();
  if (WebtoonShowsUnder(ctx, node.path)) {
    DenyTreeOp("rename", "webtoon", node, cls);
    return;
  }
  if (tree.editItem && tree.editItem == item) {
    pane.treeOp = "rename begin already";
    return;
  }
  TreeRefreshToken token = 0;
  const bool settled = SettleTreeLabelEdit(ctx, item, &token);
  if (!pane.treeRenamePath.empty()) {
    DenyTreeOp("rename", "pending", node, cls);
    return;
  }
  if (settled) {
    item = Refind(node.path, item);
    if (!item) {
      if (token) {
        tree.editAfterLoadToken = token;
        tree.editAfterLoadPath = node.path;
        tree.ClearReveal();
        pane.treeOp = "rename begin after-load";
        perf::Log("uimode", "tree rename begin after-load path=%ls token=%llu", node.path.c_str(),
                  static_cast<unsigned long long>(token));
      } else {
        perf::Log("uimode", "tree op rename denied:gone path=%ls", node.path.c_str());
        pane.treeOp = "rename denied:gone";
        PaneToastKey("Explorer.PathNotFound");
      }
      return;
    }
  }
  tree.ClearReveal();
  pane.treeOp = tree.BeginLabelEdit(item) ? "rename begin" : "rename begin failed";
}

void TreeNodeToClipboard(const TreeNodeInfo& node, bool cut) {
  const bool ok = commands::SetClipboardFiles({node.path}, cut);
  perf::Log("explorer", "tree clipboard %s ok=%d path=%ls", cut ? "cut" : "copy", ok ? 1 : 0, node.path.c_str());
  Pane().treeOp = cut ? "cut" : "copy";
  if (!ok) PaneToastKey("Cmd.ClipboardCopyFailed");
  else PaneToastKey(cut ? "Explorer.TreeCutDone" : "Explorer.TreeCopiedToClipboard");
}

void RunTreeOp(AppContext& ctx, void* itemArg, unsigned id, const char* from) {
  auto* item = static_cast<HTREEITEM>(itemArg);
  ExpFolderTree& tree = FolderTree();
  TreeNodeInfo node;
  if (!item || !tree.GetNodeInfo(item, node)) return;
  const TreeNodeClass cls = ClassifyTreeNode(node);
  PaneState& pane = Pane();
  perf::Log("uimode", "tree op id=%u from=%s kind=%s path=%ls", id, from ? from : "", cls.kind.c_str(),
            Shown(node).c_str());
  const char* general = GeneralReason(node, cls);
  switch (id) {
    case kFileDelete:
      if (cls.canDelete) TreeDelete(ctx, node, cls);
      else DenyTreeOp("delete", general, node, cls);
      break;
    case kFileRename:
      if (cls.canRename) TreeBeginRename(ctx, item, node, cls);
      else DenyTreeOp("rename", general, node, cls);
      break;
    case kCopyFile:
      if (cls.canCopy) TreeNodeToClipboard(node, false);
      else DenyTreeOp("copy", node.path.empty() ? "virtual" : node.insideArchive ? "readonly" : "fixed", node, cls);
      break;
    case kExplorerFavToggle:
      if (cls.canFavourite) {
        ToggleFavourite(node.path);
        pane.treeOp = IsFavourite(node.path) ? "fav add" : "fav remove";
      } else {
        DenyTreeOp("fav", node.path.empty() ? "virtual" : "readonly", node, cls);
      }
      break;
    case kExplorerNewFolder:
      if (cls.canNewFolder) TreeNewFolder(ctx, item, node, cls);
      else DenyTreeOp("new-folder", general, node, cls);
      break;
    case kExplorerRefresh: TreeRefresh(ctx, item, node); break;
    case kExplorerCut:
      if (cls.canCut) TreeNodeToClipboard(node, true);
      else DenyTreeOp("cut", general, node, cls);
      break;
    case kExplorerPasteFiles:
      if (cls.canPaste) {
        pane.treeOp = std::string("paste ") + PasteFiles(ctx, node.path, true);
      } else {
        const bool fsFolder = !node.path.empty() && !node.isArchive && !node.insideArchive;
        DenyTreeOp("paste", fsFolder ? (PaneBusy() ? "busy" : "noclip") : general, node, cls);
      }
      break;
    case kExplorerProperties:
      if (cls.canProperties) {
        ShowProperties({node.path});
        pane.treeOp = "properties";
      } else {
        DenyTreeOp("properties", node.path.empty() ? "virtual" : "readonly", node, cls);
      }
      break;
    default: break;
  }
}

void RunTreeOpByPath(AppContext& ctx, const std::wstring& path, unsigned id, const char* from, HTREEITEM hint) {
  if (HTREEITEM item = Refind(path, hint)) {
    RunTreeOp(ctx, item, id, from);
    return;
  }
  perf::Log("uimode", "tree op id=%u from=%s denied:gone path=%ls", id, from ? from : "", path.c_str());
  Pane().treeOp = "denied:gone";
  PaneToastKey("Explorer.PathNotFound");
}

}  // namespace explorer
