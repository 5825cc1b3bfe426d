// Command targets and the refusals shared by the file commands.
#include "viewer/commands/command_target.h"

#include <mutex>

#include "core/archive/archive_types.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/path_utils.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using views::GridView;
using views::Notification;
using views::UiState;

namespace {

// Settles which picture a file command acts on and whether it may act yet. The grid's selected
// cell is the target only while neither the explorer's list nor the browser window is in front;
// otherwise it is the current picture. ResolveCommandTarget packs the choice into a path, an index
// and the open generation, and EnsureCommandTargetShown holds back a command whose picture has not
// reached the canvas. Refusals show a brief notification and log the state behind them, with paths
// converted to UTF-8 for the log.
std::string U8(const std::wstring& text) { return plat::WideToUtf8(text); }

// The explorer frame's list is the surface when the viewer is attached to the frame and the
// frame shows its list.
bool ExplorerShowsList(AppContext& ctx) {
  return commands::InExplorerUiMode(ctx) && explorer::CurrentState(ctx) == UiState::List;
}

bool BrowserIsActive(AppContext& ctx) {
  const HWND frame = commands::host::BrowserOf(ctx).frameWnd;
  // The frame is tested first: with no browser window and no active window, two nulls would
  // compare equal.
  return frame && GetActiveWindow() == frame;
}

}  // namespace

bool IsGridCommandTarget(AppContext& ctx) {
  if (!views::host::GridViewOf(ctx).active) return false;
  if (ExplorerShowsList(ctx)) return false;
  return !BrowserIsActive(ctx);
}

// The path is empty when nothing is selected or open, so callers test it before acting, as
// ToggleBookmark does.
CommandTarget ResolveCommandTarget(AppContext& ctx) {
  CommandTarget target;
  if (IsGridCommandTarget(ctx)) {
    target.index = GridView::SelectedIndex(ctx);
    // A negative index must not reach the cast, where -1 would turn into a huge unsigned position.
    if (target.index >= 0) target.path = views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(target.index));
    target.fromGrid = true;
  } else {
    target.path = CurrentPath(ctx);
    target.index = views::host::CurrentIndex(ctx);
  }
  // An index means something only for the list it was taken from; the generation lets whoever
  // holds the target tell whether another open has begun since.
  target.openGeneration = static_cast<int>(commands::host::OpenGeneration(ctx));
  return target;
}

// True for an archive as a file on disk, not for an entry inside one. The test uses the name alone
// and does not touch the file.
bool IsArchiveFilePath(const std::wstring& path) {
  if (path.empty() || IsArchiveEntryPath(path)) return false;
  const size_t dot = path.rfind(L'.');
  // A name without a dot, or one that ends in a dot, has no extension to look up.
  if (dot == std::wstring::npos || dot + 1 >= path.size()) return false;
  const size_t sep = path.find_last_of(L"\\/");
  // The last dot may belong to a folder: in C:\v1.2\readme the dot is at 5 and the last separator
  // at 7, so the file has no extension.
  if (sep != std::wstring::npos && sep > dot) return false;
  return vrellarc::IsArchiveExtension(std::wstring_view(path).substr(dot + 1));
}

void RefuseContainerTarget(AppContext& ctx, int cmd, const std::wstring& path, const char* at) {
  bool enumerating = false, archive = false;
  size_t count = 0;
  int resolution = 0;
  {
    filelist::FileList& list = views::host::FileListOf(ctx);
    // Held just long enough to copy four fields that belong together; the notification and the log
    // below run without the list's lock.
    std::lock_guard<std::mutex> lock(list.Mutex());
    enumerating = list.IsEnumerating();
    archive = list.isArchive;
    count = list.paths.size();
    resolution = static_cast<int>(list.archiveResult);
  }
  const bool openInFlight = commands::host::OpenInFlight(ctx);
  // While the list is loading, the container may be the target only because its entries are not
  // known yet, so the user is told to wait and not that the command is denied.
  const bool loading = openInFlight || enumerating;
  Notification::Show(views::host::Hwnd(ctx), Lang(loading ? "Common.Loading" : "Cmd.ArchiveFileCommandDenied"), 2200,
                     Notification::Ordinary);
  perf::Log("archive", "container target refused at=%s cmd=%d msg=%s nav=%d pend=%d enum=%d arc=%d count=%zu res=%d %s",
            at ? at : "", cmd, loading ? "loading" : "denied", views::host::CurrentIndex(ctx), openInFlight ? 1 : 0,
            enumerating ? 1 : 0, archive ? 1 : 0, count, resolution, U8(path).c_str());
}

// True means the command was refused and the user notified, so the caller must stop; false lets it
// run. Only the viewer's own canvas can cause a refusal: with the explorer's list or the browser
// in front, the checks are skipped and the reason is just logged.
bool EnsureCommandTargetShown(AppContext& ctx, int id, const char* at) {
  const char* reason = "list";
  bool refuse = false;
  std::wstring cur;
  bool curFilled = false;
  if (!ExplorerShowsList(ctx)) {
    reason = "browser";
    if (!BrowserIsActive(ctx)) {
      const char* kind = "";
      // Supplies three things at once: whether the picture is still awaited, the reason for the
      // log, and the path of the current entry.
      const bool waiting = window::ClassifyCurrentView(ctx, &kind, &cur);
      curFilled = true;
      reason = kind;
      if (waiting) {
        refuse = true;
        // After the shown file was renamed on disk the list names it under its new path while
        // the canvas still holds the picture under the old one: the same picture.
        const std::wstring& renamed = commands::host::ShownPathAfterRename(ctx);
        // Both are needed: without a valid picture on the canvas, a matching renamed path still
        // leaves the command waiting.
        if (views::host::ShownOf(ctx).shownImage.IsValid() && !renamed.empty()) {
          if (cur == renamed) {
            reason = "quiet";
            refuse = false;
          }
        }
      }
    }
  }
  const int current = views::host::CurrentIndex(ctx);
  // The verdict is already fixed; from here on cur serves only the log lines, falling back from
  // the list entry to the document path.
  if (!curFilled || cur.empty()) {
    if (current >= 0) cur = views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(current));
    if (cur.empty()) cur = commands::host::DocPath(ctx);
  }
  const char* who = at ? at : "";
  if (refuse) {
    Notification::Show(views::host::Hwnd(ctx), Lang("Common.Loading"), 1000, Notification::Ordinary);
    const std::unique_ptr<engine::Engine>& engine = views::host::EngineOf(ctx);
    const int shownIndex = engine ? engine->shownIndex.load() : -1;
    perf::Log("file",
              "cmd refused (target not shown) at=%s id=%d why=%s nav=%d shown-idx=%d rep=%d fail=%d cur=%s shown=%s",
              who, id, reason, current, shownIndex, commands::host::KeyRepeat(ctx) ? 1 : 0,
              window::IsErrorPageCurrent(&ctx) ? 1 : 0, U8(cur).c_str(), U8(views::host::ShownPath(ctx)).c_str());
    return true;
  }
  perf::Log("file", "cmd target ok at=%s id=%d why=%s nav=%d cur=%s shown=%s", who, id, reason, current,
            U8(cur).c_str(), U8(views::host::ShownPath(ctx)).c_str());
  return false;
}

// Both ranges rely on the ids being consecutive, so a new id placed between their ends is included
// without a change here. An id outside the ranges and the switch gives false.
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
