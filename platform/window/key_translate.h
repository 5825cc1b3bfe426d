#pragma once
// Qt key events to the virtual-key messages the system's key handling expects.
#include <string>

#include "platform/window/window.h"

class QKeyEvent;

namespace plat::detail {

// The virtual key of a Qt key (Qt::Key) with its modifiers; 0 when there is none.
// `extended` is set for keys that Windows reports with the extended-key bit (arrows and
// the navigation block outside the numeric keypad, keypad Enter and /, right-hand
// modifiers, the Windows and menu keys).
UINT VirtualKeyForQtKey(int qtKey, unsigned qtModifiers, bool* extended);

struct KeyMessage {
  UINT message = 0;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP; 0: no message
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::u32string text;  // the characters TranslateMessage turns into WM_CHAR
};

// The message a Qt key press or release becomes. Alt combinations (without Control) and
// F10 are system keys; lParam has the repeat count 1, the scan code, bit 24 for extended
// keys, bit 29 with Alt, bit 30 for auto-repeat (and every release), bit 31 for releases. An
// auto-repeated release is no message (0): a held key gives key-downs only.
KeyMessage KeyMessageFor(const QKeyEvent& event);

// Whether a press of Tab or Shift+Tab (without Control or Alt) is the window's own key rather
// than a move of the focus to the next control: true when the window asks for Tab (or for
// every key) in its WM_GETDLGCODE answer, as the dialog manager asks the focused control.
bool WindowTakesTab(HWND hwnd, const QKeyEvent& event);

}  // namespace plat::detail
