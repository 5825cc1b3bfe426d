// The pane's share of the frame window's messages: its workers' wake-ups and its timers; and
// the pane's test controls.
#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/worker/tree_worker.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_shell.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/probe_worker.h"

namespace pex {

namespace {
constexpr UINT kFileOpResultMessage = WM_APP + 48;
}  // namespace

bool HandleHostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  PaneState& pane = Pane();
  if (!pane.inited || hwnd != pane.frameWindow) return false;
  AppContext* app = pane.ctx;
  switch (message) {
    case WM_TIMER:
      if (wParam != kLastFolderTimer && wParam != kProbeTimeoutTimer && wParam != kRetryTimer &&
          wParam != kRenameCommitTimer)
        return false;
      if (!app) {
        KillTimer(hwnd, wParam);
      } else if (wParam == kLastFolderTimer) {
        SaveLastFolder();
      } else if (wParam == kRetryTimer) {
        RetrySharingViolations(*app);
      } else if (wParam == kRenameCommitTimer) {
        CommitInlineRename(*app);
      } else {
        OnProbeTimeout();
      }
      *result = 0;
      return true;
    case kFileOpResultMessage:
      if (app) OnFileOpDone(*app);
      *result = 0;
      return true;
    case kTreeWorkerResultsMessage:
      if (app && pane.created) {
        ExpFolderTree::OnTreeResults(*app);
        OnBrowserWorkerResults(*app);
      }
      *result = 0;
      return true;
    case kProbeResultsMessage:
      if (app) OnProbeResults(*app);
      else pane.probeWorker.TakeResults();
      *result = 0;
      return true;
    default:
      return false;
  }
}

LRESULT HandleTestControl(AppContext& ctx, unsigned code, std::intptr_t) {
  PaneState& pane = Pane();
  pane.ctx = &ctx;
  if (code == 8) {
    const std::wstring file = TempFilePath(L"xq-uimode-nav.txt");
    std::uint32_t error = 0;
    const std::wstring path = file.empty() ? std::wstring() : ReadTextFileUtf8(file, &error);
    const std::wstring filter = TempFilePath(L"xq-uimode-filter.txt");
    const bool filterExists = !filter.empty() && plat::ShellPathAttributes(filter) != INVALID_FILE_ATTRIBUTES;
    perf::Log("uimode", "ctrl nav %ls err=%lu file=%ls filterExists=%d", path.c_str(),
              static_cast<unsigned long>(error), file.c_str(), filterExists ? 1 : 0);
    if (!path.empty()) Navigate(ctx, path, false, false);
  } else if (code == 20) {
    if (explorerframe::CurrentState(ctx) == UiState::List) {
      StartList(ctx);
    } else if (pane.treeInImage && !explorerframe::host::Fullscreen(ctx)) {
      ShowImageTree(ctx, true);
      explorerframe::Layout(ctx);
    }
  }
  return 0;
}

}  // namespace pex
