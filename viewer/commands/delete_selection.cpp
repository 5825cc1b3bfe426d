// Deleting several list entries at once: the set (entries, companions, leaving sidecars), one
// question for all of it, and the browser's delete of file after file. Files on a volume whose
// trash cannot take them are deleted permanently; the others still go to the Trash and keep
// their undo above the permanent marker.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/trash.h"
#include "platform/sys/message_box.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/delete_commands.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using views::Notification;

namespace {

constexpr unsigned kCmdDelete = cmdid::kFileDelete;

// The count in brackets covers companions too: two entries with one companion each ask about 4
// files. With unavailable set, the wording is that of a permanent delete and a notice stands above
// it.
std::wstring ConfirmText(const std::vector<std::wstring>& paths, bool unavailable) {
  std::wstring text = FormatFileNameList(paths) +
                      Lang(unavailable ? "Cmd.GroupDeletePermConfirm" : "Browser.DeleteConfirm") + L" (" +
                      std::to_wstring(paths.size()) + L")";
  if (unavailable) text = std::wstring(Lang("Cmd.RecycleUnavail")) + L"\n\n" + text;
  return text;
}

HWND TopLevelWindow(AppContext& ctx) {
  const HWND frame = views::host::FrameHwnd(ctx);
  return views::host::Framed(ctx) && frame ? frame : views::host::Hwnd(ctx);
}

}  // namespace

// Negative rows and rows at or past Count() are dropped, the rest sorted and made unique: with six
// entries, {5, 2, 5, -1, 9} becomes {2, 5}. RowsToRemove relies on this order, as it sorts only
// when something moved.
std::vector<std::int32_t> SelectedRows(AppContext& ctx, const std::vector<std::int32_t>& rows) {
  const std::size_t count = views::host::FileListOf(ctx).Count();
  std::vector<std::int32_t> out;
  out.reserve(rows.size());
  for (std::int32_t r : rows)
    if (r >= 0 && static_cast<std::size_t>(r) < count) out.push_back(r);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::wstring VolumeRootOf(const std::wstring& path) {
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    const std::size_t share = path.find(L'\\', 2);
    if (share == std::wstring::npos) return path;
    const std::size_t end = path.find(L'\\', share + 1);
    return end == std::wstring::npos ? path : path.substr(0, end + 1);
  }
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2) + L"\\";
  if (!path.empty() && path[0] == L'/') {
    const std::wstring top = plat::MountTopOf(path);
    if (!top.empty()) return top;
  }
  return path;
}

// Asks about each root once, with the first path seen there. Any non-zero answer counts as
// unavailable, so a volume that could not be judged is treated like one without a trash.
bool AnyRecycleUnavailable(const std::vector<std::wstring>& paths, std::size_t* volumes) {
  std::vector<std::pair<std::wstring, bool>> cache;
  bool any = false;
  for (const auto& path : paths) {
    const std::wstring root = VolumeRootOf(path);
    auto it = std::find_if(cache.begin(), cache.end(), [&](const auto& e) { return e.first == root; });
    if (it == cache.end()) {
      cache.emplace_back(root, commands::RecycleBinAvailability(path) != 0);
      it = cache.end() - 1;
    }
    if (it->second) {
      any = true;
      // One such volume settles the answer, so the count then covers only the roots reached so
      // far.
      break;
    }
  }
  if (volumes) *volumes = cache.size();
  return any;
}

namespace {

// The files a browser delete covers: each selected entry with its group's members, the entry's
// row beside its own path (-1 beside a member).
struct BrowserDeleteSet {
  std::vector<std::wstring> paths;
  // Parallel to paths, index for index. Row 7 with one companion gives two paths, rowOf {7, -1}
  // and pairs 1.
  std::vector<std::int32_t> rowOf;
  std::size_t pairs = 0;
};

// What the delete did: the paths gone, the listed rows they were and the files that stayed.
struct BrowserDeleteOutcome {
  std::vector<std::wstring> deleted;
  // The row is the one held before the question, so it must be checked against the path before
  // use.
  std::vector<std::pair<std::int32_t, std::wstring>> candidates;
  int failed = 0;
};

// The set; an archive entry (or an entry without a path) refuses the whole delete.
bool CollectBrowserDeleteSet(AppContext& ctx, const std::vector<std::int32_t>& rows, BrowserDeleteSet& set) {
  for (std::int32_t row : rows) {
    const std::vector<std::wstring> group =
        views::host::FileListOf(ctx).EntryWithGroupMembers(static_cast<std::uint64_t>(row));
    // The group is checked before its first path is added, but groups of earlier rows may already
    // be in the set when a later row is refused. The set is therefore usable only after a true
    // return.
    bool bad = group.empty();
    for (const auto& p : group) bad = bad || p.empty() || IsArchiveEntryPath(p);
    if (bad) {
      Notification::Show(views::host::Hwnd(ctx), Lang("Cmd.ArchiveEntryDeleteDenied"), 2000, Notification::Ordinary);
      return false;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
      set.paths.push_back(group[i]);
      set.rowOf.push_back(i == 0 ? row : -1);
      if (i > 0) ++set.pairs;
    }
  }
  return true;
}

// One question for the whole set, naming the permanent delete when a volume has no trash.
bool ConfirmBrowserDelete(AppContext& ctx, std::size_t selected, const BrowserDeleteSet& set, double start,
                          bool& recycleUnavailable) {
  std::size_t volumes = 0;
  // This answer picks the wording here and later the modes in DeleteSet. While it is false no file
  // is deleted permanently, so a permanent delete always follows a question that named it.
  recycleUnavailable = AnyRecycleUnavailable(set.paths, &volumes);
  perf::Log("file", "browser-delete set sel=%zu pairs=%zu n=%zu", selected, set.pairs, set.paths.size());
  perf::Log("file", "browser-delete confirm-prep n=%zu volumes=%zu ms=%.1f binUnavail=%d", set.paths.size(), volumes,
            perf::NowMs() - start, recycleUnavailable ? 1 : 0);
  // No is the default button, so a stray Enter deletes nothing, and a box that fails to open
  // counts as no because only IDYES is accepted.
  return MessageBoxW(views::host::Hwnd(ctx), ConfirmText(set.paths, recycleUnavailable).c_str(),
                     Lang("Cmd.DeleteTitle"), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// Each volume's mode is decided once: its trash when it has one, else permanently.
std::vector<plat::DeleteMode> DeleteModes(const std::vector<std::wstring>& paths, bool recycleUnavailable) {
  std::map<std::wstring, plat::DeleteMode> modeByRoot;
  std::vector<plat::DeleteMode> modes;
  for (const auto& path : paths) {
    plat::DeleteMode mode = plat::DeleteMode::Trash;
    // Without the flag every file uses the trash and no volume is asked again. With it, one delete
    // can mix both modes: files under a root whose answer is 0 stay Trash, files under the others
    // become Permanent.
    if (recycleUnavailable) {
      const std::wstring root = VolumeRootOf(path);
      auto it = modeByRoot.find(root);
      if (it == modeByRoot.end())
        it = modeByRoot
                 .emplace(root, commands::RecycleBinAvailability(path) == 0 ? plat::DeleteMode::Trash
                                                                            : plat::DeleteMode::Permanent)
                 .first;
      mode = it->second;
    }
    modes.push_back(mode);
  }
  return modes;
}

// The delete of file after file, with its undo: the trashed files above the permanent marker.
BrowserDeleteOutcome DeleteSet(const BrowserDeleteSet& set, bool recycleUnavailable) {
  // Taken before the first file goes, because PushRecycled stores it as the start of the batch.
  const std::uint64_t deleteStart = plat::PreciseFileTimeNow();
  const std::vector<plat::DeleteMode> modes = DeleteModes(set.paths, recycleUnavailable);
  std::vector<std::wstring> toTrash;
  for (std::size_t i = 0; i < set.paths.size(); ++i)
    if (modes[i] == plat::DeleteMode::Trash) toTrash.push_back(set.paths[i]);
  // The trash takes its files in one call that still answers for each file.
  std::vector<plat::TrashItem> items;
  std::vector<int> errors;
  const std::vector<bool> wentToTrash = plat::TrashFiles(toTrash, &items, &errors);
  BrowserDeleteOutcome outcome;
  std::vector<std::wstring> trashed;
  std::vector<plat::TrashItem> trashedItems;
  std::size_t permanentCount = 0;
  // Index into the trash answers, while i walks the whole set. With modes Trash, Permanent, Trash
  // the third file has i = 2 but t = 1. It must advance after a failed trash file too, or later
  // files would read a neighbour's answer.
  std::size_t t = 0;
  for (std::size_t i = 0; i < set.paths.size(); ++i) {
    const std::wstring& path = set.paths[i];
    bool ok = false;
    int err = 0;
    if (modes[i] == plat::DeleteMode::Trash) {
      ok = wentToTrash[t];
      err = errors[t];
      if (ok) {
        trashed.push_back(path);
        trashedItems.push_back(items[t]);
      }
      ++t;
    } else {
      ok = plat::DeletePath(path, plat::DeleteMode::Permanent, nullptr, &err);
      if (ok) ++permanentCount;
    }
    // A file that stayed is left out of both deleted and candidates, so it is not counted as gone
    // and its row is not offered for removal.
    if (!ok) {
      ++outcome.failed;
      perf::Log("browser", "delete-sel fail rc=%d %ls", err, path.c_str());
      continue;
    }
    outcome.deleted.push_back(path);
    if (set.rowOf[i] >= 0) outcome.candidates.emplace_back(set.rowOf[i], path);
  }
  // The stack is last in, first out, so the recycled batch has to be pushed second for undo to
  // reach it before the marker. A zero count or an empty list pushes nothing.
  commands::PushPermanent(permanentCount);
  commands::PushRecycled(trashed, deleteStart, trashedItems);
  return outcome;
}

// The list rows the deleted entries hold now. The question was modal: an entry found at another
// row is removed there; while a reopened list is still pending nothing is removed.
std::vector<int> RowsToRemove(AppContext& ctx, const std::vector<std::pair<std::int32_t, std::wstring>>& candidates,
                              std::uint32_t openBefore) {
  std::vector<int> remove;
  int byPath = 0, notInList = 0;
  for (const auto& [row, path] : candidates) {
    // The old row counts only if it still holds the same path. An entry that moved from row 4 to
    // row 6 is found by IndexOf; a negative index means the list no longer has it.
    if (views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(row)) == path) {
      remove.push_back(row);
      continue;
    }
    const int found = views::host::FileListOf(ctx).IndexOf(path);
    if (found >= 0) {
      remove.push_back(found);
      ++byPath;
    } else {
      ++notInList;
    }
  }
  const bool reopened = commands::host::OpenGeneration(ctx) != openBefore;
  // If nothing changed, the rows are already ascending and distinct, as SelectedRows made them.
  // Rows found by path can come in any order, so they are sorted and made unique here.
  if (byPath || notInList || reopened) {
    std::sort(remove.begin(), remove.end());
    remove.erase(std::unique(remove.begin(), remove.end()), remove.end());
    filelist::FileList& list = views::host::FileListOf(ctx);
    // With no current index, or an enumeration that has no anchor yet, the rows are not settled
    // and removing by number could hit other entries. Only the row removal is dropped; the delete
    // itself stands.
    const bool pending = views::host::CurrentIndex(ctx) < 0 || (list.IsEnumerating() && list.AnchorIndex() < 0);
    if (pending) remove.clear();
    perf::Log("browser",
              "delete-sel targets moved during modal: by-path=%d not-in-list=%d reopened=%d pending=%d remove=%zu",
              byPath, notInList, reopened ? 1 : 0, pending ? 1 : 0, remove.size());
  }
  return remove;
}

void NotifyBrowserDelete(AppContext& ctx, const BrowserDeleteOutcome& outcome, bool recycleUnavailable) {
  const std::wstring label = Lang(recycleUnavailable ? "Cmd.DeletedPermanently" : "Cmd.DeletedToRecycleBin");
  // One deleted file is enough for the success text, with the failures after a slash. The failure
  // text appears only when nothing was deleted.
  if (!outcome.deleted.empty()) {
    std::wstring text = label + L" (" + std::to_wstring(outcome.deleted.size()) + L")";
    if (outcome.failed > 0)
      text += L" / " + std::wstring(Lang("Browser.FailLabel")) + L" " + std::to_wstring(outcome.failed);
    Notification::Show(views::host::Hwnd(ctx), text, 1800, Notification::Ordinary);
  } else {
    Notification::Show(views::host::Hwnd(ctx), Lang("Cmd.DeleteFailed"), 2000, Notification::Ordinary);
  }
}

}  // namespace

// The early returns all come before DeleteSet, so a refusal, a no or a busy undo batch ends the
// command before a file is touched.
void DeleteBrowserSelection(AppContext& ctx, const std::vector<std::int32_t>& selection) {
  const double start = perf::NowMs();
  const std::vector<std::int32_t> rows = SelectedRows(ctx, selection);
  if (rows.empty()) return;
  if (IsUndoBatchBusy(ctx, "browser-delete", kCmdDelete)) return;
  BrowserDeleteSet set;
  if (!CollectBrowserDeleteSet(ctx, rows, set)) return;
  // Read before the modal question, so that RowsToRemove can tell whether a list was opened while
  // it was up.
  const std::uint32_t openBefore = commands::host::OpenGeneration(ctx);
  bool recycleUnavailable = false;
  if (!ConfirmBrowserDelete(ctx, rows.size(), set, start, recycleUnavailable)) return;
  // Checked a second time because messages are still handled while the box is up, so an undo batch
  // may have started since the first check.
  if (IsUndoBatchBusy(ctx, "browser-delete-after-confirm", kCmdDelete)) return;
  const BrowserDeleteOutcome outcome = DeleteSet(set, recycleUnavailable);
  const std::vector<int> remove = RowsToRemove(ctx, outcome.candidates, openBefore);
  if (!remove.empty()) RemoveEntriesFromList(ctx, remove);
  NotifyBrowserDelete(ctx, outcome, recycleUnavailable);
  perf::Log("file", "browser-delete rows sel=%zu removed=%zu", rows.size(), remove.size());
  perf::Log("browser", "delete-sel n=%d ok=%d fail=%d count=%zu", static_cast<int>(set.paths.size()),
            static_cast<int>(outcome.deleted.size()), outcome.failed, views::host::FileListOf(ctx).Count());
}

// Only collects; nothing is asked or deleted. Unlike CollectBrowserDeleteSet it skips archive
// entries instead of refusing them all. The result may be empty, which ConfirmMultiDelete answers
// with false.
std::vector<std::wstring> CollectMultiDeleteSet(AppContext& ctx, const std::vector<std::int32_t>& selection) {
  const double t0 = perf::NowMs();
  const std::vector<std::int32_t> rows = SelectedRows(ctx, selection);
  std::vector<std::wstring> set;
  std::unordered_set<std::wstring> unique;
  unique.reserve(rows.size() * 2);
  std::size_t dup = 0, cmp = 0;
  // The hash set finds duplicates and the vector keeps first-seen order. If A brings B, and B is
  // selected too and brings A, four inserts leave {A, B} with cmp 4 and dup 2.
  auto insert = [&](const std::wstring& p) {
    ++cmp;
    if (unique.insert(p).second)
      set.push_back(p);
    else
      ++dup;
  };
  for (std::int32_t row : rows) {
    filelist::FileList& list = views::host::FileListOf(ctx);
    std::vector<std::wstring> group = list.EntryWithGroupMembers(static_cast<std::uint64_t>(row));
    if (group.empty()) group.push_back(list.PathAt(static_cast<std::uint64_t>(row)));
    for (const auto& p : group)
      if (!p.empty() && !IsArchiveEntryPath(p)) insert(p);
  }
  const double t1 = perf::NowMs();
  const std::size_t images = set.size();
  // Runs once the entries and companions are complete. Its results go through the same insert, so
  // a sidecar already in the set is not added again.
  const std::vector<std::wstring> sidecars = DecideSidecars(set, "multi");
  const double t2 = perf::NowMs();
  for (const auto& s : sidecars)
    if (!s.empty() && !IsArchiveEntryPath(s)) insert(s);
  const double t3 = perf::NowMs();
  perf::Log("file",
            "multi-delete set sel=%zu images=%zu sidecars=%zu n=%zu dup=%zu cmp=%zu ms=%.1f collect=%.1f decide=%.1f "
            "addsc=%.1f",
            rows.size(), images, sidecars.size(), set.size(), dup, cmp, t3 - t0, t1 - t0, t2 - t1, t3 - t2);
  return set;
}

// The decision pointer may be null. Its flag is cleared before the empty check, so an early return
// leaves no older answer behind, and it is filled in whatever the user replies.
bool ConfirmMultiDelete(AppContext& ctx, const std::vector<std::wstring>& paths, DeleteDecision* decision) {
  if (decision) decision->recycleUnavailable = false;
  if (paths.empty()) return false;
  std::size_t volumes = 0;
  const bool unavailable = AnyRecycleUnavailable(paths, &volumes);
  if (decision) decision->recycleUnavailable = unavailable;
  const std::wstring text = ConfirmText(paths, unavailable);
  // Comes before the box, so that no label edit stays open behind a modal question.
  explorer::CancelTreeLabelEdit(ctx, "confirm");
  const bool yes = MessageBoxW(TopLevelWindow(ctx), text.c_str(), Lang("Cmd.DeleteTitle"),
                               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
  perf::Log("file", "multi-delete confirm n=%zu binUnavail=%d volumes=%zu answer=%s", paths.size(),
            unavailable ? 1 : 0, volumes, yes ? "yes" : "no");
  return yes;
}

}  // namespace commands
