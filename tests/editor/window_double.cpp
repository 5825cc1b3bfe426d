#include "tests/editor/window_double.h"

#include <sys/stat.h>

#include "editor/app/host_app.h"
#include "editor/base/editor_path.h"
#include "editor/ui/editor_window.h"
#include "platform/text/text.h"

namespace windowdouble {

Record& Counts() {
  static Record r;
  return r;
}

void Reset() { Counts() = Record{}; }

}  // namespace windowdouble

namespace {

LRESULT DoubleProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  if (msg == WM_NCDESTROY) {
    auto* window = reinterpret_cast<CEditorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (window) {
      window->hwnd = nullptr;
      if (window->listener) window->listener->OnWindowDestroyed(window);
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

CEditorWindow::CEditorWindow() {}

CEditorWindow::~CEditorWindow() {
  listener = nullptr;
  if (hwnd) DestroyWindow(hwnd);
}

bool CEditorWindow::Create(HINSTANCE instance, const EditorTheme* theme, uikit::IconCache*,
                           editorsettings::EditorPrefs* prefs, CEditorWindowListener* app) {
  if (hwnd) return true;
  if (!theme || !prefs || !app) return false;
  listener = app;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DoubleProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"PellavoEditor_Editor";
  RegisterClassExW(&wc);
  hwnd = CreateWindowExW(0, L"PellavoEditor_Editor", L"double", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, instance, this);
  if (hwnd) ++windowdouble::Counts().created;
  return hwnd != nullptr;
}

bool CEditorWindow::OpenSharedImage(std::shared_ptr<SBgraImage> image, const std::wstring&) {
  return hwnd && image && image->Valid();
}

bool CEditorWindow::OpenImage(EditorSession& session, const std::wstring&) { return hwnd && session.image.Valid(); }

bool CEditorWindow::OpenFile(const std::wstring& path) {
  struct stat st;
  if (!hwnd || stat(plat::PathToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  filePath = editorpath::FullPath(path);
  return true;
}

void CEditorWindow::ShowPlaced() { ++windowdouble::Counts().shows; }

void CEditorWindow::Activate() {
  ++windowdouble::Counts().activations;
  windowdouble::Counts().lastActivated = filePath;
}

void CEditorWindow::CloseByOwner() {
  if (!hwnd) return;
  ++windowdouble::Counts().closingCalls;
  if (listener) listener->OnClosing(this);
  DestroyWindow(hwnd);
}

bool CEditorWindow::IsModified() const { return false; }

void CEditorWindow::MarkModified() {}

SIZE CEditorWindow::ImageSize() const { return SIZE{0, 0}; }

// The title bar's buttons: the double has no title bar.
void CEditorWindow::OnMinimize() {}
void CEditorWindow::OnMaximizeRestore() {}
void CEditorWindow::OnClose() {}

// The toolbar's and the canvas's events: the double has neither.
void CEditorWindow::OnToolbarCommand(int) {}
void CEditorWindow::OnColorChanged(COLORREF) {}
void CEditorWindow::OnThicknessChanged(int) {}
void CEditorWindow::OnTextSizeChanged(int) {}
void CEditorWindow::OnStrengthChanged(int) {}
void CEditorWindow::OnRegionModeChanged(bool) {}
void CEditorWindow::OnCropCommand(bool) {}
void CEditorWindow::OnOpacityChanged(int) {}
void CEditorWindow::OnFillColorChanged(COLORREF) {}
void CEditorWindow::OnFillOpacityChanged(int) {}
void CEditorWindow::OnEmojiChanged(int) {}
void CEditorWindow::OnFontChanged(const std::wstring&) {}
void CEditorWindow::OnTextStyleChanged(bool, bool, bool, bool) {}
void CEditorWindow::OnAlignChanged(int) {}
void CEditorWindow::OnTextBackgroundChanged(bool) {}
void CEditorWindow::OnNumberReset() {}
void CEditorWindow::OnSliderReleased() {}
void CEditorWindow::OnDocumentChanged() {}
void CEditorWindow::OnCursorMoved(int, int) {}
void CEditorWindow::OnZoomChanged(int) {}
void CEditorWindow::OnCropChanged(bool, const RECT*) {}
void CEditorWindow::OnToolChanged(int) {}
void CEditorWindow::OnTextSelectionChanged(const SAnnotation*) {}
void CEditorWindow::OnShapeSelectionChanged(const SAnnotation*) {}
