// The window's toolbar commands: the 27 items by number, and the small commands Copy, Flip,
// Rotate, Resize, Undo, Redo, New, Open and Clear all.
#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/ui/dialogs/new_image.h"
#include "editor/ui/dialogs/size_dialogs.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/window_utils.h"

namespace {

void OpFailedBox(HWND owner) {
  uikit::MessageBoxCentered(owner, editorlang::Lang(L"Editor.OpFailed"), editorlang::Lang(L"Editor.ConfirmCloseTitle"),
                            MB_ICONWARNING);
}

}  // namespace

// Callers run this before they read or replace the document, so a half-typed text becomes part of
// it first. Tool 13, the one toolbar item 12 selects, gives way to tool 0.
void CEditorWindow::LeaveEditing() {
  canvas.CommitTextEdit(true);
  if (canvas.tool == 13) SelectTool(0);
}

// The canvas is reset first; OnDocumentChanged then brings the title, the command states and the
// status bar in line with the document.
void CEditorWindow::RefreshAfterDocumentChange() {
  canvas.OnDocumentReset();
  OnDocumentChanged();
}

// Undo and redo are one step with the two queues swapped: the newest entry of one is applied and
// the other is handed to ApplySnapshot. Editing is left before the emptiness test, so the test
// sees the history as the text commit left it.
void CEditorWindow::StepHistory(bool redoStep) {
  LeaveEditing();
  std::deque<HistoryEntry>& from = redoStep ? document.redo : document.undo;
  std::deque<HistoryEntry>& to = redoStep ? document.undo : document.redo;
  if (from.empty()) return;
  // Cleared so that the refresh below shows the out-of-memory notice only if this very step raises
  // the flag again.
  document.historyLost = false;
  document.mergeOpen = false;
  document.ApplySnapshot(from.back(), to);
  // Popped only after ApplySnapshot, which works on a reference to this entry.
  from.pop_back();
  RefreshAfterDocumentChange();
}

void CEditorWindow::RotateImage() {
  if (!document.raster.Valid()) return;
  LeaveEditing();
  // Taken before the turn, because both log lines need the old size.
  const int w = document.raster.width, h = document.raster.height;
  if (document.Rotate90()) {
    editorlog::Log(L"[Editor] 회전 %dx%d → %dx%d", w, h, document.raster.width, document.raster.height);
    RefreshAfterDocumentChange();
  } else {
    editorlog::Log(L"[Editor] 회전 실패 %dx%d", w, h);
    OpFailedBox(hwnd);
  }
}

void CEditorWindow::ClearAll() {
  if (!document.raster.Valid()) return;
  // The commit comes before the emptiness test, so a text still being typed counts as well. Unlike
  // the commands around it, this one leaves tool 13 selected.
  canvas.CommitTextEdit(true);
  if (document.annotations.empty()) return;
  document.historyLost = false;
  const int removed = document.ClearAnnotations();
  editorlog::Log(L"[Editor] 모두 지우기 %d개", removed);
  RefreshAfterDocumentChange();
}

// The window does not load the new image itself: it goes to the listener, which decides where it
// opens. Without prefs nothing happens at all, while a cancelled dialog has already ended any text
// edit.
void CEditorWindow::NewImage() {
  if (!prefs) return;
  LeaveEditing();
  NewImageDefaults defaults;
  defaults.width = static_cast<int>(prefs->newWidth);
  defaults.height = static_cast<int>(prefs->newHeight);
  defaults.background = static_cast<int>(prefs->newBackground);
  defaults.customColor = prefs->newCustomColor;
  NewImageParams params;
  if (!newimage::ShowDialog(hinstance, hwnd, defaults, &params)) return;
  std::shared_ptr<SBgraImage> image = newimage::CreateImage(params, &defaults);
  if (image && listener) listener->OnOpenImage(image);
}

void CEditorWindow::Flip(bool vertical) {
  if (!document.raster.Valid()) return;
  canvas.CommitTextEdit(true);
  if (canvas.tool == 13) SelectTool(0);
  const wchar_t* word = vertical ? L"상하 반전" : L"좌우 반전";
  if (vertical ? document.FlipVertical() : document.FlipHorizontal()) {
    editorlog::Log(L"[Editor] %s %dx%d", word, document.raster.width, document.raster.height);
    RefreshAfterDocumentChange();
  } else {
    editorlog::Log(L"[Editor] %s 실패", word);
    OpFailedBox(hwnd);
  }
}

void CEditorWindow::ResizeImage() {
  if (!document.raster.Valid()) return;
  canvas.CommitTextEdit(true);
  if (canvas.tool == 13) SelectTool(0);
  const int w = document.raster.width, h = document.raster.height;
  ResizeParams params;
  // Both sizes start at the present one, so OK without a change is caught below and does not reach
  // Resize.
  params.currentWidth = params.newWidth = w;
  params.currentHeight = params.newHeight = h;
  // The call is modal, so params can live on the stack. A dialog that fails to open does not
  // return IDOK and ends like a cancel.
  const INT_PTR answer = DialogBoxParamW(hinstance, MAKEINTRESOURCEW(kResizeDialogId), hwnd, &resizedlg::DialogProc,
                                         reinterpret_cast<LPARAM>(&params));
  if (answer != IDOK || (params.newWidth == w && params.newHeight == h)) return;
  // The sign is tested before the casts: -1 as unsigned would be 4294967295.
  if (params.newWidth <= 0 || params.newHeight <= 0 ||
      !document.Resize(static_cast<unsigned>(params.newWidth), static_cast<unsigned>(params.newHeight))) {
    editorlog::Log(L"[Editor] 크기 실패 %dx%d → %dx%d", w, h, params.newWidth, params.newHeight);
    OpFailedBox(hwnd);
    return;
  }
  editorlog::Log(L"[Editor] 크기 %dx%d → %dx%d", w, h, document.raster.width, document.raster.height);
  RefreshAfterDocumentChange();
}

void CEditorWindow::CopyToClipboard() {
  if (!hwnd || !listener || !document.raster.Valid()) return;
  canvas.CommitTextEdit(true);
  // The listener gets a shared image of its own to keep; the clipboard is left to it.
  std::shared_ptr<SBgraImage> image = document.ToSharedImage();
  if (image && image->Valid()) {
    listener->OnCopyImage(image);
    return;
  }
  editorlog::Log(L"[Editor] 복사 실패 — 합성 실패 %dx%d", document.raster.width, document.raster.height);
  OpFailedBox(hwnd);
}

// Shortcuts and the save question on closing come through here too, so the saving test covers them
// along with the toolbar.
void CEditorWindow::OnToolbarCommand(int item) {
  if (!hwnd) return;
  if (saving) {
    editorlog::Log(L"[Editor] 명령 무시 — 저장 중 (item=%d)", item);
    return;
  }
  switch (item) {
    case 0: NewImage(); break;
    case 1:
      LeaveEditing();
      if (listener) listener->OnOpenFileRequested();
      break;
    case 2: Save(); break;
    case 3: SaveAs(); break;
    case 4: CopyToClipboard(); break;
    case 5: Print(); break;
    case 6: editorlog::Log(L"[Editor] 핀 — 펠라보 편집기에는 핀이 없다 (무시)"); break;
    case 7: StepHistory(false); break;
    case 8: StepHistory(true); break;
    case 9: Flip(false); break;
    case 10: Flip(true); break;
    case 11: RotateImage(); break;
    case 12: SelectTool(13); break;
    case 13: SelectTool(11); break;
    case 14: ResizeImage(); break;
    // Items and tools are numbered apart. Items 15 to 23 are tools 0 to 8 (item 18 gives tool 3),
    // but the last two cross over: item 24 is tool 10 and item 25 is tool 9.
    case 15: SelectTool(0); break;
    case 16: SelectTool(1); break;
    case 17: SelectTool(2); break;
    case 18: SelectTool(3); break;
    case 19: SelectTool(4); break;
    case 20: SelectTool(5); break;
    case 21: SelectTool(6); break;
    case 22: SelectTool(7); break;
    case 23: SelectTool(8); break;
    case 24: SelectTool(10); break;
    case 25: SelectTool(9); break;
    case 26: ClearAll(); break;
    default: break;
  }
}
