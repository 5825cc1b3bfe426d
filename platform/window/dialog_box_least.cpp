// Off forms of the template dialogs: no dialog is made (-1), no item exists, nothing is set.
#include "platform/window/dialog_box.h"

[[gnu::weak]] INT_PTR DialogBoxIndirectParamW(HINSTANCE, const DLGTEMPLATE*, HWND, DLGPROC, LPARAM) { return -1; }
[[gnu::weak]] BOOL EndDialog(HWND, INT_PTR) { return FALSE; }
[[gnu::weak]] HWND GetDlgItem(HWND, int) { return nullptr; }
[[gnu::weak]] BOOL SetDlgItemTextW(HWND, int, LPCWSTR) { return FALSE; }
[[gnu::weak]] UINT GetDlgItemTextW(HWND, int, LPWSTR buffer, int maxCount) {
  if (buffer && maxCount > 0) buffer[0] = 0;
  return 0;
}
[[gnu::weak]] LRESULT SendDlgItemMessageW(HWND, int, UINT, WPARAM, LPARAM) { return 0; }
