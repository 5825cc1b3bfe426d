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
#include "platform/window/gdi.h"
#include "platform/window/list_controls.h"
#include "platform/window/window.h"
#include "tests/support/qt_app.h"

namespace {

// Keys appends each WM_KEYDOWN here in order of arrival. Nothing empties it, so the one test that
// subclasses with Keys can compare the whole list.
std::vector<WPARAM> g_keys;

LRESULT Keys(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (msg == WM_KEYDOWN) {
    // Returning 0 without DefSubclassProc ends the key here. Other messages must go on, or the box
    // would lose its own behaviour.
    g_keys.push_back(wParam);
    return 0;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT Parent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }

// A popup of its own window class for the boxes to sit in.
HWND MakeParent(const wchar_t* className, int width, int height) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Parent;
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
  return CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

// Finds the Qt widget behind a box by walking all widgets of the application and taking the first
// editable one. That is unambiguous only while a single editable combo box exists; null when there
// is none.
QComboBox* EditableCombo() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) return c;
  return nullptr;
}

TEST(ComboEdit, TheEditFieldIsTheWindowTextAndEnterReachesTheProcedure) {
  testenv::EnsureQtApp();
  HWND parent = MakeParent(L"ComboEditParent", 300, 100);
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
  // Choosing item 0 overwrites the 42 in the field with the item's text.
  SendMessageW(box, CB_SETCURSEL, 0, 0);
  GetWindowTextW(box, text, 8);
  EXPECT_STREQ(text, L"12");
  SetWindowSubclass(box, &Keys, 1, 0);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // The keys go to the inner field, not to the box, so entries in g_keys prove that they were
    // rerouted. sendEvent delivers before it returns, so the list is complete after the loop.
    QApplication::sendEvent(combo->lineEdit(), &press);
  }
  // Qt tells the main Enter key from the keypad's; both arrive as VK_RETURN.
  const std::vector<WPARAM> want = {VK_RETURN, VK_ESCAPE, VK_RETURN};
  EXPECT_EQ(g_keys, want);
  DestroyWindow(parent);
}

// A height given to a combo box is its list's: the window is as tall as its closed field at
// creation, after MoveWindow and after a larger font, and the edit selection follows
// CB_SETEDITSEL.
TEST(ComboEdit, TheBoxKeepsItsClosedHeightAndItsEditSelectionIsSet) {
  testenv::EnsureQtApp();
  HWND parent = MakeParent(L"ComboHeightParent", 400, 400);
  ASSERT_NE(parent, nullptr);
  for (DWORD kind : {CBS_DROPDOWN, CBS_DROPDOWNLIST}) {
    HWND box = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | kind | CBS_HASSTRINGS, 10, 10, 120, 240, parent,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    RECT r{};
    GetWindowRect(box, &r);
    // Creation asked for 240; the bounds below show that this did not become the window's height.
    const int closed = r.bottom - r.top;
    EXPECT_GT(closed, 10) << kind;
    EXPECT_LT(closed, 60) << kind;
    EXPECT_EQ(r.right - r.left, 120);
    // A list-like height, one smaller than the field and one taller than the parent: each leaves
    // the height alone while position and width are taken.
    for (int asked : {240, 4, 500}) {
      MoveWindow(box, 20, 30, 150, asked, TRUE);
      GetWindowRect(box, &r);
      EXPECT_EQ(r.bottom - r.top, closed) << kind << " asked " << asked;
      EXPECT_EQ(r.right - r.left, 150);
      RECT client{};
      GetClientRect(box, &client);
      EXPECT_EQ(client.bottom, closed);
      POINT at{r.left, r.top};
      ScreenToClient(parent, &at);
      EXPECT_EQ(at.y, 30);
    }
    LOGFONTW lf{};
    // A negative height asks for characters 40 units tall, not for a cell of that height.
    lf.lfHeight = -40;
    HFONT big = CreateFontIndirectW(&lf);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)), big);
    GetWindowRect(box, &r);
    EXPECT_GT(r.bottom - r.top, closed + 20) << "the field grows with its font";
    // The box goes first, as it uses the font until then.
    DestroyWindow(box);
    DeleteObject(big);
  }
  HWND box = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_HASSTRINGS, 0, 0, 80, 200, parent,
                             nullptr, nullptr, nullptr);
  SetWindowTextW(box, L"1234");
  // Start in the low word, end in the high word: 1 to 3 selects 23 in 1234.
  SendMessageW(box, CB_SETEDITSEL, 0, MAKELPARAM(1, 3));
  DWORD start = 0, end = 0;
  SendMessageW(box, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
  // An end of -1 means the end of the text, so 1234 gives 0 to 4. With null pointers the answer
  // comes only as the packed result.
  SendMessageW(box, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  EXPECT_EQ(SendMessageW(box, CB_GETEDITSEL, 0, 0), MAKELPARAM(0, 4));
  // A start of -1 drops the selection. Start and end must then agree; where the caret stands is
  // left open.
  SendMessageW(box, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
  const LRESULT none = SendMessageW(box, CB_GETEDITSEL, 0, 0);
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(none)), HIWORD(static_cast<std::uintptr_t>(none)));
  DestroyWindow(parent);
}

}  // namespace
