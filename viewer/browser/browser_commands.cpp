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
  if (HWND dialog = convertdialog::OpenWindow()) {
    if (!convertdialog::IsRunning()) {
      convertdialog::PendingFiles() = paths;
      convertdialog::RefreshFileList(dialog);
      convertdialog::ReadOptions(dialog);
      convertdialog::UpdateSampleName(dialog);
      convertdialog::UpdatePreview(dialog, paths.front());
    }
    SetForegroundWindow(dialog);
    return;
  }
  convertdialog::PendingFiles() = paths;
  convertdialog::Show(ctx, L"");
}

}  // namespace

void BrowserWindow::OnCommand(AppContext& ctx, int id) {
  BrowserWindow& b = browserhost::Browser(ctx);
  if (printmgr::IsPrintJobRunning()) {
    perf::Log("browser", "file-op %u ignored (print job running)", static_cast<unsigned>(id));
    return;
  }
  switch (id) {
    case browsercmd::kTreeToggle: BrowserWindow::ToggleTree(ctx); return;
    case browsercmd::kBack: BrowserWindow::GoBack(ctx); return;
    case browsercmd::kForward: BrowserWindow::GoForward(ctx); return;
    case browsercmd::kUp: BrowserWindow::GoUp(ctx); return;
    case browsercmd::kRefresh: BrowserWindow::RefreshAll(ctx); return;
    case browsercmd::kAddToNew: BrowserWindow::AddSelectionToPlaylist(ctx, -1); return;
    case browsercmd::kCreatePlaylist: BrowserWindow::CreatePlaylist(ctx); return;
    case browsercmd::kRenamePlaylist:
      BrowserWindow::RenamePlaylist(ctx, b.playlistView ? b.playlistName : std::wstring());
      return;
    case browsercmd::kDeletePlaylist: BrowserWindow::DeleteShownPlaylist(ctx); return;
    case browsercmd::kRemoveItems: BrowserWindow::RemoveSelectedPlaylistItems(ctx); return;
    case browsercmd::kCleanBroken: BrowserWindow::CleanBrokenItems(ctx); return;
    default: break;
  }
  if (id >= browsercmd::kAddToFirst && id <= browsercmd::kAddToLast) {
    BrowserWindow::AddSelectionToPlaylist(ctx, id - browsercmd::kAddToFirst);
    return;
  }
  if (b.playlistView) {
    if (id == browsercmd::kDelete) BrowserWindow::RemoveSelectedPlaylistItems(ctx);
    else if (id == browsercmd::kPrint) perf::Log("browser", "print-seed ignored (playlist view)");
    return;
  }
  if (BrowserWindow::SelectedIndices(ctx).empty()) return;
  switch (id) {
    case browsercmd::kDelete: browserhost::DeleteSelection(ctx, Rows(ctx)); break;
    case browsercmd::kAlbum1: browserhost::SaveSelectionToAlbum(ctx, 1, Rows(ctx)); break;
    case browsercmd::kAlbum2: browserhost::SaveSelectionToAlbum(ctx, 2, Rows(ctx)); break;
    case browsercmd::kConvert: SeedConversion(ctx); break;
    case browsercmd::kPrint: BrowserWindow::PrintSelection(ctx); break;
    default: break;
  }
}
