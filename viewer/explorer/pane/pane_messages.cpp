// The pane's share of the frame window's messages: its workers' wake-ups and its timers.
#include <cstring>

#include "core/base/perf_log.h"
#include "platform/text/case_map.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_shell.h"
#include "viewer/explorer/pane/pane_splitters.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_sync.h"
#include "viewer/explorer/pane/probe_worker.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/tree/tree_menu.h"
#include "viewer/shellitems/tree_worker.h"

using app::AppContext;
using shellitems::kTreeWorkerResultsMessage;

namespace explorer {
namespace {

// Timer ids share the frame window, so each must differ from the other ids that HandleHostMessage
// tests.
constexpr unsigned kSearchTimer = 151;
// WM_APP is 0x8000, so this is WM_APP + 32. The message values are case labels of one switch and
// must all differ.
constexpr UINT kSearchCommitMessage = 0x8000 + 32;
constexpr UINT kFileOpResultMessage = WM_APP + 48;

// The search box's text becomes the filter when it differs from it, case aside.
void ApplySearchText(AppContext& ctx) {
  PaneState& pane = Pane();
  // At most 255 characters and the terminator fit, so longer text is cut. Without a search box the
  // text stays empty.
  wchar_t text[256] = {};
  if (pane.searchEdit) GetWindowTextW(pane.searchEdit, text, 256);
  // Only the typed side is lowered, so filterText has to be held in lower case already. With the
  // filter "cat", typing "Cat" changes nothing, while other text is passed on with its case kept.
  if (pane.created && plat::SimpleLower(text) != pane.model.filterText) ApplyNameFilter(ctx, text);
}

// The tree's menu request: from the keyboard (x = y = -1) for the caret item at the left-bottom
// corner of its text, else the cursor; from the mouse for the item whose icon or label is hit.
void OnTreeContextMenu(AppContext& ctx, HWND tree, LPARAM lParam) {
  // These macros keep the sign, which screen coordinates left of or above the primary monitor
  // need, and so does the -1 test.
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  const bool keyboard = x == -1 && y == -1;
  HTREEITEM item = nullptr;
  POINT at{x, y};
  if (keyboard) {
    item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    RECT rect{};
    // TVM_GETITEMRECT reads the item's handle from the first bytes of the rectangle it then fills.
    // The call fails for an item that is not visible, and the cursor's place is used instead.
    std::memcpy(&rect, &item, sizeof item);
    if (item && SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect))) {
      at = POINT{rect.left, rect.bottom};
      ClientToScreen(tree, &at);
    } else {
      GetCursorPos(&at);
    }
  } else {
    TVHITTESTINFO hit{};
    // The hit test wants client coordinates, while `at` stays in screen coordinates for the menu.
    hit.pt = at;
    ScreenToClient(tree, &hit.pt);
    item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // The control also returns an item for a hit on its indent, its button or the space right of
    // the label. Those count as no item.
    if (!(hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) item = nullptr;
  }
  if (!item) {
    perf::Log("uimode", "tree ctx-menu none kbd=%d", keyboard ? 1 : 0);
    return;
  }
  ShowTreeContextMenu(ctx, item, at, keyboard);
}

}  // namespace

bool HandleHostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  PaneState& pane = Pane();
  // False leaves the message to others. True means it is consumed and *result is set, even when a
  // missing context made the case do nothing.
  if (!pane.inited || hwnd != pane.frameWindow) return false;
  AppContext* app = pane.ctx;
  if (HandleSplitterMessage(hwnd, message, wParam, lParam, result)) return true;
  switch (message) {
    case WM_TIMER:
      if (wParam == kDragOutTimer) {
        if (app) PollDragOut(*app);
        else KillTimer(hwnd, wParam);
        *result = 0;
        return true;
      }
      if (wParam == kSelSyncTimer) {
        OnSelSyncTimer(app);
      } else if (wParam == kTreeChangeTimer) {
        if (pane.created) pane.tree->RefreshChangedFolders();
        else KillTimer(hwnd, wParam);
      } else if (wParam != kLastFolderTimer && wParam != kProbeTimeoutTimer && wParam != kShowRetryTimer &&
                 wParam != kSearchTimer && wParam != kRetryTimer && wParam != kRenameCommitTimer &&
                 wParam != kTreeRenameTimer) {
        // An id has to be in the list above to reach its branch below. One that is listed but has
        // no branch of its own ends up in the probe timeout at the end.
        return false;
      } else if (!app) {
        KillTimer(hwnd, wParam);
      } else if (wParam == kShowRetryTimer) {
        OnShowRetryTimer(*app);
      } else if (wParam == kSearchTimer) {
        // A window timer repeats until it is killed, so this makes the search delay fire once.
        KillTimer(hwnd, kSearchTimer);
        ApplySearchText(*app);
      } else if (wParam == kLastFolderTimer) {
        SaveLastFolder();
      } else if (wParam == kRetryTimer) {
        RetrySharingViolations(*app);
      } else if (wParam == kRenameCommitTimer) {
        CommitInlineRename(*app);
      } else if (wParam == kTreeRenameTimer) {
        CommitTreeRename(*app);
      } else {
        OnProbeTimeout();
      }
      *result = 0;
      return true;
    case kSearchCommitMessage:
      if (app && pane.searchEdit) {
        // The box is emptied first, so ApplySearchText below reads an empty text and drops the
        // filter.
        if (wParam == 27) {
          SetWindowTextW(pane.searchEdit, L"");
          FocusList();
        }
        // The text is applied at once, so a delay still running has nothing left to do.
        KillTimer(hwnd, kSearchTimer);
        ApplySearchText(*app);
      }
      *result = 0;
      return true;
    case kFileOpResultMessage:
      if (app) OnFileOpDone(*app);
      *result = 0;
      return true;
    case kTreeWorkerResultsMessage:
      if (app && pane.created) {
        pane.tree->OnTreeResults();
        OnBrowserWorkerResults(*app);
      }
      *result = 0;
      return true;
    case kArchiveTreeResultsMessage:
      if (pane.created) pane.tree->OnArchiveResults();
      *result = 0;
      return true;
    case kTreeChangeMessage:
      // The notice is taken either way: taking it frees its record.
      pane.tree->OnShellChange(wParam, lParam);
      *result = 0;
      return true;
    case WM_CONTEXTMENU:
      // wParam names the window the menu was asked for, and only the tree's own requests are taken
      // here.
      if (!pane.created || !app || !pane.tree->window || reinterpret_cast<HWND>(wParam) != pane.tree->window)
        return false;
      OnTreeContextMenu(*app, pane.tree->window, lParam);
      *result = 0;
      return true;
    case WM_NOTIFY:
      // The tree is asked first, and the details view sees only what the tree did not handle.
      if (pane.tree->OnNotify(reinterpret_cast<const NMHDR*>(lParam), result)) return true;
      return Details().OnNotify(reinterpret_cast<const NMHDR*>(lParam), result);
    case kDropSubmitMessage:
      if (app) SubmitPendingDrop(*app);
      *result = 0;
      return true;
    case kProbeResultsMessage:
      // Without a context the results are still taken from the worker, and dropped.
      if (app) OnProbeResults(*app);
      else pane.probeWorker.TakeResults();
      *result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace explorer
