// Moving to the folder or archive beside the listed one (commands 10048 and 10049), queued
// while a listing still runs, and what navigation does past either end of the list: stop,
// wrap, raise the end-of-list card, ask, or move to the adjacent container.
#include <algorithm>
#include <mutex>
#include <string>

#include "core/base/perf_log.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/filelist/siblings.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/notification.h"
#include "viewer/views/window_entries.h"

namespace commands {
namespace {

constexpr DWORD kRefusalQuietMs = 700;

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

vrellcore::FolderScanOptions ScanOptions(AppContext& ctx) {
  vrellcore::FolderScanOptions o;
  o.sortType = ctx.settings.values.FolderSortType;
  o.reverse = ctx.settings.values.FolderSortReverse;
  return o;
}

std::wstring LastComponent(const std::wstring& path) {
  std::wstring p = path;
  while (p.size() > 1 && (p.back() == L'/' || p.back() == L'\\')) p.pop_back();
  const std::size_t sep = p.find_last_of(L"\\/");
  return sep == std::wstring::npos ? p : p.substr(sep + 1);
}

struct ListKind {
  bool archive = false;
  bool explicitList = false;
  std::wstring archivePath;
};

ListKind ReadListKind(AppContext& ctx) {
  std::lock_guard<std::mutex> lock(ctx.fileList.Mutex());
  return {ctx.fileList.isArchive, ctx.fileList.isExplicit, ctx.fileList.archivePath};
}

void Toast(AppContext& ctx, const char* key, unsigned ms) {
  Notification::Show(ctx.hwnd, Lang(key), ms, Notification::Ordinary);
}

// The end-of-list card with the names of the archives before and after the listed one.
void RaiseBoundaryPrompt(AppContext& ctx, const std::wstring& archive, int dir) {
  const vrellcore::SiblingArchives siblings = vrellcore::ListSiblingArchives(archive, ScanOptions(ctx));
  std::wstring prev, next;
  const int i = siblings.current;
  const int n = static_cast<int>(siblings.paths.size());
  if (i >= 0) {
    if (i - 1 >= 0) prev = LastComponent(siblings.paths[static_cast<std::size_t>(i - 1)]);
    if (i + 1 < n) next = LastComponent(siblings.paths[static_cast<std::size_t>(i + 1)]);
  }
  Notification* notice = Notification::Of(ctx.hwnd);
  if (!notice) return;
  notice->ShowBoundaryPrompt(ctx.hwnd, dir, prev, next);
}

// Action 3: true when the user agreed to move on.
bool AskToMove(AppContext& ctx, bool archive, int dir) {
  const DWORD now = GetTickCount();
  const DWORD last = ctx.lastBoundaryRefusalTick;
  if (last != 0 && now - last < kRefusalQuietMs) return false;
  pex::CancelTreeLabelEdit(ctx, "confirm");
  const char* key = archive ? (dir <= 0 ? "Cmd.AskPrevArchive" : "Cmd.AskNextArchive")
                            : (dir <= 0 ? "Cmd.AskPrevFolder" : "Cmd.AskNextFolder");
  const int answer = MessageBoxW(ctx.hwnd, Lang(key), Lang("Cmd.FolderMoveTitle"), MB_ICONQUESTION | MB_YESNO);
  if (answer != IDYES) {
    ctx.lastBoundaryRefusalTick = GetTickCount();
    if (ctx.lastBoundaryRefusalTick == 0) ctx.lastBoundaryRefusalTick = 1;
    return false;
  }
  ctx.lastBoundaryRefusalTick = 0;
  return true;
}

}  // namespace

bool GoAdjacentContainer(AppContext& ctx, int dir, bool fromBoundary) {
  if (RefuseBrowseFromTempCopy(ctx, dir)) return false;
  DeferredWork::AdjacentQueue& q = ctx.deferred.adjacentQueue;
  if (ctx.fileList.IsEnumerating()) {
    if (q.count == 0 || q.openGeneration != ctx.openGeneration) {
      q.count = 0;
      q.openGeneration = ctx.openGeneration;
    }
    if (fromBoundary && q.count != 0) return false;
    q.repeat = fromBoundary;
    q.count = std::clamp(q.count + dir, -8, 8);
    if (ctx.hwnd) SetTimer(ctx.hwnd, appwindow::kTimerAdjacent, 30, nullptr);
    perf::Log("nav", "adjacent queued dir=%d pending=%d (enum in flight)", dir, q.count);
    return false;
  }
  const std::uint32_t before = ctx.openGeneration;
  if (ReadListKind(ctx).archive) OpenAdjacentArchive(ctx, dir, fromBoundary);
  else OpenAdjacentFolder(ctx, dir);
  return ctx.openGeneration != before;
}

void OpenAdjacentArchive(AppContext& ctx, int dir, bool fromBoundary) {
  const std::wstring archive = ReadListKind(ctx).archivePath;
  const vrellcore::SiblingArchiveResult found = vrellcore::FindSiblingArchive(archive, dir, ScanOptions(ctx));
  if (found.status == 2) return;
  if (found.status == 1) {
    Toast(ctx, dir <= 0 ? "Cmd.NoPrevArchive" : "Cmd.NoNextArchive", 1200);
    return;
  }
  perf::Log("nav", "adjacent-archive dir=%d -> %s", dir, Utf8(found.path).c_str());
  const int rotation = ctx.viewport.rotation;
  const bool flipH = ctx.viewport.flipH, flipV = ctx.viewport.flipV;
  if (fromBoundary) {
    ctx.adjacentMove = true;
    appwindow::OpenFile(ctx, found.path);
    ctx.opening.openPosition = dir <= 0 ? OpenPosition::Last : OpenPosition::First;
  } else {
    appwindow::OpenFile(ctx, found.path);
  }
  if (ctx.settings.values.KeepTransform) {
    ctx.viewport.rotation = ((rotation % 360) + 360) % 360;
    ctx.viewport.autoRotated = false;
    ctx.viewport.flipH = flipH;
    ctx.viewport.flipV = flipV;
    ctx.viewport.Invalidate();
    zoomupgrade::Rearm(ctx, "adjacent-archive", 0);
    if (rotation != 0 || flipH || flipV)
      perf::Log("keep-transform", "adjacent-archive keep rot=%d flipH=%d flipV=%d", ctx.viewport.rotation,
                flipH ? 1 : 0, flipV ? 1 : 0);
  }
}

void OpenAdjacentFolder(AppContext& ctx, int dir) {
  std::wstring base = ctx.resumeContainer;
  if (base.empty()) {
    const std::wstring current = CurrentPath(ctx);
    const std::size_t sep = current.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return;
    base = sep == 0 ? std::wstring(L"/") : current.substr(0, sep);
  }
  std::wstring target;
  if (dir != 0) {
    const vrellcore::SiblingFolders siblings = vrellcore::ListSiblingFolders(base, ScanOptions(ctx));
    const int n = static_cast<int>(siblings.folders.size());
    if (siblings.current >= 0) {
      const int step = dir < 0 ? -1 : 1;
      for (int i = siblings.current + step; i >= 0 && i < n; i += step) {
        const std::wstring& candidate = siblings.folders[static_cast<std::size_t>(i)].path;
        if (vrellcore::FolderHasImages(candidate, ctx.settings.values.IncludeSubfolders, 0)) {
          target = candidate;
          break;
        }
      }
    }
  }
  if (target.empty()) {
    Toast(ctx, dir < 1 ? "Cmd.NoPrevFolder" : "Cmd.NoNextFolder", 1500);
    return;
  }
  perf::Log("nav", "adjacent-folder dir=%d -> %s", dir, Utf8(target).c_str());
  ctx.adjacentMove = true;
  appwindow::OpenFolder(ctx, target, vrellcore::Recurse::UseSetting, appwindow::OpenIntent::User);
  ctx.opening.openPosition = dir < 1 ? OpenPosition::Last : OpenPosition::First;
  Notification::Show(ctx.hwnd, std::wstring(Lang("Cmd.MovedToFolder")) + L" " + LastComponent(target), 1500,
                     Notification::Ordinary);
}

void HandleListBoundary(AppContext& ctx, int dir) {
  if (RefuseBrowseFromTempCopy(ctx, dir)) return;
  const int count = static_cast<int>(ctx.fileList.Count());
  const ListKind kind = ReadListKind(ctx);
  const vrellcore::SettingsValues& v = ctx.settings.values;
  const int action = kind.archive ? v.ArchiveEndOfListAction : v.EndOfListAction;
  if (action == 0) {
    if (kind.archive && !ctx.slideshow.running && !ctx.adjacentMove) RaiseBoundaryPrompt(ctx, kind.archivePath, dir);
    return;
  }
  if (kind.explicitList && action != 1) return;
  if (ctx.adjacentMove || ctx.slideshow.running || count == 0) return;
  if (action == 1) {
    const int target = dir > 0 ? 0 : count - 1;
    perf::Log("nav", "boundary-wrap dir=%d -> %d arc=%d", dir, target, kind.archive ? 1 : 0);
    NavigateTo(ctx, target);
    return;
  }
  if (action == 3 && !AskToMove(ctx, kind.archive, dir)) return;
  GoAdjacentContainer(ctx, dir, true);
}

}  // namespace commands
