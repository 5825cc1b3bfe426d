// Off form of the in-memory template dialog: no dialog is made.
#include "platform/window/dialog_template.h"

[[gnu::weak]] INT_PTR DialogBoxIndirectParamW(HINSTANCE, const void*, HWND, DLGPROC, LPARAM) { return -1; }
