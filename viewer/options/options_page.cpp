/*
 * Ties a page object to its dialog window. CreatePageDialog makes the window, hooks it, then
 * localises and places it; after that SubclassProc finds the page through a window property and
 * offers it messages ahead of the old procedure. WM_NCDESTROY clears window_, so a later
 * DestroyPageWindow has nothing to destroy.
 */
#include "viewer/options/options_page.h"

#include "viewer/foundation/relocalize.h"
#include "viewer/options/options_dialog.h"

namespace options {

// The derived part is already gone here, so messages sent during this destruction reach only the
// base OnPageMessage.
OptionsPage::~OptionsPage() { DestroyPageWindow(); }

void OptionsPage::DestroyPageWindow() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  window_ = nullptr;
}

bool OptionsPage::CreatePageDialog(HWND container, HINSTANCE instance, const RECT* area, int dialogId) {
  dialogId_ = dialogId;
  HWND page = CreateDialogParamW(instance, MAKEINTRESOURCEW(dialogId), container, &options::PageDialogProc, 0);
  if (!page) return false;
  window_ = page;
  // Every page hears its window's end, so the handle is never kept past it.
  InstallSubclass();
  foundation::LocalizeDialog(page, dialogId);
  if (area)
    SetWindowPos(page, nullptr, area->left, area->top, area->right - area->left, area->bottom - area->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void OptionsPage::RelocalizeOwnRows() {
  if (window_) foundation::LocalizeDialog(window_, dialogId_);
}

namespace {
constexpr const wchar_t* kPageProperty = L"PellavoOptionsPage";
}

void OptionsPage::InstallSubclass() {
  if (!window_ || previousProc_) return;
  // Set before the procedure is swapped, because SubclassProc finds its page only through this
  // property.
  SetPropW(window_, kPageProperty, reinterpret_cast<HANDLE>(this));
  previousProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
}

LRESULT OptionsPage::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* page = reinterpret_cast<OptionsPage*>(GetPropW(hwnd, kPageProperty));
  if (!page) return DefWindowProcW(hwnd, msg, wParam, lParam);
  WNDPROC previous = page->previousProc_;
  LRESULT result = 0;
  // A page that returned true for WM_NCDESTROY would skip the cleanup below and keep a dead handle
  // in window_.
  if (page->window_ == hwnd && page->OnPageMessage(msg, wParam, lParam, result)) return result;
  if (msg == WM_NCDESTROY) {
    RemovePropW(hwnd, kPageProperty);
    if (page->window_ == hwnd) page->window_ = nullptr;
  }
  return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

}  // namespace options
