// The folder tree's notifications from its control: expanding posts the node's job, icons are
// asked for when an item is drawn, the person's selections navigate (the program's do not),
// a click on the selected item's label opens it, and a deleted item frees its node.
#include <chrono>

#include "platform/window/window.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/shellitems/shell_paths.h"

using shellitems::IsVirtualShellFolder;
using shellitems::ShellPathFromParsingName;

namespace explorer {

// Returns true when the notification is dealt with here and false to leave it to the caller. The
// answer for the control goes through out, which may be null and is zeroed before the switch, so
// cases that set nothing answer 0.
bool ExpFolderTree::OnNotify(const NMHDR* header, LRESULT* out) {
  if (!header || !window || header->hwndFrom != window) return false;
  if (out) *out = 0;
  switch (header->code) {
    case TVN_ITEMEXPANDINGW: {
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(header);
      // The low two bits hold the action and higher bits are flags: TVE_COLLAPSE with
      // TVE_COLLAPSERESET masks to 1 and posts no load.
      if ((nm->action & 3u) == TVE_EXPAND)
        ExpandNode(nm->itemNew.hItem, reinterpret_cast<TreeNode*>(nm->itemNew.lParam));
      return true;
    }
    case TVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMTVDISPINFOW*>(const_cast<NMHDR*>(header));
      if (info->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
        auto* node = reinterpret_cast<TreeNode*>(info->item.lParam);
        const int image = node ? ImageIndexFor(node->sysIcon) : -1;
        info->item.iImage = info->item.iSelectedImage = image;
        // State 1 marks a node that waits for its first drawing; PostProbe moves it to 2 once the
        // job is out.
        if (node && node->probeState == 1) QueueDrawnProbe(info->item.hItem, node);
      }
      return true;
    }
    case TVN_SELCHANGEDW: {
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(header);
      const bool byPerson = nm->action == TVC_BYMOUSE || nm->action == TVC_BYKEYBOARD;
      // A selection made by mouse or keyboard takes over the view, so a pending return to the old
      // top row must not scroll it away.
      if (byPerson) EndTopRestore("user", false);
      const auto* node = reinterpret_cast<const TreeNode*>(nm->itemNew.lParam);
      if (byPerson && !selectingInternally && onNavigate && node && nm->itemNew.hItem) {
        if (!node->path.empty()) {
          onNavigate(node->path, std::wstring());
        } else if (!node->parsingName.empty() && IsVirtualShellFolder(node->parsingName)) {
          onNavigate(ShellPathFromParsingName(node->parsingName), ItemText(nm->itemNew.hItem));
        }
      }
      // An item the navigation deleted meanwhile is no longer the control's: the expansion does nothing.
      if (nm->action == TVC_BYMOUSE && window)
        SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(nm->itemNew.hItem));
      return true;
    }
    case TVN_DELETEITEMW: {
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(header);
      const auto started = std::chrono::steady_clock::now();
      HTREEITEM item = nm->itemOld.hItem;
      // The edit, the top restore and the probe tables all refer to items by handle, so each lets
      // go of this one before the handle dies.
      if (item && item == editItem) ClearLabelEdit();
      if (topRestore.active && item) {
        bool ours = item == topRestore.anchor || item == topRestore.topItem;
        for (HTREEITEM m : topRestore.matched) ours = ours || m == item;
        // Passing true keeps EndTopRestore from asking the control for its top row in the middle
        // of a deletion.
        if (ours) EndTopRestore("deleted", true);
      }
      auto* node = reinterpret_cast<TreeNode*>(nm->itemOld.lParam);
      // With its token gone, a late answer finds no item in OnProbeResults and is dropped.
      if (node && node->probeToken) pendingProbes.erase(node->probeToken);
      // The handle may still stand in probeQueue; PostQueuedProbes skips entries that are missing
      // from this set.
      probeQueued.erase(item);
      for (auto it = syncLoads.begin(); it != syncLoads.end();) it = it->second == item ? syncLoads.erase(it) : std::next(it);
      // The item owns its node. This comes after the last read of probeToken.
      delete node;
      // DeleteSubtree switches this on to count the deletions and to add up the nanoseconds spent
      // here.
      if (countDeletes) {
        ++deleteCount;
        deleteTicks += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
      }
      return true;
    }
    case TVN_BEGINLABELEDITW: {
      // A nonzero result tells the control to cancel the edit.
      const LRESULT result = OnBeginLabelEdit(*reinterpret_cast<const NMTVDISPINFOW*>(header));
      if (out) *out = result;
      return true;
    }
    // The answer stays 0, so the control does not take over the typed text by itself.
    case TVN_ENDLABELEDITW: OnEndLabelEdit(*reinterpret_cast<const NMTVDISPINFOW*>(header)); return true;
    case NM_CLICK: {
      const DWORD pos = GetMessagePos();
      TVHITTESTINFO hit{};
      // Screen coordinates can be negative on a second monitor, hence the signed extraction.
      hit.pt = POINT{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
      ScreenToClient(window, &hit.pt);
      auto* item = reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      // Clicking the item that is already selected changes no selection, so the expansion in
      // TVN_SELCHANGEDW would not happen for it. TVHT_ONITEM leaves out the expand button, which
      // the control handles itself.
      if (item && (hit.flags & TVHT_ONITEM) && item == Next(nullptr, TVGN_CARET))
        SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
      return false;
    }
    default: return false;
  }
}

}  // namespace explorer
