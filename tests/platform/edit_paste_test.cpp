// Pastes into an edit of a template dialog: Ctrl+V and Shift+Insert reach the edit's procedure
// as WM_PASTE first (a subclass may take the paste itself), and WM_PASTE left to the edit puts
// the clipboard's first line over the selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include <string>

#include "platform/window/dialog.h"
#include "platform/window/messages.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

// A template dialog with a single edit is created, and a subclass procedure is put in front of the
// edit's own to count the WM_PASTE messages. Key presses are sent to the Qt line edit behind it,
// while text and selection are set and read through the dialog calls. A flag decides whether the
// subclass keeps the paste or passes it on, so both outcomes are seen for each key pair.
constexpr int kEdit = 400;

INT_PTR Proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

WNDPROC g_editProc = nullptr;
int g_pastes = 0;
bool g_swallow = false;

LRESULT PasteSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PASTE) {
    ++g_pastes;
    if (g_swallow) return 0;
  }
  return CallWindowProcW(g_editProc, hwnd, msg, wParam, lParam);
}

std::wstring TextOf(HWND dialog) {
  wchar_t text[64] = {};
  GetDlgItemTextW(dialog, kEdit, text, 64);
  return text;
}

TEST(EditPaste, KeysArriveAsWmPasteAndTheEditPastesItsFirstLine) {
  testenv::EnsureQtApp();
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 40, L"paste", 9, L"DejaVu Sans");
  t.Add(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 4, 4, 120, 14, kEdit, kDialogClassEdit, L"ab");
  HWND dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &Proc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND edit = GetDlgItem(dialog, kEdit);
  // The edit's own procedure must be stored before the subclass is set, because the subclass
  // forwards to it.
  g_editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PasteSubclass));
  QLineEdit* line = nullptr;
  // The Qt widget is found by its object name, which is the control's id as text, "400".
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QLineEdit* w : top->findChildren<QLineEdit*>(QString::number(kEdit))) line = w;
  ASSERT_NE(line, nullptr);
  QApplication::clipboard()->setText(QStringLiteral("12.5\nsecond line"));

  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  } keys[] = {{Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier}};
  for (const auto& k : keys) {
    g_pastes = 0;
    g_swallow = true;
    // This also clears the "a12.5" that the previous key pair left.
    SetDlgItemTextW(dialog, kEdit, L"ab");
    QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
    QApplication::sendEvent(line, &press);
    EXPECT_EQ(g_pastes, 1) << k.key;
    EXPECT_EQ(TextOf(dialog), L"ab") << k.key;  // the subclass took it

    g_swallow = false;
    // Selects only the "b" of "ab", so pasting "12.5" over it gives "a12.5".
    SendMessageW(edit, EM_SETSEL, 1, 2);
    QApplication::sendEvent(line, &press);
    EXPECT_EQ(g_pastes, 2) << k.key;
    EXPECT_EQ(TextOf(dialog), L"a12.5") << k.key;
  }
  DestroyWindow(dialog);
}

}  // namespace
