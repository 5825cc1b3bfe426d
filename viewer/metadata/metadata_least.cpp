// Off forms of the date and location edit dialogs: neither opens.
#include "viewer/metadata/meta_edit.h"

namespace metaedit {
[[gnu::weak]] INT_PTR DateDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] INT_PTR GpsDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
}  // namespace metaedit
