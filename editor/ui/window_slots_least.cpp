// Off forms of the window's Save, Save As and Print commands: nothing is written or printed.
#include "editor/ui/editor_window.h"

[[gnu::weak]] void CEditorWindow::Save() {}
[[gnu::weak]] void CEditorWindow::SaveAs() {}
[[gnu::weak]] void CEditorWindow::Print() {}
