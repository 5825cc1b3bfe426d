// The multi-line EDIT: margins, wrapped line counts, character positions, the formatting
// rectangle, undoable replacement, its notifications and limit, alignment, the parent's
// colours, and its keys through a subclass before the widget.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <string>
#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "platform/window/window_core.h"
#include "tests/support/qt_app.h"

namespace {

// Notification codes the edit sent its parent, taken from the high word of WM_COMMAND's wParam, in
// order.
std::vector<WORD> g_codes;
// While null, ParentProc leaves the colours to the default procedure. A test that sets it hands it
// to TearDown to delete.
HBRUSH g_brush = nullptr;

// Records the edit's notifications and, when a brush is set, answers the colour request: the text
// colour goes into the device context and the background is the returned brush.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_codes.push_back(HIWORD(static_cast<DWORD>(wParam)));
  if (msg == WM_CTLCOLOREDIT && g_brush) {
    SetTextColor(reinterpret_cast<HDC>(wParam), RGB(10, 20, 30));
    return reinterpret_cast<LRESULT>(g_brush);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registers the class on the first call only and returns its name each time, so it can be used
// directly as an argument of CreateWindowExW.
const wchar_t* ParentClass() {
  static bool done = false;
  if (!done) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = L"MultiLineEditParent";
    RegisterClassExW(&wc);
    done = true;
  }
  return L"MultiLineEditParent";
}

// What the subclass saw, in one list so that the order across kinds can be checked. Key presses
// are stored as their virtual key, characters as 0x10000 plus the character, and composition
// messages as their number. The A key is 0x41 and the character a is 0x10061, so the two cannot be
// confused.
std::vector<UINT> g_seen;

// Records a message before deciding about it. Returning 0 without DefSubclassProc keeps the
// message from the edit; the rest is passed on.
LRESULT Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (msg == WM_IME_COMPOSITION || msg == WM_IME_ENDCOMPOSITION) g_seen.push_back(msg);
  if (msg == WM_KEYDOWN || msg == WM_CHAR) g_seen.push_back(msg == WM_CHAR ? 0x10000u + static_cast<UINT>(wParam) : static_cast<UINT>(wParam));
  if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) return 0;
  // Only the character is held back; the key press of Q before it still goes through.
  if (msg == WM_CHAR && wParam == 'q') return 0;
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

class MultiLineEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    g_codes.clear();
    g_seen.clear();
    parent_ = CreateWindowExW(0, ParentClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                              nullptr);
  }
  void TearDown() override {
    // The window goes first, because ParentProc may hand out the brush for as long as the window
    // can ask for colours.
    if (IsWindow(parent_)) DestroyWindow(parent_);
    if (g_brush) DeleteObject(g_brush);
    g_brush = nullptr;
  }
  HWND Make(DWORD extra, int w = 120) {
    return CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | extra, 10, 10, w, 60,
                           parent_, nullptr, nullptr, nullptr);
  }
  HWND parent_ = nullptr;
};

TEST_F(MultiLineEdit, MarginsRectLinesAndPositions) {
  HWND e = Make(0);
  ASSERT_NE(e, nullptr);
  // The cast gives null if the control is backed by another widget class, which the assertion
  // below turns into a failure.
  auto* plain = qobject_cast<QPlainTextEdit*>(plat::detail::WidgetOf(e));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(plain->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(plain->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // The left margin is in the low word and the right margin in the high word, so this sets 4 and
  // 6.
  SendMessageW(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(4, 6));
  EXPECT_EQ(SendMessageW(e, EM_GETMARGINS, 0, 0), MAKELPARAM(4, 6));
  RECT format{};
  SendMessageW(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  EXPECT_EQ(format.left, 4);
  // The control is 120 wide, so its formatting rectangle ends at 114.
  EXPECT_EQ(format.right, 120 - 6);
  SetWindowTextW(e, L"one\r\ntwo");
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 2);
  const LRESULT first = SendMessageW(e, EM_POSFROMCHAR, 0, 0);
  // Positions count CR and LF as a character each: "one" is 0 to 2, CR 3, LF 4, so the second line
  // starts at 5.
  const LRESULT second = SendMessageW(e, EM_POSFROMCHAR, 5, 0);  // 't' after CR LF
  // The result packs x in the low word and y in the high word. Both are signed, hence the casts to
  // short. The first character sits at the left margin.
  EXPECT_EQ(static_cast<short>(LOWORD(static_cast<DWORD>(first))), 4);
  EXPECT_GT(static_cast<short>(HIWORD(static_cast<DWORD>(second))), static_cast<short>(HIWORD(static_cast<DWORD>(first))));
  // The text has 8 characters, so the last position is 7.
  EXPECT_EQ(SendMessageW(e, EM_POSFROMCHAR, 8, 0), -1);  // past the end
  // Wrapped at the widget's width, the lines count as shown.
  SetWindowTextW(e, L"word word word word word word word word word word");
  EXPECT_GT(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 2);
  // ES_AUTOHSCROLL never wraps.
  HWND n = Make(ES_AUTOHSCROLL);
  SetWindowTextW(n, L"word word word word word word word word word word");
  EXPECT_EQ(SendMessageW(n, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(MultiLineEdit, ReplaceIsUndoableNotifiesAndKeepsTheLimit) {
  HWND e = Make(ES_CENTER);
  auto* plain = qobject_cast<QPlainTextEdit*>(plat::detail::WidgetOf(e));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  // Drops whatever was sent while the control was being created, so the indexes below start at the
  // replacement.
  g_codes.clear();
  // TRUE asks for a replacement that can be undone, which the undo below relies on.
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"ab\r\nc"));
  wchar_t buffer[32] = {};
  GetWindowTextW(e, buffer, 32);
  EXPECT_STREQ(buffer, L"ab\r\nc");
  // Only the first two codes and their order are fixed; others may follow.
  ASSERT_GE(g_codes.size(), 2u);
  EXPECT_EQ(g_codes[0], EN_UPDATE);
  EXPECT_EQ(g_codes[1], EN_CHANGE);
  DWORD a = 0, b = 0;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  // The caret stands after the inserted text, with nothing selected: a, b, CR, LF and c make 5.
  EXPECT_EQ(a, 5u);
  EXPECT_EQ(b, 5u);
  // A single undo must empty the control, so the whole replacement has to be one undo step.
  plain->undo();
  EXPECT_EQ(GetWindowTextLengthW(e), 0);
  // Longer than the limit: the text is cut to 32767 characters instead of being refused as a
  // whole.
  const std::wstring big(40000, L'z');
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(big.c_str()));
  EXPECT_EQ(GetWindowTextLengthW(e), 32767);
  // With the control full, a typed character has to change nothing.
  SendMessageW(e, WM_CHAR, 'y', 1);
  EXPECT_EQ(GetWindowTextLengthW(e), 32767);
}

TEST_F(MultiLineEdit, TheParentsColoursAreThePalette) {
  // Set before the control exists, so that every colour request it makes is answered with this
  // brush.
  g_brush = CreateSolidBrush(RGB(200, 100, 50));
  HWND e = Make(0);
  auto* w = qobject_cast<QPlainTextEdit*>(plat::detail::WidgetOf(e));
  ASSERT_NE(w, nullptr);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w->isVisible());
  // Forces a paint now, so the palette is read after the control has had to ask its parent for
  // colours.
  w->viewport()->repaint();
  EXPECT_EQ(w->palette().color(QPalette::Base), QColor(200, 100, 50));
  EXPECT_EQ(w->palette().color(QPalette::Text), QColor(10, 20, 30));
}

TEST_F(MultiLineEdit, KeysReachTheSubclassFirst) {
  HWND e = Make(0);
  ASSERT_TRUE(SetWindowSubclass(e, Subclass, 1, 0));
  QWidget* w = plat::detail::WidgetOf(e);
  // Sends the press synchronously, so the subclass and the widget are done with it when the call
  // returns.
  auto key = [w](int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
  };
  key(Qt::Key_A, QStringLiteral("a"));
  key(Qt::Key_Q, QStringLiteral("q"));  // its character is kept by the subclass
  key(Qt::Key_Escape, QString(QChar(27)));  // its key is kept
  wchar_t buffer[16] = {};
  GetWindowTextW(e, buffer, 16);
  EXPECT_STREQ(buffer, L"a");
  // A and Q each give a key and a character. Escape gives only its key: the subclass kept it, so
  // the character 27 carried by the event never follows.
  ASSERT_EQ(g_seen.size(), 5u);
  EXPECT_EQ(g_seen[0], static_cast<UINT>('A'));
  EXPECT_EQ(g_seen[1], 0x10000u + 'a');
  EXPECT_EQ(g_seen[2], static_cast<UINT>('Q'));
  EXPECT_EQ(g_seen[3], 0x10000u + 'q');
  EXPECT_EQ(g_seen[4], static_cast<UINT>(VK_ESCAPE));
  RemoveWindowSubclass(e, Subclass, 1);
}

TEST_F(MultiLineEdit, TheCompositionIsTheWidgetsFirstThenTheWindowsToMeasure) {
  HWND e = Make(0);
  ASSERT_TRUE(SetWindowSubclass(e, Subclass, 1, 0));
  QWidget* w = plat::detail::WidgetOf(e);
  // Two characters still being composed, with no commit string.
  QInputMethodEvent preedit(QStringLiteral("\u314E\u314F"), {});
  QCoreApplication::sendEvent(w, &preedit);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0], WM_IME_COMPOSITION);
  HIMC context = ImmGetContext(e);
  ASSERT_NE(context, nullptr);
  wchar_t composing[8] = {};
  // A null buffer asks for the size, which is in bytes and not in characters.
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), static_cast<LONG>(2 * sizeof(wchar_t)));
  // The buffer starts out zeroed, so the two characters copied into it are followed by a
  // terminator.
  ImmGetCompositionStringW(context, GCS_COMPSTR, composing, sizeof composing);
  EXPECT_EQ(std::wstring(composing), L"\u314E\u314F");
  EXPECT_EQ(GetWindowTextLengthW(e), 0);  // not text until committed
  // An event with an empty preedit and a commit string ends the composition and inserts its text.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\uD558"));
  QCoreApplication::sendEvent(w, &commit);
  // Just one more entry: the subclass also records WM_CHAR, so the committed text did not arrive
  // as a character message.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1], WM_IME_ENDCOMPOSITION);
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), 0);
  wchar_t buffer[8] = {};
  GetWindowTextW(e, buffer, 8);
  EXPECT_STREQ(buffer, L"\uD558");
  ImmReleaseContext(e, context);
  RemoveWindowSubclass(e, Subclass, 1);
}

}  // namespace
