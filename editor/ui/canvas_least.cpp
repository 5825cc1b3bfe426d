// Off forms of the canvas's text box and selection handles: no text box ever opens, a move
// keeps its whole offset, and no selection offers handles.
#include "editor/ui/editor_canvas.h"

[[gnu::weak]] void CEditorCanvas::CommitTextEdit(bool) {}
[[gnu::weak]] void CEditorCanvas::BeginTextEdit(POINT, int) {}
[[gnu::weak]] void CEditorCanvas::LayoutTextEdit() {}
[[gnu::weak]] void CEditorCanvas::ClampMoveDelta(int&, int&) const {}
[[gnu::weak]] bool CEditorCanvas::HandlesActive() const { return false; }
[[gnu::weak]] int CEditorCanvas::HandleAt(POINT) const { return -1; }
[[gnu::weak]] void CEditorCanvas::DragHandle(POINT, bool) {}
[[gnu::weak]] void CEditorCanvas::EndHandleDrag() {}
[[gnu::weak]] LPCWSTR CEditorCanvas::HandleCursor(int) const { return IDC_ARROW; }
[[gnu::weak]] void CEditorCanvas::PaintSelectionHandles(HDC) {}
