/*
 * Builds Qt key events and sends them synchronously to the widget behind a window handle, so the
 * widget has handled each one before the next is made. The key senders look the widget up first
 * and, when there is none, fail the test and send nothing. HoldToolkitModifier alone also
 * dispatches the window's queued messages; after the other two that is left to the caller.
 */
#include "tests/support/key_events.h"

// The platform's headers come before Qt's: they use names Qt defines as macros.
#include "platform/window/window_core.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace testenv {

static_assert(Qt::Key_A == 'A' && Qt::Key_Z == 'Z' && Qt::Key_0 == '0', "letter and digit keys are their ASCII codes");
// The header repeats these codes as plain numbers so that tests need no Qt header; a differing
// value stops the build here.
static_assert(kKeyEscape == Qt::Key_Escape && kKeyTab == Qt::Key_Tab && kKeyBackspace == Qt::Key_Backspace &&
                  kKeyReturn == Qt::Key_Return && kKeyUp == Qt::Key_Up && kKeyDown == Qt::Key_Down,
              "the named keys are the toolkit's codes");

void SendToolkitKey(HWND hwnd, int key, int modifiers, int text) {
  QWidget* widget = plat::detail::WidgetOf(hwnd);
  // ASSERT_NE returns from this function only, so the calling test runs on after the failure
  // unless it checks for it.
  ASSERT_NE(widget, nullptr);
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  if (modifiers & kShift) mods |= Qt::ShiftModifier;
  if (modifiers & kControl) mods |= Qt::ControlModifier;
  if (modifiers & kAlt) mods |= Qt::AltModifier;
  if (modifiers & kKeypad) mods |= Qt::KeypadModifier;
  const char32_t point = static_cast<char32_t>(text);
  // A text of 0 gives an empty string, not one holding a NUL; a code point above U+FFFF becomes a
  // surrogate pair.
  const QString typed = text ? QString::fromUcs4(&point, 1) : QString();
  QKeyEvent press(QEvent::KeyPress, key, mods, typed);
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, typed);
  QCoreApplication::sendEvent(widget, &release);
  // These go out even when modifiers is 0, so a modifier pressed earlier through
  // HoldToolkitModifier gets its release here too.
  for (Qt::Key modifier : {Qt::Key_Control, Qt::Key_Alt, Qt::Key_Shift}) {
    QKeyEvent up(QEvent::KeyRelease, modifier, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &up);
  }
}

void SendToolkitHeldKey(HWND hwnd, int key, int repeats, bool release) {
  QWidget* widget = plat::detail::WidgetOf(hwnd);
  ASSERT_NE(widget, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  // With repeats 2 and release true, six events go out: the press, two marked release/press pairs
  // and the real release. Without release the last event is a press, so the key stays down.
  for (int i = 0; i < repeats; ++i) {
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(widget, &up);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(widget, &down);
  }
  if (release) {
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &up);
  }
}

void HoldToolkitModifier(HWND hwnd, int modifier, bool down) {
  QWidget* widget = plat::detail::WidgetOf(hwnd);
  ASSERT_NE(widget, nullptr);
  // The value is compared whole, not bit by bit, so pass exactly one modifier: whatever is neither
  // kShift nor kControl is taken as Alt.
  const Qt::Key key = modifier == kShift ? Qt::Key_Shift : modifier == kControl ? Qt::Key_Control : Qt::Key_Alt;
  const Qt::KeyboardModifier held = modifier == kShift     ? Qt::ShiftModifier
                                    : modifier == kControl ? Qt::ControlModifier
                                                           : Qt::AltModifier;
  QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, down ? Qt::KeyboardModifiers(held) : Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
  MSG msg{};
  while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void SetToolkitPointer(HWND hwnd, int x, int y) {
  POINT screen{x, y};
  // Converts the point in place, because QCursor::setPos takes screen coordinates.
  ClientToScreen(hwnd, &screen);
  QCursor::setPos(screen.x, screen.y);
}

}  // namespace testenv
