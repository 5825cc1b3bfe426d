// Off forms of the canvas: its window is a bare child that paints nothing and takes no input;
// it keeps its zoom and tool as set at construction, has no selection and no text being typed.
#include "editor/ui/editor_canvas.h"

[[gnu::weak]] LRESULT CEditorCanvas::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
[[gnu::weak]] void CEditorCanvas::Destroy() {}
[[gnu::weak]] void CEditorCanvas::SetZoomPercent(int) {}
[[gnu::weak]] void CEditorCanvas::FitToWindow() {}
[[gnu::weak]] void CEditorCanvas::CommitTextEdit(bool) {}
[[gnu::weak]] void CEditorCanvas::SetTool(int) {}
[[gnu::weak]] void CEditorCanvas::OnDocumentReset() {}
[[gnu::weak]] int CEditorCanvas::SelectionCategory() const { return 0; }
[[gnu::weak]] SAnnotation CEditorCanvas::ToUiStyle(const SAnnotation& annotation) const { return annotation; }
[[gnu::weak]] int CEditorCanvas::ToImageWidth(int, int uiWidth) const { return uiWidth; }
