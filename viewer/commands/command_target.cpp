// Command targets and the refusals shared by the file commands.
#include "viewer/commands/command_target.h"

#include <mutex>

#include "core/archive/archive_types.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/window_entries.h"

namespace commands {

namespace {

std::string U8(const std::wstring& text) { return plat::WideToUtf8(text); }

// The explorer frame's list is the surface when the viewer is attached to the frame and the
// frame shows its list.
bool ExplorerShowsList(AppContext& ctx) {
  return dispatch::InExplorerUiMode(ctx) && explorerframe::CurrentState(ctx) == UiState::List;
}

bool BrowserIsActive(AppContext& ctx) { return ctx.browser.frameWnd && GetActiveWindow() == ctx.browser.frameWnd; }

}  // namespace

bool IsGridCommandTarget(AppContext& ctx) {
  if (!ctx.gridView.active) return false;
  if (ExplorerShowsList(ctx)) return false;
  return !BrowserIsActive(ctx);
}

CommandTarget ResolveCommandTarget(AppContext& ctx) {
  CommandTarget target;
  if (IsGridCommandTarget(ctx)) {
    target.index = GridView::SelectedIndex(ctx);
    if (target.index >= 0) target.path = ctx.fileList.PathAt(static_cast<std::uint64_t>(target.index));
    target.fromGrid = true;
  } else {
    target.path = CurrentPath(ctx);
    target.index = ctx.currentIndex;
  }
  target.openGeneration = static_cast<int>(ctx.openGeneration);
  return target;
}

bool IsArchiveFilePath(const std::wstring& path) {
  if (path.empty() || IsArchiveEntryPath(path)) return false;
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || dot + 1 >= path.size()) return false;
  const size_t sep = path.find_last_of(L"\\/");
  if (sep != std::wstring::npos && sep > dot) return false;
  return vrellarc::IsArchiveExtension(std::wstring_view(path).substr(dot + 1));
}

void RefuseContainerTarget(AppContext& ctx, int cmd, const std::wstring& path, const char* at) {
  bool enumerating = false, archive = false;
  size_t count = 0;
  int resolution = 0;
  {
    std::lock_guard<std::mutex> lock(ctx.fileList.Mutex());
    enumerating = ctx.fileList.IsEnumerating();
    archive = ctx.fileList.isArchive;
    count = ctx.fileList.paths.size();
    resolution = static_cast<int>(ctx.fileList.archiveResult);
  }
  const bool loading = ctx.openInFlight || enumerating;
  Notification::Show(ctx.hwnd, Lang(loading ? "Common.Loading" : "Cmd.ArchiveFileCommandDenied"), 2200,
                     Notification::Ordinary);
  perf::Log("archive", "container target refused at=%s cmd=%d msg=%s nav=%d pend=%d enum=%d arc=%d count=%zu res=%d %s",
            at ? at : "", cmd, loading ? "loading" : "denied", ctx.currentIndex, ctx.openInFlight ? 1 : 0,
            enumerating ? 1 : 0, archive ? 1 : 0, count, resolution, U8(path).c_str());
}

bool EnsureCommandTargetShown(AppContext& ctx, int id, const char* at) {
  const char* reason = "list";
  bool refuse = false;
  std::wstring cur;
  bool curFilled = false;
  if (!ExplorerShowsList(ctx)) {
    reason = "browser";
    if (!BrowserIsActive(ctx)) {
      const char* kind = "";
      const bool waiting = appwindow::ClassifyCurrentView(ctx, &kind, &cur);
      curFilled = true;
      reason = kind;
      if (waiting) {
        refuse = true;
        // After the shown file was renamed on disk the list names it under its new path while
        // the canvas still holds the picture under the old one: the same picture.
        if (ctx.shown.shownImage.IsValid() && !ctx.opening.shownPathAfterRename.empty()) {
          if (cur == ctx.opening.shownPathAfterRename) {
            reason = "quiet";
            refuse = false;
          }
        }
      }
    }
  }
  if (!curFilled || cur.empty()) {
    if (ctx.currentIndex >= 0) cur = ctx.fileList.PathAt(static_cast<std::uint64_t>(ctx.currentIndex));
    if (cur.empty()) cur = ctx.docPath;
  }
  const char* who = at ? at : "";
  if (refuse) {
    Notification::Show(ctx.hwnd, Lang("Common.Loading"), 1000, Notification::Ordinary);
    const int shownIndex = ctx.engine ? ctx.engine->shownIndex.load() : -1;
    perf::Log("file",
              "cmd refused (target not shown) at=%s id=%d why=%s nav=%d shown-idx=%d rep=%d fail=%d cur=%s shown=%s",
              who, id, reason, ctx.currentIndex, shownIndex, ctx.input.keyRepeat ? 1 : 0,
              appwindow::IsErrorPageCurrent(&ctx) ? 1 : 0, U8(cur).c_str(), U8(ctx.shownPath).c_str());
    return true;
  }
  perf::Log("file", "cmd target ok at=%s id=%d why=%s nav=%d cur=%s shown=%s", who, id, reason, ctx.currentIndex,
            U8(cur).c_str(), U8(ctx.shownPath).c_str());
  return false;
}

bool IsTargetShownCommand(unsigned id) {
  using namespace cmdid;
  if ((id >= kRatingNone && id <= kRatingReject) || (id >= kCopyPath && id <= kOpenLocation) ||
      (id >= kPlaylistAddFirst && id <= kPlaylistNew))
    return true;
  switch (id) {
    case kNewWindow: case kOpenExternal: case kSetWallpaper: case kConvertImage: case kBookmarkAdd: case kAlbumSave1:
    case kAlbumSave2: case kSaveAs: case kGroupCycle: case kEditDate: case kEditGps: case kCopyFile: case kExplorerCut:
    case kPlaylistAddCurrent:
      return true;
    default:
      return false;
  }
}

}  // namespace commands
