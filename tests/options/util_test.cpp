// The helpers the pages share: the extension-list normaliser, the clamped number fields, the
// drop-down refill that keeps its row, and the widest-text measure.
#include <gtest/gtest.h>

#include <string>

#include "viewer/options/options_dialog.h"
#include "tests/support/qt_app.h"

namespace {

// Checks the option pages' helpers against small tables of input and expected result. The list
// normaliser is plain text work and runs without a window. The other helpers act on live controls,
// so the second test builds a dialog in memory with an edit field, a combo box and a list view
// under ids 10, 11 and 12, and destroys it at the end.
TEST(OptionsUtil, ExtensionListsAreLowerCasedShortAndUnique) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"JPG, .png; jpg abcdefghijklmnop", L"jpg;png"},
      {L"  tif\ttiff..TIF", L"tif;tiff"},
      {L"a-b c_d é", L"ab;cd"},
      {L"abcdefghijklmno", L"abcdefghijklmno"},
      {L"", L""},
  };
  // Cleaning comes before the duplicate check: "JPG" and ".png" lose case and dot, so the later
  // "jpg" is dropped. A name of 15 letters stays, one of 16 goes, and "é" leaves nothing to keep.
  for (const Case& c : cases) EXPECT_EQ(options::NormalizeExtensionList(c.in), c.out) << c.in;
  EXPECT_EQ(options::NormalizeExtensionList(nullptr), L"");
}

TEST(OptionsUtil, NumberFieldsClampAndComboRefillsKeepTheirRow) {
  testenv::EnsureQtApp();
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION, 0, 0, 200, 100, L"util", 9, L"DejaVu Sans");
  t.Add(WS_CHILD | WS_VISIBLE | ES_NUMBER, 4, 4, 60, 12, 10, kDialogClassEdit, L"");
  t.Add(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 4, 20, 60, 12, 11, kDialogClassComboBox, L"");
  t.AddNamed(WS_CHILD | WS_VISIBLE | LVS_REPORT, 4, 40, 100, 40, 12, L"SysListView32", L"");
  HWND d = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &options::PageDialogProc, 0);
  ASSERT_NE(d, nullptr);
  struct Case {
    const wchar_t* text;
    bool number;
    unsigned value;
  } cases[] = {{L"50", true, 200}, {L"300", true, 300}, {L"99999999999999999999", true, 16384},
               {L"", false, 0},    {L"12x", false, 0},  {L" 7 ", true, 200}};
  // 50 is raised to 200, and the 20-digit text ends at 16384 instead of wrapping. Outer spaces are
  // accepted, but "12x" is refused whole; the value is then left unchecked.
  for (const Case& c : cases) {
    SetDlgItemTextW(d, 10, c.text);
    unsigned v = 0;
    EXPECT_EQ(options::ReadClampedNumber(d, 10, 200, 16384, &v), c.number) << c.text;
    if (c.number) EXPECT_EQ(v, c.value) << c.text;
  }
  HWND combo = GetDlgItem(d, 11);
  options::FillCombo(combo, {L"a", L"b", L"c"});
  EXPECT_EQ(options::ComboSelection(d, 11), -1);
  options::SelectCombo(d, 11, 2);
  // Row 2 must stay selected although its text changes from "c" to "C".
  options::FillCombo(combo, {L"A", L"B", L"C"});
  EXPECT_EQ(options::ComboSelection(d, 11), 2);
  wchar_t text[8] = {};
  SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"C");

  HWND list = GetDlgItem(d, 12);
  const int narrow = options::WidestTextWidth(list, {L"i", L""});
  const int wide = options::WidestTextWidth(list, {L"i", L"a much longer heading"});
  EXPECT_GT(narrow, 20);
  EXPECT_GT(wide, narrow);
  EXPECT_EQ(options::WidestTextWidth(nullptr, {L"x"}), 0);
  DestroyWindow(d);
}

}  // namespace
