// Deleting the file a command acts on (with its companion group or its unowned sidecar) into the
// Trash or permanently, and undoing the newest delete. Each file is deleted on its own, so that a
// failure part way leaves every file that went on the delete stack and the list true to the disk.
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/fs/trash.h"
#include "platform/sys/message_box.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/delete_commands.h"
#include "viewer/commands/failure_cause.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/rating.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using views::GridView;
using views::Notification;

namespace {

// DeleteTargetFile adds 1 to this for a permanent delete, so the two commands stay apart in busy
// and container refusals.
constexpr unsigned kCmdDelete = cmdid::kFileDelete;

void Toast(AppContext& ctx, const std::wstring& text, unsigned long ms) {
  Notification::Show(views::host::Hwnd(ctx), text, ms, Notification::Ordinary);
}

// Takes a language key, while the overload above takes finished text; a narrow literal therefore
// goes through Lang first.
void Toast(AppContext& ctx, const char* key, unsigned long ms) { Toast(ctx, std::wstring(Lang(key)), ms); }

// Restores the flag's previous value on every way out.
struct UndoFlagScope {
  // Kept instead of assuming false, so that a nested scope would not clear the flag while an outer
  // one still needs it.
  bool previous;
  UndoFlagScope() : previous(UndoInProgress()) { UndoInProgress() = true; }
  ~UndoFlagScope() { UndoInProgress() = previous; }
};

// What one delete of several files did, file by file.
struct DeleteOutcome {
  std::vector<std::wstring> gone;            // deleted paths, in order
  std::vector<plat::TrashItem> items;        // the trash item of each gone path (trash mode)
  std::size_t failed = 0;
  int firstError = 0;                        // the errno of the first path that stayed
  // Compares the path strings exactly, so ask with the same spelling that was handed to
  // DeleteEach.
  bool Went(const std::wstring& path) const {
    for (const auto& p : gone)
      if (p == path) return true;
    return false;
  }
};

// Tries every path even after a failure. gone and items grow together in both modes, so items[i]
// belongs to gone[i]; a path that stayed adds only to failed.
DeleteOutcome DeleteEach(const std::vector<std::wstring>& paths, plat::DeleteMode mode) {
  DeleteOutcome out;
  for (const auto& path : paths) {
    // Fresh for each path, so neither a trash item nor an error code carries over from the file
    // before.
    plat::TrashItem item;
    int err = 0;
    if (plat::DeletePath(path, mode, &item, &err)) {
      out.gone.push_back(path);
      out.items.push_back(item);
    } else {
      ++out.failed;
      // Zero doubles as "no error yet", so the first nonzero code is kept: codes 0, 13, 2 leave
      // 13.
      if (!out.firstError) out.firstError = err;
      perf::Log("file", "delete fail err=%d %ls", err, path.c_str());
    }
  }
  return out;
}

}  // namespace

// One flag for the whole process, returned by reference so that UndoFlagScope can set and restore
// it. It covers the part of an undo that runs inside UndoLastDelete; a worker's restore is covered
// by BatchRunning instead.
bool& UndoInProgress() {
  static bool flag = false;
  return flag;
}

// A single record is enough because UndoLastDelete refuses to start while a batch is running. It
// is filled when a worker takes the restore.
PendingUndo& PendingUndoRecord() {
  static PendingUndo record;
  return record;
}

// A permanent delete's marker counts too, so true does not promise that files can come back;
// undoing such an entry only shows a message.
bool CanUndoDelete(AppContext&) { return commands::StackDepth() > 0; }

namespace {

// What the command's delete is: its target, the mode the target's volume allows, and the question
// the settings ask.
struct TargetDelete {
  // ctx and target are references into DeleteTargetFile's frame, so this struct must not outlive
  // that call.
  AppContext& ctx;
  const CommandTarget& target;
  bool permanent;
  unsigned cmd;
  // Set only when the Trash was asked for, so permanent and binUnavailable are not both true.
  // Either one makes effectivelyPermanent true, and mode follows from that.
  bool binUnavailable;
  bool effectivelyPermanent;
  plat::DeleteMode mode;
  bool confirmSetting;
};

// One failure outweighs any number of successes: with two files gone and one left, the user sees
// the failure text with the cause from firstError.
void ToastOutcome(const TargetDelete& d, const DeleteOutcome& outcome) {
  if (outcome.failed > 0)
    Toast(d.ctx, ErrnoFailureText("Cmd.DeleteFailed", outcome.firstError), 2000);
  else
    Toast(d.ctx, d.effectivelyPermanent ? "Cmd.DeletedPermanently" : "Cmd.DeletedToRecycleBin", 1500);
}

// The one file's question: always for a permanent delete (naming a volume without trash), for the
// Trash only when the settings ask.
bool ConfirmSingleDelete(const TargetDelete& d) {
  const std::wstring line = L"'" + FileNameOf(d.target.path) + L"'\n";
  const HWND owner = views::host::Hwnd(d.ctx);
  // Starting from IDYES lets a Trash delete go ahead without a question when the setting is off. A
  // message box that fails returns 0, which counts as a refusal.
  int answer = IDYES;
  if (d.permanent) {
    // The second button, No, is the default for both irreversible cases, so a stray Enter deletes
    // nothing. The plain Trash question below keeps Yes as its default.
    answer = MessageBoxW(owner, (line + Lang("Cmd.DeletePermConfirm")).c_str(), Lang("Cmd.DeletePermTitle"),
                         MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  } else if (d.binUnavailable) {
    const std::wstring text = std::wstring(Lang("Cmd.RecycleUnavail")) + L"\n\n" + line + Lang("Cmd.DeletePermConfirm");
    answer = MessageBoxW(owner, text.c_str(), Lang("Cmd.DeletePermTitle"), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  } else if (d.confirmSetting) {
    answer = MessageBoxW(owner, (line + Lang("Cmd.DeleteConfirm")).c_str(), Lang("Cmd.DeleteTitle"),
                         MB_YESNO | MB_ICONQUESTION);
  }
  return answer == IDYES;
}

// The sidecar follows the image that went; what it did joins the outcome.
void DeleteSidecar(const std::wstring& sidecar, plat::DeleteMode mode, DeleteOutcome& outcome) {
  DeleteOutcome side = DeleteEach({sidecar}, mode);
  outcome.failed += side.failed;
  if (!outcome.firstError) outcome.firstError = side.firstError;
  if (!side.gone.empty()) {
    outcome.gone.push_back(sidecar);
    outcome.items.push_back(side.items.front());
  }
}

// The undo of one file: the permanent marker, or the trashed image with a sidecar that is truly gone.
void PushSingleUndo(const TargetDelete& d, const std::wstring& sidecar, const DeleteOutcome& outcome,
                    std::uint64_t deleteStart) {
  // One marker stands for the image and its sidecar together, and no paths are kept because there
  // is nothing to restore.
  if (d.effectivelyPermanent) {
    commands::PushPermanent(1);
    return;
  }
  std::vector<std::wstring> paths{d.target.path};
  std::vector<plat::TrashItem> items{outcome.items.front()};
  // More than one gone path means that the sidecar was deleted as well. If a file is nevertheless
  // found at its path now, the batch holds the image alone.
  if (outcome.gone.size() > 1 && !plat::ReadFileIdentity(sidecar).valid) {
    perf::Log("file", "delete sidecar joins undo batch %ls", sidecar.c_str());
    paths.push_back(sidecar);
    items.push_back(outcome.items[1]);
  }
  commands::PushRecycled(paths, deleteStart, items);
}

// The single road: the file with its unowned sidecar.
void DeleteSingle(const TargetDelete& d) {
  if (!ConfirmSingleDelete(d)) return;
  // Checked after the question because the message box runs its own message loop, and a restore
  // batch may have started while it was open.
  if (IsUndoBatchBusy(d.ctx, "delete-after-confirm", d.cmd)) return;
  std::wstring sidecar;
  const std::vector<std::wstring> sidecars = DecideSidecars({d.target.path}, "single");
  if (!sidecars.empty()) sidecar = sidecars.front();
  // Taken before the first delete, so it marks a time no later than the deletion of any file in
  // this undo batch.
  const std::uint64_t deleteStart = plat::PreciseFileTimeNow();
  // The image first: when it cannot go, its sidecar stays with it.
  DeleteOutcome outcome = DeleteEach({d.target.path}, d.mode);
  // Nothing went, so the undo stack and the list are both left as they were.
  if (outcome.gone.empty()) {
    Toast(d.ctx, ErrnoFailureText("Cmd.DeleteFailed", outcome.firstError), 2000);
    return;
  }
  if (!sidecar.empty()) DeleteSidecar(sidecar, d.mode, outcome);
  PushSingleUndo(d, sidecar, outcome, deleteStart);
  RemoveTargetFromList(d.ctx, d.target);
  ToastOutcome(d, outcome);
  perf::Log("file", "delete permanent=%d binUnavail=%d count=%zu confirm=%d", d.permanent ? 1 : 0,
            d.binUnavailable ? 1 : 0, views::host::FileListOf(d.ctx).Count(), d.confirmSetting ? 1 : 0);
}

// The group road: one question, every path of the group, no sidecars.
void DeleteGroup(const TargetDelete& d, const std::vector<std::wstring>& group) {
  // Builds the file names, then the question, then the group size in brackets, such as "(3)" for
  // three files.
  std::wstring text = FormatFileNameList(group) +
                      Lang(d.effectivelyPermanent ? "Cmd.GroupDeletePermConfirm" : "Cmd.GroupDeleteConfirm") + L" (" +
                      std::to_wstring(group.size()) + L")";
  if (d.binUnavailable) text = std::wstring(Lang("Cmd.RecycleUnavail")) + L"\n\n" + text;
  // Unlike the single delete, a group is confirmed whatever the ConfirmDelete setting says, with
  // No as the default button.
  if (MessageBoxW(views::host::Hwnd(d.ctx), text.c_str(), Lang("Cmd.GroupDeleteTitle"),
                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  if (IsUndoBatchBusy(d.ctx, "delete-after-confirm", d.cmd)) return;
  const std::uint64_t deleteStart = plat::PreciseFileTimeNow();
  DeleteOutcome outcome = DeleteEach(group, d.mode);
  if (outcome.gone.empty()) {
    Toast(d.ctx, ErrnoFailureText("Cmd.DeleteFailed", outcome.firstError), 2000);
    return;
  }
  if (d.effectivelyPermanent) {
    // Counts what really went, not the group's size: three files with one failure push 2.
    commands::PushPermanent(outcome.gone.size());
  } else {
    // PushRecycled empties the vectors it is given, and outcome.gone is still needed by Went
    // below, so the paths are passed as a copy. outcome.items is not read again and can be given
    // up.
    std::vector<std::wstring> paths = outcome.gone;
    commands::PushRecycled(paths, deleteStart, outcome.items);
  }
  // The list entry goes only when the group's first path went. If just a companion was deleted,
  // the entry stays because its first file is still on disk.
  if (outcome.Went(group.front())) RemoveTargetFromList(d.ctx, d.target);
  ToastOutcome(d, outcome);
  perf::Log("file", "delete group n=%zu permanent=%d binUnavail=%d count=%zu", group.size(), d.permanent ? 1 : 0,
            d.binUnavailable ? 1 : 0, views::host::FileListOf(d.ctx).Count());
}

}  // namespace

void DeleteTargetFile(AppContext& ctx, bool permanent) {
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.path.empty()) return;
  const unsigned cmd = kCmdDelete + (permanent ? 1 : 0);
  // The gates also test for archive targets, but a caller that comes here without passing through
  // the dispatcher is stopped by these checks.
  if (IsArchiveEntryPath(target.path)) {
    Toast(ctx, "Cmd.ArchiveEntryDeleteDenied", 2200);
    return;
  }
  if (IsArchiveFilePath(target.path)) {
    RefuseContainerTarget(ctx, static_cast<int>(cmd), target.path, "delete");
    return;
  }
  // Both 1 (cannot take the file) and 2 (unknown) count as unavailable. The delete then becomes
  // permanent, with a question that says so. A delete that is permanent from the start skips the
  // query.
  const bool binUnavailable = !permanent && commands::RecycleBinAvailability(target.path) != 0;
  const bool effectivelyPermanent = permanent || binUnavailable;
  const plat::DeleteMode mode = effectivelyPermanent ? plat::DeleteMode::Permanent : plat::DeleteMode::Trash;
  std::vector<std::wstring> group;
  // A negative index means that the target has no list entry to look up, so the group stays empty
  // and the single road is taken.
  if (target.index >= 0)
    group = views::host::FileListOf(ctx).EntryWithGroupMembers(static_cast<std::uint64_t>(target.index));
  const bool confirmSetting = views::host::SettingsOf(ctx).values.ConfirmDelete;
  // "fileop" is passed exactly when no question will follow: a single file going to the Trash with
  // confirmation off. Every other case opens a message box and passes "confirm", so keep this test
  // in step with ConfirmSingleDelete and DeleteGroup.
  explorer::CancelTreeLabelEdit(
      ctx, group.size() < 2 && !permanent && !binUnavailable && !confirmSetting ? "fileop" : "confirm");
  const TargetDelete d{ctx, target, permanent, cmd, binUnavailable, effectivelyPermanent, mode, confirmSetting};
  if (group.size() < 2)
    DeleteSingle(d);
  else
    DeleteGroup(d, group);
}

// True means that the command was refused and the user already told, so callers just return.
bool IsUndoBatchBusy(AppContext& ctx, const char* what, unsigned id) {
  if (!commands::BatchRunning()) return false;
  Toast(ctx, "Explorer.FileOpBusy", 2200);
  perf::Log("delundo", "undo batch busy: %s denied id=%d", what ? what : "", static_cast<int>(id));
  RaiseBusyUndoBatch(ctx);
  return true;
}

// Returns true when a stack entry was handled here, even a permanent marker, or when a worker took
// it; false when busy or nothing is stacked. restoredOut is filled only by a restore that finishes
// here. completion is stored only for a worker's restore and is not called otherwise.
bool UndoLastDelete(AppContext& ctx, std::vector<std::wstring>* restoredOut, UndoCallback completion) {
  if (UndoInProgress() || commands::BatchRunning()) {
    perf::Log("file", "undo-delete reentry ignored");
    Toast(ctx, "Explorer.FileOpBusy", 2200);
    // The flag alone can also bring us here, and then there is no running batch to raise.
    if (commands::BatchRunning()) RaiseBusyUndoBatch(ctx);
    return false;
  }
  // Raised after the test above and held through the restore and its display, so a nested call is
  // refused rather than popping a second entry.
  UndoFlagScope flag;
  // With an empty stack nothing will change on disk, so an open label edit is left alone.
  if (commands::StackDepth() > 0) explorer::CancelTreeLabelEdit(ctx, "undo");
  commands::UndoResult result;
  switch (commands::PopAndRestore(views::host::Hwnd(ctx), result)) {
    case 0:
      Toast(ctx, "Cmd.UndoDeleteNothing", 1800);
      return false;
    case 2: {
      PendingUndo& pending = PendingUndoRecord();
      // Reset first, so that no field from an earlier undo survives. The values below record what
      // the viewer showed when the worker started; an empty shownPath means that the list had no
      // entries.
      pending = PendingUndo{};
      pending.callback = completion;
      pending.openGeneration = commands::host::OpenGeneration(ctx);
      pending.shownPath = views::host::FileListOf(ctx).Count() > 0 ? CurrentPath(ctx) : std::wstring();
      pending.startMs = perf::NowMs();
      Toast(ctx, "Explorer.FileOpBusy", 2200);
      perf::Log("file", "undo-batch start list=%d", completion ? 1 : 0);
      return true;
    }
    // PopAndRestore can still report busy although the test at the top passed, so the same refusal
    // is repeated here.
    case 3:
      perf::Log("file", "undo-delete reentry ignored");
      Toast(ctx, "Explorer.FileOpBusy", 2200);
      RaiseBusyUndoBatch(ctx);
      return false;
    default:
      // A null reason lets the view move to the restored file.
      ApplyUndoResult(ctx, result, restoredOut, nullptr);
      return true;
  }
}

// Updates the view, then reports the counts. With a null reason the view goes to the first
// restored file that is no sidecar; with a reason it stays where it is and the folder is at most
// listed again.
void ApplyUndoResult(AppContext& ctx, const commands::UndoResult& result, std::vector<std::wstring>* restoredOut,
                     const char* reason) {
  // Leaves early, so restoredOut and the view are untouched for a permanent marker.
  if (result.permanent) {
    Toast(ctx, "Cmd.UndoDeletePermanent", 2600);
    return;
  }
  if (restoredOut) *restoredOut = result.restoredPaths;
  if (result.restored > 0) {
    const bool hasCurrent = views::host::FileListOf(ctx).Count() > 0 && !CurrentPath(ctx).empty();
    if (reason) {
      bool reenum = false;
      // "webtoon" never lists again, "opened-other" does so only when a restored file lies under
      // the listed folder, and other reasons do so whenever there is a current entry.
      if (std::string(reason) != "webtoon" && hasCurrent &&
          (std::string(reason) != "opened-other" || RestoredInsideListedFolder(ctx, result.restoredPaths))) {
        ReenumerateFolderKeeping(ctx, L"", 2);
        reenum = true;
      }
      perf::Log("file", "undo-batch retarget skipped (%s) reenum=%d", reason, reenum ? 1 : 0);
    } else {
      std::wstring show;
      // Picks the first path that can be shown: if a sidecar comes before its image, the image is
      // chosen.
      for (const auto& p : result.restoredPaths) {
        if (!metadata::IsSidecarPath(p)) {
          show = p;
          break;
        }
      }
      if (!show.empty()) {
        if (!hasCurrent) {
          window::OpenFile(ctx, show);
        } else {
          // The grid selects the restored file once the re-listing holds it.
          GridView& grid = views::host::GridViewOf(ctx);
          if (IsGridCommandTarget(ctx) && grid.active) grid.pendingPath = show;
          ReenumerateFolderKeeping(ctx, show, 2);
        }
      } else {
        // Only sidecars came back, so there is no file to move to; the listing is refreshed
        // without naming one.
        if (hasCurrent) ReenumerateFolderKeeping(ctx, L"", 2);
        perf::Log("file", "undo-sidecar only restored=%zu (no list anchor) reenum=%d",
                  static_cast<std::size_t>(result.restored), hasCurrent ? 1 : 0);
      }
    }
  }
  std::wstring text;
  if (result.restored > 0)
    text = std::wstring(Lang("Cmd.UndoDeleteRestored")) + L" (" + std::to_wstring(result.restored) + L")";
  else if (result.fail > 0)
    text = Lang("Cmd.UndoDeleteFailed");
  const std::pair<const char*, std::uint64_t> parts[] = {
      {"Cmd.UndoDeleteCollide", result.collide}, {"Cmd.UndoDeleteMissing", result.missing}, {"Browser.FailLabel", result.fail}};
  // Adds each nonzero count, with a separator only when text is already there. Two restored and
  // one collision give the restored text with "(2)", then " / ", then the collision label and 1. A
  // lone collision starts directly with its label.
  for (const auto& [key, n] : parts) {
    if (n == 0) continue;
    if (!text.empty()) text += L" / ";
    text += std::wstring(Lang(key)) + L" " + std::to_wstring(n);
  }
  // Reached with text empty only when every count is zero, so the message is never blank.
  if (text.empty()) text = Lang("Cmd.UndoDeleteFailed");
  Toast(ctx, text, result.restored > 0 ? 2000 : 3000);
  perf::Log("file", "undo-delete restored=%zu collide=%zu missing=%zu fail=%zu count=%zu",
            static_cast<std::size_t>(result.restored), static_cast<std::size_t>(result.collide),
            static_cast<std::size_t>(result.missing), static_cast<std::size_t>(result.fail),
            views::host::FileListOf(ctx).Count());
}

bool RestoredInsideListedFolder(AppContext& ctx, const std::vector<std::wstring>& paths) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  const auto facts = list.ReadListFacts();
  // An archive or an explicit list is not the listing of one disk folder, so no restored path can
  // count as inside it.
  if (facts.archive || facts.explicitList) return false;
  std::wstring folder = list.SourceFolder();
  while (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
  for (const auto& p : paths) {
    // The character after the prefix must be a separator: for /a/pics, /a/pics/sub/x.jpg matches
    // and /a/pics2/x.jpg does not. The size test comes first so that the index stays within the
    // path. The comparison is case-sensitive.
    if (p.size() > folder.size() && (p[folder.size()] == L'/' || p[folder.size()] == L'\\') &&
        p.compare(0, folder.size(), folder) == 0)
      return true;
  }
  return false;
}

}  // namespace commands
