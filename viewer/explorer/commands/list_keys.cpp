// The one router of the keys that reach the pane in the list state (from the frame, the grid,
// the details list, the folder tree and the search box), the image-state tree's keys, and the
// focus of the shown list view.
#include <string>

#include "core/base/perf_log.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/region/region_tools.h"

using app::AppContext;

namespace explorer {

using namespace cmdid;

namespace {

// Bits that add up: Ctrl+Shift arrives as 3, so a test such as mods == 0 or mods == kShift demands
// exactly that combination.
constexpr unsigned kCtrl = 1, kShift = 2, kAlt = 4;
constexpr UINT kSearchKeyMessage = WM_APP + 32;
bool Usable(HWND w) { return w && IsWindow(w) && IsWindowVisible(w); }

HWND ShownListView() {
  const PaneState& pane = Pane();
  return pane.viewMode == 0 ? pane.gridWindow : pane.detailWindow;
}

// The three focus slots: 0 the tree, 1 the list view, 2 the search box.
HWND SlotWindow(int slot) {
  // A slot gives null while its part of the pane is absent, and CycleFocus then passes over it.
  const PaneState& pane = Pane();
  switch (slot) {
    case 0: return pane.treePane && pane.created ? pane.treeWindow : nullptr;
    case 1: return pane.created ? ShownListView() : nullptr;
    default: return pane.searchEdit;
  }
}

// Climbs the parents, so focus in a child of a control, such as an edit box inside a list, counts
// as focus in that control.
bool IsUnder(HWND focus, HWND w) {
  for (HWND h = focus; h; h = GetParent(h))
    if (h == w) return true;
  return false;
}

void CycleFocus(bool back) {
  const HWND focus = GetFocus();
  int current = -1;
  for (int s = 0; s < 3 && current < 0; ++s)
    if (HWND w = SlotWindow(s); w && focus && IsUnder(focus, w)) current = s;
  // With no slot focused the start lies just outside the ring: forward from -1 tries the tree
  // first, backward from 0 tries the search box first.
  const int start = current >= 0 ? current : (back ? 0 : -1);
  for (int i = 1; i <= 3; ++i) {
    // The second modulo is needed because C++ keeps the sign: going back from 0 gives -1 % 3 = -1,
    // and adding 3 turns it into slot 2. The third step comes back round to the starting slot or
    // the last one left.
    const int slot = (((back ? start - i : start + i) % 3) + 3) % 3;
    if (HWND w = SlotWindow(slot); Usable(w)) {
      SetFocus(w);
      return;
    }
  }
}

bool IsKeypadOrPaging(unsigned vk) {
  return (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_ADD || vk == VK_SUBTRACT || vk == VK_PRIOR ||
         vk == VK_NEXT || vk == VK_END || vk == VK_HOME || vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT ||
         vk == VK_DOWN;
}

unsigned ListCommandKey(unsigned vk, unsigned mods) {
  // Ctrl together with Alt is left out, as Windows reports AltGr that way and such a key may be
  // typing a character. Zero means that the key is no list command.
  if ((mods & kCtrl) == 0 || (mods & kAlt) != 0) return 0;
  const bool shift = (mods & kShift) != 0;
  if (!shift) {
    switch (vk) {
      case 'C': return kCopyFile;
      case 'X': return kExplorerCut;
      case 'V': return kExplorerPasteFiles;
      case 'A': return kExplorerSelectAll;
      default: return 0;
    }
  }
  return vk == 'N' ? kExplorerNewFolder : 0;
}

}  // namespace

// The branches are tried in order and the first match wins: focus and navigation, then the list's
// own Ctrl keys, then the keys that are blocked, and last the user's bindings. A key counts as
// consumed unless it is forwarded and the viewer's handler declines it.
bool HandleListKey(AppContext& ctx, unsigned vk, unsigned mods, const char* from) {
  PaneState& pane = Pane();
  if (!pane.inited) return false;
  pane.ctx = &ctx;
  const char* route = "forwarded";
  int cmd = 0;
  bool consumed = true;
  const bool ctrl = (mods & kCtrl) != 0, shift = (mods & kShift) != 0, alt = (mods & kAlt) != 0;
  // Shift is allowed through because it sets the direction.
  if (vk == VK_TAB && !ctrl && !alt) {
    CycleFocus(shift);
    route = "consumed:tab";
  } else if (vk == VK_BACK && mods == 0) {
    GoUp(ctx);
    route = "consumed:up";
  } else if (alt && !ctrl && (vk == VK_UP || vk == VK_LEFT || vk == VK_RIGHT)) {
    if (vk == VK_UP) GoUp(ctx), route = "consumed:up";
    else if (vk == VK_LEFT) GoBack(ctx), route = "consumed:back";
    else GoForward(ctx), route = "consumed:forward";
  } else if (vk == VK_ESCAPE && mods == 0) {
    // Escape first clears an active filter. With none it is still consumed, so it does not reach
    // the viewer's handler.
    if (pane.searchEdit && pane.created && !pane.model.filterText.empty()) {
      SetWindowTextW(pane.searchEdit, L"");
      SendMessageW(pane.frameWindow, kSearchKeyMessage, VK_ESCAPE, 0);
      route = "consumed:filter-clear";
    } else {
      route = "consumed:esc-idle";
    }
  } else if (vk == VK_RETURN && !ctrl && !(alt && !(pane.created && SelectedFileCount() > 0))) {
    if (alt) {
      ShowSelectionProperties();
      route = "consumed:properties";
    } else {
      ActivateSelection(ctx, "enter");
      route = "consumed:enter";
    }
  } else if (vk == VK_F5 && mods == 0 && IsShellLocation(pane.loc)) {
    HandleMenuCommand(ctx, kExplorerRefresh);
    route = "consumed:refresh-shell";
  } else if (const unsigned id = ListCommandKey(vk, mods)) {
    cmd = static_cast<int>(id);
    // False from the gate means nothing has been done yet, so the command is sent to the frame.
    // Select all and new folder take this way, being outside the mutating set, and so does Ctrl+C
    // on the one file the viewer shows.
    if (FilterListCommand(ctx, id)) {
      route = pane.cmdRoute ? pane.cmdRoute : "denied";
    } else {
      FlushShow(ctx);
      SendMessageW(pane.frameWindow, WM_COMMAND, id, 0);
      route = "consumed:list-cmd";
    }
  } else if ((vk == 'B' && mods == 0) || (vk == 'G' && mods == kShift) || (vk == VK_SPACE && !alt) ||
             IsKeypadOrPaging(vk)) {
    route = "denied:fixed";
  } else {
    int id = foundation::CommandForKey(vk, static_cast<int>(mods));
    // Applies when the key has no binding of its own: Alt+3 becomes kRatingNone + 3, which relies
    // on the rating ids being consecutive.
    if (id == 0 && alt && !ctrl && !shift && vk >= '0' && vk <= '5') id = static_cast<int>(kRatingNone + (vk - '0'));
    cmd = id;
    bool forward = id == 0;
    if (id != 0) {
      const unsigned uid = static_cast<unsigned>(id);
      // The view commands are sorted out before the gate, because the gate would return false for
      // them and they would be forwarded.
      if (IsListRefusedViewCommand(uid)) route = "denied";
      else if (FilterListCommand(ctx, uid)) route = pane.cmdRoute ? pane.cmdRoute : SelectedFileCount() > 1 ? "denied:multi" : "denied:nosel";
      else forward = true;
    }
    if (forward) {
      // The viewer must hold the selected file before its handler runs, or the key would act on
      // the previous one.
      FlushShow(ctx);
      // Windows delivers Alt combinations as system keys, so they have a handler of their own.
      consumed = alt ? commands::HandleSysKeyDown(ctx, vk, true) : commands::HandleKeyDown(ctx, vk, mods);
      if (*explorer::host::Link(ctx).framed) RefreshFrameChrome();
      route = "forwarded";
    }
  }
  perf::Log("uimode", "list key vk=%u mods=%u from=%s route=%s cmd=%d consumed=%d", vk, mods, from ? from : "", route,
            cmd, consumed ? 1 : 0);
  pane.lastKeyConsumed = consumed;
  return consumed;
}

// False leaves the key to the tree's own handling, which is how plain letters and unclaimed arrows
// keep working there; true withholds it from the tree.
bool HandleImageTreeKey(AppContext& ctx, unsigned vk, unsigned mods) {
  PaneState& pane = Pane();
  if (!pane.created) return false;
  const bool ctrl = (mods & kCtrl) != 0, alt = (mods & kAlt) != 0;
  const char* route = nullptr;
  if ((vk == VK_TAB && !ctrl && !alt) || (vk == VK_F6 && mods == 0)) {
    if (HWND viewer = explorer::host::ViewerWindow(ctx)) SetFocus(viewer);
    route = "viewer-focus";
  } else if (alt && !ctrl && (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP)) {
    if (vk == VK_LEFT) GoBack(ctx), route = "back";
    else if (vk == VK_RIGHT) GoForward(ctx), route = "forward";
    else GoUp(ctx), route = "up";
  } else {
    const bool toViewer = vk == VK_ESCAPE || vk == VK_RETURN || (vk >= VK_F1 && vk <= VK_F24);
    if (!toViewer) {
      if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) {
        // The region tool is offered the arrow first; if it does not want it, the tree moves its
        // selection.
        if (!region::search::HandleMoveKey(ctx, vk, mods)) return false;
        // Setting the route here also keeps the key from being handed to the viewer a second time
        // below.
        route = "viewer-region";
      } else if (!ctrl || vk == VK_CONTROL) {
        return false;
      }
    }
    if (!route) {
      const bool used = alt ? commands::HandleSysKeyDown(ctx, vk, true) : commands::HandleKeyDown(ctx, vk, mods);
      route = used ? "viewer" : "viewer-unused";
      if (*explorer::host::Link(ctx).framed) RefreshFrameChrome();
    }
  }
  perf::Log("uimode", "image-tree key vk=%u mods=%u route=%s", vk, mods, route);
  return true;
}

// Falls back to the frame when the shown view cannot take focus, so the keyboard stays within the
// explorer.
void FocusList() {
  const PaneState& pane = Pane();
  if (!pane.created || !pane.visible) return;
  const HWND view = ShownListView();
  if (Usable(view)) SetFocus(view);
  else if (pane.frameWindow) SetFocus(pane.frameWindow);
}

}  // namespace explorer
