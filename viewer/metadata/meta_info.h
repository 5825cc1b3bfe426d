#pragma once
// The modeless metadata information dialog: its window and its test dump.
#include "platform/win/types.h"

struct AppContext;
namespace metainfo {
// The dialog's window while it exists, else null.
HWND DialogWindow();
// Writes the dialog's state for the tests.
void WriteVerifyDump(AppContext& ctx);
}  // namespace metainfo
