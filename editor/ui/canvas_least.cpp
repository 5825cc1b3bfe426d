// Off forms of the canvas's text box, selection handles and style setters: no text box ever
// opens, a move keeps its whole offset, no selection offers handles, and a style setter only
// keeps the value for the next annotation.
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
[[gnu::weak]] void CEditorCanvas::SetColor(COLORREF c) { color = c; }
[[gnu::weak]] void CEditorCanvas::SetTextSize(int size) { textSize = size; }
[[gnu::weak]] void CEditorCanvas::SetOpacity(int alpha) { opacity = static_cast<std::uint8_t>(alpha); }
[[gnu::weak]] void CEditorCanvas::SetTextBgColor(COLORREF c) { textBgColor = c; }
[[gnu::weak]] void CEditorCanvas::SetTextBgOpacity(int alpha) { textBgOpacity = static_cast<std::uint8_t>(alpha); }
[[gnu::weak]] void CEditorCanvas::SetFontName(const std::wstring& face) { fontName = face; }
[[gnu::weak]] void CEditorCanvas::SetFontFlags(bool b, bool i, bool u, bool s) {
  bold = b;
  italic = i;
  underline = u;
  strikeout = s;
}
[[gnu::weak]] void CEditorCanvas::SetTextAlign(int align) { textAlign = align; }
[[gnu::weak]] void CEditorCanvas::SetTextBgBox(bool on) { textBgBox = on; }
