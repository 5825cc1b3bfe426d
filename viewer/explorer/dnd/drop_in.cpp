// Files dropped onto the pane's grid or details list: where a drop may land, which of its files
// really change folder, and the queue that hands an accepted drop to the file operations from
// the frame's message loop (a drop handler runs inside the source's drag loop).
#include <chrono>
#include <memory>

#include "core/base/perf_log.h"
#include "platform/window/common_controls.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/file_lists.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"

using app::AppContext;

namespace explorer {
namespace {

// The id must be the same when the subclass is set and removed; Windows finds a subclass by its
// procedure and id together.
constexpr UINT_PTR kDropFilesSubclass = 6;

// One OLE target for each view. A target's window is set only while it is registered, which is how
// arming and disarming tell the two states apart.
struct DropTargets {
  commands::DropTarget grid, detail;
};

DropTargets& Targets() {
  static DropTargets* targets = new DropTargets;  // lives for the process, as the pane's record
  return *targets;
}

bool ArchiveEntry(const std::wstring& p) { return commands::IsArchiveEntryPath(p); }

// Why a drop cannot be taken now; null when it can.
const char* RefusalNow() {
  // ExplainRefusedDrop makes the same tests in the same order, so a change here must be made there
  // too or the toast will name the wrong reason.
  const PaneState& pane = Pane();
  if (pane.dragging) return "own";
  if (pane.fileOpBusy || pane.pendingDrop || commands::BatchRunning()) return "busy";
  if (!pane.created || pane.loading || pane.loc.empty()) return "noloc";
  if (!pane.pending.text.empty()) return "pending";
  if (IsShellLocation(pane.loc) || !pane.arc.empty() || ArchiveEntry(pane.loc)) return "readonly";
  return nullptr;
}

// Ties a target to its view, captured by value. The callbacks must be in place before the target
// is registered, since a drag can reach it from then on.
void WireTarget(commands::DropTarget& target, HWND view) {
  target.hitTest = [view](POINT client, std::wstring* folder) { return DropTargetAt(view, client, folder); };
  target.canDrop = [] { return RefusalNow() == nullptr; };
  target.onEnterRefused = [] { ExplainRefusedDrop(); };
  target.onDrop = [](const std::vector<std::wstring>& paths, bool move, bool ctrl, const std::wstring& folder) {
    return HandleDrop(paths, move, ctrl, folder);
  };
}

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// Sets dropMode to 1 when OLE targets are registered and to 2 when the views take WM_DROPFILES
// instead. Any mode but 0 returns at once, so repeated calls register nothing twice.
void ArmDropTargets() {
  PaneState& pane = Pane();
  if (!pane.created || pane.dropMode != 0) return;
  const auto t0 = std::chrono::steady_clock::now();
  DropTargets& t = Targets();
  int ole = 0;
  bool gridOk = false, detailOk = false;
  if (commands::EnsureOleInitialized()) {
    ole = 1;
    auto arm = [](commands::DropTarget& target, HWND view) {
      if (!view) return false;
      // A window accepts one registration, so a view that already has its target counts as armed.
      if (target.window) return true;
      WireTarget(target, view);
      const HRESULT hr = RegisterDragDrop(view, &target);
      if (FAILED(hr)) {
        perf::Log("explorer", "drop target register FAILED hr=0x%08lX", static_cast<unsigned long>(hr));
        return false;
      }
      // Recorded after the registration succeeded, so that DisarmDropTargets revokes no window
      // that was not registered.
      target.window = view;
      return true;
    };
    gridOk = arm(t.grid, pane.gridWindow);
    detailOk = arm(t.detail, pane.detailWindow);
    // One registered view is enough for the OLE mode; the fallback below runs when neither has a
    // target, so the two ways are not mixed.
    if (gridOk || detailOk) {
      pane.dropMode = 1;
      perf::Log("explorer", "drop targets armed mode=ole grid=%d detail=%d ms=%.2f", gridOk ? 1 : 0, detailOk ? 1 : 0,
                MsSince(t0));
      return;
    }
  } else {
    ole = -1;
  }
  int n = 0;
  for (HWND view : {pane.gridWindow, pane.detailWindow}) {
    if (!view || !IsWindow(view)) continue;
    // Makes the window receive WM_DROPFILES; the subclass set next is what handles it.
    DragAcceptFiles(view, TRUE);
    if (SetWindowSubclass(view, DropFilesSubclassProc, kDropFilesSubclass, 0)) ++n;
  }
  pane.dropMode = 2;
  perf::Log("explorer", "drop targets armed mode=dropfiles n=%d ole=%d ms=%.2f", n, ole, MsSince(t0));
}

// Undoes either mode and resets the drop state, and can be called when nothing is armed: windows
// are revoked only where recorded and the subclass is removed only in mode 2.
void DisarmDropTargets() {
  PaneState& pane = Pane();
  DropTargets& t = Targets();
  for (commands::DropTarget* target : {&t.grid, &t.detail}) {
    if (target->window) RevokeDragDrop(target->window);
    target->window = nullptr;
    target->accepted = false;
  }
  if (pane.dropMode == 2) {
    for (HWND view : {pane.gridWindow, pane.detailWindow})
      if (view && IsWindow(view)) RemoveWindowSubclass(view, DropFilesSubclassProc, kDropFilesSubclass);
  }
  pane.dropMode = 0;
  pane.forcedDropKeys = -1;
  // A submit message may still be queued for the dropped request; SubmitPendingDrop then finds the
  // flag off and does nothing.
  pane.pendingDrop = pane.pendingDropMove = false;
  pane.pendingDropPaths.clear();
  pane.pendingDropSamePaths.clear();
  pane.pendingDropTarget.clear();
}

// Tells where a drop at a client point lands: 1 for a folder tile, its path stored in folder when
// given; 0 for the pane's own folder; -1 where a drop is refused. With 0 the folder string is left
// untouched, and callers read an empty one as the pane's folder.
int DropTargetAt(HWND view, POINT client, std::wstring* folder) {
  const PaneState& pane = Pane();
  if (!pane.created || !view) return 0;
  const std::vector<GridTile>* tiles = nullptr;
  const std::vector<bool>* archive = nullptr;
  int hit = -1;
  bool up = false;
  if (view == pane.gridWindow) {
    const ExpGridView& grid = Grid();
    GridLayout layout;
    grid.ComputeLayout(layout);
    hit = grid.HitTest(layout, client.x, client.y);
    up = grid.hasUpTile;
    // The up item, when shown, is item 0 and takes no drop.
    if (up && hit == 0) return -1;
    tiles = &grid.tiles;
    archive = &grid.tileIsArchive;
  } else if (view == pane.detailWindow) {
    ExpDetailsView& details = Details();
    hit = details.ItemAt(client);
    up = details.hasUpTile;
    if (up && hit == 0) return -1;
    tiles = &details.tiles;
    archive = &details.tileIsArchive;
  } else {
    return 0;
  }
  // Turns an item into a tile index: with the up item shown, item 3 is tile 2.
  const int tile = hit - (up ? 1 : 0);
  // File rows and the space off the items mean the pane's folder, so dropping onto a file is the
  // same as dropping beside it.
  if (hit < 0 || tile < 0 || tile >= static_cast<int>(tiles->size())) return 0;
  // The flags may be fewer than the tiles; a tile without one is not taken for an archive here,
  // though its path is still tested below.
  if (tile < static_cast<int>(archive->size()) && (*archive)[tile]) return -1;
  const std::wstring& path = (*tiles)[tile].path;
  if (path.empty() || ArchiveEntry(path) || IsShellLocation(path)) return -1;
  if (folder && folder != &path) *folder = path;
  return 1;
}

LRESULT DropFilesSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR) {
  if (message == WM_NCDESTROY) {
    // A subclass has to be removed before its window is gone; the message then goes on down the
    // chain.
    RemoveWindowSubclass(hwnd, DropFilesSubclassProc, id);
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  if (message != WM_DROPFILES) return DefSubclassProc(hwnd, message, wParam, lParam);
  PaneState& pane = Pane();
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  const std::vector<std::wstring> paths = commands::PathsFromHDrop(drop);
  POINT point{0, 0};
  DragQueryPoint(drop, &point);
  // Frees the drop handle, so the paths and the point have to be read before it.
  DragFinish(drop);
  bool move = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  // TestDrop puts its keys here, 1 for move and 2 for Ctrl, in place of the real keyboard. They
  // are used for one drop and set back to -1.
  if (pane.forcedDropKeys >= 0) {
    move = (pane.forcedDropKeys & 1) != 0;
    ctrl = (pane.forcedDropKeys & 2) != 0;
    pane.forcedDropKeys = -1;
  }
  std::wstring folder;
  const int where = DropTargetAt(hwnd, point, &folder);
  perf::Log("explorer", "drop wm_dropfiles n=%zu shift=%d ctrl=%d where=%d", paths.size(), move ? 1 : 0, ctrl ? 1 : 0,
            where);
  if (where < 0) {
    PaneToastKey("Explorer.ArchiveEntryReadOnly");
  } else if (pane.ctx && !paths.empty()) {
    HandleDrop(paths, move, ctrl, folder);
  }
  // The message ends here: its handle is already freed and must not reach the default handler.
  return 0;
}

void ExplainRefusedDrop() {
  const PaneState& pane = Pane();
  // The person is dragging the pane's own files across it, which is no mistake, so this case is
  // logged without a toast.
  if (pane.dragging) {
    perf::Log("explorer", "drop enter refused (own drag)");
    return;
  }
  if (pane.fileOpBusy || pane.pendingDrop || commands::BatchRunning()) {
    PaneToastKey("Explorer.FileOpBusy");
    RaiseShellOperationWindow();
    return;
  }
  if (!pane.created || pane.loading || pane.loc.empty()) {
    PaneToastKey("Explorer.PasteNoFolder");
  } else if (!pane.pending.text.empty()) {
    PaneToastKey("Explorer.PathChecking");
  } else if (IsShellLocation(pane.loc)) {
    PaneToastKey("Explorer.VirtualFolderDenied");
  } else {
    // Reached by elimination: of the reasons in RefusalNow just an open archive or an archive
    // entry as location remains.
    PaneToastKey("Explorer.ArchiveEntryReadOnly");
  }
}

// Checks a drop, sorts its files and queues it; true means queued, not done. The state is tested
// again because it may have changed since the drag entered, and the WM_DROPFILES route has not
// asked RefusalNow at all.
bool HandleDrop(const std::vector<std::wstring>& paths, bool move, bool ctrl, const std::wstring& target) {
  PaneState& pane = Pane();
  const std::size_t n = paths.size();
  if (!pane.created || pane.loading || pane.loc.empty()) {
    perf::Log("explorer", "drop denied:noloc n=%zu", n);
    PaneToastKey("Explorer.PasteNoFolder");
    return false;
  }
  if (!pane.pending.text.empty()) {
    perf::Log("explorer", "drop denied:pending n=%zu pending=%ls", n, pane.pending.text.c_str());
    PaneToastKey("Explorer.PathChecking");
    return false;
  }
  if (IsShellLocation(pane.loc) || (!target.empty() && IsShellLocation(target))) {
    perf::Log("explorer", "drop denied:virtual n=%zu", n);
    PaneToastKey("Explorer.VirtualFolderDenied");
    return false;
  }
  if (!pane.arc.empty() || ArchiveEntry(pane.loc) || ArchiveEntry(target)) {
    perf::Log("explorer", "drop denied:archive n=%zu", n);
    PaneToastKey("Explorer.ArchiveEntryReadOnly");
    return false;
  }
  if (pane.pendingDrop || pane.fileOpBusy || pane.dragging || commands::BatchRunning()) {
    perf::Log("explorer", "drop denied:busy n=%zu", n);
    PaneToastKey("Explorer.FileOpBusy");
    RaiseShellOperationWindow();
    return false;
  }
  const std::wstring dest = NormalizePath(target.empty() ? pane.loc : target);
  const std::wstring destLong = LongPathForm(dest);
  std::vector<std::wstring> other, same;
  std::size_t sameFolder = 0;
  std::wstring lastFolder, lastLong;
  bool haveLast = false;
  for (const std::wstring& p : paths) {
    // Empty paths and archive entries are left out silently, and the rest of the drop goes on.
    if (p.empty() || ArchiveEntry(p)) continue;
    const std::wstring folder = ParentFolder(p);
    // Files of one drop often share a folder, so the last folder's form is kept: 500 files from
    // one folder are converted once.
    if (!haveLast || folder != lastFolder) {
      lastFolder = folder;
      lastLong = LongPathForm(folder);
      haveLast = true;
    }
    // With /a/b as destination, /a/c/x.jpg is transferred, while /a/b/y.jpg is already there and
    // is taken only for a Ctrl copy.
    if (lastLong != destLong) {
      other.push_back(p);
    } else {
      ++sameFolder;
      // Kept apart from the others because they become the request's renameSources: a copy into
      // its own folder can't keep its name.
      if (!move && ctrl) same.push_back(p);
    }
  }
  const std::wstring src = paths.empty() ? std::wstring() : ParentFolder(paths.front());
  perf::Log("explorer", "drop src=%ls n=%zu move=%d ctrl=%d same_folder=%zu accepted=%zu accepted_same=%zu sub=%d -> %ls",
            src.c_str(), n, move ? 1 : 0, ctrl ? 1 : 0, sameFolder, other.size() + same.size(), same.size(),
            target.empty() ? 0 : 1, dest.c_str());
  if (other.empty() && same.empty()) {
    // Files that were all in the destination already get a different message from a drop in which
    // nothing was usable.
    PaneToastKey(sameFolder > 0 ? "Explorer.PasteSameFolder" : "Explorer.PasteNoFiles");
    return false;
  }
  // From here until the submission further drops are refused as busy, so the one pending record is
  // not overwritten.
  pane.pendingDrop = true;
  pane.pendingDropMove = move;
  pane.pendingDropPaths = std::move(other);
  pane.pendingDropSamePaths = std::move(same);
  pane.pendingDropTarget = dest;
  // Posted, not sent, so the drop handler can return to the source before the operation starts.
  if (pane.frameWindow) PostMessageW(pane.frameWindow, kDropSubmitMessage, 0, 0);
  return true;
}

bool SubmitPendingDrop(AppContext& app) {
  PaneState& pane = Pane();
  // A message that arrives after the drop was submitted or disarmed finds nothing to do.
  if (!pane.pendingDrop) return false;
  const bool move = pane.pendingDropMove;
  commands::Request request;
  request.kind = move ? 2 : 1;
  request.sources = std::move(pane.pendingDropPaths);
  request.renameSources = std::move(pane.pendingDropSamePaths);
  request.targetFolder = std::move(pane.pendingDropTarget);
  // The record is emptied before the submission, so a refused request leaves nothing behind to
  // block the next drop.
  pane.pendingDrop = pane.pendingDropMove = false;
  pane.pendingDropPaths.clear();
  pane.pendingDropSamePaths.clear();
  pane.pendingDropTarget.clear();
  if (!SubmitFileOperation(app, std::move(request), 3, move, false, std::wstring())) PaneToastKey("Explorer.DropFailed");
  return false;
}

// Plays a drop from a list of paths in a temp file. The low four bits are the mode: 1 holds Shift,
// 2 holds Ctrl, 3 enters and leaves without dropping. 0x10 aims at the first folder tile, 0x20 at
// the first archive tile and wins over 0x10; 0x21 is thus a Shift drop on an archive.
void TestDrop(unsigned bits) {
  PaneState& pane = Pane();
  const int mode = static_cast<int>(bits & 0x0F);
  const int targetKind = (bits & 0x20) ? 2 : (bits & 0x10) ? 1 : 0;
  std::uint32_t error = 0;
  std::vector<std::wstring> paths;
  const std::wstring file = TempFilePath(L"xq-uimode-drop.txt");
  const std::wstring text = file.empty() ? std::wstring() : ReadTextFileUtf8(file, &error);
  std::size_t start = 0;
  // The bound includes the end of the text, so a last line without a line break is read. For "a\n"
  // the second pass starts at 2, gives an empty line that is dropped, and moves start to 3, which
  // ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == L'\r' || line.back() == L' ' || line.back() == L'\t')) line.pop_back();
    if (!line.empty()) paths.push_back(std::move(line));
    start = end + 1;
  }
  HWND view = pane.created ? (pane.viewMode != 0 ? pane.detailWindow : pane.gridWindow) : nullptr;
  // Lies outside the client area, and is kept when no tile is asked for or none of the wanted kind
  // exists.
  POINT point{-8, -8};
  std::wstring path;
  if (targetKind != 0 && view && view == pane.detailWindow) {
    ExpDetailsView& details = Details();
    for (std::size_t i = 0; i < details.tiles.size(); ++i) {
      const bool arc = i < details.tileIsArchive.size() && details.tileIsArchive[i];
      if (arc != (targetKind == 2)) continue;
      RECT r{};
      const int item = static_cast<int>(i) + (details.hasUpTile ? 1 : 0);
      // Scrolled into view before its bounds are asked for, so that the point lies inside the
      // visible list.
      SendMessageW(details.window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
      if (details.ItemBounds(item, &r)) point = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      path = details.tiles[i].path;
      break;
    }
  } else if (targetKind != 0 && view == pane.gridWindow && view) {
    const ExpGridView& grid = Grid();
    for (std::size_t i = 0; i < grid.tiles.size(); ++i) {
      const bool arc = i < grid.tileIsArchive.size() && grid.tileIsArchive[i];
      if (arc != (targetKind == 2)) continue;
      GridLayout layout;
      grid.ComputeLayout(layout);
      const plat::gfx::RectF r = grid.CellSquare(layout, static_cast<int>(i) + (grid.hasUpTile ? 1 : 0));
      point = POINT{static_cast<LONG>((r.left + r.right) / 2), static_cast<LONG>((r.top + r.bottom) / 2)};
      path = grid.tiles[i].path;
      break;
    }
  }
  perf::Log("explorer", "ctrl drop mode=%d n=%zu err=%lu dropMode=%d target=%d pt=%ld,%ld path=%ls", mode,
            paths.size(), static_cast<unsigned long>(error), pane.dropMode, targetKind, static_cast<long>(point.x),
            static_cast<long>(point.y), path.c_str());
  if (paths.empty() || !pane.created || !view) return;
  if (pane.dropMode == 1) {
    std::unique_ptr<IDataObject> data(commands::DataObjectForPaths(paths));
    if (!data) {
      perf::Log("explorer", "ctrl drop no data object");
      return;
    }
    DropTargets& t = Targets();
    commands::DropTarget& target = view == t.detail.window ? t.detail : t.grid;
    POINT screen = point;
    // A drop target takes its point in screen coordinates, while the tile's centre was worked out
    // in the view's.
    ClientToScreen(view, &screen);
    const POINTL at{screen.x, screen.y};
    DWORD keys = MK_LBUTTON;
    if (mode == 1) keys |= MK_SHIFT;
    if (mode == 2) keys |= MK_CONTROL;
    DWORD effect = 7;
    target.DragEnter(data.get(), keys, at, &effect);
    perf::Log("explorer", "ctrl drop enter effect=%lu", static_cast<unsigned long>(effect));
    // An enter is followed by either a drop or a leave, as in a real drag; an effect of 0 means
    // the target refused.
    if (mode != 3 && effect != 0) {
      // DragEnter has overwritten the value with its answer, so the allowed effects are set again
      // for the drop.
      effect = 7;
      target.Drop(data.get(), keys, at, &effect);
      DWORD logical = 0;
      // Shows -1 in the log when the target left no such value on the data object.
      const long shown = data->GetEffectValue(L"Logical Performed DropEffect", &logical) ? static_cast<long>(logical) : -1;
      perf::Log("explorer", "ctrl drop dropped effect=%lu logical=%ld", static_cast<unsigned long>(effect), shown);
    } else {
      target.DragLeave();
    }
  } else if (pane.dropMode == 2 && mode == 3) {
    perf::Log("explorer", "ctrl drop enter effect=n/a (dropfiles)");
  } else if (pane.dropMode == 2) {
    HDROP drop = plat::MakeDrop(paths, point);
    pane.forcedDropKeys = (mode == 2 ? 2 : 0) | (mode == 1 ? 1 : 0);
    // Sent, so the subclass handles the drop and frees the handle before this returns, while the
    // forced keys are still set.
    SendMessageW(view, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    // Ends the override even if the handler did not use it, so that a later real drop reads the
    // keyboard.
    pane.forcedDropKeys = -1;
  } else {
    perf::Log("explorer", "ctrl drop no targets armed");
  }
}

}  // namespace explorer
