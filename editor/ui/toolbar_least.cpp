// Off forms of the toolbar: Create makes a bare child window that paints nothing and has no
// items; the strip needs no width of its own, and the values pushed to it change nothing shown.
#include "editor/ui/editor_toolbar.h"

namespace {
LRESULT BareToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }
}  // namespace

[[gnu::weak]] CEditorToolbar::~CEditorToolbar() {}
[[gnu::weak]] bool CEditorToolbar::Create(HWND parent, HINSTANCE instance, const EditorTheme* theme, uikit::IconCache* icons,
                                          CEditorToolbarListener*) {
  if (hwnd) return true;
  if (!parent || !theme || !icons) return false;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BareToolbarProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"PellavoEditor_Toolbar";
  RegisterClassExW(&wc);
  hwnd = CreateWindowExW(0, L"PellavoEditor_Toolbar", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                         nullptr, instance, this);
  return hwnd != nullptr;
}
[[gnu::weak]] void CEditorToolbar::Destroy() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  hwnd = nullptr;
}
[[gnu::weak]] void CEditorToolbar::LayoutStrip() {}
[[gnu::weak]] void CEditorToolbar::LayoutPropertyBar() {}
[[gnu::weak]] int CEditorToolbar::PreferredWidth(int) const { return 0; }
[[gnu::weak]] void CEditorToolbar::SetItemEnabled(int, bool) {}
[[gnu::weak]] void CEditorToolbar::SetNextNumber(int) {}
[[gnu::weak]] void CEditorToolbar::SetCropSize(int, int) {}
[[gnu::weak]] void CEditorToolbar::SetPropertyTool(int) {}
[[gnu::weak]] void CEditorToolbar::SetColor(COLORREF) {}
[[gnu::weak]] void CEditorToolbar::SetFillColor(COLORREF) {}
[[gnu::weak]] void CEditorToolbar::SetTextSize(int) {}
[[gnu::weak]] void CEditorToolbar::SetFontName(const std::wstring&) {}
[[gnu::weak]] void CEditorToolbar::SetTextStyle(bool, bool, bool, bool) {}
