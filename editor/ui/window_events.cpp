// What the window does for the canvas's events: document changes, the pointer position, zoom,
// crop, tool changes and the selection of texts and shapes.
#include "editor/base/editor_lang.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/window_utils.h"

namespace {

// Null when nothing is selected (a negative index) or when the index lies past the end of the
// annotations. The pointer goes into the document's own list, so use it before that list changes.
const SAnnotation* Selected(const CEditorCanvas& canvas, const CEditorDocument& document) {
  if (canvas.selected < 0 || static_cast<std::size_t>(canvas.selected) >= document.annotations.size()) return nullptr;
  return &document.annotations[static_cast<std::size_t>(canvas.selected)];
}

}  // namespace

void CEditorWindow::OnDocumentChanged() {
  if (!hwnd) return;
  UpdateTitle();
  UpdateCommandStates();
  toolbar.SetNextNumber(document.nextNumber);
  if (document.historyLost) {
    statusFlash = editorlang::Lang(L"Editor.UndoUnavailableMemory");
    // Restarting timer 4 gives the newest notice its full six seconds; OnTimer clears the text
    // when it fires.
    KillTimer(hwnd, 4);
    if (!statusFlash.empty()) SetTimer(hwnd, 4, 6000, nullptr);
  }
  RepaintStatusBar();
}

void CEditorWindow::OnCursorMoved(int x, int y) {
  if (cursorPos.x == x && cursorPos.y == y) return;
  cursorPos = POINT{x, y};
  // While a notice is shown the status bar leaves the position out, so a repaint would change
  // nothing.
  if (statusFlash.empty()) RepaintStatusBar();
}

void CEditorWindow::OnZoomChanged(int percent) {
  zoomPercent = percent;
  RepaintStatusBar();
}

void CEditorWindow::OnCropChanged(bool active, const RECT* rect) {
  if (active && rect) {
    toolbar.SetCropSize(rect->right - rect->left, rect->bottom - rect->top);
  } else {
    toolbar.SetCropSize(0, 0);
  }
}

void CEditorWindow::OnToolChanged(int tool) {
  // Calls that arrive while a switch is running are dropped, so SelectTool is not entered a second
  // time from inside itself.
  if (editorwin::ToolSwitchInProgress()) return;
  SelectTool(tool);
}

// A style means a text is selected and its values go to the property bar. Null means none is, and
// the current tool decides what the bar shows instead.
void CEditorWindow::OnTextSelectionChanged(const SAnnotation* style) {
  if (!hwnd) return;
  if (style) {
    TakeTextStyle(*style);
    ShowTextStyle();
    if (currentTool == 0) toolbar.SetPropertyTool(8);
    return;
  }
  const SAnnotation* selected = Selected(canvas, document);
  if (currentTool == 0) {
    // Kinds 1 to 7 are the shapes and 8 is text; 14 is passed when neither applies.
    const bool shape = selected && selected->kind >= 1 && selected->kind <= 7 && canvas.SelectionCategory() > 2;
    toolbar.SetPropertyTool(shape ? selected->kind : 14);
  } else if (currentTool == 8) {
    if (selected && selected->kind == 8) return;
    // With the text tool active and no text selected, the canvas gets the tool's own stored style
    // back, so the next text does not start from other values.
    const ToolStyle& t = styles[8];
    canvas.SetColor(t.color);
    canvas.SetTextSize(t.textSize);
    canvas.SetOpacity(t.opacity);
    canvas.SetTextBgColor(t.fillColor);
    canvas.SetTextBgOpacity(t.fillOpacity);
    canvas.SetFontName(t.fontName);
    canvas.SetFontFlags(t.bold, t.italic, t.underline, t.strikeout);
    canvas.SetTextAlign(t.align);
    canvas.SetTextBgBox(t.textBackground);
  }
}

void CEditorWindow::OnShapeSelectionChanged(const SAnnotation* style) {
  if (!hwnd) return;
  if (style && style->kind >= 1 && style->kind <= 7) {
    ShowAnnotationStyle(*style);
    if (currentTool == 0) toolbar.SetPropertyTool(style->kind);
    return;
  }
  if (currentTool == 0) {
    // No shape style can also mean that a text is selected now, so the text bar is tried before
    // falling back to 14.
    const SAnnotation* selected = Selected(canvas, document);
    if (selected && selected->kind == 8) {
      ShowTextStyle();
      toolbar.SetPropertyTool(8);
    } else {
      toolbar.SetPropertyTool(14);
    }
  } else {
    ShowToolStyle(currentTool);
  }
}
