// The browser's command handler: the context menu, the keys, the navigation buttons, the
// frame's WM_COMMAND and its test message all end here. The commands work on the selected
// tiles: the viewer's file operations, conversion, printing and albums in the folder view,
// the playlist edits in the playlist view, and the browser's own navigation and tree.
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_commands.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/output/print_multi.h"
#include "viewer/output/slideshow.h"

using app::AppContext;

namespace browser {

namespace {

std::vector<std::int32_t> Rows(AppContext& ctx) {
  const std::vector<int> selected = BrowserWindow::SelectedIndices(ctx);
  return std::vector<std::int32_t>(selected.begin(), selected.end());
}

// The conversion dialog takes the selection as its queue: an open, idle dialog is refilled
// in place, a running one keeps its queue and only comes to the front, a closed one opens on it.
void SeedConversion(AppContext& ctx) {
  const std::vector<std::wstring> paths = BrowserWindow::SelectedPaths(ctx);
  perf::Log("browser", "convert-seed n=%d", static_cast<int>(paths.size()));
  if (paths.empty()) return;
  if (HWND dialog = output::convertdialog::OpenWindow()) {
    if (!output::convertdialog::IsRunning()) {
      output::convertdialog::PendingFiles() = paths;
      output::convertdialog::RefreshFileList(dialog);
      output::convertdialog::ReadOptions(dialog);
      output::convertdialog::UpdateSampleName(dialog);
      output::convertdialog::UpdatePreview(dialog, paths.front());
    }
    SetForegroundWindow(dialog);
    return;
  }
  output::convertdialog::PendingFiles() = paths;
  output::convertdialog::Show(ctx, L"");
}

}  // namespace

void BrowserWindow::OnCommand(AppContext& ctx, int id) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (output::printmgr::IsPrintJobRunning()) {
    perf::Log("browser", "file-op %u ignored (print job running)", static_cast<unsigned>(id));
    return;
  }
  switch (id) {
    case browser::kTreeToggle:
      BrowserWindow::ToggleTree(ctx);
      return;
    case browser::kBack:
      BrowserWindow::GoBack(ctx);
      return;
    case browser::kForward:
      BrowserWindow::GoForward(ctx);
      return;
    case browser::kUp:
      BrowserWindow::GoUp(ctx);
      return;
    case browser::kRefresh:
      BrowserWindow::RefreshAll(ctx);
      return;
    case browser::kAddToNew:
      BrowserWindow::AddSelectionToPlaylist(ctx, -1);
      return;
    case browser::kCreatePlaylist:
      BrowserWindow::CreatePlaylist(ctx);
      return;
    case browser::kRenamePlaylist:
      BrowserWindow::RenamePlaylist(ctx, b.playlistView ? b.playlistName : std::wstring());
      return;
    case browser::kDeletePlaylist:
      BrowserWindow::DeleteShownPlaylist(ctx);
      return;
    case browser::kRemoveItems:
      BrowserWindow::RemoveSelectedPlaylistItems(ctx);
      return;
    case browser::kCleanBroken:
      BrowserWindow::CleanBrokenItems(ctx);
      return;
    default: break;
  }
  if (id >= browser::kAddToFirst && id <= browser::kAddToLast) {
    BrowserWindow::AddSelectionToPlaylist(ctx, id - browser::kAddToFirst);
    return;
  }
  if (b.playlistView) {
    if (id == browser::kDelete)
      BrowserWindow::RemoveSelectedPlaylistItems(ctx);
    else if (id == browser::kPrint)
      perf::Log("browser", "print-seed ignored (playlist view)");
    return;
  }
  if (BrowserWindow::SelectedIndices(ctx).empty()) return;
  switch (id) {
    case browser::kDelete:
      browser::host::DeleteSelection(ctx, Rows(ctx));
      break;
    case browser::kAlbum1:
      browser::host::SaveSelectionToAlbum(ctx, 1, Rows(ctx));
      break;
    case browser::kAlbum2:
      browser::host::SaveSelectionToAlbum(ctx, 2, Rows(ctx));
      break;
    case browser::kConvert:
      SeedConversion(ctx);
      break;
    case browser::kPrint:
      BrowserWindow::PrintSelection(ctx);
      break;
    default: break;
  }
}

}  // namespace browser
