#pragma once
// Native key input for a window of the platform layer: the toolkit's key events sent to the
// window's widget, so a test drives the layer's own key translation without naming the toolkit.
#include "platform/win/types.h"

namespace testenv {

// Modifier bits for SendToolkitKey; kKeypad marks a key of the numeric keypad.
enum KeyModifier : int { kNoModifier = 0, kShift = 1, kControl = 2, kAlt = 4, kKeypad = 8 };
// The toolkit's codes of the keys that type no character.
enum ToolkitKey : int {
  kKeyEscape = 0x01000000,
  kKeyTab = 0x01000001,
  kKeyBackspace = 0x01000003,
  kKeyReturn = 0x01000004,
  kKeyUp = 0x01000013,
  kKeyDown = 0x01000015,
};

// Sends a press and release of `key` with `modifiers` held, then the release of every
// modifier key (or the window would keep them held for later keys). `key` is the toolkit's key
// code, which for a letter or digit is its upper-case ASCII code ('K'); `text` is the code
// point the key types, 0 for none. Call on the window's thread.
void SendToolkitKey(HWND hwnd, int key, int modifiers, int text = 0);

// A key held down as X11 delivers it: a press, then `repeats` release/press pairs marked as
// auto-repeated, then (when release is set) the real release. Call on the window's thread.
void SendToolkitHeldKey(HWND hwnd, int key, int repeats, bool release);

// Presses (down) or releases one modifier key (kShift, kControl or kAlt) and leaves it so,
// then delivers the window's queued messages, so the window's key state holds it for the
// messages that follow. Call on the window's thread.
void HoldToolkitModifier(HWND hwnd, int modifier, bool down);

// Puts the toolkit's pointer at a client point of the window (what GetCursorPos then reads).
void SetToolkitPointer(HWND hwnd, int x, int y);

}  // namespace testenv
