// The explorer panes' drop target and the drag of selected files out to other programs.
#include <chrono>
#include <memory>
#include <string>

#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "viewer/commands/file_lists.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/explorer/pane/explorer_paths.h"

namespace commands {
namespace {

// A double colon anywhere in the path marks an entry inside an archive. Such an entry is no file
// on disk, so both drag-out functions leave it out.
bool IsArchivePath(const std::wstring& p) { return p.find(L"::") != std::wstring::npos; }

// The data object of a drag out: the dragged files and, once the drag returned, whether the
// target answered a move and when.
class DraggedFiles : public IDataObject {
 public:
  // Members are initialized in the order they are declared, so files_ must stay declared before
  // inner_: the inner object is built from the member, the parameter having been moved from.
  explicit DraggedFiles(std::vector<std::wstring> files)
      : files_(std::move(files)), inner_(plat::CreateFileDataObject(files_)) {}
  bool HasFiles() override { return inner_->HasFiles(); }
  HDROP GetFiles() override { return inner_->GetFiles(); }
  bool SetEffectValue(const wchar_t* format, DWORD value) override { return inner_->SetEffectValue(format, value); }
  bool GetEffectValue(const wchar_t* format, DWORD* value) override { return inner_->GetEffectValue(format, value); }

  const std::vector<std::wstring>& Files() const { return files_; }
  // Both fields are set by DragOutFiles once the drag has ended with a move, and read later by
  // IsAsyncDropInProgress.
  bool moveAnswered = false;
  double droppedMs = 0;

 private:
  std::vector<std::wstring> files_;
  std::unique_ptr<IDataObject> inner_;
};

// Move with Shift, else copy; with Shift and only copy allowed, copy; else nothing.
DWORD Wanted(DWORD keyState, DWORD allowed) {
  // There is no fallback from copy to move: without Shift, a source that allows only a move gets
  // DROPEFFECT_NONE.
  const bool shift = (keyState & MK_SHIFT) != 0;
  const DWORD wanted = shift ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  if (allowed & wanted) return wanted;
  if (shift && (allowed & DROPEFFECT_COPY)) return DROPEFFECT_COPY;
  return DROPEFFECT_NONE;
}

}  // namespace

// Callers take a negative result as a refusal. With no hitTest or no window the answer is 0, so
// the whole target accepts. The point arrives in screen coordinates and is converted to the
// window's own before the test.
int DropTarget::HitTestAt(POINTL point, std::wstring* targetFolder) {
  if (!hitTest || !window) return 0;
  POINT client{point.x, point.y};
  ScreenToClient(window, &client);
  return hitTest(client, targetFolder);
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
  allowed_ = effect ? *effect : (DROPEFFECT_COPY | DROPEFFECT_MOVE);
  accepted = data && data->HasFiles();
  // canDrop is asked once per drag, here. Its answer lives on in accepted, which DragOver and Drop
  // go by without asking again.
  if (accepted && canDrop && !canDrop()) {
    accepted = false;
    perf::Log("explorer", "drop enter refused");
    if (onEnterRefused) onEnterRefused();
  }
  if (accepted) return DragOver(keyState, point, effect);
  if (effect) *effect = DROPEFFECT_NONE;
  return S_OK;
}

HRESULT DropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
  if (!effect) return E_POINTER;
  // The effect is both input and output: it comes in as what the source allows and goes out as the
  // choice. A zero on entry does not replace the mask remembered from before.
  if (*effect) allowed_ = *effect;
  if (!accepted || HitTestAt(point, nullptr) < 0) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  *effect = Wanted(keyState, allowed_);
  return S_OK;
}

HRESULT DropTarget::DragLeave() {
  accepted = false;
  return S_OK;
}

bool DropTarget::SetEffectValue(IDataObject* data, const wchar_t* format, DWORD value) {
  return data && data->SetEffectValue(format, value);
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
  // The allowed effects must be read before the effect is overwritten with NONE below. Setting
  // NONE and clearing accepted this early means that each early return reports no drop and leaves
  // the target ready for the next drag.
  const DWORD allowed = effect ? *effect : (DROPEFFECT_COPY | DROPEFFECT_MOVE);
  const bool was = accepted;
  accepted = false;
  if (effect) *effect = DROPEFFECT_NONE;
  if (!was || !data || !onDrop) return S_OK;
  std::wstring folder;
  // This second hit test also fills in the folder under the pointer. Without a hitTest or a window
  // the folder stays empty and is passed to onDrop like that.
  if (hitTest && window && HitTestAt(point, &folder) < 0) {
    perf::Log("explorer", "drop refused (archive tile)");
    return S_OK;
  }
  const DWORD wanted = Wanted(keyState, allowed);
  if (wanted == DROPEFFECT_NONE) return S_OK;
  HDROP drop = data->GetFiles();
  // The paths are copied into strings first, because DragFinish frees the memory behind the
  // handle.
  const std::vector<std::wstring> paths = PathsFromHDrop(drop);
  if (drop) DragFinish(drop);
  if (paths.empty()) return S_OK;
  const bool move = wanted == DROPEFFECT_MOVE;
  // A false answer leaves the effect at NONE, so the source is not told that its files were taken.
  if (!onDrop(paths, move, (keyState & MK_CONTROL) != 0, folder)) {
    perf::Log("explorer", "drop refused by host n=%zu move=%d -> effect=NONE", paths.size(), move ? 1 : 0);
    return S_OK;
  }
  if (move) {
    // In an optimized move the target moves the files itself, so the effect stays NONE and the
    // source does not delete them. The logical value still tells the source that the operation was
    // a move.
    const bool performed = SetEffectValue(data, L"Performed DropEffect", DROPEFFECT_NONE);
    const bool logical = SetEffectValue(data, L"Logical Performed DropEffect", DROPEFFECT_MOVE);
    perf::Log("explorer", "drop move accepted n=%zu -> effect=NONE performed=%d logical=%d (optimized-move protocol)",
              paths.size(), performed ? 1 : 0, logical ? 1 : 0);
  } else if (effect) {
    *effect = DROPEFFECT_COPY;
  }
  return S_OK;
}

// The caller owns the returned object. Null means that no path was left after dropping empty ones
// and archive entries.
IDataObject* DataObjectForPaths(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> files;
  for (const auto& p : paths)
    if (!p.empty() && !IsArchivePath(p)) files.push_back(p);
  return files.empty() ? nullptr : plat::CreateFileDataObject(files);
}

DragOutResult DragOutFiles(HWND owner, const std::vector<std::wstring>& paths) {
  DragOutResult result;
  std::vector<std::wstring> files;
  for (const auto& p : paths)
    if (!p.empty() && !IsArchivePath(p)) files.push_back(p);
  if (files.empty()) {
    perf::Log("explorer", "dragout no data object n=%zu", paths.size());
    return result;
  }
  // The raw pointer is kept for access to the DraggedFiles fields; result.data owns the object and
  // hands it to the caller. If no files were left, the early return above gives a result without
  // data.
  auto* dragged = new DraggedFiles(files);
  result.data.reset(dragged);
  const auto start = std::chrono::steady_clock::now();
  DWORD effect = 0;
  HRESULT hr;
  {
    // The inner block ends the modal scope as soon as the drag returns, before its outcome is
    // recorded.
    ModalScope scope("dragout");
    hr = DoDragDropFiles(owner, files, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  }
  result.hr = hr;
  // Only a completed drop counts. A cancelled or failed drag gives 0 whatever the call wrote to
  // effect, so no move is recorded for it.
  result.effect = hr == DRAGDROP_S_DROP ? effect : 0;
  if (result.effect) dragged->SetEffectValue(L"Performed DropEffect", result.effect);
  if (result.effect & DROPEFFECT_MOVE) {
    dragged->moveAnswered = true;
    dragged->droppedMs = perf::NowMs();
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  perf::Log("explorer", "dragout hr=0x%08X effect=%u n=%zu async=%d via=%s ms=%.0f", static_cast<unsigned>(hr),
            static_cast<unsigned>(result.effect), files.size(), 0, "ole", ms);
  return result;
}

bool IsAsyncDropInProgress(IDataObject* data) {
  // Only objects made by DragOutFiles pass the cast. A null pointer or another kind of data object
  // gives false.
  const auto* dragged = dynamic_cast<const DraggedFiles*>(data);
  if (!dragged || !dragged->moveAnswered) return false;
  if (perf::NowMs() - dragged->droppedMs >= kAsyncDropCapMs) return false;
  // Paths on mounts that may stall are never touched here; only local ones tell.
  for (const auto& f : dragged->Files()) {
    if (explorer::IsSlowDrivePath(f)) continue;
    // A dragged file that still exists means the move is not finished, so one is enough: with two
    // of three files gone the answer is still true. If all of them lie on slow drives, nothing is
    // tested and the answer is false.
    if (plat::ShellPathAttributes(f) != INVALID_FILE_ATTRIBUTES) return true;
  }
  return false;
}

// Builds a text of key=value lines. Null gives the single line dobj=0; otherwise there is one path
// line per file, followed by their count.
std::string DescribeDataObject(IDataObject* data) {
  if (!data) return "dobj=0\n";
  std::string out = "dobj=1\n";
  std::vector<std::wstring> paths;
  const bool has = data->HasFiles();
  if (has) {
    HDROP drop = data->GetFiles();
    paths = PathsFromHDrop(drop);
    if (drop) DragFinish(drop);
  }
  if (has) out += "format=text/uri-list tymed=1\n";
  out += "formats=" + std::to_string(has ? 1 : 0) + "\nhasHDrop=" + (has ? "1" : "0") +
         "\nhasShellIdList=0\nhasFileNameW=0\n";
  for (const auto& p : paths) out += "path=" + plat::WideToUtf8(p) + "\n";
  out += "paths=" + std::to_string(paths.size()) + "\n";
  out += std::string("asyncCapable=0\nasyncMode=0\ninOperation=") + (IsAsyncDropInProgress(data) ? "1" : "0") + "\n";
  out += "allowedEffects=7\n";
  return out;
}

}  // namespace commands
