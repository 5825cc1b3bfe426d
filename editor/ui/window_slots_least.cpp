// Off forms of the window's toolbar-command, property and canvas-event slots: a command,
// a property change or a canvas event changes nothing.
#include "editor/ui/editor_window.h"

[[gnu::weak]] void CEditorWindow::OnToolbarCommand(int) {}
[[gnu::weak]] void CEditorWindow::OnColorChanged(COLORREF) {}
[[gnu::weak]] void CEditorWindow::OnThicknessChanged(int) {}
[[gnu::weak]] void CEditorWindow::OnTextSizeChanged(int) {}
[[gnu::weak]] void CEditorWindow::OnStrengthChanged(int) {}
[[gnu::weak]] void CEditorWindow::OnRegionModeChanged(bool) {}
[[gnu::weak]] void CEditorWindow::OnCropCommand(bool) {}
[[gnu::weak]] void CEditorWindow::OnOpacityChanged(int) {}
[[gnu::weak]] void CEditorWindow::OnFillColorChanged(COLORREF) {}
[[gnu::weak]] void CEditorWindow::OnFillOpacityChanged(int) {}
[[gnu::weak]] void CEditorWindow::OnEmojiChanged(int) {}
[[gnu::weak]] void CEditorWindow::OnFontChanged(const std::wstring&) {}
[[gnu::weak]] void CEditorWindow::OnTextStyleChanged(bool, bool, bool, bool) {}
[[gnu::weak]] void CEditorWindow::OnAlignChanged(int) {}
[[gnu::weak]] void CEditorWindow::OnTextBackgroundChanged(bool) {}
[[gnu::weak]] void CEditorWindow::OnDocumentChanged() {}
[[gnu::weak]] void CEditorWindow::OnCursorMoved(int, int) {}
[[gnu::weak]] void CEditorWindow::OnZoomChanged(int) {}
[[gnu::weak]] void CEditorWindow::OnCropChanged(bool, const RECT*) {}
[[gnu::weak]] void CEditorWindow::OnToolChanged(int) {}
[[gnu::weak]] void CEditorWindow::OnTextSelectionChanged(const SAnnotation*) {}
[[gnu::weak]] void CEditorWindow::OnShapeSelectionChanged(const SAnnotation*) {}
