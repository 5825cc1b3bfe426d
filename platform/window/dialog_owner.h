#pragma once
// What the layer's dialogs (message boxes, the password prompt) need of the window layer:
// whether this thread runs the UI toolkit, and the widget behind the window that owns them.
#include "platform/win/types.h"

class QWidget;

namespace plat::detail {

bool QtGuiThread();  // a Qt application exists and this is its thread
QWidget* WidgetOf(HWND hwnd);  // null for message-only, headless and remote windows

}  // namespace plat::detail
