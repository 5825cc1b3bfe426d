// Off forms of the template dialogs: no dialog is made.
#include "platform/window/dialog_template.h"

[[gnu::weak]] INT_PTR DialogBoxIndirectParamW(HINSTANCE, const void*, HWND, DLGPROC, LPARAM) { return -1; }
[[gnu::weak]] INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) { return -1; }
