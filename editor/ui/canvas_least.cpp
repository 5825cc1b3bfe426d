// Off forms of the canvas: its window is a bare child that paints nothing and takes no input;
// it keeps its zoom and tool as set at construction, has no selection and no text being typed,
// has no crop to apply or cancel, and its style setters only keep the value.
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
[[gnu::weak]] void CEditorCanvas::ApplyCrop() {}
[[gnu::weak]] void CEditorCanvas::CancelCrop() {}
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
