// The editor's dialogs in the user's language: the rows' texts, the language's font, and a
// button widened to its text up to its neighbour.
#include <gtest/gtest.h>

#include "editor/base/editor_lang.h"
#include "editor/ui/kit/dialog_lang.h"
#include "platform/window/dialog.h"
#include "tests/support/qt_app.h"

namespace {

// Answers TRUE only to WM_INITDIALOG, which lets the dialog manager set the default focus; FALSE
// leaves every other message to its default handling. Nothing here ends the dialog, so each test
// destroys it itself.
INT_PTR QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// GetWindowRect answers in screen coordinates, so both corners are converted to the dialog's
// client area. Rectangles of different children can then be compared directly.
RECT ChildRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(dialog, &tl);
  ScreenToClient(dialog, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

TEST(DialogLanguage, TheNewImageDialogTakesItsTextsFontAndWidths) {
  testenv::EnsureQtApp();
  editorlang::Initialize(L"ko");
  // Positions and sizes are in dialog units. Button 3711 spans 158 to 178 and edit 3999 starts at
  // 200, so the button has 22 units of free room and may grow to 196.
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME, 0, 0, 300, 136, L"x", 9,
                               L"Segoe UI");
  t.Add(WS_CHILD | WS_VISIBLE | SS_LEFT, 12, 36, 54, 10, 3701, 0x0082, L"p");
  t.Add(WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 158, 54, 20, 14, 3711, 0x0080, L"c");
  t.Add(WS_CHILD | WS_VISIBLE | WS_BORDER, 200, 54, 40, 14, 3999, 0x0081, L"");
  t.Add(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 186, 114, 48, 14, 1, 0x0080, L"o");
  HWND dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, QuietProc, 0);
  ASSERT_NE(dialog, nullptr);
  // Measured before LocalizeDialog, which resizes the button in place.
  const RECT before = ChildRect(dialog, 3711);
  editorlang::LocalizeDialog(dialog, 2018);
  wchar_t text[128] = {};
  GetWindowTextW(dialog, text, 128);
  EXPECT_STREQ(text, editorlang::Lang(L"Editor.NewTitle"));
  GetDlgItemTextW(dialog, 3711, text, 128);
  EXPECT_STREQ(text, editorlang::Lang(L"Editor.NewClipboardSize"));
  GetDlgItemTextW(dialog, 1, text, 128);
  EXPECT_STREQ(text, editorlang::Lang(L"EditorCommon.Ok"));
  // The button grows, up to 4 dialog units before the edit to its right.
  RECT gap{0, 0, 4, 0};
  // Turns the 4 dialog units into pixels by the dialog's own font, so the expected gap is not tied
  // to one DPI.
  MapDialogRect(dialog, &gap);
  const RECT after = ChildRect(dialog, 3711);
  const RECT neighbour = ChildRect(dialog, 3999);
  EXPECT_GT(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.right, neighbour.left - gap.right);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  // The language's face, on the dialog and its controls.
  LOGFONTW lf{};
  ASSERT_GT(GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof lf, &lf), 0);
  EXPECT_STREQ(lf.lfFaceName, editorlang::Lang(L"App.FontName"));
  const auto font = SendDlgItemMessageW(dialog, 3701, WM_GETFONT, 0, 0);
  // Compares font handles, not face names: the control must share the dialog's very font object.
  EXPECT_EQ(font, SendMessageW(dialog, WM_GETFONT, 0, 0));
  // Again: nothing changes.
  editorlang::ApplyLangFont(dialog);
  // A second pass must keep the same handle rather than make another font.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 3701, WM_GETFONT, 0, 0), font);
  DestroyWindow(dialog);
}

TEST(DialogLanguage, ADialogWithoutRowsOnlyGetsTheFont) {
  testenv::EnsureQtApp();
  editorlang::Initialize(L"ko");
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 100, 60, L"keep", 9, L"Segoe UI");
  t.Add(WS_CHILD | WS_VISIBLE | SS_LEFT, 4, 4, 40, 10, 3701, 0x0082, L"mine");
  HWND dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, QuietProc, 0);
  ASSERT_NE(dialog, nullptr);
  // No rows belong to id 4242, so the caption and the label must keep the template's words.
  editorlang::LocalizeDialog(dialog, 4242);
  wchar_t text[64] = {};
  GetDlgItemTextW(dialog, 3701, text, 64);
  EXPECT_STREQ(text, L"mine");
  GetWindowTextW(dialog, text, 64);
  EXPECT_STREQ(text, L"keep");
  // A null dialog must be tolerated; the check is that the call returns.
  editorlang::LocalizeDialog(nullptr, 2018);
  DestroyWindow(dialog);
}

}  // namespace
