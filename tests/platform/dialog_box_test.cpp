// Template dialogs of the window layer: a template in memory or as a resource becomes a
// dialog whose controls sit at their dialog-unit places; the procedure hears WM_SETFONT,
// WM_INITDIALOG, commands and WM_DRAWITEM; the modal loop keeps timers running and the owner
// disabled; Escape and the close box give IDCANCEL; the headless answer and the failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/last_error.h"
#include "platform/window/dialog.h"
#include "platform/window/dialog_core.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/png_read.h"
#include "tests/support/qt_app.h"

namespace {

// The template bytes written here, independently of the layer's writer: header, then one
// static (100), one edit (101), an auto check box (102), an owner-drawn static (103), OK and
// Cancel.
std::vector<std::uint8_t> HandTemplate() {
  std::vector<std::uint8_t> b;
  auto u16 = [&](unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  };
  auto u32 = [&](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto str = [&](const char* s) {
    for (; *s; ++s) u16(static_cast<unsigned char>(*s));
    u16(0);
  };
  u32(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
  u32(0);
  u16(6);
  u16(0), u16(0), u16(200), u16(100);
  u16(0), u16(0);
  str("Title");
  u16(9);
  str("DejaVu Sans");
  struct Item {
    unsigned style;
    int x, y, cx, cy, id, atom;
    const char* text;
  } items[] = {
      {WS_CHILD | WS_VISIBLE, 7, 7, 50, 10, 100, 0x82, "Label"},
      {WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 20, 120, 14, 101, 0x81, ""},
      {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 40, 100, 10, 102, 0x80, "Check"},
      {WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 140, 7, 50, 40, 103, 0x82, ""},
      {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 90, 80, 50, 14, IDOK, 0x80, "OK"},
      {WS_CHILD | WS_VISIBLE | WS_TABSTOP, 145, 80, 50, 14, IDCANCEL, 0x80, "Cancel"},
  };
  for (const Item& it : items) {
    while (b.size() % 4) b.push_back(0);
    u32(it.style);
    u32(0);
    u16(static_cast<unsigned>(it.x)), u16(static_cast<unsigned>(it.y)), u16(static_cast<unsigned>(it.cx)),
        u16(static_cast<unsigned>(it.cy));
    u16(static_cast<unsigned>(it.id));
    u16(0xFFFF), u16(static_cast<unsigned>(it.atom));
    str(it.text);
    u16(0);
  }
  return b;
}

// A screen rectangle in the dialog's client coordinates.
void Shift(RECT& r, HWND dialog) {
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  r.left -= origin.x, r.right -= origin.x, r.top -= origin.y, r.bottom -= origin.y;
}

struct Probe {
  std::vector<UINT> messages;
  LPARAM initParam = 0;
  std::wstring typed;
  int endWith = IDOK;
  bool endOnCommand = true;
  bool endOnTimer = false;  // OK starts a timer whose first tick ends the dialog
  int ticks = 0;
  std::vector<WORD> commands;
  int drawItems = 0;
  COLORREF background = RGB(10, 200, 30);
  HBRUSH brush = nullptr;
};
Probe* g_probe = nullptr;

INT_PTR CALLBACK_Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  Probe& p = *g_probe;
  if (msg == WM_SETFONT || msg == WM_INITDIALOG || msg == WM_COMMAND || msg == WM_DESTROY) p.messages.push_back(msg);
  switch (msg) {
    case WM_INITDIALOG:
      p.initParam = lParam;
      return TRUE;
    case WM_COMMAND:
      p.commands.push_back(LOWORD(wParam));
      if (p.endOnTimer && LOWORD(wParam) == IDOK) {
        SetTimer(dialog, 9, 30, nullptr);
        return TRUE;
      }
      if (p.endOnCommand && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        wchar_t text[64];
        GetDlgItemTextW(dialog, 101, text, 64);
        p.typed = text;
        EndDialog(dialog, LOWORD(wParam) == IDOK ? p.endWith : IDCANCEL);
      }
      return TRUE;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (dis->CtlType == ODT_STATIC && dis->CtlID == 103) {
        ++p.drawItems;
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dis->hDC, &dis->rcItem, red);
        DeleteObject(red);
      }
      return TRUE;
    }
    case WM_CTLCOLORDLG: return reinterpret_cast<INT_PTR>(p.brush);
    case WM_TIMER:
      if (wParam != 9) return FALSE;
      ++p.ticks;
      KillTimer(dialog, 9);
      EndDialog(dialog, p.endWith);
      return TRUE;
    default: return FALSE;
  }
}

class DialogBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    owner = CreateWindowExW(0, wintest::RecordingClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 640,
                            480, nullptr, nullptr, nullptr, nullptr);
    probe.brush = CreateSolidBrush(probe.background);
    g_probe = &probe;
    tmpl = HandTemplate();
  }
  void TearDown() override {
    plat::SetDialogShownHook(nullptr);
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    unsetenv("PELLAVO_TEST_HOOKS");
    DestroyWindow(owner);
    DeleteObject(probe.brush);
    wintest::Pump();
    g_probe = nullptr;
  }
  INT_PTR Run(LPARAM param = 77) {
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), owner, &CALLBACK_Proc,
                                   param);
  }
  HWND owner = nullptr;
  Probe probe;
  std::vector<std::uint8_t> tmpl;
};

// A dialog opened from a child window waits on the child's top-level window: that one is
// disabled for the run (so the window manager's activation of it is handed to the dialog)
// and enabled again after it; the child itself keeps its own state.
TEST_F(DialogBoxes, ADialogOpenedFromAChildDisablesItsTopLevelWindow) {
  HWND child = CreateWindowExW(0, wintest::RecordingClass(), L"child", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, owner,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  bool topEnabledInside = true, childEnabledInside = false;
  HWND over = nullptr, shown = nullptr;
  plat::SetDialogShownHook([&](HWND dialog) {
    shown = dialog;
    topEnabledInside = IsWindowEnabled(owner) != FALSE;
    childEnabledInside = IsWindowEnabled(child) != FALSE;
    over = plat::detail::ModalDialogOver(owner);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  probe.endWith = 5;
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), child, &CALLBACK_Proc,
                                    1),
            5);
  EXPECT_FALSE(topEnabledInside);
  EXPECT_TRUE(childEnabledInside);
  EXPECT_EQ(over, shown);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(plat::detail::ModalDialogOver(owner), nullptr);
}

TEST_F(DialogBoxes, ControlsSitAtTheirDialogUnitsAndTheProcedureSeesItsProtocol) {
  bool ownerEnabledInside = true;
  RECT mapped{7, 20, 127, 34}, edit{};
  std::wstring label, caption;
  UINT checkAfterClick = 0;
  HWND focus = nullptr, editHandle = nullptr;
  plat::SetDialogShownHook([&](HWND dialog) {
    ownerEnabledInside = IsWindowEnabled(owner) != FALSE;
    MapDialogRect(dialog, &mapped);
    HWND e = editHandle = GetDlgItem(dialog, 101);
    GetWindowRect(e, &edit);
    Shift(edit, dialog);
    wchar_t text[64];
    GetDlgItemTextW(dialog, 100, text, 64);
    label = text;
    GetWindowTextW(dialog, text, 64);
    caption = text;
    focus = GetFocus();
    SendDlgItemMessageW(dialog, 102, BM_CLICK, 0, 0);
    checkAfterClick = IsDlgButtonChecked(dialog, 102);
    SetDlgItemTextW(dialog, 101, L"typed");
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  probe.endWith = 42;
  EXPECT_EQ(Run(), 42);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_EQ(probe.initParam, 77);
  EXPECT_EQ(probe.typed, L"typed");
  EXPECT_EQ(label, L"Label");
  EXPECT_EQ(caption, L"Title");
  EXPECT_EQ(checkAfterClick, BST_CHECKED);
  EXPECT_EQ(focus, editHandle);  // WM_INITDIALOG answered TRUE: the first tab stop
  EXPECT_EQ(edit.left, mapped.left);
  EXPECT_EQ(edit.top, mapped.top);
  EXPECT_EQ(edit.right, mapped.right);
  EXPECT_EQ(edit.bottom, mapped.bottom);
  EXPECT_GT(mapped.right - mapped.left, 120);  // a dialog unit is more than a pixel at 9 pt
  // WM_SETFONT comes before WM_INITDIALOG; the check box click reached the procedure too.
  ASSERT_GE(probe.messages.size(), 3u);
  EXPECT_EQ(probe.messages[0], WM_SETFONT);
  EXPECT_EQ(probe.messages[1], WM_INITDIALOG);
  EXPECT_EQ(probe.messages.back(), WM_DESTROY);
  // The edit tells of its focus and its change; the check box of its click.
  EXPECT_EQ(probe.commands, (std::vector<WORD>{101, 102, 101, IDOK}));
}

TEST_F(DialogBoxes, TimersRunInsideTheLoopAndEscapeAndTheCloseBoxGiveCancel) {
  int ticks = 0;
  HWND shown = nullptr;
  wintest::Recorder::Get().On(WM_TIMER, [&](HWND, WPARAM, LPARAM, LRESULT&) {
    // The owner's timer goes on while the dialog is open: Escape on the third tick.
    if (++ticks == 3 && shown) {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
          QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(d, &press);
        }
      }
    }
    return true;
  });
  plat::SetDialogShownHook([&](HWND dialog) { shown = dialog; });
  SetTimer(owner, 5, 10, nullptr);
  EXPECT_EQ(Run(), IDCANCEL);
  KillTimer(owner, 5);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(probe.commands.back(), IDCANCEL);

  // The close box: WM_CLOSE, which the procedure leaves alone, becomes the IDCANCEL command.
  probe.commands.clear();
  plat::SetDialogShownHook([](HWND dialog) { SendMessageW(dialog, WM_CLOSE, 0, 0); });
  EXPECT_EQ(Run(), IDCANCEL);
  ASSERT_FALSE(probe.commands.empty());
  EXPECT_EQ(probe.commands.back(), IDCANCEL);
  wintest::Recorder::Get().Reset();
}

TEST_F(DialogBoxes, OwnerDrawnStaticAndDialogColourReachThePicture) {
  const std::string png = testing::TempDir() + "dialog_box_test.png";
  RECT item{}, client{};
  bool saved = false;
  plat::SetDialogShownHook([&](HWND dialog) {
    GetWindowRect(GetDlgItem(dialog, 103), &item);
    Shift(item, dialog);
    GetClientRect(dialog, &client);
    saved = plat::SaveDialogPng(dialog, png);
    EndDialog(dialog, IDOK);
  });
  EXPECT_EQ(Run(), IDOK);
  ASSERT_TRUE(saved);
  const testenv::PngImage image = testenv::ReadPng(png);
  ASSERT_FALSE(image.IsNull());
  EXPECT_GE(probe.drawItems, 1);
  const uint32_t inside = image.Pixel((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  EXPECT_EQ(testenv::Red(inside), 255);
  EXPECT_EQ(testenv::Green(inside), 0);
  const uint32_t corner = image.Pixel(client.right - 2, 2);
  EXPECT_EQ(testenv::Green(corner), 200);
  EXPECT_EQ(testenv::Red(corner), 10);
}

TEST_F(DialogBoxes, TheHeadlessAnswerTypesIntoTheEditAndPressesOkOrCancel) {
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  const struct {
    const char* answer;
    bool procEnds;
    INT_PTR result;
    const wchar_t* typed;
  } rows[] = {
      {"ok:new name.jpg", true, 5, L"new name.jpg"},
      {"ok", true, 5, L""},
      {"cancel", true, IDCANCEL, L""},
      {"ok:ignored", false, IDCANCEL, L""},  // a procedure that does not end the dialog
  };
  for (const auto& row : rows) {
    setenv("PELLAVO_TEST_DIALOG_ANSWER", row.answer, 1);
    probe.typed.clear();
    probe.endWith = 5;
    probe.endOnCommand = row.procEnds;
    bool shown = false;
    plat::SetDialogShownHook([&](HWND) { shown = true; });
    EXPECT_EQ(Run(), row.result) << row.answer;
    EXPECT_FALSE(shown) << row.answer;
    EXPECT_EQ(probe.typed, row.typed) << row.answer;
    const plat::TestDialog seen = plat::LastTestDialog();
    EXPECT_EQ(seen.caption, L"Title");
    EXPECT_EQ(seen.answer, row.answer);
    EXPECT_EQ(seen.result, row.result);
    ASSERT_EQ(seen.items.size(), 6u);
    EXPECT_EQ(seen.items[2].id, 102);
    EXPECT_EQ(seen.items[2].className, L"BUTTON");
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
}

TEST_F(DialogBoxes, TheWaitingAnswerLetsTheProcedureEndTheDialogLater) {
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  const struct {
    const char* answer;
    INT_PTR result;
    int ticks;
  } rows[] = {
      {"okwait:later.jpg", 6, 1},  // ended by the procedure's timer after the OK command
      {"ok:later.jpg", IDCANCEL, 0},  // without waiting the timer never runs
  };
  for (const auto& row : rows) {
    setenv("PELLAVO_TEST_DIALOG_ANSWER", row.answer, 1);
    probe.endWith = 6;
    probe.endOnTimer = true;
    probe.ticks = 0;
    EXPECT_EQ(Run(), row.result) << row.answer;
    EXPECT_EQ(probe.ticks, row.ticks) << row.answer;
    const plat::TestDialog seen = plat::LastTestDialog();
    EXPECT_EQ(seen.result, row.result) << row.answer;
    ASSERT_EQ(seen.items.size(), 6u);
    EXPECT_EQ(seen.items[1].text, L"later.jpg") << row.answer;
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
  probe.endOnTimer = false;
}

TEST_F(DialogBoxes, ModelessDialogsAndPagesLiveUntilDestroyed) {
  // A page: a child of the owner at its dialog-unit place, with its controls and procedure.
  plat::DialogTemplateWriter page(WS_CHILD | WS_VISIBLE | DS_CONTROL, 10, 5, 120, 60, L"", 9, L"DejaVu Sans");
  page.Add(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4, 4, 80, 10, 102, kDialogClassButton, L"Box");
  probe.messages.clear();
  HWND child = CreateDialogIndirectParamW(nullptr, page.Template(), owner, &CALLBACK_Proc, 5);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(IsChild(owner, child));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(probe.initParam, 5);
  RECT at{10, 5, 0, 0};
  MapDialogRect(child, &at);
  RECT r{};
  GetWindowRect(child, &r);
  POINT o{0, 0};
  ClientToScreen(owner, &o);
  EXPECT_EQ(r.left - o.x, at.left);
  EXPECT_EQ(r.top - o.y, at.top);
  SendDlgItemMessageW(child, 102, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(child, 102), BST_CHECKED);
  EXPECT_TRUE(DestroyWindow(child));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(probe.messages.back(), static_cast<UINT>(WM_DESTROY));
  // A page needs its parent.
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, page.Template(), nullptr, &CALLBACK_Proc, 0), nullptr);
  // A modeless top-level dialog: EndDialog hides it; it goes with DestroyWindow.
  HWND box = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), owner,
                                        &CALLBACK_Proc, 0);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
  ShowWindow(box, SW_SHOW);
  EXPECT_TRUE(EndDialog(box, IDOK));
  EXPECT_FALSE(IsWindowVisible(box));
  EXPECT_TRUE(DestroyWindow(box));
  EXPECT_FALSE(EndDialog(box, IDOK));
}

TEST_F(DialogBoxes, ResourcesByIdAndTheFailuresOfBadTemplates) {
  plat::RegisterDialogResource(4711, tmpl.data(), tmpl.size());
  plat::SetDialogShownHook([](HWND dialog) { EndDialog(dialog, 9); });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4711), owner, &CALLBACK_Proc, 0), 9);

  SetLastError(0);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4712), owner, &CALLBACK_Proc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

  // Cut inside the last item: the template is refused, nothing is shown.
  plat::RegisterDialogResource(4713, tmpl.data(), tmpl.size() - 9);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4713), owner, &CALLBACK_Proc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);

  // A control class the layer does not know: no dialog, the owner stays usable.
  plat::DialogTemplateWriter w(WS_POPUP | WS_CAPTION, 0, 0, 100, 50, L"x", 9, L"DejaVu Sans");
  w.Add(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, 5, 0x0084, L"");
  probe.messages.clear();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, w.Template(), owner, &CALLBACK_Proc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_TRUE(IsWindowEnabled(owner));
  for (UINT m : probe.messages) EXPECT_NE(m, static_cast<UINT>(WM_INITDIALOG));
}

}  // namespace
