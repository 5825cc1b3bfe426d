// The up-down control of template dialogs: the edit before it as its buddy, placed inside the
// buddy's right edge; the position written into the buddy and read back from what was typed
// there (garbage and 20 digits are no number); the arrows and the buddy's arrow keys stepping
// within the range, asked of the parent (UDN_DELTAPOS, which may refuse) and told to it
// (WM_VSCROLL); UDS_WRAP going round.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/up_down.h"
#include "tests/support/qt_app.h"

namespace {

constexpr int kEdit = 500, kSpin = 501, kWrapEdit = 502, kWrapSpin = 503;
// UDS_SETBUDDYINT has the control write its position into the buddy, which is why the tests can
// check the edits' text after a step.
constexpr DWORD kSpinStyle = WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY |
                             UDS_ARROWKEYS | UDS_NOTHOUSANDS;

// What the dialog procedure heard, and the answer it gives. It is global because the procedure is
// a plain function with no fixture to reach.
struct Heard {
  std::vector<std::pair<int, int>> deltas;  // position, delta
  std::vector<int> scrolled;
  bool refuse = false;
};
Heard g_heard;

INT_PTR Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION) {
    // The position is a signed 16-bit half of wParam: without the cast to short, -1 would be
    // recorded as 65535.
    g_heard.scrolled.push_back(static_cast<short>(HIWORD(wParam)));
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
  if (nm->hdr.code != UDN_DELTAPOS) return FALSE;
  // iPos is the position before the step and iDelta the change asked for, so going up from 499 is
  // recorded as {499, 1}.
  g_heard.deltas.emplace_back(nm->iPos, nm->iDelta);
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, g_heard.refuse ? TRUE : FALSE);  // a refusal is the message's result
  return TRUE;
}

// Gives each test a fresh dialog with two pairs of edit and arrows: one over 1 to 500 standing at
// 100, one wrapping over 0 to 3 standing at 3.
class UpDown : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // Clears what an earlier test left in the global; a refuse still set to true would block this
    // test's steps.
    g_heard = Heard{};
    plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 60, L"spin", 9, L"DejaVu Sans");
    t.Add(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER, 10, 10, 70, 12, kEdit, kDialogClassEdit, L"");
    // Must directly follow its edit, since UDS_AUTOBUDDY takes the control before it. The zero
    // size is replaced when it is placed against the buddy.
    t.AddNamed(kSpinStyle, 0, 0, 0, 0, kSpin, L"msctls_updown32", L"");
    t.Add(WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 30, 70, 12, kWrapEdit, kDialogClassEdit, L"");
    t.AddNamed(kSpinStyle | UDS_WRAP, 0, 0, 0, 0, kWrapSpin, L"msctls_updown32", L"");
    dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &Proc, 0);
    ASSERT_NE(dialog, nullptr);
    // The range goes before the position, because a position is clamped to the range in force.
    SendDlgItemMessageW(dialog, kSpin, UDM_SETRANGE32, 1, 500);
    SendDlgItemMessageW(dialog, kSpin, UDM_SETPOS32, 0, 100);
    SendDlgItemMessageW(dialog, kWrapSpin, UDM_SETRANGE32, 0, 3);
    SendDlgItemMessageW(dialog, kWrapSpin, UDM_SETPOS32, 0, 3);
  }
  void TearDown() override { DestroyWindow(dialog); }
  std::wstring Text(int id) {
    wchar_t buf[64] = {};
    GetDlgItemTextW(dialog, id, buf, 64);
    return buf;
  }
  // Finds the Qt widget behind a control. The object name is only the id, which another dialog may
  // use too, so the platHwnd property must also match the handle. Gives null when nothing matches.
  QWidget* WidgetOf(int id) {
    const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(GetDlgItem(dialog, id)));
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QWidget* w : top->findChildren<QWidget*>(QString::number(id)))
        if (w->property("platHwnd").toULongLong() == want) return w;
    return nullptr;
  }
  QToolButton* ArrowOf(int id, const char* which) {
    QWidget* w = WidgetOf(id);
    return w ? w->findChild<QToolButton*>(QString::fromLatin1(which)) : nullptr;
  }
  // Reads the position through the buddy's text; error, when given, is set to TRUE if that text is
  // no number.
  int Pos(int id, BOOL* error = nullptr) {
    return static_cast<int>(SendDlgItemMessageW(dialog, id, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
  }
  HWND dialog = nullptr;
};

TEST_F(UpDown, TakesTheEditBeforeItAndSitsInsideItsRightEdge) {
  HWND edit = GetDlgItem(dialog, kEdit);
  EXPECT_EQ(reinterpret_cast<HWND>(SendDlgItemMessageW(dialog, kSpin, UDM_GETBUDDY, 0, 0)), edit);
  EXPECT_EQ(reinterpret_cast<HWND>(SendDlgItemMessageW(dialog, kWrapSpin, UDM_GETBUDDY, 0, 0)),
            GetDlgItem(dialog, kWrapEdit));
  // The edit's template rectangle, 10 + 70 = 80 across and 10 + 12 = 22 down, turned into pixels.
  // Only its width is compared, as the window rectangles are in screen coordinates.
  RECT full{10, 10, 80, 22};
  MapDialogRect(dialog, &full);
  RECT e{}, s{};
  GetWindowRect(edit, &e);
  GetWindowRect(GetDlgItem(dialog, kSpin), &s);
  EXPECT_GT(s.right - s.left, 0);
  EXPECT_EQ(e.right, s.left);  // the buddy gave up the arrows' width
  EXPECT_EQ(s.right - e.left, full.right - full.left);
  EXPECT_EQ(s.top, e.top);
  EXPECT_EQ(s.bottom, e.bottom);
  int lo = 0, hi = 0;
  SendDlgItemMessageW(dialog, kSpin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 500);
}

TEST_F(UpDown, WritesItsPositionAndReadsWhatWasTyped) {
  EXPECT_EQ(Text(kEdit), L"100");
  EXPECT_EQ(SendDlgItemMessageW(dialog, kSpin, UDM_SETPOS32, 0, 9999), 100);  // the previous one
  EXPECT_EQ(Text(kEdit), L"500");
  // The order matters: the last three rows expect 7 because " 7 " was the last text read as a
  // number. 600 is clamped to 500, but the 20 digits are an error and not clamped.
  struct Case {
    const wchar_t* typed;
    int pos;  // the clamped number, or the last one read when the text is none
    BOOL error;
  } cases[] = {{L"42", 42, FALSE}, {L"0", 1, FALSE},  {L"-3", 1, FALSE},
               {L"600", 500, FALSE}, {L" 7 ", 7, FALSE}, {L"abc", 7, TRUE},
               {L"", 7, TRUE},      {L"12345678901234567890", 7, TRUE}};
  for (const Case& c : cases) {
    SetDlgItemTextW(dialog, kEdit, c.typed);
    // Neither TRUE nor FALSE, so a call that leaves it unwritten fails the check.
    BOOL error = -1;
    EXPECT_EQ(Pos(kSpin, &error), c.pos) << std::string(c.typed, c.typed + std::wcslen(c.typed));
    EXPECT_EQ(error, c.error) << std::string(c.typed, c.typed + std::wcslen(c.typed));
  }
  // Setting or reading the position tells the parent nothing; only steps do.
  EXPECT_TRUE(g_heard.deltas.empty());
  EXPECT_TRUE(g_heard.scrolled.empty());
}

TEST_F(UpDown, ArrowsAndArrowKeysStepWithinTheRangeAskingTheParent) {
  QToolButton* up = ArrowOf(kSpin, "up");
  QToolButton* down = ArrowOf(kSpin, "down");
  ASSERT_NE(up, nullptr);
  ASSERT_NE(down, nullptr);
  SetDlgItemTextW(dialog, kEdit, L"499");  // typed: the arrows go on from it
  up->click();
  EXPECT_EQ(Text(kEdit), L"500");
  up->click();
  EXPECT_EQ(Text(kEdit), L"500");  // the top stays
  down->click();
  EXPECT_EQ(Text(kEdit), L"499");
  // The second click at 500 still asks with delta 1 and still reports 500, though the position
  // stays.
  EXPECT_EQ(g_heard.deltas, (std::vector<std::pair<int, int>>{{499, 1}, {500, 1}, {500, -1}}));
  EXPECT_EQ(g_heard.scrolled, (std::vector<int>{500, 500, 499}));

  auto* line = qobject_cast<QLineEdit*>(WidgetOf(kEdit));
  ASSERT_NE(line, nullptr);
  QKeyEvent downKey(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(line, &downKey);
  EXPECT_EQ(Text(kEdit), L"498");

  // From here the parent turns the step down, so neither the text nor the position may leave 498.
  g_heard.refuse = true;
  up->click();
  EXPECT_EQ(Text(kEdit), L"498");
  EXPECT_EQ(Pos(kSpin), 498);
}

TEST_F(UpDown, WrapGoesRoundTheEnds) {
  QToolButton* up = ArrowOf(kWrapSpin, "up");
  QToolButton* down = ArrowOf(kWrapSpin, "down");
  ASSERT_NE(up, nullptr);
  // Starts at the top: 3 + 1 goes round to 0, and the step down from 0 returns to 3.
  up->click();
  EXPECT_EQ(Text(kWrapEdit), L"0");
  down->click();
  EXPECT_EQ(Text(kWrapEdit), L"3");
}

}  // namespace
