// The editable drop-down box (COMBOBOX with CBS_DROPDOWN): its edit field is the window text
// both ways, CB_LIMITTEXT caps it, and Enter and Escape reach the box's procedure (and so a
// subclass) as WM_KEYDOWN while its list is closed, instead of the edit field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/list_controls.h"
#include "platform/window/window.h"
#include "tests/support/qt_app.h"

namespace {

std::vector<WPARAM> g_keys;

LRESULT Keys(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (msg == WM_KEYDOWN) {
    g_keys.push_back(wParam);
    return 0;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT Parent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }

QComboBox* EditableCombo() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) return c;
  return nullptr;
}

TEST(ComboEdit, TheEditFieldIsTheWindowTextAndEnterReachesTheProcedure) {
  testenv::EnsureQtApp();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Parent;
  wc.lpszClassName = L"ComboEditParent";
  RegisterClassExW(&wc);
  HWND parent = CreateWindowExW(0, L"ComboEditParent", L"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  HWND box = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_HASSTRINGS, 0, 0, 80, 200, parent,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"12"));
  SendMessageW(box, CB_LIMITTEXT, 3, 0);
  QComboBox* combo = EditableCombo();
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(combo->lineEdit(), nullptr);
  EXPECT_EQ(combo->lineEdit()->maxLength(), 3);
  SetWindowTextW(box, L"300");
  EXPECT_EQ(combo->lineEdit()->text(), QStringLiteral("300"));
  combo->lineEdit()->setText(QStringLiteral("42"));
  wchar_t text[8] = {};
  GetWindowTextW(box, text, 8);
  EXPECT_STREQ(text, L"42");
  SendMessageW(box, CB_SETCURSEL, 0, 0);
  GetWindowTextW(box, text, 8);
  EXPECT_STREQ(text, L"12");
  SetWindowSubclass(box, &Keys, 1, 0);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(combo->lineEdit(), &press);
  }
  const std::vector<WPARAM> want = {VK_RETURN, VK_ESCAPE, VK_RETURN};
  EXPECT_EQ(g_keys, want);
  DestroyWindow(parent);
}

}  // namespace
