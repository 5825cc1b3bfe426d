/*
 * Turns a Qt key event into the message number, wParam, lParam and text that a window's key
 * handling reads. KeyMessageFor first has VirtualKeyForQtKey find the key, from the keypad table
 * when the keypad modifier is set, then from ranges and single cases, and last from the general
 * table. A key without a virtual key ends there with an empty message. Nothing is remembered
 * between calls, so a result depends on the event alone. WindowTakesTab is separate: it asks the
 * window itself, by a message, whether Tab belongs to it.
 */
#include "platform/window/key_translate.h"

#include <QKeyEvent>

#include "platform/window/list_controls.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// Maps one Qt key to its virtual key and extended-key flag. The tables are searched from the top
// and the first match wins, so a Qt key needs just one row in each.
struct KeyRow {
  int qt;
  UINT vk;
  bool extended;
};

// Keys whose virtual key does not depend on the keypad modifier.
constexpr KeyRow kKeys[] = {
    {Qt::Key_Escape, VK_ESCAPE, false},     {Qt::Key_Tab, VK_TAB, false},
    {Qt::Key_Backtab, VK_TAB, false},       {Qt::Key_Backspace, VK_BACK, false},
    {Qt::Key_Return, VK_RETURN, false},     {Qt::Key_Enter, VK_RETURN, true},
    {Qt::Key_Insert, VK_INSERT, true},      {Qt::Key_Delete, VK_DELETE, true},
    {Qt::Key_Pause, VK_PAUSE, false},       {Qt::Key_Print, VK_SNAPSHOT, true},
    {Qt::Key_SysReq, VK_SNAPSHOT, true},    {Qt::Key_Clear, VK_CLEAR, false},
    {Qt::Key_Home, VK_HOME, true},          {Qt::Key_End, VK_END, true},
    {Qt::Key_Left, VK_LEFT, true},          {Qt::Key_Up, VK_UP, true},
    {Qt::Key_Right, VK_RIGHT, true},        {Qt::Key_Down, VK_DOWN, true},
    {Qt::Key_PageUp, VK_PRIOR, true},       {Qt::Key_PageDown, VK_NEXT, true},
    {Qt::Key_Shift, VK_SHIFT, false},       {Qt::Key_Control, VK_CONTROL, false},
    {Qt::Key_Alt, VK_MENU, false},          {Qt::Key_AltGr, VK_RMENU, true},
    {Qt::Key_Meta, VK_LWIN, true},          {Qt::Key_Super_L, VK_LWIN, true},
    {Qt::Key_Super_R, VK_RWIN, true},       {Qt::Key_Menu, VK_APPS, true},
    {Qt::Key_CapsLock, VK_CAPITAL, false},  {Qt::Key_NumLock, VK_NUMLOCK, true},
    {Qt::Key_ScrollLock, VK_SCROLL, false}, {Qt::Key_Space, VK_SPACE, false},
    {Qt::Key_Help, VK_HELP, false},         {Qt::Key_Select, VK_SELECT, false},
    {Qt::Key_Execute, VK_EXECUTE, false},   {Qt::Key_Sleep, VK_SLEEP, false},
    {Qt::Key_Back, VK_BROWSER_BACK, true},  {Qt::Key_Forward, VK_BROWSER_FORWARD, true},
    {Qt::Key_Refresh, VK_BROWSER_REFRESH, true}, {Qt::Key_Stop, VK_BROWSER_STOP, true},
    {Qt::Key_Search, VK_BROWSER_SEARCH, true},   {Qt::Key_Favorites, VK_BROWSER_FAVORITES, true},
    {Qt::Key_HomePage, VK_BROWSER_HOME, true},   {Qt::Key_VolumeMute, VK_VOLUME_MUTE, true},
    {Qt::Key_VolumeDown, VK_VOLUME_DOWN, true},  {Qt::Key_VolumeUp, VK_VOLUME_UP, true},
    {Qt::Key_MediaNext, VK_MEDIA_NEXT_TRACK, true}, {Qt::Key_MediaPrevious, VK_MEDIA_PREV_TRACK, true},
    {Qt::Key_MediaStop, VK_MEDIA_STOP, true},    {Qt::Key_MediaPlay, VK_MEDIA_PLAY_PAUSE, true},
    {Qt::Key_MediaTogglePlayPause, VK_MEDIA_PLAY_PAUSE, true}, {Qt::Key_MediaPause, VK_MEDIA_PLAY_PAUSE, true},
    // Punctuation of the US layout, shifted or not, to its key.
    {Qt::Key_Semicolon, VK_OEM_1, false},   {Qt::Key_Colon, VK_OEM_1, false},
    {Qt::Key_Equal, VK_OEM_PLUS, false},    {Qt::Key_Comma, VK_OEM_COMMA, false},
    {Qt::Key_Less, VK_OEM_COMMA, false},    {Qt::Key_Underscore, VK_OEM_MINUS, false},
    {Qt::Key_Greater, VK_OEM_PERIOD, false}, {Qt::Key_Question, VK_OEM_2, false},
    {Qt::Key_QuoteLeft, VK_OEM_3, false},   {Qt::Key_AsciiTilde, VK_OEM_3, false},
    {Qt::Key_BracketLeft, VK_OEM_4, false}, {Qt::Key_BraceLeft, VK_OEM_4, false},
    {Qt::Key_Backslash, VK_OEM_5, false},   {Qt::Key_Bar, VK_OEM_5, false},
    {Qt::Key_BracketRight, VK_OEM_6, false}, {Qt::Key_BraceRight, VK_OEM_6, false},
    {Qt::Key_Apostrophe, VK_OEM_7, false},  {Qt::Key_QuoteDbl, VK_OEM_7, false},
    {Qt::Key_Exclam, '1', false},           {Qt::Key_At, '2', false},
    {Qt::Key_NumberSign, '3', false},       {Qt::Key_Dollar, '4', false},
    {Qt::Key_Percent, '5', false},          {Qt::Key_AsciiCircum, '6', false},
    {Qt::Key_Ampersand, '7', false},        {Qt::Key_ParenLeft, '9', false},
    {Qt::Key_ParenRight, '0', false},
};

// On the numeric keypad (Qt::KeypadModifier): digits, operators, and the navigation keys
// of a keypad with Num Lock off (not extended there).
constexpr KeyRow kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY, false}, {Qt::Key_Plus, VK_ADD, false},
    {Qt::Key_Minus, VK_SUBTRACT, false},    {Qt::Key_Period, VK_DECIMAL, false},
    {Qt::Key_Comma, VK_DECIMAL, false},     {Qt::Key_Slash, VK_DIVIDE, true},
    {Qt::Key_Enter, VK_RETURN, true},       {Qt::Key_Return, VK_RETURN, true},
    {Qt::Key_Home, VK_HOME, false},         {Qt::Key_End, VK_END, false},
    {Qt::Key_Left, VK_LEFT, false},         {Qt::Key_Up, VK_UP, false},
    {Qt::Key_Right, VK_RIGHT, false},       {Qt::Key_Down, VK_DOWN, false},
    {Qt::Key_PageUp, VK_PRIOR, false},      {Qt::Key_PageDown, VK_NEXT, false},
    {Qt::Key_Insert, VK_INSERT, false},     {Qt::Key_Delete, VK_DELETE, false},
    {Qt::Key_Clear, VK_CLEAR, false},
};

}  // namespace

// The keypad modifier decides between keys that share a Qt code: Key_Left gives VK_LEFT either
// way, but extended without the modifier and not extended with it. Key_5 gives VK_NUMPAD0 + 5 on
// the keypad and '5' elsewhere.
UINT VirtualKeyForQtKey(int qtKey, unsigned qtModifiers, bool* extended) {
  bool ext = false;
  UINT vk = 0;
  const bool keypad = (qtModifiers & Qt::KeypadModifier) != 0;
  if (keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
      vk = VK_NUMPAD0 + static_cast<UINT>(qtKey - Qt::Key_0);
    } else {
      for (const auto& row : kKeypad) {
        if (row.qt == qtKey) {
          vk = row.vk;
          ext = row.extended;
          break;
        }
      }
    }
  }
  // Also reached by a key that carries the keypad modifier but has no row in the keypad table; it
  // is then treated like a key of the main block.
  if (!vk) {
    // The ranges rely on Qt's codes running without gaps, as the virtual keys do: Key_C is 2 after
    // Key_A and gives 'A' + 2, which is 'C'. Lower and upper case share one virtual key.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
      vk = 'A' + static_cast<UINT>(qtKey - Qt::Key_A);
    } else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
      vk = '0' + static_cast<UINT>(qtKey - Qt::Key_0);
    } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
      vk = VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
    } else if (qtKey == Qt::Key_Plus) {
      vk = VK_OEM_PLUS;
    } else if (qtKey == Qt::Key_Minus) {
      vk = VK_OEM_MINUS;
    } else if (qtKey == Qt::Key_Period) {
      vk = VK_OEM_PERIOD;
    } else if (qtKey == Qt::Key_Slash) {
      vk = VK_OEM_2;
    } else if (qtKey == Qt::Key_Asterisk) {
      // The asterisk is Shift+8 on the US layout, so it maps to the digit's key like the shifted
      // digits in kKeys.
      vk = '8';
    } else {
      for (const auto& row : kKeys) {
        if (row.qt == qtKey) {
          vk = row.vk;
          ext = row.extended;
          break;
        }
      }
    }
  }
  // The caller may pass null when the flag does not matter. It is written even when no key was
  // found, then as false.
  if (extended) *extended = ext;
  return vk;
}

KeyMessage KeyMessageFor(const QKeyEvent& event) {
  KeyMessage km;
  bool ext = false;
  const unsigned mods = static_cast<unsigned>(event.modifiers().toInt());
  const UINT vk = VirtualKeyForQtKey(event.key(), mods, &ext);
  // The message stays 0, which tells the caller that there is nothing to send.
  if (!vk) return km;
  const bool press = event.type() == QEvent::KeyPress;
  // X11 delivers a held key as release/press pairs marked as repeats; the system this layer
  // speaks sends only repeated key-downs until the key really goes up.
  if (!press && event.isAutoRepeat()) return km;
  // A press of Alt itself counts as Alt held, whether or not the event's modifiers include it yet.
  const bool alt = (mods & Qt::AltModifier) != 0 || (vk == VK_MENU && press);
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  // Control with Alt is left out because AltGr characters can arrive as that pair and must stay
  // ordinary keys. So Alt+F4 gives WM_SYSKEYDOWN and Ctrl+Alt+E gives WM_KEYDOWN, while F10 and
  // Alt itself are system keys whatever else is held.
  const bool sys = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU;
  km.message = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  km.wParam = vk;
  // X11 key codes are evdev codes + 8; evdev codes below 0x80 match the PC scan codes.
  const quint32 native = event.nativeScanCode();
  // The A key has native code 38, so its scan code is 30 (0x1E) and a plain press gives lParam
  // 0x001E0001. Native codes up to 8 give scan code 0, which also keeps the unsigned subtraction
  // from wrapping.
  const LPARAM scan = native > 8 ? static_cast<LPARAM>((native - 8) & 0xFF) : 0;
  LPARAM lp = 1 | (scan << 16);
  if (ext) lp |= KF_EXTENDED_BIT;
  // The release of Alt itself leaves the Alt bit clear, even if the event's modifiers still name
  // Alt.
  if (alt && !(vk == VK_MENU && !press)) lp |= KF_ALTDOWN_BIT;
  if (!press) {
    // A release sets the previous-state bit along with the up bit, since the key was down until
    // now. Releasing A gives 0xC01E0001 in the low 32 bits.
    lp |= KF_REPEAT_BIT | KF_UP_BIT;
  } else if (event.isAutoRepeat()) {
    lp |= KF_REPEAT_BIT;
  }
  km.lParam = lp;
  // Only presses carry text, or each character would be typed twice. Each element is a whole code
  // point, so a character beyond 16 bits stays in one piece.
  if (press) {
    const std::u32string text = event.text().toStdU32String();
    for (char32_t c : text) {
      if (c == 0x7F && vk == VK_DELETE) continue;  // Delete types nothing
      km.text.push_back(c);
    }
  }
  return km;
}

bool WindowTakesTab(HWND hwnd, const QKeyEvent& event) {
  const bool tab = event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
  // These tests come first so that the window is sent a question only for Tab or Shift+Tab, not
  // for every key.
  if (!tab || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || !hwnd) return false;
  return (SendOnOwnThread(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) != 0;
}

}  // namespace plat::detail
