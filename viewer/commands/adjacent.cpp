// Moving to the folder or archive beside the listed one (commands 10048 and 10049), queued
// while a listing still runs, and what navigation does past either end of the list: stop,
// wrap, raise the end-of-list card, ask, or move to the adjacent container.
#include <algorithm>
#include <mutex>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/deferred_work.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/filelist/siblings.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/render/viewport.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using render::Viewport;
using views::Notification;
using views::OpenPosition;

namespace {

// Moves from the listed folder or archive to a neighbour, and decides what running past an end of
// the list does. HandleListBoundary picks the action from the settings and may end in
// GoAdjacentContainer, which queues the move while the list is being enumerated and otherwise
// opens the neighbour at once. AdjacentMove is raised before a folder open or a boundary's archive
// open, and HandleListBoundary does nothing while it is set. The open position is written after
// the open call: last item when going back, first when going forward.
constexpr DWORD kRefusalQuietMs = 700;

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

// The card, the archive move and the folder move all scan with these settings, so they agree on
// which neighbour comes next.
filelist::FolderScanOptions ScanOptions(AppContext& ctx) {
  filelist::FolderScanOptions o;
  const vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  o.sortType = v.FolderSortType;
  o.reverse = v.FolderSortReverse;
  return o;
}

std::wstring LastComponent(const std::wstring& path) {
  // Trailing separators go first, or the result would be empty: /pics/trip/ gives trip. A path
  // without a separator comes back whole.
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
  filelist::FileList& list = views::host::FileListOf(ctx);
  // One lock covers all three fields, so they describe the same list, and it is released before
  // the caller opens anything.
  std::lock_guard<std::mutex> lock(list.Mutex());
  return {list.isArchive, list.isExplicit, list.archivePath};
}

void Toast(AppContext& ctx, const char* key, unsigned ms) {
  Notification::Show(views::host::Hwnd(ctx), Lang(key), ms, Notification::Ordinary);
}

// The end-of-list card with the names of the archives before and after the listed one.
void RaiseBoundaryPrompt(AppContext& ctx, const std::wstring& archive, int dir) {
  const filelist::SiblingArchives siblings = filelist::ListSiblingArchives(archive, ScanOptions(ctx));
  std::wstring prev, next;
  const int i = siblings.current;
  const int n = static_cast<int>(siblings.paths.size());
  // With a negative current neither name can be looked up and both stay empty, as does the name
  // beyond either end.
  if (i >= 0) {
    if (i - 1 >= 0) prev = LastComponent(siblings.paths[static_cast<std::size_t>(i - 1)]);
    if (i + 1 < n) next = LastComponent(siblings.paths[static_cast<std::size_t>(i + 1)]);
  }
  Notification* notice = Notification::Of(views::host::Hwnd(ctx));
  if (!notice) return;
  notice->ShowBoundaryPrompt(views::host::Hwnd(ctx), dir, prev, next);
}

// Action 3: true when the user agreed to move on.
bool AskToMove(AppContext& ctx, bool archive, int dir) {
  const DWORD now = GetTickCount();
  DWORD& refusal = commands::host::LastBoundaryRefusalTick(ctx);
  const DWORD last = refusal;
  // The unsigned difference survives the tick count's wrap: last 4294967200 and now 300 are 396 ms
  // apart, still within the quiet time, so the question is not repeated.
  if (last != 0 && now - last < kRefusalQuietMs) return false;
  explorer::CancelTreeLabelEdit(ctx, "confirm");
  const char* key = archive ? (dir <= 0 ? "Cmd.AskPrevArchive" : "Cmd.AskNextArchive")
                            : (dir <= 0 ? "Cmd.AskPrevFolder" : "Cmd.AskNextFolder");
  const int answer =
      MessageBoxW(views::host::Hwnd(ctx), Lang(key), Lang("Cmd.FolderMoveTitle"), MB_ICONQUESTION | MB_YESNO);
  if (answer != IDYES) {
    // Read after the box closes, so the time it stood open does not use up the quiet time. A tick
    // of exactly 0 is stored as 1, because 0 means no refusal.
    refusal = GetTickCount();
    if (refusal == 0) refusal = 1;
    return false;
  }
  refusal = 0;
  return true;
}

}  // namespace

// True only when an open changed the generation; a refused, queued or fruitless move gives false.
bool GoAdjacentContainer(AppContext& ctx, int dir, bool fromBoundary) {
  if (RefuseBrowseFromTempCopy(ctx, dir)) return false;
  DeferredWork::AdjacentQueue& q = commands::host::DeferredOf(ctx).adjacentQueue;
  const std::uint32_t& openGeneration = commands::host::OpenGeneration(ctx);
  if (views::host::FileListOf(ctx).IsEnumerating()) {
    // Moves counted under another open generation are dropped, so they cannot carry over to a
    // container opened since.
    if (q.count == 0 || q.openGeneration != openGeneration) {
      q.count = 0;
      q.openGeneration = openGeneration;
    }
    // A move from the list's end never adds to moves already waiting.
    if (fromBoundary && q.count != 0) return false;
    q.repeat = fromBoundary;
    // Opposite moves cancel: three forward and one back leave 2. The clamp keeps a held key from
    // piling up more than 8.
    q.count = std::clamp(q.count + dir, -8, 8);
    // Setting the same timer again restarts its 30 ms, so quick presses gather into one count.
    if (HWND hwnd = views::host::Hwnd(ctx)) SetTimer(hwnd, window::kTimerAdjacent, 30, nullptr);
    perf::Log("nav", "adjacent queued dir=%d pending=%d (enum in flight)", dir, q.count);
    return false;
  }
  // openGeneration refers to the live counter, so its value has to be copied before the open to be
  // compared afterwards.
  const std::uint32_t before = openGeneration;
  if (ReadListKind(ctx).archive) OpenAdjacentArchive(ctx, dir, fromBoundary);
  else OpenAdjacentFolder(ctx, dir);
  return openGeneration != before;
}

void OpenAdjacentArchive(AppContext& ctx, int dir, bool fromBoundary) {
  const std::wstring archive = ReadListKind(ctx).archivePath;
  const filelist::SiblingArchiveResult found = filelist::FindSiblingArchive(archive, dir, ScanOptions(ctx));
  // Status 2 ends without a message, while status 1 tells the user that there is no neighbour on
  // that side.
  if (found.status == 2) return;
  if (found.status == 1) {
    Toast(ctx, dir <= 0 ? "Cmd.NoPrevArchive" : "Cmd.NoNextArchive", 1200);
    return;
  }
  perf::Log("nav", "adjacent-archive dir=%d -> %s", dir, Utf8(found.path).c_str());
  Viewport& viewport = views::host::ViewportOf(ctx);
  // Taken before the open, which may change the viewport; with KeepTransform they are put back
  // below.
  const int rotation = viewport.rotation;
  const bool flipH = viewport.flipH, flipV = viewport.flipV;
  if (fromBoundary) {
    commands::host::AdjacentMove(ctx) = true;
    window::OpenFile(ctx, found.path);
    commands::host::ListOpenPosition(ctx) = dir <= 0 ? OpenPosition::Last : OpenPosition::First;
  } else {
    window::OpenFile(ctx, found.path);
  }
  if (views::host::SettingsOf(ctx).values.KeepTransform) {
    // Brings any angle into 0 to 359: -90 becomes -90 + 360 = 270, and 450 becomes 90.
    viewport.rotation = ((rotation % 360) + 360) % 360;
    viewport.autoRotated = false;
    viewport.flipH = flipH;
    viewport.flipV = flipV;
    viewport.Invalidate();
    window::Rearm(ctx, "adjacent-archive", 0);
    if (rotation != 0 || flipH || flipV)
      perf::Log("keep-transform", "adjacent-archive keep rot=%d flipH=%d flipV=%d", viewport.rotation,
                flipH ? 1 : 0, flipV ? 1 : 0);
  }
}

void OpenAdjacentFolder(AppContext& ctx, int dir) {
  // A non-empty ResumeContainer is the starting point; otherwise it is the folder of the current
  // path.
  std::wstring base = commands::host::ResumeContainer(ctx);
  if (base.empty()) {
    const std::wstring current = CurrentPath(ctx);
    const std::size_t sep = current.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return;
    // A separator at position 0 is the root itself: /a.jpg gives / and not an empty text.
    base = sep == 0 ? std::wstring(L"/") : current.substr(0, sep);
  }
  std::wstring target;
  if (dir != 0) {
    const filelist::SiblingFolders siblings = filelist::ListSiblingFolders(base, ScanOptions(ctx));
    const int n = static_cast<int>(siblings.folders.size());
    if (siblings.current >= 0) {
      const int step = dir < 0 ? -1 : 1;
      // Folders without images are passed over: from A, with nothing in B and images in C, a
      // forward move lands on C. If the loop runs off the end, target stays empty and the toast
      // below tells the user, as it does for a dir of 0 or a negative current.
      for (int i = siblings.current + step; i >= 0 && i < n; i += step) {
        const std::wstring& candidate = siblings.folders[static_cast<std::size_t>(i)].path;
        if (filelist::FolderHasImages(candidate, views::host::SettingsOf(ctx).values.IncludeSubfolders, 0)) {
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
  commands::host::AdjacentMove(ctx) = true;
  window::OpenFolder(ctx, target, filelist::Recurse::UseSetting, window::OpenIntent::User);
  commands::host::ListOpenPosition(ctx) = dir < 1 ? OpenPosition::Last : OpenPosition::First;
  Notification::Show(views::host::Hwnd(ctx), std::wstring(Lang("Cmd.MovedToFolder")) + L" " + LastComponent(target),
                     1500, Notification::Ordinary);
}

void HandleListBoundary(AppContext& ctx, int dir) {
  if (RefuseBrowseFromTempCopy(ctx, dir)) return;
  const int count = static_cast<int>(views::host::FileListOf(ctx).Count());
  const ListKind kind = ReadListKind(ctx);
  const vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  const int action = kind.archive ? v.ArchiveEndOfListAction : v.EndOfListAction;
  const bool slideshowRunning = commands::host::SlideshowOf(ctx).running;
  const bool adjacentMove = commands::host::AdjacentMove(ctx);
  if (action == 0) {
    if (kind.archive && !slideshowRunning && !adjacentMove) RaiseBoundaryPrompt(ctx, kind.archivePath, dir);
    return;
  }
  // An explicit list may wrap, but it never asks or moves to a neighbour.
  if (kind.explicitList && action != 1) return;
  if (adjacentMove || slideshowRunning || count == 0) return;
  if (action == 1) {
    // With 5 items, forward wraps to 0 and back to 4. The count test above keeps an empty list
    // from giving -1.
    const int target = dir > 0 ? 0 : count - 1;
    perf::Log("nav", "boundary-wrap dir=%d -> %d arc=%d", dir, target, kind.archive ? 1 : 0);
    NavigateTo(ctx, target);
    return;
  }
  // Action 3 needs the user's consent; other values that get this far move without asking.
  if (action == 3 && !AskToMove(ctx, kind.archive, dir)) return;
  GoAdjacentContainer(ctx, dir, true);
}

}  // namespace commands
