// The title bar's buttons as the window carries them out: minimise, maximise or restore, close.
#include "editor/ui/editor_window.h"

void CEditorWindow::OnMinimize() {
  if (hwnd) ShowWindow(hwnd, SW_MINIMIZE);
}

void CEditorWindow::OnMaximizeRestore() {
  if (!hwnd) return;
  ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_SHOWMAXIMIZED);
  const bool now = IsZoomed(hwnd) != FALSE;
  if (now != titleBar.maximized) {
    titleBar.maximized = now;
    if (titleBar.host) titleBar.host->Invalidate();
  }
}

void CEditorWindow::OnClose() {
  if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
}
